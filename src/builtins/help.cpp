// The help command and the pager that shows every listing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/display.h"
#include "machine/scripts.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "platform/console.h"
#include "platform/shell.h"

void WriteFileOut(const char* file) {
  FILE* in = fopen(file, "r");
  if (!in) return;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, stdout);
  fclose(in);
  fflush(stdout);
}

void ShowPaged(const char* file) {
  // A pager only makes sense in front of a person: piped or redirected output
  // gets the text itself.
  if (!console_output_is_terminal()) {
    WriteFileOut(file);
    return;
  }
  std::string pager;
  if (const char* env = getenv("PAGER"); env && *env) {
    pager = env;  // may carry its own options, so it is not quoted
  } else if (!find_program("less").empty()) {
    // Quit when the text fits one screen (-F), keep it on the screen afterwards
    // (-X), pass colour sequences through (-R).
    pager = "less -FRX";
  } else if (!find_program("more").empty()) {
    pager = "more";
  }
  int status = -1;
  if (!pager.empty()) status = shell_run((pager + " " + shell_quote(file)).c_str(), false);
  if (status < 0 || status == 126 || status == 127) {
    warning("No pager ('more' or 'less') command was found", "");
    WriteFileOut(file);
  }
}

namespace {
bool japanese_mode() {
  const char* lang = getenv("LANG");
  return lang && (strcmp(lang, "ja") == 0 || strcmp(lang, "japanese") == 0 || strncmp(lang, "ja_JP", 5) == 0);
}

// A marker line of the help text: "/* name */" at the start of the line.
bool is_marker(const char* line) {
  if (strncmp(line, "/* ", 3) != 0) return false;
  const char* end = strstr(line + 3, " */");
  return end != nullptr && end > line + 3;
}

// Copies the entry of `name` from kivo.hlp: the lines after its marker up to the next marker.
void help_entry(const std::string& name) {
  std::string path = g_find_script("kivo.hlp", "", "hlp");
  if (path.empty()) execerror("No help file is available", name.c_str());
  FILE* in = fopen(path.c_str(), "r");
  if (!in) execerror("Can't open help file", path.c_str());
  const std::string marker = "/* " + name + " */";
  char line[4096];
  bool found = false;
  while (fgets(line, sizeof line, in)) {
    if (strncmp(line, marker.c_str(), marker.size()) == 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    fclose(in);
    warning("No help is available", name.c_str());
    return;
  }
  ScratchListing listing("tmp.hlp.", "Can't open temporary file for help");
  while (fgets(line, sizeof line, in) && !is_marker(line)) fputs(line, listing.out());
  fclose(in);
  listing.show();
}

// The opening comment of a script file: lines up to the first that begins with "*/".
// A user function's own file is tried before the file named after it.
void help_script(const std::string& name, const std::string& defined_in) {
  std::string path = g_find_script(name, defined_in, "kv");
  if (path.empty()) {
    warning("No help is available", name.c_str());
    return;
  }
  FILE* in = fopen(path.c_str(), "r");
  if (!in) err_cannot_open_file(path.c_str());
  ScratchListing listing("tmp.hlp.", "Can't open temporary file for help");
  char line[4096];
  while (fgets(line, sizeof line, in)) {
    fputs(line, listing.out());
    if (strncmp(line, " */", 3) == 0 || strncmp(line, "\t*/", 3) == 0 || strncmp(line, "*/", 2) == 0) break;
  }
  fclose(in);
  listing.show();
}

bool is_keyword_kind(int type) { return type >= 307 && type <= 340; }
}  // namespace

/* show_help n: the function list (n = 0) or the help of one name. */
void show_help() {
  intptr_t n = (pc++)->n;
  if (n == 0) {
    std::string path = g_find_script("kivo.fnc", "", "fnc");
    if (path.empty()) execerror("No help file is available", "help");
    ShowPaged(path.c_str());
    return;
  }
  Symbol* s = pop();
  const std::string name = s->name;
  const int type = s->type;
  std::string defined_in;
  if ((type == FUNCTION || type == PROCEDURE) && s->u.func) defined_in = s->u.func->file;
  release_operand(s);
  if (type == BUILTIN_FUNC || type == BUILTIN_PROC || type == CLASSNAME || is_keyword_kind(type)) {
    if (japanese_mode()) {
      std::string own = g_find_script(name, "", "hlp");
      if (!own.empty()) {
        ShowPaged(own.c_str());
        return;
      }
    }
    help_entry(name);
    return;
  }
  help_script(name, defined_in);
}
