// BSD sockets over IPv4 for the socket builtins. Every failure prints its
// message on standard error and gives -1, except where noted.
#pragma once
#include <string>
#include <vector>

int SocketOpen(const char* type);
int SocketClose(int s);
int SocketBind(int s, int port, const char* host);
int SocketListen(int s, int backlog);
int SocketAccept(int s);
int SocketConnect(int s, int port, const char* host);
int SocketShutdown(int s, int how);
int SocketPuts(int s, const char* text);
// One line of at most n bytes, its newline kept (empty when the peer closed
// first): its length, or -1 after the "recv" message.
long SocketGetLine(int s, int n, std::string* line);
// Sends every byte; false after the "send" message.
bool SocketSendAll(int s, const char* bytes, size_t n);
// Receives until n bytes arrived or the peer closed: the count received, or
// -1 after the "recv" message.
long SocketReceiveBlock(int s, std::vector<unsigned char>* out, long n);
int SocketSendTo(int s, int port, const char* host, const char* text);
// One datagram (at most 1024 bytes, cut at its first zero byte) and the
// sender's host name (empty when it has none); both empty after a failure.
void SocketRecvFrom(int s, std::string* data, std::string* sender);
// Sockets opened or accepted and not yet closed.
int SocketOpenCount();
