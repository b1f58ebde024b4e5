// The socket builtins: thin wrappers of system/sockets.cpp. Socket numbers
// are Integers and share the descriptor table's number space.
#include <cstdint>
#include <string>

#include "builtins/bi_common.h"
#include "classes/datafile_socket.h"
#include "classes/list.h"
#include "machine/signals.h"
#include "system/files.h"
#include "system/sockets.h"

namespace {
// The i < n test makes a request for an absent argument false instead of reading past the count.
bool IntArg(int n, StackCell* a, int i) { return i < n && bi_is_int(a[i].sym); }
}  // namespace

// The single argument must be a String; its text goes to SocketOpen, whose Integer result is
// returned as is.
int bi_socket_open(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  // Every socket comes from here; from now on an interrupt ends a wait on one.
  g_system_wait_hook = [] { check_interrupt(); };
  return bi_put_int(r, SocketOpen(bi_text(a[0].sym)));
}

int bi_socket_close(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !IntArg(n, a, 0)) return -1;
  return bi_put_int(r, SocketClose(a[0].sym->u.i));
}

int bi_socket_bind(int n, StackCell* a, StackCell* r) {
  // One to three arguments: the second, if given, must be an Integer and defaults to 0; the third
  // must be a String and defaults to the empty text.
  if (n < 1 || n > 3 || !IntArg(n, a, 0) || (n >= 2 && !IntArg(n, a, 1)) || (n == 3 && !bi_is_string(a[2].sym)))
    return -1;
  return bi_put_int(r, SocketBind(a[0].sym->u.i, n >= 2 ? a[1].sym->u.i : 0, n == 3 ? bi_text(a[2].sym) : ""));
}

int bi_socket_listen(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !IntArg(n, a, 0) || (n == 2 && !IntArg(n, a, 1))) return -1;
  // With one argument, SocketListen receives 5 as its second value.
  return bi_put_int(r, SocketListen(a[0].sym->u.i, n == 2 ? a[1].sym->u.i : 5));
}

int bi_socket_accept(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !IntArg(n, a, 0)) return -1;
  return bi_put_int(r, SocketAccept(a[0].sym->u.i));
}

int bi_socket_connect(int n, StackCell* a, StackCell* r) {
  if (n != 3 || !IntArg(n, a, 0) || !IntArg(n, a, 1) || !bi_is_string(a[2].sym)) return -1;
  return bi_put_int(r, SocketConnect(a[0].sym->u.i, a[1].sym->u.i, bi_text(a[2].sym)));
}

int bi_socket_shutdown(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !IntArg(n, a, 0) || (n == 2 && !IntArg(n, a, 1))) return -1;
  // With one argument, SocketShutdown receives 2 as its second value.
  return bi_put_int(r, SocketShutdown(a[0].sym->u.i, n == 2 ? a[1].sym->u.i : 2));
}

int bi_socket_puts(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !IntArg(n, a, 0) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_int(r, SocketPuts(a[0].sym->u.i, bi_text(a[1].sym)));
}

int bi_socket_gets(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !IntArg(n, a, 0) || (n == 2 && !IntArg(n, a, 1))) return -1;
  // The optional second Integer is passed through, and 1024 is used when it is absent.
  return bi_put_string(r, kxStringSocketGets(a[0].sym->u.i, n == 2 ? a[1].sym->u.i : 1024));
}

int bi_socket_sendto(int n, StackCell* a, StackCell* r) {
  if (n != 4 || !IntArg(n, a, 0) || !IntArg(n, a, 1) || !bi_is_string(a[2].sym) || !bi_is_string(a[3].sym))
    return -1;
  return bi_put_int(r, SocketSendTo(a[0].sym->u.i, a[1].sym->u.i, bi_text(a[2].sym), bi_text(a[3].sym)));
}

int bi_socket_recvfrom(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !IntArg(n, a, 0)) return -1;
  std::string data, sender;
  SocketRecvFrom(a[0].sym->u.i, &data, &sender);
  // The List is filled from position 1: the received data at 1 and the sender's text at 2.
  List* l = ListDef("", 2);
  SymbolValue u{};
  u.str = kxStringFromText(data.c_str());
  ListAdoptElement(l, 1, CLS_STRING, u);
  u.str = kxStringFromText(sender.c_str());
  ListAdoptElement(l, 2, CLS_STRING, u);
  return bi_put_list(r, l);
}

// socket_read(s, rows, type [, cols]): as fread, from the socket.
int bi_socket_read(int n, StackCell* a, StackCell* r) {
  if (n < 3 || n > 4 || !IntArg(n, a, 0) || !IntArg(n, a, 1) || !bi_is_string(a[2].sym) || (n == 4 && !IntArg(n, a, 3)))
    return -1;
  // The sizes are held in 64 bits so the product cannot overflow before the check. For example,
  // 70000 rows by 70000 columns give 4.9e9, which exceeds INT32_MAX and is declined.
  const int64_t rows = a[1].sym->u.i, cols = n == 4 ? a[3].sym->u.i : 1;
  if (rows < 0 || cols < 0 || rows * cols > INT32_MAX) return -1;
  Matrix* m = MatSocketRead(a[0].sym->u.i, static_cast<int>(rows * cols), bi_text(a[2].sym), false);
  // The shape is set only when exactly rows*cols elements arrived. Reading 3 by 4 fills a 3x4
  // matrix when 12 arrive; with 7, the matrix keeps the shape MatSocketRead gave it.
  if (MatCount(m) == rows * cols && rows * cols > 0) {
    m->rows = static_cast<int>(rows);
    m->cols = static_cast<int>(cols);
  }
  return bi_put_matrix(r, CLS_MATRIX, m);
}

int bi_socket_write(int n, StackCell* a, StackCell* r) {
  if (n != 3 || !IntArg(n, a, 0) || !bi_is_matrix(a[1].sym) || !bi_is_string(a[2].sym)) return -1;
  // The matrix and the type text go to MatSocketWrite, and its Integer result is returned
  // unchanged.
  return bi_put_int(r, MatSocketWrite(a[0].sym->u.i, a[1].sym->u.mat, bi_text(a[2].sym)));
}
