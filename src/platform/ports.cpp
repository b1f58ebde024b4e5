/*
 * Backs the port accessors with either the processor's port instructions or a file mapped with
 * MAP_SHARED. ports_ready makes the choice once and records it in g_access. It prefers the file
 * when KIVO_PORTS is non-empty, and otherwise tries iopl(3), which exists only on x86 builds. Each
 * accessor checks g_access and then g_space, so before a successful ports_ready reads give 0 and
 * writes are dropped.
 */
#include "platform/ports.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KIVO_HAVE_PORT_IO 1
#endif

namespace {

// PORT_MAX + 2 is 65537 bytes: port_in16(65535) reads bytes 65535 and 65536.
constexpr size_t kSpaceBytes = PORT_MAX + 2;  // a word at the last port reads one byte past it

enum class Access { Unknown, Simulated, Hardware };
Access g_access = Access::Unknown;
unsigned char* g_space = nullptr;  // the mapped file while simulated

bool open_simulation(const char* path, std::string* message) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *message = std::string("Can't open the port file ") + path + ": " + strerror(errno);
    return false;
  }
  struct stat st {};
  // A file already at least this long keeps its size and contents. A shorter one is extended by
  // ftruncate, and the new bytes read as zero.
  bool ok = fstat(fd, &st) == 0 &&
            (st.st_size >= static_cast<off_t>(kSpaceBytes) || ftruncate(fd, kSpaceBytes) == 0);
  void* p = ok ? mmap(nullptr, kSpaceBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // errno is saved before close so that the message names the fstat, ftruncate or mmap failure.
  const int saved = errno;
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (p == MAP_FAILED) {
    *message = std::string("Can't map the port file ") + path + ": " + strerror(saved);
    return false;
  }
  g_space = static_cast<unsigned char*>(p);
  g_access = Access::Simulated;
  return true;
}

}  // namespace

bool ports_ready(std::string* message) {
  // After one success, later calls return true at once and leave message untouched; after a
  // failure g_access stays Unknown, so the next call tries again.
  if (g_access != Access::Unknown) return true;
  const char* path = getenv("KIVO_PORTS");
  if (path != nullptr && path[0] != '\0') return open_simulation(path, message);
#ifdef KIVO_HAVE_PORT_IO
  // iopl(3) opens every port at once and fails without the needed privilege.
  if (iopl(3) == 0) {
    g_access = Access::Hardware;
    return true;
  }
#endif
  *message = "I/O ports are not permitted (set KIVO_PORTS to a file to simulate them)";
  return false;
}

uint8_t port_in8(uint16_t port) {
#ifdef KIVO_HAVE_PORT_IO
  if (g_access == Access::Hardware) return inb(port);
#endif
  return g_space ? g_space[port] : 0;
}

uint16_t port_in16(uint16_t port) {
#ifdef KIVO_HAVE_PORT_IO
  if (g_access == Access::Hardware) return inw(port);
#endif
  // Low byte first: 0x34 at p and 0x12 at p+1 read as 0x1234.
  return g_space ? static_cast<uint16_t>(g_space[port] | g_space[port + 1] << 8) : 0;
}

void port_out8(uint16_t port, uint8_t value) {
#ifdef KIVO_HAVE_PORT_IO
  // outb takes the value first and the port second, the reverse of this function's parameters.
  if (g_access == Access::Hardware) return outb(value, port);
#endif
  if (g_space) g_space[port] = value;
}

void port_out16(uint16_t port, uint16_t value) {
#ifdef KIVO_HAVE_PORT_IO
  if (g_access == Access::Hardware) return outw(value, port);
#endif
  if (g_space) {
    g_space[port] = static_cast<unsigned char>(value & 0xff);
    g_space[port + 1] = static_cast<unsigned char>(value >> 8);
  }
}
