#include "system/files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/shell.h"

void (*g_system_wait_hook)() = nullptr;

namespace {
struct FileEntry {
  FILE* read = nullptr;
  FILE* write = nullptr;
};
FileEntry g_files[FILE_TABLE_SIZE];
bool g_files_ready = false;

// The standard streams are entered on the first use of the table.
void FileTableInit() {
  if (g_files_ready) return;
  g_files_ready = true;
  g_files[fileno(stdin)].read = stdin;
  g_files[fileno(stdout)].write = stdout;
  g_files[fileno(stderr)].write = stderr;
}

bool InTable(int fd) { return fd >= 0 && fd < FILE_TABLE_SIZE; }

// The mode handed to the C library. A mode that asks for both directions
// ("rw", "wrb", ...) is "r+" or "w+" here, since glibc reads only the first
// letter and a '+'; "e" keeps the descriptor out of started programs.
std::string LibraryMode(const char* mode) {
  std::string m = mode;
  bool both = !(m == "r" || m == "rb" || m == "w" || m == "wb" || m == "a" || m == "ab");
  if (both && m.size() > 1 && m[0] == 'r' && m.find('w') != std::string::npos) m = "r+";
  if (both && m.size() > 1 && m[0] == 'w' && m.find('r') != std::string::npos) m = "w+";
  return m + "e";
}
}  // namespace

int FileOpen(const char* name, const char* mode) {
  FileTableInit();
  if (mode[0] != 'r' && mode[0] != 'w')
    fprintf(stderr, "FileOpen(\"%s\", \"%s\"): mode does not start with 'r' nor 'w'\n", name, mode);
  FILE* fp = fopen(name, LibraryMode(mode).c_str());
  if (fp == nullptr) return -1;
  int fd = fileno(fp);
  if (!InTable(fd)) {
    fprintf(stderr, "FileOpen(\"%s\", \"%s\"): file descriptor is too large.\n", name, mode);
    fclose(fp);
    return -1;
  }
  std::string m = mode;
  if (m == "r" || m == "rb") {
    g_files[fd] = {fp, nullptr};
  } else if (m == "w" || m == "wb" || m == "a" || m == "ab") {
    g_files[fd] = {nullptr, fp};
  } else {
    g_files[fd] = {fp, fp};
  }
  return fd;
}

FILE* FilePointer(int fd, int dir) {
  if (!InTable(fd)) {
    fprintf(stderr, "FilePointer(%d, %d): file descriptor is too large.\n", fd, dir);
    return nullptr;
  }
  if (dir != 0 && dir != 1) {
    fprintf(stderr, "FilePointer(%d, %d): rw flag is 0 or 1\n", fd, dir);
    return nullptr;
  }
  FileTableInit();
  return dir == 0 ? g_files[fd].read : g_files[fd].write;
}

int FileClose(int fd) {
  FileTableInit();
  if (!InTable(fd)) return 0;  // never entered, so nothing of ours to close
  FileEntry& e = g_files[fd];
  if (e.read == nullptr && e.write == nullptr) {
    close(fd);
  } else if (e.read == stdin || e.write == stdout || e.write == stderr) {
    // The interpreter goes on using its standard streams (and a closed
    // descriptor 0 to 2 would be handed to the next file opened): the entry
    // is emptied, the stream stays.
    if (e.write) fflush(e.write);
  } else {
    if (e.read) fclose(e.read);
    if (e.write && e.write != e.read) fclose(e.write);
  }
  e = {};
  process_reap();
  return 0;
}

int FileEof(int fd) {
  FileTableInit();
  if (!InTable(fd) || g_files[fd].read == nullptr) return 0;
  return feof(g_files[fd].read) ? 16 : 0;
}

void FileForget(int fd) {
  FileTableInit();
  if (InTable(fd)) g_files[fd] = {};
}

bool FileIsOpen(int fd) {
  FileTableInit();
  return InTable(fd) && (g_files[fd].read || g_files[fd].write);
}

// On Linux two pipes take the place of the one pipe of the original
// platform: the started program reads what the interpreter writes to the
// entry's write stream and writes what its read stream returns. The program
// is found along PATH (a name holding '/' is a path); no shell runs.
int FilePipeOpen(const char* command) {
  FileTableInit();
  constexpr size_t kCommandMax = 4095;
  constexpr size_t kWordsMax = 1023;
  std::vector<std::string> words;
  const size_t length = strlen(command);
  for (size_t i = 0; i < length && i <= kCommandMax;) {
    while (i < length && (command[i] == ' ' || command[i] == '\t')) ++i;
    size_t start = i;
    while (i < length && command[i] != ' ' && command[i] != '\t') ++i;
    if (i > start) words.emplace_back(command + start, i - start);
  }
  const std::string program = words.empty() ? "" : words[0];
  if (length > kCommandMax || words.size() > kWordsMax || words.empty()) {
    fprintf(stderr, "Can't spawn the process (%s)\n", program.c_str());
    return -1;
  }
  int to_child[2], from_child[2];
  if (pipe2(to_child, O_CLOEXEC) != 0) {
    fputs("Can't create a pipe\n", stderr);
    return -1;
  }
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    fputs("Can't create a pipe\n", stderr);
    return -1;
  }
  auto close_all = [&] {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]})
      if (fd >= 0) close(fd);
  };
  const int fd = from_child[0];
  if (!InTable(fd)) {  // no entry could hold it: refused before anything starts
    close_all();
    fprintf(stderr, "popen(\"%s\"): file descriptor is too large.\n", command);
    return -1;
  }
  // A program that ends before reading must not end the interpreter.
  signal(SIGPIPE, SIG_IGN);
  fflush(stdout);
  fflush(stderr);
  pid_t pid;
  if (process_spawn(words, to_child[0], from_child[1], &pid) != 0) {
    close_all();
    fprintf(stderr, "Can't spawn the process (%s)\n", program.c_str());
    return -1;
  }
  close(to_child[0]);
  close(from_child[1]);
  to_child[0] = from_child[1] = -1;
  FILE* rd = fdopen(from_child[0], "rb");
  if (rd == nullptr) {
    close_all();
    fputs("Can't convert read side of pipe to file pointer\n", stderr);
    return -1;
  }
  from_child[0] = -1;
  FILE* wr = fdopen(to_child[1], "wb");
  if (wr == nullptr) {
    fclose(rd);
    close_all();
    fputs("Can't convert write side of pipe to file pointer\n", stderr);
    return -1;
  }
  setvbuf(rd, nullptr, _IONBF, 0);
  setvbuf(wr, nullptr, _IONBF, 0);
  g_files[fd] = {rd, wr};
  process_reap();
  return fd;
}

// The original runs "doscmd <command>" with every '/' turned into '\'; on
// Linux /bin/sh -c runs the command as written.
int FileSystem(const char* command) {
  int status = shell_run(command, false);
  process_reap();
  return status;
}
