/*
 * Runs Kivo scripts by compiling one statement at a time and executing it. Errors arrive as a
 * KivoJump exception. At top level the loop reports the error, unwinds the calls and restarts from
 * the failing statement's checkpoint. A nested run (load) instead restores the lexer and machine
 * checkpoints and rethrows to the outer level. Script files may first pass through the C
 * preprocessor into a temporary file, which is removed after the run, at exit, or on
 * SIGINT/SIGTERM. find_script locates scripts along the KIVOINPUTS folders and the installation's
 * inputs folder.
 */
#include "driver/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

#include "driver/lexer.h"
#include "core/options.h"
#include "driver/parser.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "platform/paths.h"
#include "platform/shell.h"

// Counted only in run's catch and only while silent_flag is zero, so silenced jumps are not
// included.
int errors_reported;

// Unwinds every active call with its traceback, then zeroes the call, construct and loop depths
// that the unwound calls leave stale. It releases anonymous values and clears silent_flag so the
// next statement reports normally.
void report_at_top() {
  // Traceback of the active calls is printed by the call machinery when it unwinds.
  recovery_step(unwind_calls_for_report);
  g_call_depth = 0;
  g_construct_depth = 0;
  g_loop_depth = 0;
  recovery_step(release_all_anonymous);
  if (break_counter > 0) fputs("BREAK -- one more break character to quit the program.\n", stderr);
  silent_flag = 0;
}

namespace {
// The top-level point: the input line skipped, the code cleared, the active
// calls reported and unwound, and the machine back at the statement's checkpoint.
void recover_at_top(const MachineCheckpoint& top) noexcept {
  // The parser and lexer are reset and the machine error state cleared before the report. The
  // checkpoint restore comes last, so it acts on the machine after the calls are unwound.
  recovery_step(parser_reset_state);
  lexer_recover_at_top();
  machine_error_reset();
  report_at_top();
  machine_restore(top);
}
}  // namespace

// No report and no unwinding here: the lexer returns to the outer input and the machine to the
// nested checkpoint, and the caller rethrows so the outer level does the reporting.
void recover_nested(LexerCheckpoint& lexer, const MachineCheckpoint& machine) noexcept {
  recovery_step(parser_reset_state);
  lexer_restore(lexer);
  machine_restore(machine);
}

// The outer loop restarts after each caught jump. The function returns only when parse_statement
// reports the end of the input.
void run() {
  for (;;) {
    MachineCheckpoint top;
    try {
      with_heap_errors([&top] {
        machine_reset();
        // The checkpoint is retaken before each parse, so a jump rolls the machine back to the
        // start of the failing statement, not the whole input.
        for (top = machine_checkpoint(); parse_statement(); top = machine_checkpoint()) {
          execute(progbase);
          machine_reset();
        }
      });
      return;
    } catch (const KivoJump&) {
      if (!silent_flag) errors_reported++;
      recover_at_top(top);
    }
  }
}

// The flag is ignored. The result is the inverse of eval_failed, which is cleared first. Each
// statement's code is cleared from the progbase read before execution.
bool parse_and_run_all(bool) {
  eval_failed = 0;
  with_heap_errors([] {
    while (parse_statement()) {
      CodeWord* start = progbase;
      execute(start);
      clear_statement_code(start);
    }
  });
  return !eval_failed;
}

namespace {
// Runs the statements of the input that begin_input opens, with the lexer and
// the machine checkpointed around it; false when a parse error was reported.
bool run_nested(const std::function<void()>& begin_input) {
  // Not const, because recover_nested takes the lexer checkpoint by non-const reference.
  LexerCheckpoint lexer = lexer_checkpoint();
  const MachineCheckpoint machine = machine_checkpoint();
  bool ran = false;
  try {
    begin_input();
    // Nested statements are compiled from the current code end onward, after the outer statement's
    // code.
    progbase = progp;
    ran = parse_and_run_all(true);
  } catch (const KivoJump&) {
    recover_nested(lexer, machine);
    // After restoring its own checkpoints, the nested run passes the jump on to the enclosing
    // catch.
    throw;
  }
  lexer_restore(lexer);
  // A normal finish leaves through machine_leave_nested rather than a full checkpoint restore.
  machine_leave_nested(machine);
  return ran;
}

// Read by the signal handler and the atexit hook; cleared once run_file removes the file itself.
std::string temp_to_remove;

// Further INT/TERM are ignored so the handler cannot re-enter. _exit skips the atexit hook, so the
// file is unlinked here.
void more_die(int sig) {
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  if (!temp_to_remove.empty()) {
    if (g_opt.verbose) {  // a signal handler: write(2) only, no stdio
      static const char head[] = "kivo is removing ", tail[] = ".\n";
      ssize_t ignored = write(2, head, sizeof head - 1);
      ignored = write(2, temp_to_remove.data(), temp_to_remove.size());
      ignored = write(2, tail, sizeof tail - 1);
      (void)ignored;
    }
    unlink(temp_to_remove.c_str());
  }
  (void)sig;
  _exit(1);
}

// An exit statement inside the file leaves without returning to run_file.
void remove_temp_at_exit() {
  if (!temp_to_remove.empty()) unlink(temp_to_remove.c_str());
}

// An empty path is never readable; otherwise readability is checked with access(R_OK).
bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }
}  // namespace

bool run_file(const std::string& given, const std::string& shown) {
  // Standard input gets no input name and never goes through the preprocessor.
  if (given == "-" || given == "--") {
    lex.input = stdin;
    lex.input_name.clear();
    lex.at_eof = false;
    lexer_begin_input();
    lex.line_counter = 1;
    lex.statement_counter = 1;
    run();
    return true;
  }
  std::string name = given;
  // ".kv" is added only when the name has no dot anywhere: "foo" becomes "foo.kv", but "lib.d/foo"
  // is kept as given.
  if (name.find('.') == std::string::npos) name += ".kv";
  if (!readable(name)) {
    fprintf(stderr, "Can't open file: %s\n", name.c_str());
    return false;
  }
  std::string source = name;
  std::string temp;
  struct sigaction old_int {}, old_term {};
  if (!g_opt.nocpp) {
    temp = preprocess(name);
    if (!temp.empty()) {
      // The static initialiser registers the atexit hook only on the first preprocessed run.
      static const bool cleanup_registered = atexit(remove_temp_at_exit) == 0;
      (void)cleanup_registered;
      temp_to_remove = temp;
      struct sigaction sa {};
      sa.sa_handler = more_die;
      if (sigaction(SIGINT, &sa, &old_int) != 0) fputs("Can't catch SIGINT by more_die()\n", stderr);
      if (sigaction(SIGTERM, &sa, &old_term) != 0) fputs("Can't catch SIGTERM by more_die()\n", stderr);
      source = temp;
    }
  }
  FILE* f = fopen(source.c_str(), "r");
  if (!f) {
    fprintf(stderr, "Can't open file: %s\n", source.c_str());
    return false;
  }
  lex.input = f;
  // Messages name the given file or `shown`, never the temporary file actually read.
  lex.input_name = shown.empty() ? name : shown;
  lex.at_eof = false;
  lexer_begin_input();
  lex.marker_path = shown.empty() ? std::string() : name;
  lex.marker_shown = shown;
  lex.line_counter = 1;
  lex.statement_counter = 1;
  run();
  fclose(f);
  lex.input = nullptr;
  // Normal cleanup removes the temporary file, clears the handler's path and restores the previous
  // signal actions.
  if (!temp.empty()) {
    if (g_opt.verbose) fprintf(stderr, "kivo is removing %s.\n", temp.c_str());
    unlink(temp.c_str());
    temp_to_remove.clear();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
  }
  return true;
}

// Inline runs nest on the C stack: a script that loads itself, or that calls its
// own function before defining it, stops here with an error.
constexpr int kInlineDepthMax = 255;

// Nesting is limited by recovery_inline_active against kInlineDepthMax (255). An inline run
// preprocesses but installs no signal handlers; FileCloser closes the file and unlinks the
// temporary one on any exit, including a thrown jump.
void run_file_inline(const std::string& path) {
  if (recovery_inline_active >= kInlineDepthMax) execerror("Too deep nested load()", path.c_str());
  std::string source = path;
  std::string temp;
  if (!g_opt.nocpp) {
    temp = preprocess(path);
    if (!temp.empty()) source = temp;
  }
  FILE* f = fopen(source.c_str(), "r");
  if (!f) err_cannot_open_file(path.c_str());

  // The stack pointer and frame depth before the run are handed to check_nested_run_balance
  // afterwards.
  StackCell* saved_sp = stackp;
  int saved_fp = frame_depth();
  // Closes the file however the run ends.
  struct FileCloser {
    FILE* f;
    const std::string& temp;
    ~FileCloser() {
      fclose(f);
      if (!temp.empty()) unlink(temp.c_str());
    }
  } closer{f, temp};

  NestedRunScope leftovers;
  run_nested([&] {
    recovery_inline_active++;
    lex.input = f;
    lex.input_name = path;
    lex.at_eof = false;
    lexer_begin_input();
    lex.line_counter = 1;
    lex.statement_counter = 1;
    lex.reading_eval = false;
  });
  leftovers.finish(nullptr);
  check_nested_run_balance(saved_fp, saved_sp, path.c_str());
}

std::string find_script(const std::string& name, const std::string& hint, const char* extension) {
  size_t dot = name.rfind('.');
  size_t slash = name.find_last_of("/\\");
  // The extension is added unless the last dot follows the last slash: "ctl.m" is kept,
  // "lib.d/foo" becomes "lib.d/foo.kv".
  std::string file = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? name
                         : name + "." + extension;
  // The hint and then the file are first tried as given. An absolute file that is not readable
  // there is not searched for further.
  if (readable(hint)) return hint;
  if (readable(file)) return file;
  if (!file.empty() && file[0] == '/') return "";

  const char* lang = getenv("LANG");
  std::string language;
  if (lang && (strcmp(lang, "ja") == 0 || strcmp(lang, "japanese") == 0 || strncmp(lang, "ja_JP", 5) == 0))
    language = "ja";
  static const char* const kLibraryFolders[] = {"matrix", "control", "signal", "robust", "ident", "graph", "kivo"};

  std::vector<std::string> folders;
  if (const char* inputs = getenv("KIVOINPUTS")) {
    std::string all = inputs;
    size_t start = 0;
    // Folders are split on ';' with empty parts skipped: "a;;b" yields "a" and "b". The
    // installation's inputs folder is appended last.
    while (start <= all.size()) {
      size_t end = all.find(';', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) folders.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  folders.push_back(installation_folder() + "/inputs");

  // The order per folder is the hint, the file, the hint in each library subfolder, then the file
  // in each subfolder.
  auto try_in = [&](const std::string& dir) -> std::string {
    std::vector<std::string> candidates;
    if (!hint.empty()) candidates.push_back(dir + "/" + hint);
    candidates.push_back(dir + "/" + file);
    for (const char* sub : kLibraryFolders)
      if (!hint.empty()) candidates.push_back(dir + "/" + sub + "/" + hint);
    for (const char* sub : kLibraryFolders) candidates.push_back(dir + "/" + sub + "/" + file);
    for (const auto& c : candidates)
      if (readable(c)) return c;
    return "";
  };
  for (const auto& dir : folders) {
    // For a Japanese LANG, each folder's "ja" subfolder is searched before the folder itself.
    if (!language.empty()) {
      std::string found = try_in(dir + "/" + language);
      if (!found.empty()) return found;
    }
    std::string found = try_in(dir);
    if (!found.empty()) return found;
  }
  return "";
}

std::string preprocess(const std::string& path) {
  std::string base = path;
  size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  // The base name loses its directory and extension: "/home/x/ctl.kv" gives "/tmp/ctl.kvi.<pid>"
  // when TMP and TEMP are unset.
  std::string temp_name = base + ".kvi";
  std::string temp_path;
  if (const char* tmp = getenv("TMP")) {
    temp_path = std::string(tmp) + "/" + temp_name;
  } else if (const char* t = getenv("TEMP")) {
    temp_path = std::string(t) + "/" + temp_name;
  } else {
    temp_path = "/tmp/" + temp_name;
  }
  // A private name in the temporary folder, so that concurrent runs never share it.
  temp_path += "." + std::to_string(getpid());
  if (g_opt.verbose) fprintf(stderr, "kivo is generating %s.\n", temp_path.c_str());
  FILE* test = fopen(temp_path.c_str(), "w");
  if (!test) {
    // The fallback is the current directory, without the pid suffix.
    temp_path = temp_name;
    test = fopen(temp_path.c_str(), "w");
  }
  if (!test) {
    fputs("Permission denied in the current directory.\n", stderr);
    fputs("NOTE: C-preprocessor will not be used.\n", stderr);
    // Setting nocpp makes later runs read files directly, without trying the preprocessor again.
    g_opt.nocpp = 1;
    return "";
  }
  fclose(test);

  const char* kivodir = getenv("KIVODIR");
  std::string library = kivodir ? std::string(kivodir) + "/inputs" : std::string(".");
  std::string include = g_opt.cpp_includes.empty() ? "\"-I" + library + "\""
                                                   : g_opt.cpp_includes + " \"-I" + library + "\"";
  std::string cpp = preprocessor_program();
  if (cpp.empty()) {
    unlink(temp_path.c_str());
    fputs("Warning: No C-preprocessor (cpp) was found.\n", stderr);
    fputs("Note: C-preprocessor will not be used.\n", stderr);
    g_opt.nocpp = 1;
    return "";
  }
  // -P is not given: the line markers keep messages pointing at the source; -C keeps comments.
  const char* user_cpp = getenv("KIVOCPP");
  // -C and -traditional-cpp are added when KIVOCPP is unset or empty, or when it equals "cl".
  const bool own_options = !(user_cpp && *user_cpp && strcmp(user_cpp, "cl") != 0);
  std::string command = cpp + (own_options ? " -C -traditional-cpp" : "") + " -DKIVO_RT=1 -D__KIVO__=1 " + include + " " +
                        g_opt.cpp_defines + " " + shell_quote(path) + " > " + shell_quote(temp_path);
  if (g_opt.verbose) fprintf(stderr, "%s\n", command.c_str());
  // A negative result from shell_run is treated like a missing preprocessor: the output file is
  // removed and preprocessing is turned off.
  if (shell_run(command.c_str(), !g_opt.verbose) < 0) {
    unlink(temp_path.c_str());
    fputs("Warning: No C-preprocessor (cpp) was found.\n", stderr);
    fputs("Note: C-preprocessor will not be used.\n", stderr);
    g_opt.nocpp = 1;
    return "";
  }
  return temp_path;
}
