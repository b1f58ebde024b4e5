// Strings and formatting: sprintf, printf, warning and error share one
// formatter; int2str, strchr, strrchr, getenv and putenv.
//
// The formatter never hands the C formatting routine a value of the wrong
// type: each conversion is rebuilt with a length modifier of our choosing and
// receives exactly one value of the type it names. Integer and Real values
// convert into each other's conversions (a Real under "%d" is truncated toward
// zero, saturating; NaN gives 0); a String under a numeric conversion, a
// number under "%s", the conversions "%n", "%p" and "*" widths, and a text
// too long for a String refuse the call. A "%" that starts no conversion is copied as it stands, and "%%" gives
// one "%" wherever it stands.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/bi_common.h"
#include "core/errors.h"

namespace {
struct Conversion {
  std::string flags_width_precision;  // between "%" and the conversion character
  char type = 0;
  size_t length = 0;                  // characters of the whole conversion in the format
  bool refused = false;               // a conversion we will not run
  long width = 0;                     // as written, saturated beyond a String's length
  long precision = 0;
};

// Reads the conversion that starts at format[0] == '%'; type 0 when the text
// is no conversion.
Conversion parse_conversion(const char* format) {
  Conversion c;
  const char* p = format + 1;
  while (*p && std::strchr("-+ #0'", *p)) ++p;
  auto digits = [&p] {
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), KX_STRING_LENGTH_LIMIT + 1);
    return value;
  };
  if (*p == '*') c.refused = true;
  c.width = digits();
  if (*p == '.') {
    ++p;
    if (*p == '*') c.refused = true;
    c.precision = digits();
  }
  c.flags_width_precision.assign(format + 1, p);
  while (*p && std::strchr("hlLqjzt", *p)) ++p;
  if (*p == '\0') return c;
  if (*p == 'n' || *p == 'p') c.refused = true;
  if (std::strchr("diouxXceEfFgGaAs", *p)) c.type = *p;
  c.length = static_cast<size_t>(p - format) + 1;
  return c;
}

// Formats one value with a rebuilt conversion; false if the value does not
// suit, or if the text would make the result longer than a String holds
// (judged on the length the C routine reports, before the text's storage is taken).
template <typename T>
bool append_formatted(std::string* out, const std::string& conversion, T value) {
  char buffer[512];
  int n = snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  if (n < 0 || static_cast<long>(out->size()) + n > KX_STRING_LENGTH_LIMIT) return false;
  if (static_cast<size_t>(n) < sizeof buffer) {
    out->append(buffer, static_cast<size_t>(n));
    return true;
  }
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(n) + 1);
  snprintf(out->data() + start, static_cast<size_t>(n) + 1, conversion.c_str(), value);
  out->resize(start + static_cast<size_t>(n));
  return true;
}

int64_t truncate_real(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

bool format_value(std::string* out, const Conversion& c, const Symbol* v) {
  // A width, or a precision other than the most characters of a text, that a
  // String cannot hold refuses the call before the C routine spends its time
  // (and its own storage) on the padding or the digits.
  const long room = KX_STRING_LENGTH_LIMIT - static_cast<long>(out->size());
  if (c.width > room || (c.type != 's' && c.type != 'c' && c.precision > room)) return false;
  const std::string base = "%" + c.flags_width_precision;
  bool is_string = bi_is_string(v);
  bool is_number = bi_is_number(v);
  if (!is_string && !is_number) return false;
  switch (c.type) {
    case 's':
      return is_string && append_formatted(out, base + "s", bi_text(v));
    case 'd':
    case 'i':
    case 'c': {
      if (!is_number) return false;
      int64_t x = v->cls == CLS_INTEGER ? v->u.i : truncate_real(v->u.d);
      if (c.type == 'c') return append_formatted(out, base + "c", static_cast<int>(static_cast<unsigned char>(x)));
      return append_formatted(out, base + "lld", static_cast<long long>(x));
    }
    case 'o':
    case 'u':
    case 'x':
    case 'X': {
      if (!is_number) return false;
      int64_t x = v->cls == CLS_INTEGER ? v->u.i : truncate_real(v->u.d);
      // A value in the 32-bit range prints as the unsigned int it would be in C.
      if (x >= INT32_MIN && x <= static_cast<int64_t>(UINT32_MAX))
        return append_formatted(out, base + c.type, static_cast<unsigned>(static_cast<uint32_t>(x)));
      return append_formatted(out, base + "ll" + c.type, static_cast<unsigned long long>(x));
    }
    default:  // e E f F g G a A
      return is_number && append_formatted(out, base + c.type, bi_number(v));
  }
}

// Literal text: "%%" is one percent sign.
void append_literal(std::string* out, const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    out->push_back(*p);
    if (*p == '%' && p + 1 < end && p[1] == '%') ++p;
  }
}

kxString* format_arguments(int n, StackCell* a, int* used) {
  if (n < 1 || !bi_is_string(a[0].sym)) return nullptr;
  std::string text;
  if (!bi_format(bi_text(a[0].sym), n - 1, a + 1, &text, used)) return nullptr;
  return kxStringFromText(text.c_str());
}
}  // namespace

bool bi_format(const char* format, int nvalues, StackCell* values, std::string* out, int* used) {
  int next = 0;
  const char* literal = format;
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    Conversion c = parse_conversion(p);
    if (c.refused) return false;
    if (c.type == 0) {  // no conversion: the "%" is text
      ++p;
      continue;
    }
    append_literal(out, literal, p);
    if (next == nvalues) {  // values ran out: the rest of the format is dropped
      literal = p = p + std::strlen(p);
      break;
    }
    if (!format_value(out, c, values[next].sym)) return false;
    ++next;
    p += c.length;
    literal = p;
  }
  append_literal(out, literal, p);
  if (static_cast<long>(out->size()) > KX_STRING_LENGTH_LIMIT) return false;
  if (used) *used = next;
  return true;
}

int bi_sprintf(int n, StackCell* a, StackCell* r) {
  int used = 0;
  kxString* s = format_arguments(n, a, &used);
  return s ? bi_put_string(r, s) : -1;
}

// printf: the text on standard output; the result is the number of values printed.
int bi_printf(int n, StackCell* a, StackCell* r) {
  if (n < 1 || !bi_is_string(a[0].sym)) return -1;
  std::string text;
  int used = 0;
  if (!bi_format(bi_text(a[0].sym), n - 1, a + 1, &text, &used)) return -1;
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
  return bi_put_int(r, used);
}

// warning(format, values...) prints the message line and continues; error(...)
// prints it and abandons the statement.
int bi_warning(int n, StackCell* a, StackCell*) {
  if (n < 1 || !bi_is_string(a[0].sym)) return -1;
  std::string text;
  if (!bi_format(bi_text(a[0].sym), n - 1, a + 1, &text, nullptr)) return -1;
  warning(text.c_str(), "");
  return 0;
}

int bi_error(int n, StackCell* a, StackCell*) {
  if (n < 1 || !bi_is_string(a[0].sym)) return -1;
  std::string text;
  if (!bi_format(bi_text(a[0].sym), n - 1, a + 1, &text, nullptr)) return -1;
  execerror(text.c_str(), "");
}

// int2str(n): the one-character String whose character code is n.
int bi_int2str(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_int(a[0].sym)) return -1;
  return bi_put_string(r, kxStringOfChar(static_cast<char>(a[0].sym->u.i)));
}

// strchr(s, c), strrchr(s, c): position of the first / last c in s, 0 when absent.
int bi_strchr(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[0].sym) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_int(r, kxStringIndex(a[0].sym->u.str, a[1].sym->u.str));
}

int bi_strrchr(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_string(a[0].sym) || !bi_is_string(a[1].sym)) return -1;
  return bi_put_int(r, kxStringLastIndex(a[0].sym->u.str, a[1].sym->u.str));
}

int bi_getenv(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  const char* value = std::getenv(bi_text(a[0].sym));
  return bi_put_string(r, kxStringFromText(value ? value : ""));
}

// putenv("NAME=value") sets the variable; a setting without "=" removes it,
// as the C library's putenv does. The environment keeps its own copy.
int bi_putenv(int n, StackCell* a, StackCell*) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  std::string setting = bi_text(a[0].sym);
  size_t eq = setting.find('=');
  if (eq == std::string::npos) {
    unsetenv(setting.c_str());
  } else if (eq > 0) {
    setenv(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1, 1);
  }
  return 0;
}
