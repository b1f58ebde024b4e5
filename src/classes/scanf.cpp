#include "classes/scanf.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "classes/kxstring.h"
#include "classes/list.h"
#include "core/errors.h"
#include "system/files.h"

namespace {
// Room for one scanned text: the original's fixed buffers. A "%s" or "%c"
// is given a width that fits (a longer width is cut to it).
constexpr int kFileBuffer = 256;
constexpr int kTextBuffer = 1024;

struct Piece {
  std::string format;  // handed to the C library with one target
  char conversion = 0;
  char modifier = 0;   // 'l', 'h' or 0
  long width = -1;     // -1: none written
};

// The piece of format for the next conversion, from *pos (which moves past
// the conversion character); the last one takes the rest of the format.
Piece NextPiece(const char* format, size_t* pos, bool last, int buffer) {
  Piece p;
  const size_t start = *pos;
  const char* percent = std::strchr(format + start, '%');
  if (percent == nullptr) return p;  // a "%%" took two: no conversion is left
  const char* q = percent + 1;
  const char* digits = q;
  long width = 0;
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) width = std::min(width * 10 + (*q - '0'), 1L << 30);
  if (q > digits) p.width = width;
  const char* modifier = q;
  if (*q == 'l' || *q == 'h') p.modifier = *q++;
  p.conversion = *q;
  const size_t after = *q ? static_cast<size_t>(q + 1 - format) : static_cast<size_t>(q - format);
  *pos = after;
  // The conversion is rewritten without its modifier: integers are read as
  // int (the original's long is 32 bits), reals as float or double by the
  // target we pass, texts with a width that fits the buffer.
  std::string head(format + start, percent);
  std::string conversion = "%";
  const bool text = p.conversion == 's' || p.conversion == 'c';
  if (text) {
    long w = p.width < 0 ? (p.conversion == 'c' ? 1 : buffer - 1) : std::min(p.width, static_cast<long>(buffer - 1));
    conversion += std::to_string(w);
  } else {
    conversion.append(digits, modifier);
    if (p.modifier == 'l' && std::strchr("eEfgG", p.conversion)) conversion += 'l';
    if (p.modifier == 'h' && std::strchr("dioxXu", p.conversion)) conversion += 'h';
  }
  if (p.conversion) conversion += p.conversion;
  p.format = head + conversion;
  if (last) p.format += format + after;
  return p;
}

enum class Kind { Integer, Real, Text, Bad };

Kind KindOf(const Piece& p) {
  if (p.conversion && std::strchr("diouxX", p.conversion)) return Kind::Integer;
  if (p.conversion && std::strchr("eEfgG", p.conversion)) return Kind::Real;
  if ((p.conversion == 'c' || p.conversion == 's') && p.modifier == 0) return Kind::Text;
  return Kind::Bad;
}

int CountConversions(const char* format) {
  int n = 0;
  for (const char* p = format; *p; ++p) n += *p == '%';
  return n;
}

// Result after the scan stopped before conversion k (1-based): the elements
// converted so far.
List* Converted(List* l, int k) {
  if (k > l->length) return l;
  List* r = k > 1 ? ListCut(l, 1, k - 1) : ListDef("", 0);
  ListUndef(l);
  return r;
}

// One conversion's value: an Integer, a Real or a String element. Returns
// the C library's count (1 on success), or EOF.
template <class Scan>
int ScanOne(List* l, int k, const Piece& p, int buffer, Scan scan) {
  SymbolValue u{};
  switch (KindOf(p)) {
    case Kind::Integer: {
      int rc;
      if (p.modifier == 'h') {
        short s = 0;
        rc = scan(p.format.c_str(), &s);
        u.i = s;
      } else {
        int v = 0;
        rc = scan(p.format.c_str(), &v);
        u.i = v;
      }
      if (rc == 1) ListSetElement(l, k, CLS_INTEGER, u);
      return rc;
    }
    case Kind::Real: {
      int rc;
      if (p.modifier == 'l') {
        double v = 0;
        rc = scan(p.format.c_str(), &v);
        u.d = v;
      } else {
        float v = 0;
        rc = scan(p.format.c_str(), &v);
        u.d = v;
      }
      if (rc == 1) ListSetElement(l, k, CLS_REAL, u);
      return rc;
    }
    case Kind::Text: {
      std::string text(static_cast<size_t>(buffer), '\0');
      int rc = scan(p.format.c_str(), text.data());
      if (rc == 1) {
        text.resize(std::strlen(text.c_str()));  // "%c" leaves the rest zero
        u.str = kxStringFromText(text.c_str());
        ListAdoptElement(l, k, CLS_STRING, u);
      }
      return rc;
    }
    case Kind::Bad:
      break;
  }
  return 0;
}
}  // namespace

List* ListFileScanf(int fd, const char* format) {
  FILE* fp = fd >= 0 && fd < FILE_TABLE_SIZE ? FilePointer(fd, 0) : nullptr;
  if (fp == nullptr) {
    ListFail(ObjContext("fscanf(%d, \"%s\")", fd, format), "ListFileScanf()", OBJ_MSG_FILE_NOT_OPENED);
  }
  const int n = CountConversions(format);
  if (n == 0) {
    [[maybe_unused]] int matched = fscanf(fp, format);  // no '%': consumes the literal text
    return ListDef("", 0);
  }
  List* l = ListDef("", n);
  size_t pos = 0;
  for (int k = 1; k <= n; ++k) {
    Piece p = NextPiece(format, &pos, k == n, kFileBuffer);
    if (KindOf(p) == Kind::Real && p.modifier == 'h') continue;  // read nothing, counted as done
    int rc = ScanOne(l, k, p, kFileBuffer, [fp](const char* f, auto* target) {
      return fscanf(fp, f, target);
    });
    if (rc == EOF) return Converted(l, k);
    if (rc != 1) {
      ListError("ListFileScanf()", "Data is not matched for the format", l, nullptr, false,
                ObjContext("fscanf(%d, \"%s\")", fd, format));
      return Converted(l, k);
    }
  }
  return l;
}

List* ListStringScanf(const char* text, const char* format) {
  const int n = CountConversions(format);
  if (n == 0) return ListDef("", 0);  // literal text only: nothing to keep
  List* l = ListDef("", n);
  size_t pos = 0;
  const char* rest = text;
  auto skip = [&rest](const char* set) {
    while (*rest && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    while (*rest && std::strchr(set, *rest)) ++rest;
  };
  for (int k = 1; k <= n; ++k) {
    if (*rest == '\0') {
      ListFail(ObjContext("sscanf(%s, \"%s\")", rest, format), "ListStringScanf()", "String is too short");
    }
    Piece p = NextPiece(format, &pos, k == n, kTextBuffer);
    int rc = 0;
    if (!(KindOf(p) == Kind::Real && p.modifier == 'h'))
      rc = ScanOne(l, k, p, kTextBuffer, [rest](const char* f, auto* target) { return sscanf(rest, f, target); });
    if (rc != 1) {
      ListError("ListStringScanf()", "String is not matched for the format", l, nullptr, false,
                ObjContext("sscanf(%s, \"%s\")", rest, format));
      return Converted(l, k);
    }
    switch (KindOf(p)) {
      case Kind::Integer:
        skip("0123456789+-");
        break;
      case Kind::Real:
        skip("0123456789+-eE.");
        break;
      default:
        if (p.conversion == 'c') {
          for (long w = p.width < 0 ? 1 : p.width; w > 0 && *rest; --w) ++rest;
        } else {
          while (*rest && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
          while (*rest && !std::strchr(" \t\n\r", *rest)) ++rest;
          if (*rest) ++rest;
        }
    }
  }
  return l;
}
