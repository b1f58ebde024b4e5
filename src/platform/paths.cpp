/*
 * Works out where the installation lives and which preprocessor to run. remember_program_path
 * stores the directory of the running executable, read from /proc/self/exe rather than from its
 * argument. installation_folder uses that directory only when it was stored first; otherwise it
 * falls through to the build's source tree and then the install prefix. preprocessor_program looks
 * under installation_folder's result before searching PATH.
 */
#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
std::string exe_dir;

bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
bool executable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }
}  // namespace

void remember_program_path(const char*) {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so one byte is kept free for it; a failure or an empty
  // result leaves exe_dir empty.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = '\0';
    std::string p = buf;
    // Keeps everything before the last slash, e.g. /a/bin/prog gives /a/bin.
    exe_dir = p.substr(0, p.find_last_of('/'));
  }
}

std::string installation_folder() {
  if (const char* dir = getenv("KIVODIR")) return dir;
  if (!exe_dir.empty()) {
    // For /a/bin this gives /a, so /a/inputs and then /a/share/kivo/inputs are tried.
    std::string above = exe_dir.substr(0, exe_dir.find_last_of('/'));
    if (exists(above + "/inputs")) return above;
    if (exists(above + "/share/kivo/inputs")) return above + "/share/kivo";
  }
  if (exists(std::string(KIVO_SOURCE_DIR) + "/inputs")) return KIVO_SOURCE_DIR;
  return KIVO_INSTALL_PREFIX;
}

std::string preprocessor_program() {
  if (const char* cpp = getenv("KIVOCPP")) {
    // An empty KIVOCPP, or the value "cl", falls through to the bundled and PATH searches.
    if (*cpp && strcmp(cpp, "cl") != 0) return cpp;
  }
  std::string bundled = installation_folder() + "/bin/cpp";
  if (executable(bundled)) return bundled;
  if (const char* path = getenv("PATH")) {
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string candidate = all.substr(start, end - start) + "/cpp";
      // Empty PATH entries are skipped here, whereas find_program treats them as ".".
      if (end > start && executable(candidate)) return candidate;
      start = end + 1;
    }
  }
  return "";
}
