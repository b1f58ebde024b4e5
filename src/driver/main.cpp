// Program entry: options, environment, initialisation, banner, start-up files,
// the file list, and the exit path.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/exit.h"
#include "driver/init.h"
#include "driver/keywords.h"
#include "driver/lexer.h"
#include "driver/options.h"
#include "driver/run.h"
#include "machine/machine.h"
#include "machine/signals.h"
#include "machine/symtab.h"
#include "platform/paths.h"
#include "system/realtime_flags.h"


namespace {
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

void set_env(const char* name, const std::string& value, const char* failure) {
  if (setenv(name, value.c_str(), 1) != 0) {
    fputs("Not enough memory for environment variables.\n", stderr);
    fputs(failure, stderr);
  }
}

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
  if (getenv("KIVODIR")) {
    forward_slashes("KIVODIR");
  } else {
    std::string dir = installation_folder();
    set_env("KIVODIR", dir, "Default KIVODIR is used.\n");
    if (g_opt.verbose) fprintf(stderr, "KIVODIR=%s\n", dir.c_str());
  }
  std::string kivodir = getenv("KIVODIR") ? getenv("KIVODIR") : "";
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

std::vector<std::string> read_options(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-help") {
      for (const char* line : kUsage) printf("%s\n", line);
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
      g_opt.labelled_display = 0;
      files.push_back(a);
    } else if (a.rfind("-Np", 0) == 0) {
      g_opt.program_size = atoi(a.c_str() + 3);
    } else if (a.rfind("-KV", 0) == 0) {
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
  if (!g_opt.extra_script_dirs.empty()) {
    std::string old = getenv("KIVOINPUTS") ? getenv("KIVOINPUTS") : "";
    std::string value = g_opt.extra_script_dirs + ";" + old;
    set_env("KIVOINPUTS", value, "Default KIVOINPUTS is used.\n");
    if (g_opt.verbose) fprintf(stderr, "KIVOINPUTS=%s\n", value.c_str());
  }
  if (files.empty()) files.push_back("-");
  return files;
}

void banner() {
  fprintf(stderr, "\n\t%s\n\t%s version %s\n", "Kivo Interpreter (Real-Time)", "Windows9x/ME/NT/2000(Visual C++)",
          g_opt.compat_level == 4 ? "4.577" : "5.2.20");
  fprintf(stderr, "\tlast modified %s\n", "Sun Sep  9 15:39:43 JST 2001");
  fprintf(stderr, "\tMaintained by the Kivo developers.\n");
  fprintf(stderr, "\tReport problems through the project's issue tracker.\n");
  fprintf(stderr, "\tType 'quit' to exit, 'help' for functions, ");
  fprintf(stderr, "'demo' for demonstration.\n\n");
}

void run_evaluation(const std::string& statement) {
  const char* file = "KivoEVAL.kv";
  FILE* f = fopen(file, "w");
  if (!f) {
    fputs("\nCan't open file for command-line evaluation\n", stderr);
    return;
  }
  if (g_opt.verbose) fprintf(stderr, "kivo is generating %s.\n", file);
  fprintf(f, "%s\n", statement.c_str());
  fclose(f);
  run_file(file);
  if (g_opt.verbose) fprintf(stderr, "kivo is removing %s.\n", file);
  unlink(file);
}
}  // namespace

int main(int argc, char** argv) {
  install_constants_epsilon();
  g_opt.program_path = argv[0];
  remember_program_path(argv[0]);
  g_opt.compat_level = 5;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-v") == 0) g_opt.verbose = 1;
  }
  prepare_environment();
  std::vector<std::string> files = read_options(argc, argv);
  install_signal_handlers();

  interpreter_init();

  if (files.back() == "-") banner();
  run_session_files("KivoRC.kv", "_kivorc");

  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == "-e") {
      if (i + 1 == files.size()) {
        fputs("\nNo argument for command-line evaluation\n", stderr);
        break;
      }
      run_evaluation(files[++i]);
      continue;
    }
    run_file(files[i]);
  }
  exit_interpreter_path(0, false);
}
