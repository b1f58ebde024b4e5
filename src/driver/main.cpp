// Program entry: options, environment, initialisation, banner, start-up files,
// the file list, and the exit path.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/exit.h"
#include "driver/exit.h"
#include "driver/init.h"
#include "driver/keywords.h"
#include "driver/lexer.h"
#include "core/options.h"
#include "driver/run.h"
#include "machine/machine.h"
#include "machine/signals.h"
#include "machine/symtab.h"
#include "platform/paths.h"
#include "platform/tempfile.h"
#include "system/realtime_flags.h"


namespace {
// Printed one line at a time by -help, --help or -h, which then exit with status 0 before any
// later argument is read.
constexpr const char* kUsage[] = {
    "  kivo [options] [kv-files|-|--|-e 'stmt']",
    "Options:",
    "  -            Input from stdin until EOF",
    "  --           Input from stdin until EOF without prompt",
    "  -e 'stmt'    Evaluate the statement",
    "  -Darg        Use 'arg' as an option for C pre-prosessor",
    "  -Uarg        Use 'arg' as an option for C pre-prosessor",
    "  -withlog     Output error message to the file Kivo.log",
    "  -nocpp       Do not use C pre-processor",
    "  -nofep       Do not use command-line edition",
    "  -nohist      Do not use history",
    "  -KVdir       Set KV-file search path",
    "  -NpXXXX      Set program size as XXXX for internal process",
    "  -checkarg    Check if arguments of function were modified",
    "  -checkblock  Check if block-matrix is used",
    "  -checkpoly   Check if polynomial and matrix are exchanged",
    "  -v           Verbosely list the information",
    "  -help        Print this message",
    "  -v4          Version 4 mode",
    "  -v5          Version 5 mode",
};

const char* const kTitle = "Kivo Interpreter (Real-Time)";
const char* const kPlatform = "Windows9x/ME/NT/2000(Visual C++)";

// Read at the moment of printing, so argument order matters: -v4 --version shows the level-4 text,
// but --version -v4 shows the default level 5, since --version exits at once.
const char* version_text() { return g_opt.compat_level == 4 ? "4.577" : "5.2.20"; }

// A failed setenv prints the general message and then the given fallback note, and the run goes
// on.
void set_env(const char* name, const std::string& value, const char* failure) {
  if (setenv(name, value.c_str(), 1) != 0) {
    fputs("Not enough memory for environment variables.\n", stderr);
    fputs(failure, stderr);
  }
}

// Rewrites every backslash of a set variable, so C:\kv becomes C:/kv; an unset variable stays
// unset.
void forward_slashes(const char* name) {
  if (const char* v = getenv(name)) {
    std::string s = v;
    for (char& c : s) {
      if (c == '\\') c = '/';
    }
    setenv(name, s.c_str(), 1);
  }
}

// KIVODIR, PATH and KIVOINPUTS; the compiler environment of other platforms does not exist here.
void prepare_environment() {
  // Runs before read_options, so -KV directories are put in front of KIVOINPUTS only afterwards.
  // Verbose output here works because main scans for -v first.
  if (getenv("KIVODIR")) {
    forward_slashes("KIVODIR");
  } else {
    std::string dir = installation_folder();
    set_env("KIVODIR", dir, "Default KIVODIR is used.\n");
    if (g_opt.verbose) fprintf(stderr, "KIVODIR=%s\n", dir.c_str());
  }
  // Read back after the step above, so it holds the rewritten or newly set value, or is empty when
  // setenv failed.
  std::string kivodir = getenv("KIVODIR") ? getenv("KIVODIR") : "";
  // The bin folder goes in front of an existing PATH; an unset PATH stays unset.
  if (const char* path = getenv("PATH")) {
    set_env("PATH", kivodir + "/bin:" + path, "Default PATH is used.\n");
  }
  if (getenv("KIVOINPUTS")) {
    forward_slashes("KIVOINPUTS");
  } else {
    std::string inputs = kivodir + "/inputs";
    set_env("KIVOINPUTS", inputs, "Default KIVOINPUTS is used.\n");
    if (g_opt.verbose) fprintf(stderr, "KIVOINPUTS=%s\n", inputs.c_str());
  }
}

std::string quoted_if_blank(const std::string& arg) {
  return arg.find(' ') != std::string::npos ? "\"" + arg + "\"" : arg;
}

// Options take effect in the order given. Every other argument, including -, -e and the statement
// after it, goes to the returned list in order, so -e stays directly before its statement.
std::vector<std::string> read_options(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // "--help", "-h" and "--version": the spellings other programs accept.
    if (a == "-help" || a == "--help" || a == "-h") {
      for (const char* line : kUsage) printf("%s\n", line);
      exit(0);
    } else if (a == "--version") {
      printf("%s\n%s version %s\n", kTitle, kPlatform, version_text());
      exit(0);
    } else if (a == "-nocpp") { g_opt.nocpp = 1;
    } else if (a == "-v") { g_opt.verbose = 1;
    } else if (a == "-v4") { g_opt.compat_level = 4;
    } else if (a == "-v5") { g_opt.compat_level = 5;
    } else if (a == "-nolog") { g_opt.withlog = 0;
    } else if (a == "-withlog") { g_opt.withlog = 1;
    } else if (a == "-nofep") { g_opt.nofep = 1;
    } else if (a == "-nohist") { g_opt.nohist = 1;
    } else if (a == "-checkarg") { g_opt.checkarg = 1;
    } else if (a == "-checkblock") { g_opt.checkblock = 1;
    } else if (a == "-checkpoly") { g_opt.checkpoly = 1;
    } else if (a == "--") {
      // -- clears the labelled display and is also kept as an entry, which main runs as standard
      // input.
      g_opt.labelled_display = 0;
      files.push_back(a);
    } else if (a.rfind("-Np", 0) == 0) {
      // atoi gives 0 for a value without leading digits, such as -Npx.
      g_opt.program_size = atoi(a.c_str() + 3);
    } else if (a.rfind("-KV", 0) == 0) {
      // For -KV/my lib the include list gets "-I/my lib" in quotes and the script list gets /my
      // lib. Several -KV options are joined with blanks and with ';' respectively.
      std::string dir = a.substr(3);
      std::string item = dir.find(' ') != std::string::npos ? "\"-I" + dir + "\"" : "-I" + dir;
      g_opt.cpp_includes += (g_opt.cpp_includes.empty() ? "" : " ") + item;
      g_opt.extra_script_dirs += (g_opt.extra_script_dirs.empty() ? "" : ";") + dir;
    } else if (a.rfind("-D", 0) == 0 || a.rfind("-U", 0) == 0) {
      g_opt.cpp_defines += " " + quoted_if_blank(a);
    } else {
      files.push_back(a);
    }
  }
  // The -KV directories go before the existing value: -KVa -KVb with KIVOINPUTS=x gives a;b;x.
  if (!g_opt.extra_script_dirs.empty()) {
    std::string old = getenv("KIVOINPUTS") ? getenv("KIVOINPUTS") : "";
    std::string value = g_opt.extra_script_dirs + ";" + old;
    set_env("KIVOINPUTS", value, "Default KIVOINPUTS is used.\n");
    if (g_opt.verbose) fprintf(stderr, "KIVOINPUTS=%s\n", value.c_str());
  }
  // With no file argument the session reads standard input, with prompts.
  if (files.empty()) files.push_back("-");
  return files;
}

void banner() {
  fprintf(stderr, "\n\t%s\n\t%s version %s\n", kTitle, kPlatform, version_text());
  fprintf(stderr, "\tlast modified %s\n", "Sun Sep  9 15:39:43 JST 2001");
  fprintf(stderr, "\tMaintained by the Kivo developers.\n");
  fprintf(stderr, "\tReport problems through the project's issue tracker.\n");
  fprintf(stderr, "\tType 'quit' to exit, 'help' for functions, ");
  fprintf(stderr, "'demo' for demonstration.\n\n");
}

// Global so that the atexit handler can find the file; empty while no statement runs.
std::string evaluation_file;  // the -e statement's file while it runs

void remove_evaluation_file() {
  if (!evaluation_file.empty()) unlink(evaluation_file.c_str());
}

// The statement goes to a private file of the temporary folder (a file of the
// user's named like it is never touched); messages still name it "KivoEVAL.kv".
// False when it could not be run.
bool run_evaluation(const std::string& statement) {
  FILE* f = temp_file_create("KivoEVAL-", ".kv", &evaluation_file);
  if (!f) {
    fputs("\nCan't open file for command-line evaluation\n", stderr);
    return false;
  }
  // As a static local, the handler is registered only once, on the first -e. It removes the file
  // when the statement itself exits the program, so the lines below never run.
  static const bool cleanup_registered = atexit(remove_evaluation_file) == 0;  // exit inside the statement
  (void)cleanup_registered;
  if (g_opt.verbose) fprintf(stderr, "kivo is generating %s.\n", evaluation_file.c_str());
  fprintf(f, "%s\n", statement.c_str());
  fclose(f);
  // The second name is the one messages show instead of the temporary path.
  bool ran = run_file(evaluation_file, "KivoEVAL.kv");
  if (g_opt.verbose) fprintf(stderr, "kivo is removing %s.\n", evaluation_file.c_str());
  // Removed before the name is cleared, so a later exit finds nothing left to remove.
  remove_evaluation_file();
  evaluation_file.clear();
  return ran;
}

bool reads_standard_input(const std::string& entry) { return entry == "-" || entry == "--"; }
}  // namespace

int main(int argc, char** argv) {
  install_constants_epsilon();
  g_opt.program_path = argv[0];
  remember_program_path(argv[0]);
  // Set before the options are read, so that -v4 can lower it.
  g_opt.compat_level = 5;
  // -v is picked out first so that prepare_environment, which runs before read_options, can
  // already report.
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-v") == 0) g_opt.verbose = 1;
  }
  prepare_environment();
  std::vector<std::string> files = read_options(argc, argv);
  install_signal_handlers();

  interpreter_init();

  // The banner appears only when the last entry is -, not --, a file or an -e statement.
  if (files.back() == "-") banner();
  // Start-up files run after initialisation and before any entry of the file list.
  run_session_files("KivoRC.kv", "_kivorc");

  // A file argument that cannot be run or reports an error makes the final
  // status 1, so that callers can tell a failed run; standard input (the
  // interactive session) does not count, and exit N or quit leave directly.
  bool failed = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const int errors_before = errors_reported;
    bool ran = true;
    if (files[i] == "-e") {
      // A trailing -e ends the loop, and the status then reflects only the entries run before it.
      if (i + 1 == files.size()) {
        fputs("\nNo argument for command-line evaluation\n", stderr);
        break;
      }
      // The increment consumes the statement, so it is not also run as a file name.
      ran = run_evaluation(files[++i]);
    } else {
      ran = run_file(files[i]);
      if (reads_standard_input(files[i])) continue;
    }
    if (!ran || errors_reported != errors_before) failed = true;
  }
  exit_interpreter_path(failed ? 1 : 0, false);
}
