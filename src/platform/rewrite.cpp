/*
 * Overwrites a file in place through a stdio stream built with fopencookie. The file is cut to the
 * new length only when the stream closes. RewriteOpen zeroes the old head on disk. RewriteWrite
 * keeps writes that fall in the first kHeld bytes in memory and writes the rest with pwrite64 at
 * the current position. RewriteFinish, run by fclose, writes the held head, truncates to the
 * furthest position written, closes the descriptor and frees the cookie. Callers open with
 * RewriteOpen, write and seek through stdio, and end with RewriteClose.
 */
#include "platform/rewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The file's first bytes stay zero on disk until the close puts them in place.
constexpr off64_t kHeld = 16;

struct Rewrite {
  int fd;
  off64_t pos = 0;
  // Raised only by writes: a seek beyond it does not grow the file by itself.
  off64_t end = 0;  // written length
  unsigned char held[kHeld] = {};
};

bool PutAll(int fd, const void* data, size_t size, off64_t at) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = pwrite64(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

ssize_t RewriteWrite(void* cookie, const char* data, size_t size) {
  auto* r = static_cast<Rewrite*>(cookie);
  size_t done = 0;
  // Example: pos 10 and size 20 put 6 bytes into held[10..15], and the other 14 go to disk at
  // offset 16.
  if (r->pos < kHeld) {
    done = std::min(size, static_cast<size_t>(kHeld - r->pos));
    std::memcpy(r->held + r->pos, data, done);
  }
  // Returning 0 tells stdio the write failed; pos and end stay as they were.
  if (done < size && !PutAll(r->fd, data + done, size - done, r->pos + static_cast<off64_t>(done))) return 0;
  r->pos += static_cast<off64_t>(size);
  r->end = std::max(r->end, r->pos);
  return static_cast<ssize_t>(size);
}

int RewriteSeek(void* cookie, off64_t* offset, int whence) {
  auto* r = static_cast<Rewrite*>(cookie);
  // SEEK_END counts from the written length, not from the old file's size.
  off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : r->end;
  // A target before 0 is refused (offset -5 from pos 3). A target past end is allowed, and a later
  // write there leaves a gap.
  if (*offset < -base) {
    errno = EINVAL;
    return -1;
  }
  r->pos = base + *offset;
  *offset = r->pos;
  return 0;
}

int RewriteFinish(void* cookie) {
  auto* r = static_cast<Rewrite*>(cookie);
  // Only min(end, 16) held bytes are written, so a short result is not padded out to 16.
  bool ok = PutAll(r->fd, r->held, static_cast<size_t>(std::min(r->end, kHeld)), 0);
  // Cuts away old bytes past the written length: an old 100-byte file rewritten with 40 bytes ends
  // at 40. Every step runs even after an earlier failure, so the descriptor is closed and the
  // cookie freed in all cases.
  ok = ftruncate64(r->fd, r->end) == 0 && ok;
  ok = close(r->fd) == 0 && ok;
  delete r;
  return ok ? 0 : -1;
}

}  // namespace

FILE* RewriteOpen(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  // These streams are plain fdopen streams without a held head or truncation, so writing into an
  // existing non-regular file is not cut afterwards.
  if (!S_ISREG(st.st_mode) || st.st_size == 0) {  // nothing old to overwrite, or nothing to cut
    FILE* fp = fdopen(fd, "wb");
    if (fp == nullptr) close(fd);
    return fp;
  }
  static const unsigned char zeros[kHeld] = {};
  // Zeroes only as many bytes as the old file has, so a file shorter than 16 bytes is not
  // lengthened here.
  if (!PutAll(fd, zeros, static_cast<size_t>(std::min<off64_t>(st.st_size, kHeld)), 0)) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  auto* r = new (std::nothrow) Rewrite{fd};
  if (r == nullptr) {
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  cookie_io_functions_t io{};
  io.write = RewriteWrite;
  io.seek = RewriteSeek;
  io.close = RewriteFinish;
  FILE* fp = fopencookie(r, "wb", io);
  // RewriteFinish never runs for a stream that was not created, so the descriptor and cookie are
  // released here.
  if (fp == nullptr) {
    close(fd);
    delete r;
  }
  return fp;
}

bool RewriteClose(FILE* fp) {
  // The error flag is read before fclose, after which the stream may not be touched, so an earlier
  // write failure is reported even when the close succeeds.
  bool ok = ferror(fp) == 0;
  return fclose(fp) == 0 && ok;
}
