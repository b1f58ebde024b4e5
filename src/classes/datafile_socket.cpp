// The socket forms of the raw element arrays and of the line reader: the
// bytes travel through system/sockets.cpp and are coded exactly as the
// stream forms code them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classes/datafile.h"
#include "classes/datafile_socket.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "core/errors.h"
#include "system/sockets.h"

Matrix* MatSocketRead(int s, int count, const char* type, bool swap) {
  if (s == 0) {
    MatError("MatSocketRead()", "Socket is 0", nullptr, nullptr, false);
    return MatDef("", 0, 0);
  }
  if (count <= 0) return MatDef("", 0, 0);
  const int size = RawTypeSize(type);
  if (size == 0) {
    MatError("MatSocketRead()", DATA_MSG_BAD_FORMAT, nullptr, nullptr, false);
    return MatDef("", 0, 0);
  }
  const long want = static_cast<long>(count) * size;
  std::vector<unsigned char> bytes;
  if (SocketReceiveBlock(s, &bytes, want) != want) return MatDef("", 0, 0);
  if (size == 8 && !swap) {  // doubles in this machine's order: the bytes are the elements
    Matrix* m = MatDef("", 1, count);
    std::memcpy(m->real, bytes.data(), bytes.size());
    return m;
  }
  FILE* fp = fmemopen(bytes.data(), bytes.size(), "rb");
  if (fp == nullptr) heap_exhausted();
  Matrix* m = MatFread(fp, count, type, swap);
  fclose(fp);
  return m;
}

int MatSocketWrite(int s, const Matrix* m, const char* type) {
  if (s == 0) {
    MatError("MatSocketWrite()", "Socket is 0", nullptr, nullptr, false);
    return 0;
  }
  if (RawTypeSize(type) == 0 || m->cls != MAT_REAL) {
    MatError("MatSocketWrite()", DATA_MSG_BAD_FORMAT, nullptr, nullptr, false);
    return 0;
  }
  if (RawTypeSize(type) == 8) {  // doubles go out as they are stored
    const long n = MatCount(m);
    return SocketSendAll(s, reinterpret_cast<const char*>(m->real), static_cast<size_t>(n) * 8) ? static_cast<int>(n) : -1;
  }
  char* bytes = nullptr;
  size_t length = 0;
  FILE* fp = open_memstream(&bytes, &length);
  if (fp == nullptr) heap_exhausted();
  int written = MatFwrite(fp, m, type);
  fclose(fp);
  bool sent = SocketSendAll(s, bytes, length);
  free(bytes);
  return sent ? written : -1;
}

kxString* kxStringSocketGets(int s, int n) {
  std::string line;
  if (SocketGetLine(s, n, &line) < 0) {
    kxStringError("kxStringSocketGets()", "Can't read message", nullptr, nullptr, true);
    error_jump();
  }
  return kxStringFromText(line.c_str());
}
