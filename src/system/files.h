// The descriptor table shared by files, pipes and sockets: 100 entries, each
// a read stream and a write stream, indexed by the operating system's
// descriptor number. A number outside 0 ... 99 is never entered.
#pragma once
#include <cstdio>

constexpr int FILE_TABLE_SIZE = 100;

// Opens the file and enters its stream by mode; the descriptor or -1.
int FileOpen(const char* name, const char* mode);
// The stream of direction dir (0 read, 1 write) of descriptor fd, or null;
// prints its message for a descriptor or direction out of range.
FILE* FilePointer(int fd, int dir);
// Closes the entry's streams (a bare descriptor when it has none) and
// clears it. Always 0.
int FileClose(int fd);
// 16 when the read stream is at end of file, else 0 (also without one).
int FileEof(int fd);
// Forgets the entry's streams without closing them (a socket number reused
// by the platform must not find stale streams).
void FileForget(int fd);
// Whether the entry holds any stream.
bool FileIsOpen(int fd);

// Starts the command (split at blanks, no shell) with its standard input and
// output on pipes; both ends are entered under the read end's descriptor.
// The descriptor, or -1 after a message.
int FilePipeOpen(const char* command);
// Runs the command line through the command processor; its exit status.
int FileSystem(const char* command);

// Called when a wait for a pipe or socket was interrupted by a signal; the
// interpreter installs its interrupt check (which may leave by its error
// path), so that a blocked read does not outlast Ctrl-C.
extern void (*g_system_wait_hook)();
inline void SystemWaitInterrupted() {
  if (g_system_wait_hook) g_system_wait_hook();
}
