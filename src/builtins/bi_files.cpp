// Files, pipes, processes and the file system: fopen, fclose, feof, fgets,
// gets, fprintf, fread, fwrite, popen, pclose, system, access, chdir, mkdir,
// rmdir, remove, rename, window_find. Descriptors are those of the table in
// system/files.cpp.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "builtins/bi_common.h"
#include "classes/datafile.h"
#include "classes/list.h"
#include "classes/scanf.h"
#include "core/errors.h"
#include "system/files.h"

namespace {
constexpr int kLineDefault = 1023;

int PathResult(int n, StackCell* a, StackCell* r, int (*op)(const char*)) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  return bi_put_int(r, op(bi_text(a[0].sym)) == 0 ? 0 : -1);
}
}  // namespace

int bi_fopen(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[0].sym) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_int(r, FileOpen(bi_text(a[0].sym), bi_text(a[1].sym)));
}

int bi_fclose(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_int(a[0].sym)) return -1;
  return bi_put_int(r, FileClose(a[0].sym->u.i));
}

int bi_pclose(int n, StackCell* a, StackCell* r) { return bi_fclose(n, a, r); }

int bi_feof(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_int(a[0].sym)) return -1;
  return bi_put_int(r, FileEof(a[0].sym->u.i));
}

// fgets(fd [, n]): kxStringFgets.
int bi_fgets(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !bi_is_int(a[0].sym) || (n == 2 && !bi_is_int(a[1].sym))) return -1;
  FILE* fp = FilePointer(a[0].sym->u.i, 0);
  if (fp == nullptr) {
    kxStringError("kxStringFgets()", OBJ_MSG_FILE_NOT_OPENED, nullptr, nullptr, true);
    error_jump();
  }
  return bi_put_string(r, kxStringFgetsStream(fp, n == 2 ? a[1].sym->u.i : kLineDefault));
}

int bi_gets(int n, StackCell* a, StackCell* r) {
  if (n > 1 || (n == 1 && !bi_is_int(a[0].sym))) return -1;
  return bi_put_string(r, kxStringGets(n == 1 ? a[0].sym->u.i : kLineDefault));
}

// fprintf(dest, format, values...): dest a descriptor, "stdout", "stderr" or
// a file name opened for appending during the call.
int bi_fprintf(int n, StackCell* a, StackCell* r) {
  if (n < 2 || !bi_is_string(a[1].sym) || !(bi_is_int(a[0].sym) || bi_is_string(a[0].sym))) return -1;
  std::string text;
  int used = 0;
  if (!bi_format(bi_text(a[1].sym), n - 2, a + 2, &text, &used)) return -1;
  FILE* fp = nullptr;
  bool opened = false;
  if (bi_is_int(a[0].sym)) {
    fp = FilePointer(a[0].sym->u.i, 1);
    if (fp == nullptr) execerror(OBJ_MSG_FILE_NOT_OPENED, "");
  } else {
    std::string name = bi_text(a[0].sym);
    if (name == "stdout") {
      fp = stdout;
    } else if (name == "stderr") {
      fp = stderr;
    } else {
      fp = fopen(name.c_str(), "ae");
      if (fp == nullptr) err_cannot_open_file(name.c_str());
      opened = true;
    }
  }
  fwrite(text.data(), 1, text.size(), fp);
  if (opened) {
    fclose(fp);
  } else {
    fflush(fp);
  }
  return bi_put_int(r, used);
}

// fread(fd, rows, type [, cols]): a rows x cols real matrix (cols 1 by
// default) of raw elements, stored row by row as fwrite writes them.
int bi_fread(int n, StackCell* a, StackCell* r) {
  if (n < 3 || n > 4 || !bi_is_int(a[0].sym) || !bi_is_int(a[1].sym) || !bi_is_string(a[2].sym) ||
      (n == 4 && !bi_is_int(a[3].sym)))
    return -1;
  const int64_t rows = a[1].sym->u.i, cols = n == 4 ? a[3].sym->u.i : 1;
  if (rows < 0 || cols < 0 || rows * cols > INT32_MAX) return -1;
  FILE* fp = FilePointer(a[0].sym->u.i, 0);
  Matrix* m = MatFread(fp, static_cast<int>(rows * cols), bi_text(a[2].sym), false);
  if (MatCount(m) == rows * cols && rows * cols > 0) {
    m->rows = static_cast<int>(rows);
    m->cols = static_cast<int>(cols);
  }
  return bi_put_matrix(r, CLS_MATRIX, m);
}

int bi_fwrite(int n, StackCell* a, StackCell* r) {
  if (n != 3 || !bi_is_int(a[0].sym) || !bi_is_matrix(a[1].sym) || !bi_is_string(a[2].sym)) return -1;
  FILE* fp = FilePointer(a[0].sym->u.i, 1);
  int written = MatFwrite(fp, a[1].sym->u.mat, bi_text(a[2].sym));
  if (fp) fflush(fp);
  return bi_put_int(r, written);
}

int bi_popen(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  return bi_put_int(r, FilePipeOpen(bi_text(a[0].sym)));
}

int bi_system(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  return bi_put_int(r, FileSystem(bi_text(a[0].sym)));
}

// access(path [, mode]): mode 4 (read) by default; a String mode of the
// letters r, w and x. The original rewrites '/' as '\' in the path; Linux
// takes it as written.
int bi_access(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !bi_is_string(a[0].sym)) return -1;
  int mode = 4;
  if (n == 2) {
    if (bi_is_int(a[1].sym)) {
      mode = a[1].sym->u.i;
    } else if (bi_is_string(a[1].sym)) {
      std::string letters = bi_text(a[1].sym);
      if (!letters.empty()) mode = 0;
      for (char c : letters) mode |= c == 'r' ? 4 : c == 'w' ? 2 : c == 'x' ? 1 : 0;
    } else {
      return -1;
    }
  }
  return bi_put_int(r, access(bi_text(a[0].sym), mode) == 0 ? 0 : -1);
}

int bi_chdir(int n, StackCell* a, StackCell* r) { return PathResult(n, a, r, [](const char* p) { return chdir(p); }); }
int bi_mkdir(int n, StackCell* a, StackCell* r) {
  return PathResult(n, a, r, [](const char* p) { return mkdir(p, 0777); });
}
int bi_rmdir(int n, StackCell* a, StackCell* r) { return PathResult(n, a, r, [](const char* p) { return rmdir(p); }); }
int bi_remove(int n, StackCell* a, StackCell* r) { return PathResult(n, a, r, [](const char* p) { return remove(p); }); }

int bi_rename(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[0].sym) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_int(r, rename(bi_text(a[0].sym), bi_text(a[1].sym)) == 0 ? 0 : -1);
}

// No window system is assumed on Linux: no window is ever found.
int bi_window_find(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  return bi_put_int(r, 0);
}

int bi_scanf(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  return bi_put_list(r, ListFileScanf(0, bi_text(a[0].sym)));
}

int bi_sscanf(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[0].sym) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_list(r, ListStringScanf(bi_text(a[0].sym), bi_text(a[1].sym)));
}

// fscanf(source, format): a descriptor, "stdin", or a file opened for this call.
int bi_fscanf(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[1].sym) || !(bi_is_int(a[0].sym) || bi_is_string(a[0].sym))) return -1;
  const char* format = bi_text(a[1].sym);
  if (bi_is_int(a[0].sym)) return bi_put_list(r, ListFileScanf(a[0].sym->u.i, format));
  const std::string name = bi_text(a[0].sym);
  if (name == "stdin") return bi_put_list(r, ListFileScanf(0, format));
  const int fd = FileOpen(name.c_str(), "r");
  if (fd < 0) ListFail("ListFileScanf()", OBJ_MSG_CANNOT_OPEN_FILE);
  List* l = nullptr;
  try {
    l = ListFileScanf(fd, format);
  } catch (...) {
    FileClose(fd);
    throw;
  }
  FileClose(fd);
  return bi_put_list(r, l);
}
