// Commands that move values between the interpreter and files or the screen:
// print (display, "->" binary records, ">>" text), read ("<-" records,
// "<<" matrix text), load and save.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "builtins/display.h"
#include "classes/datafile.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "machine/scripts.h"
#include "core/errors.h"
#include "machine/literals.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "platform/rewrite.h"
#include "core/value_ops.h"

namespace {
// The text of a defined String value.
bool string_value(const Symbol* s, std::string* text) {
  if ((s->type != VAR && s->type != CONST) || s->cls != CLS_STRING || !s->u.str || !s->u.str->text)
    return false;
  *text = s->u.str->text;
  return true;
}

// The name with ".ext" appended unless it already holds a '.' after its last separator.
std::string with_extension(const std::string& name, const char* ext) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + "." + ext;
}

// Closes the file when an error leaves the command.
struct FileCloser {
  FILE* fp;
  ~FileCloser() {
    if (fp) fclose(fp);
  }
};

// Gives a variable a value record (or an inline scalar) it now owns.
void bind_value(Symbol* s, int cls, SymbolValue value) {
  if (s->type == VAR && is_object_class(s->cls) && s->u.obj && s->u.obj != value.obj) release_value(s);
  s->type = VAR;
  s->cls = cls;
  s->u = value;
  if (is_object_class(cls) && value.obj) {
    if (g_value_ops[cls].set_name) g_value_ops[cls].set_name(value.obj, s->name.c_str());
    if (g_value_ops[cls].hold) g_value_ops[cls].hold(value.obj);
  }
}

void drop_record_value(const DataRecord& r) {
  if (is_object_class(r.cls) && r.value.obj && g_value_ops[r.cls].release) g_value_ops[r.cls].release(r.value.obj);
}

bool is_assignable(const Symbol* s) {
  return !s->name.empty() && (s->type == VAR || s->type == UNSET || s->type == UNDEF);
}
}  // namespace

/* print_values n: shows each argument as an expression statement would. */
void print_values() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  for (Symbol*& s : args) {
    if (s->type == UNDEF) {
      warn_undefined_variable(s->name.c_str());
      continue;
    }
    if (s->type == UNSET) {
      warn_used_before_set(s);
      continue;
    }
    display_value(s, stdout);
  }
  fflush(stdout);
  release_command_arguments(args);
}

/* print_to_file n: writes the n values as binary records to the file named on top. */
void print_to_file() {
  intptr_t n = (pc++)->n;
  Symbol* file = pop();
  std::vector<Symbol*> args = command_arguments(n);
  args.push_back(file);
  if (n == 0) {
    release_command_arguments(args);
    execerror("Too few arguments", "print ->");
  }
  if (file->type == UNSET) {
    warn_used_before_set(file);
    release_command_arguments(args);
    error_jump();
  }
  std::string name;
  if (!string_value(file, &name)) {
    release_command_arguments(args);
    execerror("Not appropriate arguments for \"print ->\"", "");
  }
  name = with_extension(name, "kx");
  FileCloser out{RewriteOpen(name.c_str())};
  if (!out.fp) {
    release_command_arguments(args);
    execerror("Can't open file for \"print ->\"", name.c_str());
  }
  for (intptr_t i = 0; i < n; ++i) {
    Symbol* s = args[static_cast<size_t>(i)];
    if (s->type == UNSET) {
      warn_used_before_set(s);
      release_command_arguments(args);
      error_jump();
    }
    if (s->cls < CLS_STRING || s->cls > CLS_LIST || (s->type != VAR && s->type != CONST)) {
      std::string description = symbol_description(s);
      release_command_arguments(args);
      execerror("Not suitable class for \"print ->\"", description.c_str());
    }
    DataWriteValue(out.fp, s->name.c_str(), s->cls, s->u);
  }
  release_command_arguments(args);
  FILE* fp = out.fp;
  out.fp = nullptr;
  if (!RewriteClose(fp)) execerror("Can't write file for \"print ->\"", name.c_str());
}

/* print_text: writes a real or complex matrix, or a String, as text. */
void print_text() {
  Symbol* file = pop();
  Symbol* value = pop();
  std::vector<Symbol*> args{value, file};
  std::string name;
  if (!string_value(file, &name)) {
    release_command_arguments(args);
    execerror("Filename must be a  string", "");
  }
  if ((value->type == VAR || value->type == CONST) && is_matrix_class(value->cls) && value->u.mat &&
      (value->u.mat->cls == MAT_REAL || value->u.mat->cls == MAT_COMPLEX)) {
    MatFileWrite(value->u.mat, name.c_str());
  } else if ((value->type == VAR || value->type == CONST) && value->cls == CLS_STRING && value->u.str) {
    kxStringFileWrite(value->u.str, name.c_str());
  } else {
    std::string description = symbol_description(value);
    release_command_arguments(args);
    execerror("Can't be written to a file", description.c_str());
  }
  fflush(stdout);
  release_command_arguments(args);
}

/* read_from_file n: reads binary records into the n variables, or, without
   variables, into the variables the records name. */
void read_from_file() {
  intptr_t n = (pc++)->n;
  Symbol* file = pop();
  std::vector<Symbol*> args = command_arguments(n);
  args.push_back(file);
  if (file->type == UNSET) {
    release_command_arguments(args);
    execerror("Variable may be used bebore set", "read <-");
  }
  std::string name;
  if (!string_value(file, &name)) {
    release_command_arguments(args);
    execerror("Filename must be a string", "read <-");
  }
  std::string path = g_find_script(name, "", "kx");
  if (path.empty()) {
    release_command_arguments(args);
    err_cannot_find_file(name.c_str());
  }
  for (intptr_t i = 0; i < n; ++i) {
    if (!is_assignable(args[static_cast<size_t>(i)])) {
      std::string description = symbol_description(args[static_cast<size_t>(i)]);
      release_command_arguments(args);
      execerror("Arguments of 'read' must be variables", description.c_str());
    }
  }
  FileCloser in{fopen(path.c_str(), "rb")};
  if (!in.fp) {
    release_command_arguments(args);
    execerror("Can't open file for \"read <-\"", path.c_str());
  }
  if (n == 0) {
    int unnamed = 0;
    DataRecord r;
    while (DataReadRecord(in.fp, &r, "")) {
      std::string target = r.name;
      if (target.empty()) target = "ans" + std::to_string(++unnamed);
      Symbol* s = lookup(target.c_str());
      if (s == nullptr) s = install(target.c_str(), UNDEF, SymbolValue{});
      if (!is_assignable(s)) {
        drop_record_value(r);
        release_command_arguments(args);
        execerror("Not a variable", target.c_str());
      }
      bind_value(s, r.cls, r.value);
    }
  } else {
    for (intptr_t i = 0; i < n; ++i) {
      Symbol* s = args[static_cast<size_t>(i)];
      DataRecord r;
      if (!DataReadRecord(in.fp, &r, "")) {
        release_command_arguments(args);
        execerror(DATA_MSG_NO_HEADER, "read <-");
      }
      if ((s->type == VAR || s->type == UNSET) && s->cls != r.cls) {
        drop_record_value(r);
        std::string description = symbol_description(s);
        release_command_arguments(args);
        execerror("Confliction of data class", description.c_str());
      }
      bind_value(s, r.cls, r.value);
    }
  }
  release_command_arguments(args);
}

/* read_text: reads a matrix text file into a variable. */
void read_text() {
  Symbol* file = pop();
  Symbol* target = pop();
  std::vector<Symbol*> args{target, file};
  if (!is_assignable(target)) {
    release_command_arguments(args);
    execerror("'read VAR << filename' is only for matrix", "");
  }
  std::string name;
  if (!string_value(file, &name)) {
    release_command_arguments(args);
    execerror("Filename must be a string", "read <<");
  }
  std::string path = g_find_script(name, "", "mat");
  if (path.empty()) {
    release_command_arguments(args);
    err_cannot_find_file(name.c_str());
  }
  Matrix* m = MatFileRead(path.c_str());
  SymbolValue v{};
  v.mat = m;
  const bool matrix_target = target->type == VAR && is_matrix_class(target->cls);
  bind_value(target, matrix_target ? target->cls : CLS_MATRIX, v);
  release_command_arguments(args);
}

/* load_files n: runs the named scripts (or ./Kivo.kv) inline, in order. */
void load_files() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  if (args.empty()) {
    if (access("Kivo.kv", R_OK) == 0) g_run_file_inline("Kivo.kv");
    return;
  }
  std::vector<std::string> paths;
  for (Symbol* s : args) {
    if (s->type == UNSET) {
      warn_used_before_set(s);
      release_command_arguments(args);
      error_jump();
    }
    std::string name;
    if (!string_value(s, &name)) {
      std::string description = symbol_description(s);
      release_command_arguments(args);
      execerror("Argument of \"load\" must be a string", description.c_str());
    }
    std::string path = g_find_script(name, "", "kv");
    if (path.empty()) {
      release_command_arguments(args);
      err_cannot_find_file(with_extension(name, "kv").c_str());
    }
    paths.push_back(path);
  }
  release_command_arguments(args);
  for (const std::string& path : paths) g_run_file_inline(path);
}

namespace {
// A String longer than one literal may be is saved as literals of at most
// kLiteralMax characters joined by "+", so that loading restores it.
void save_long_string(const char* file, const std::string& name, const kxString* s) {
  const std::string all(s->text, static_cast<size_t>(s->length));
  std::string text = name + " = ";
  for (size_t at = 0; at < all.size(); at += kLiteralMax) {
    std::string piece = all.substr(at, kLiteralMax);
    kxString literal;  // a view for the formatter, never linked into the table
    literal.length = static_cast<int32_t>(piece.size());
    literal.text = piece.data();
    if (at > 0) text += " +\n    ";
    text += kxStringSaveText(&literal, nullptr, false);
  }
  text += ";\n\n";
  FILE* fp = fopen(file, "a");
  if (!fp || fputs(text.c_str(), fp) < 0) {
    if (fp) fclose(fp);
    execerror(ObjCannotOpenFileText(file).c_str(), "save");
  }
  fclose(fp);
}

// The save text of one variable; a String's text is quoted with its escapes
// so that loading the file restores it exactly.
void save_variable(const char* file, const Symbol* s) {
  const kxString* str = s->cls == CLS_STRING ? s->u.str : nullptr;
  if (str && str->text && str->length > static_cast<int32_t>(kLiteralMax)) {
    save_long_string(file, s->name, str);
    return;
  }
  DataSaveValue(file, s->name.c_str(), s->cls, s->u, true, true);
}

// Truncates (or creates) the file that the variables are then appended to.
void start_save_file(const std::string& file) {
  FILE* fp = fopen(file.c_str(), "w");
  if (!fp) err_cannot_open_file(file.c_str());
  fclose(fp);
}
}  // namespace

/* save_values n: writes variables in the save text; the last argument names
   the file ("Kivo.kv" without arguments). */
void save_values() {
  std::vector<Symbol*> args = command_arguments((pc++)->n);
  std::string file = "Kivo.kv";
  if (!args.empty()) {
    Symbol* last = args.back();
    std::string name;
    if (!string_value(last, &name)) {
      release_command_arguments(args);
      execerror("Last arguments must be a string for \"save\"", "");
    }
    file = with_extension(name, "kv");
  }
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    Symbol* s = args[i];
    if (s->type == UNSET) {
      warn_used_before_set(s);
      release_command_arguments(args);
      error_jump();
    }
    if (s->type == UNDEF) {
      std::string text = s->name;
      release_command_arguments(args);
      err_undefined_variable(text.c_str());
    }
  }
  start_save_file(file);
  if (args.size() <= 1) {
    for_each_listed_symbol(
        [&](Symbol* s) {
          if (s->type == VAR) save_variable(file.c_str(), s);
        },
        nullptr);
  } else {
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i]->type == VAR && !args[i]->name.empty()) save_variable(file.c_str(), args[i]);
  }
  release_command_arguments(args);
}
