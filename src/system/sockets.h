// BSD sockets over IPv4 for the socket builtins. Every failure prints its
// message on standard error and gives -1, except where noted.
#pragma once
#include <string>

struct Matrix;
struct kxString;

int SocketOpen(const char* type);
int SocketClose(int s);
int SocketBind(int s, int port, const char* host);
int SocketListen(int s, int backlog);
int SocketAccept(int s);
int SocketConnect(int s, int port, const char* host);
int SocketShutdown(int s, int how);
int SocketPuts(int s, const char* text);
// One line of at most n bytes, its newline kept; a receive failure raises
// "Can't read message".
kxString* kxStringSocketGets(int s, int n);
int SocketSendTo(int s, int port, const char* host, const char* text);
// One datagram (at most 1024 bytes, cut at its first zero byte) and the
// sender's host name (empty when it has none); both empty after a failure.
void SocketRecvFrom(int s, std::string* data, std::string* sender);
// Raw element arrays over a connected socket.
Matrix* MatSocketRead(int s, int count, const char* type, bool swap);
int MatSocketWrite(int s, const Matrix* m, const char* type);
// Sockets opened or accepted and not yet closed.
int SocketOpenCount();
