/*
 * Creates scratch files with mkstemps in TMPDIR, or in /tmp when TMPDIR is unset or not a folder,
 * and returns them as write streams.
 */
#include "platform/tempfile.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string temp_folder() {
  if (const char* dir = getenv("TMPDIR"); dir && *dir) {
    struct stat st {};
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

FILE* temp_file_create(const char* prefix, const char* suffix, std::string* path) {
  std::string folder = temp_folder();
  // A trailing slash is dropped so names avoid a doubled slash; a lone "/" stays.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkstemps(buffer.data(), static_cast<int>(strlen(suffix)));
  if (fd < 0) return nullptr;
  FILE* fp = fdopen(fd, "w");
  if (!fp) {
    close(fd);
    // When no stream can wrap the descriptor, the new file is removed, so a failure leaves nothing
    // behind.
    unlink(buffer.data());
    return nullptr;
  }
  *path = buffer.data();
  return fp;
}
