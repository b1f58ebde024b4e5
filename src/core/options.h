// Process-wide start-up flags, set from the command line.
#pragma once
#include <string>

struct Options {
  int verbose = 0;
  int nocpp = 0;
  int withlog = 0;
  int nofep = 0;
  int nohist = 0;
  int checkarg = 0;
  int checkblock = 0;
  int checkpoly = 0;
  int program_size = 0;      // 0 selects the default
  int compat_level = 5;      // 4 or 5
  int labelled_display = 1;  // cleared by "--"
  std::string cpp_defines = "-DMSVC=1";
  std::string cpp_includes;
  std::string extra_script_dirs;
  std::string program_path;  // argv[0]
};

extern Options g_opt;
