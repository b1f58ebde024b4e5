/*
 * Wraps IPv4 BSD sockets in small calls that report each failure on standard error with errno and
 * return -1 or false. SocketOpen, SocketAccept and SocketClose share one counter of open sockets.
 * SocketBind, SocketConnect and SocketSendTo turn a port and a host text into an address through
 * Resolve. Every blocking call that an EINTR interrupts runs SystemWaitInterrupted and then
 * retries. Accepted and connected descriptors must be below FILE_TABLE_SIZE and are passed to
 * FileForget, and SocketClose goes through FileClose when FileIsOpen finds streams on the
 * descriptor.
 */
#include "system/sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "system/files.h"

// The original starts and stops the Windows socket library around the
// first and last open socket; BSD sockets need no such step, so only the
// count is kept.
namespace {
// Raised by SocketOpen and SocketAccept, lowered by SocketClose, and read only through
// SocketOpenCount.
int g_open_sockets = 0;

// Reads errno, so it has to run before any other call that could change errno.
void Report(const char* call) { fprintf(stderr, "%s() error: %d\n", call, errno); }

// IPv4 address of port and host: "" any local address, a dotted address as
// written, otherwise the first address the resolver gives for the name.
bool Resolve(int port, const char* host, sockaddr_in* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sin_family = AF_INET;
  // Only the low 16 bits of port are kept, so 65616 (65536 + 80) becomes port 80.
  addr->sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
  if (host[0] == '\0') {
    addr->sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  // inet_pton returns 1 only for a well-formed dotted IPv4 address, and any other text goes to the
  // resolver as a name.
  if (inet_pton(AF_INET, host, &addr->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    fputs("Can't get host entry\n", stderr);
    return false;
  }
  // Only the first entry is used, and the list is freed after its address is copied out.
  addr->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}
}  // namespace

bool SocketSendAll(int s, const char* bytes, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process.
    ssize_t sent = send(s, bytes, n, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      SystemWaitInterrupted();
      continue;
    }
    if (sent < 0) {
      Report("send");
      return false;
    }
    // send may take fewer bytes than asked, so the loop moves past what went. With n = 100 and 60
    // sent, the next call sends the last 40.
    bytes += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

// The buffer grows with what arrives, so a large request costs nothing until
// its data is there.
long SocketReceiveBlock(int s, std::vector<unsigned char>* out, long n) {
  // The loop counts bytes already in out toward n, and each recv asks for at most 64 KiB. With an
  // empty out and n = 200000, full chunks are asked as 65536, 65536, 65536 and 3392.
  constexpr long kChunk = 1 << 16;
  while (static_cast<long>(out->size()) < n) {
    const size_t have = out->size();
    const long want = std::min(kChunk, n - static_cast<long>(have));
    // The vector is grown before recv so that recv writes into its storage, then cut back to what
    // actually arrived.
    out->resize(have + static_cast<size_t>(want));
    ssize_t got = recv(s, out->data() + have, static_cast<size_t>(want), 0);
    if (got < 0 && errno == EINTR) {
      // Shrinking back keeps the interrupted attempt from leaving unfilled bytes in out.
      out->resize(have);
      SystemWaitInterrupted();
      continue;
    }
    if (got < 0) {
      out->resize(have);
      Report("recv");
      return -1;
    }
    out->resize(have + static_cast<size_t>(got));
    // A zero count means the peer closed, so the result can be fewer than n bytes.
    if (got == 0) break;
  }
  return static_cast<long>(out->size());
}

int SocketOpenCount() { return g_open_sockets; }

int SocketOpen(const char* type) {
  int kind;
  // Only these four spellings are accepted.
  if (std::strcmp(type, "TCP") == 0 || std::strcmp(type, "tcp") == 0) {
    kind = SOCK_STREAM;
  } else if (std::strcmp(type, "UDP") == 0 || std::strcmp(type, "udp") == 0) {
    kind = SOCK_DGRAM;
  } else {
    fputs("Incorrect socket type\n", stderr);
    return -1;
  }
  int s = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
  if (s < 0) {
    Report("socket");
    return -1;
  }
  int on = 1;
  // A failed setsockopt is reported, but the socket is still returned and counted.
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) Report("setsockopt");
  ++g_open_sockets;
  return s;
}

int SocketClose(int s) {
  int rc = 0;
  // On the FileClose path rc stays 0 whatever happens there.
  if (FileIsOpen(s)) {
    FileClose(s);  // the streams sit on the socket's own descriptor
  } else {
    rc = close(s) == 0 ? 0 : -1;
  }
  // The counter never goes below zero, even for a descriptor that was never counted.
  if (g_open_sockets > 0) --g_open_sockets;
  return rc;
}

int SocketBind(int s, int port, const char* host) {
  sockaddr_in addr;
  if (!Resolve(port, host, &addr)) return -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Report("bind");
    return -1;
  }
  return 0;
}

int SocketListen(int s, int backlog) {
  if (listen(s, backlog) != 0) {
    Report("listen");
    return -1;
  }
  return 0;
}

int SocketAccept(int s) {
  int a;
  do {
    a = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
  } while (a < 0 && errno == EINTR && (SystemWaitInterrupted(), true));
  if (a < 0) {
    Report("accept");
    return -1;
  }
  // Such a descriptor is closed and refused without being counted.
  if (a >= FILE_TABLE_SIZE) {
    close(a);
    fputs("accept() : Too big socket discriptor\n", stderr);
    return -1;
  }
  FileForget(a);
  ++g_open_sockets;
  return a;
}

int SocketConnect(int s, int port, const char* host) {
  sockaddr_in addr;
  if (!Resolve(port, host, &addr)) return -1;
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    Report("connect");
    return -1;
  }
  // A connected socket numbered FILE_TABLE_SIZE or higher is closed here, yet the counter is not
  // lowered.
  if (s < FILE_TABLE_SIZE) {
    FileForget(s);
    return 0;
  }
  close(s);
  fputs("accept() : Too big socket discriptor\n", stderr);
  return -1;
}

int SocketShutdown(int s, int how) {
  // Only 0, 1 and 2 ever reach shutdown.
  if (how < 0 || how > 2) {
    fputs("Incorrect shutdown type(how)\n", stderr);
    return -1;
  }
  if (shutdown(s, how) != 0) {  // 0, 1, 2: SHUT_RD, SHUT_WR, SHUT_RDWR
    Report("shutdown");
    return -1;
  }
  return 0;
}

int SocketPuts(int s, const char* text) {
  const size_t n = std::strlen(text);
  // The result is the length of text, so an empty text sends nothing and gives 0.
  return SocketSendAll(s, text, n) ? static_cast<int>(n) : -1;
}

long SocketGetLine(int s, int n, std::string* line) {
  line->clear();
  // Reading one byte per recv leaves everything after the newline in the socket for the next call.
  // With n = 5 and "abcdefg\n" arriving, the result is "abcde".
  while (static_cast<long>(line->size()) < n) {
    char c;
    ssize_t got = recv(s, &c, 1, 0);
    if (got < 0 && errno == EINTR) {
      SystemWaitInterrupted();
      continue;
    }
    if (got < 0) {
      Report("recv");
      return -1;
    }
    if (got == 0) break;
    line->push_back(c);
    if (c == '\n') break;
  }
  return static_cast<long>(line->size());
}

int SocketSendTo(int s, int port, const char* host, const char* text) {
  // Resolve would turn an empty host into INADDR_ANY, so it is refused before that.
  if (host[0] == '\0') {
    fputs("Hostname must be specified\n", stderr);
    return -1;
  }
  sockaddr_in addr;
  if (!Resolve(port, host, &addr)) return -1;
  if (sendto(s, text, std::strlen(text), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    Report("sendto");
    return -1;
  }
  return 0;
}

void SocketRecvFrom(int s, std::string* data, std::string* sender) {
  char buffer[1025];
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t got;
  do {
    // At most 1024 bytes are read, so buffer[got] always has room for the terminator.
    got = recvfrom(s, buffer, 1024, 0, reinterpret_cast<sockaddr*>(&from), &length);
  } while (got < 0 && errno == EINTR && (SystemWaitInterrupted(), true));
  // Both outputs are cleared only after the receive, so a failure leaves them empty.
  data->clear();
  sender->clear();
  if (got < 0) {
    Report("recvfrom");
    return;
  }
  buffer[got] = '\0';
  *data = buffer;
  char host[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&from), length, host, sizeof host, nullptr, 0, NI_NAMEREQD) == 0)
    *sender = host;
}

