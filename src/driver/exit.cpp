// The start-up and exit scripts.
#include "driver/exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "driver/run.h"

// A start-up or exit script: first along the search path, then in the current folder or HOME.
void run_session_files(const char* searched, const char* dotfile) {
  std::string found = find_script(searched, "", "kv");
  if (!found.empty()) run_file(found);
  if (access(dotfile, R_OK) == 0) {
    run_file(std::string("./") + dotfile);
  } else if (const char* home = getenv("HOME")) {
    std::string path = std::string(home) + "/" + dotfile;
    if (access(path.c_str(), R_OK) == 0) run_file(path);
  }
}

void run_exit_scripts() { run_session_files("KivoOUT.kv", "_kivoout"); }
