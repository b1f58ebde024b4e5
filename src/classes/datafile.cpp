// Binary records (".kx") of every class and raw element arrays.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "classes/complex.h"
#include "classes/datafile.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "core/errors.h"

// The writers below put words and doubles out with fwrite in the host's byte order and only tag
// the type word with DATA_MACHINE_CODE, so the record is correct only when the host order matches
// that code; the assert stops the build otherwise.
static_assert(std::endian::native == std::endian::little,
              "records are written in the byte order of machine code 0x20 (little endian)");

// ---- byte order ---------------------------------------------------------------

uint16_t SwapBytes16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t SwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t SwapBytes64(uint64_t v) { return __builtin_bswap64(v); }
// Floating values are reversed through their bit patterns with bit_cast, so the bytes are moved
// exactly and no numeric conversion takes place before or after the reversal.
float SwapFloat(float v) { return std::bit_cast<float>(SwapBytes32(std::bit_cast<uint32_t>(v))); }
double SwapDouble(double v) { return std::bit_cast<double>(SwapBytes64(std::bit_cast<uint64_t>(v))); }

// Decides from the type word alone whether a record was written in the other byte order. A word
// whose top byte or low byte has a high-nibble bit set is trusted only when its top byte equals
// DATA_MACHINE_CODE. A word with only low-nibble bits in those bytes is taken as reversed. A word
// with neither, such as one with a zero top byte, is read as is.
bool NeedSwap(uint32_t type) {
  if (type & 0xF00000F0u) return (type & 0xFF000000u) != (DATA_MACHINE_CODE << 24);
  if (type & 0x0F00000Fu) return true;
  return false;
}

// A preamble word of all ones reads the same in either byte order, so its test is made before the
// order is known. Without it the record is taken as version 4 and the word already read becomes
// the type word. On any short read, false is returned and the header is left partly written.
bool ReadRecordHeader(RecordHeader* header, FILE* fp, int* version_out) {
  uint32_t first;
  if (fread(&first, 4, 1, fp) != 1) return false;
  bool preamble = first == 0xFFFFFFFFu;
  uint32_t version = 4, spare = 0;
  uint32_t words[5];
  if (preamble) {
    if (fread(&version, 4, 1, fp) != 1 || fread(&spare, 4, 1, fp) != 1) return false;
    if (fread(words, 4, 5, fp) != 5) return false;
  } else {
    // No preamble: the word already read is the type word of a version-4 record.
    words[0] = first;
    if (fread(words + 1, 4, 4, fp) != 4) return false;
  }
  // The order is judged from the still-unswapped type word. All five header words are then
  // reversed together, and so is the version word when there is one.
  bool swap = NeedSwap(words[0]);
  if (swap) {
    for (uint32_t& w : words) w = SwapBytes32(w);
    if (preamble) version = SwapBytes32(version);
  }
  header->type = words[0];
  header->rows = static_cast<int32_t>(words[1]);
  header->cols = static_cast<int32_t>(words[2]);
  header->elem_class = static_cast<int32_t>(words[3]);
  header->name_length = static_cast<int32_t>(words[4]);
  header->version = preamble ? static_cast<int>(version) : 4;
  header->swap = swap;
  if (version_out) *version_out = header->version;
  return true;
}

// Maps the low byte of a type word to a class. Version 4 uses its own numbering, for example code
// 3 gives CLS_COMPLEX and code 7 gives CLS_LIST. Other versions store the class number itself,
// accepted only in CLS_STRING..CLS_LIST. An unknown code gives 0, which every caller's switch
// sends to its default branch.
int DataClassOfCode(int code, int version) {
  if (version != 4) return (code >= CLS_STRING && code <= CLS_LIST) ? code : 0;
  static constexpr int v4[] = {CLS_MATRIX, CLS_INTEGER, CLS_REAL, CLS_COMPLEX, CLS_STRING,
                               CLS_POLYNOMIAL, CLS_RATIONAL, CLS_LIST, CLS_ARRAY, CLS_INDEX};
  return (code >= 0 && code <= 9) ? v4[code] : 0;
}

// Class code of a class in the low byte of a type word of the given version.
static int CodeOfClass(int cls, int version) {
  // Inverse of DataClassOfCode for version 4. Records written here are always version 5 (see
  // WriteHead), so this matters only when checking headers read from older files.
  if (version != 4) return cls;
  switch (cls) {
    case CLS_MATRIX: return 0;
    case CLS_INTEGER: return 1;
    case CLS_REAL: return 2;
    case CLS_COMPLEX: return 3;
    case CLS_STRING: return 4;
    case CLS_LIST: return 7;
    default: return cls;  // Polynomial 5, Rational 6, Array 8, Index 9
  }
}

// ---- writing ------------------------------------------------------------------------

namespace {

// Words and doubles go out unconverted and unchecked. A failed fwrite is not reported here, so a
// full disk yields a short record.
void Put32(FILE* fp, uint32_t v) { fwrite(&v, 4, 1, fp); }
void PutDouble(FILE* fp, double v) { fwrite(&v, 8, 1, fp); }

// Every record written gets the preamble, version 5 and a zero spare word, then the five header
// words. The name length counts its terminating NUL, so a null or empty name is stored as length 1
// with a single zero byte.
void WriteHead(FILE* fp, uint32_t type, int32_t rows, int32_t cols, int32_t elem, const char* name) {
  if (name == nullptr) name = "";
  Put32(fp, 0xFFFFFFFFu);
  Put32(fp, 5);
  Put32(fp, 0);
  Put32(fp, type);
  Put32(fp, static_cast<uint32_t>(rows));
  Put32(fp, static_cast<uint32_t>(cols));
  Put32(fp, static_cast<uint32_t>(elem));
  size_t n = std::strlen(name) + 1;
  Put32(fp, static_cast<uint32_t>(n));
  fwrite(name, 1, n, fp);
}

// Top byte of every type word written here; NeedSwap compares a read type word against it.
constexpr uint32_t kMachine = DATA_MACHINE_CODE << 24;

// The body is the real part and then the imaginary part, as two host-order doubles.
void CompWriteNamed(const Complex* c, FILE* fp, const char* name) {
  WriteHead(fp, kMachine | 0x2004, 0, 0, 0, name);
  PutDouble(fp, c->re);
  PutDouble(fp, c->im);
}

// The stored byte count includes the terminator, e.g. length 5 gives 6 bytes. A negative length is
// written as zero bytes with no body, and ReadStringBody turns zero back into a string of length
// -1.
void StringWriteNamed(const kxString* s, FILE* fp, const char* name) {
  int32_t rows = s->length < 0 ? 0 : s->length + 1;
  WriteHead(fp, kMachine | 0x2001, rows, 0, 0, name);
  if (rows > 0) fwrite(s->text, 1, static_cast<size_t>(rows), fp);
}

// The class and hook checks come before WriteHead, so a refused matrix writes nothing. The element
// class goes into the header's element word and the caller's class code into the low byte of the
// type word.
void MatWriteNamed(const Matrix* m, FILE* fp, int class_code, const char* name) {
  const DataFileHooks& h = g_datafile_hooks;
  bool poly = MatIsPolyClass(m->cls), rat = MatIsRatClass(m->cls);
  if ((poly && !h.poly_elem_write) || (rat && !h.rat_elem_write) || m->cls < MAT_REAL || m->cls > MAT_CRAT)
    MatClassFail("MatWrite()", m);
  WriteHead(fp, kMachine | 0x2000u | static_cast<uint32_t>(class_code), m->rows, m->cols, m->cls, name);
  long n = MatCount(m);
  // Real and complex storage is written in one fwrite, 8 or 16 bytes per element, in storage
  // order.
  if (m->cls == MAT_REAL) {
    if (n > 0) fwrite(m->real, 8, static_cast<size_t>(n), fp);
  } else if (m->cls == MAT_COMPLEX) {
    if (n > 0) fwrite(m->comp, 16, static_cast<size_t>(n), fp);
  } else {
    // Polynomial and rational elements are written by hooks with columns outer and rows inner,
    // using index r*cols+c; ReadMatBody reads them back in this same order.
    for (int c = 0; c < m->cols; ++c)
      for (int r = 0; r < m->rows; ++r) {
        long k = static_cast<long>(r) * m->cols + c;
        if (poly)
          h.poly_elem_write(m->poly[k], fp);
        else
          h.rat_elem_write(m->rat[k], fp);
      }
  }
}

// Every element of a list (and of its nested lists) must be writable before
// the first byte goes out, so that a refused list leaves no partial record.
void CheckWritable(const List* l, const List* outer) {
  // A class inside CLS_STRING..CLS_LIST is accepted unless it is Polynomial or Rational, whose
  // acceptance depends only on the hook being installed. Failures name the outermost list, not the
  // nested one, in both the context and the record.
  for (int k = 0; k < l->length; ++k) {
    int cls = l->classes[k];
    bool ok = cls >= CLS_STRING && cls <= CLS_LIST;
    if (cls == CLS_POLYNOMIAL) ok = g_datafile_hooks.poly_write != nullptr;
    if (cls == CLS_RATIONAL) ok = g_datafile_hooks.rat_write != nullptr;
    if (!ok) {
      ListFail(ObjContext("print %s -> \"\"", ListCtxName(outer).c_str()), "ListElementWrite()",
               OBJ_MSG_NOT_APPROPRIATE_ELEMENT, outer);
    }
    if (cls == CLS_LIST) CheckWritable(l->elements[k].list, outer);
  }
}

// The row word holds the element count. Each element is a class code in this writer's own
// numbering, read back with the record's version 5, followed by a complete record with an empty
// name.
void ListWriteNamed(const List* l, FILE* fp, const char* name) {
  WriteHead(fp, kMachine | 0x200A, l->length, 0, 0, name);
  for (int k = 0; k < l->length; ++k) {
    int cls = l->classes[k];
    Put32(fp, static_cast<uint32_t>(cls));
    DataWriteValue(fp, "", cls, l->elements[k]);
  }
}

}  // namespace

// The body is one 32-bit word; the two's-complement bit pattern of the value is kept, so negatives
// survive the round trip through IntegerRead.
void IntegerWrite(int32_t value, FILE* fp, const char* name) {
  WriteHead(fp, kMachine | 0x502, 0, 0, 0, name);
  Put32(fp, static_cast<uint32_t>(value));
}

void RealWrite(double value, FILE* fp, const char* name) {
  WriteHead(fp, kMachine | 0x2003, 0, 0, 0, name);
  PutDouble(fp, value);
}

void CompWrite(const Complex* c, FILE* fp) { CompWriteNamed(c, fp, ObjName(c->name)); }
void kxStringWrite(const kxString* s, FILE* fp) { StringWriteNamed(s, fp, ObjName(s->name)); }
void MatWrite(const Matrix* m, FILE* fp, int class_code) { MatWriteNamed(m, fp, class_code, ObjName(m->name)); }

void ListWrite(const List* l, FILE* fp) {
  CheckWritable(l, l);
  ListWriteNamed(l, fp, ObjName(l->name));
}

// The single dispatch used for named values and list elements. Lists are checked in full before
// any byte goes out. Polynomial and Rational are written only through their installed hooks. An
// unknown class, or a missing hook, falls through to err_not_appropriate_class with the record's
// name.
void DataWriteValue(FILE* fp, const char* name, int cls, SymbolValue value) {
  switch (cls) {
    case CLS_INTEGER: IntegerWrite(value.i, fp, name); return;
    case CLS_REAL: RealWrite(value.d, fp, name); return;
    case CLS_COMPLEX: CompWriteNamed(static_cast<const Complex*>(value.obj), fp, name); return;
    case CLS_STRING: StringWriteNamed(static_cast<const kxString*>(value.obj), fp, name); return;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: MatWriteNamed(value.mat, fp, cls, name); return;
    case CLS_LIST:
      CheckWritable(value.list, value.list);
      ListWriteNamed(value.list, fp, name);
      return;
    case CLS_POLYNOMIAL:
      if (g_datafile_hooks.poly_write) {
        g_datafile_hooks.poly_write(value.poly, fp, name);
        return;
      }
      break;
    case CLS_RATIONAL:
      if (g_datafile_hooks.rat_write) {
        g_datafile_hooks.rat_write(value.rat, fp, name);
        return;
      }
      break;
    default: break;
  }
  err_not_appropriate_class(name);
}

// ---- reading ----------------------------------------------------------------------------

namespace {

// Outcome of header and body checks; the per-class readers turn every status other than READ_OK
// into a message through ReadMessage.
enum ReadStatus { READ_OK, READ_NO_HEADER, READ_BAD_CLASS, READ_BAD_NAME_LENGTH, READ_SHORT_NAME, READ_BAD_BODY };

// READ_BAD_NAME_LENGTH is reported with the machine message. READ_BAD_BODY, like any status
// without its own case, gets the body message.
const char* ReadMessage(ReadStatus status) {
  switch (status) {
    case READ_NO_HEADER:
      return DATA_MSG_NO_HEADER;
    case READ_BAD_CLASS:
      return DATA_MSG_BAD_CLASS;
    case READ_BAD_NAME_LENGTH:
      return DATA_MSG_BAD_MACHINE;
    case READ_SHORT_NAME:
      return DATA_MSG_SHORT_NAME;
    default:
      return DATA_MSG_BAD_BODY;
  }
}

// Upper bound on a stored name length, checked before the name buffer is allocated.
constexpr int kNameMax = 1024;
// Upper bound on list nesting while reading; ListReadAfter refuses deeper records.
constexpr int kListDepthMax = 256;

// Bytes left in a stream over a regular file (or memory); -1 when it cannot be
// told (pipes, sockets, terminals). A stream with a descriptor is measured with
// fstat, since a seek would throw away its read buffer.
long RemainingBytes(FILE* fp) {
  // fileno returns a negative value for streams without a descriptor, such as memory streams;
  // those take the seek path below.
  const int fd = fileno(fp);
  if (fd >= 0) {
    struct stat st {};
    // A non-regular file reports a size that says nothing about what is left, so pipes and devices
    // count as unknown.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const long here = ftell(fp);
    return here < 0 || st.st_size < here ? -1 : static_cast<long>(st.st_size) - here;
  }
  // The seek path goes to the end and back, restoring the read position. A stream that cannot tell
  // or seek yields -1.
  long here = ftell(fp);
  if (here < 0) return -1;
  if (fseek(fp, 0, SEEK_END) != 0) return -1;
  long end = ftell(fp);
  fseek(fp, here, SEEK_SET);
  return end < here ? -1 : end - here;
}

// True when at least `bytes` bytes may follow (unknown for streams that cannot seek).
bool MayHold(FILE* fp, double bytes) {
  // Bytes are passed as a double, so that rows*cols*size cannot overflow an integer before the
  // comparison. An unknown length counts as enough, and later short reads catch the rest.
  long left = RemainingBytes(fp);
  return left < 0 || bytes <= static_cast<double>(left);
}

// How a body of `bytes` bytes can be read: refused when the stream is known to
// be shorter; straight into a record of its full size when the stream is known
// to hold it; else staged in pieces, so that a size claimed by a stream that
// cannot be measured allocates only what actually arrives.
enum class BodyRoom { kShort, kKnown, kUnknown };
// Unlike MayHold, this separates known room from unknown room, so that ReadMatBody allocates the
// full matrix at once only when the data is known to be there.
BodyRoom RoomFor(FILE* fp, double bytes) {
  const long left = RemainingBytes(fp);
  if (left < 0) return BodyRoom::kUnknown;
  return bytes <= static_cast<double>(left) ? BodyRoom::kKnown : BodyRoom::kShort;
}

// The low byte of the type word must equal the class code in the header's own version numbering.
// The name buffer has one extra zero byte, and strnlen stops at the first NUL. A stored "A\0" of
// length 2 thus gives "A", and length 0 gives an empty name with nothing read.
ReadStatus CheckClassAndName(const RecordHeader& h, FILE* fp, int cls, std::string* name) {
  if (static_cast<int>(h.type & 0xFF) != CodeOfClass(cls, h.version)) return READ_BAD_CLASS;
  if (h.name_length < 0 || h.name_length > kNameMax) return READ_BAD_NAME_LENGTH;
  std::vector<char> buffer(static_cast<size_t>(h.name_length) + 1, '\0');
  if (h.name_length > 0 && fread(buffer.data(), 1, static_cast<size_t>(h.name_length), fp) != static_cast<size_t>(h.name_length))
    return READ_SHORT_NAME;
  name->assign(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(h.name_length)));
  return READ_OK;
}

// On a short read, false is returned and *v is left as fread left it; callers treat false as a bad
// body or code.
bool Get32(FILE* fp, bool swap, uint32_t* v) {
  if (fread(v, 4, 1, fp) != 1) return false;
  if (swap) *v = SwapBytes32(*v);
  return true;
}

// A zero count succeeds without touching the stream, which lets empty matrices pass straight
// through.
bool GetDoubles(FILE* fp, bool swap, double* out, size_t n) {
  if (n == 0) return true;
  if (fread(out, 8, n, fp) != n) return false;
  if (swap)
    for (size_t k = 0; k < n; ++k) out[k] = SwapDouble(out[k]);
  return true;
}

// ---- raw elements ----

struct RawType {
  const char* name;
  int size;
  bool is_signed;
  bool is_float;
  bool swappable;
};

// The only names MatFread, MatFwrite and RawTypeSize accept, matched exactly. "long" is 4 bytes
// here whatever the host's long is. For "int" and "unsigned int", swappable is false, so DecodeRaw
// never reverses their bytes.
const RawType kRawTypes[] = {
    {"double", 8, true, true, true},       {"float", 4, true, true, true},
    {"char", 1, true, false, true},        {"unsigned char", 1, false, false, true},
    {"short", 2, true, false, true},       {"unsigned short", 2, false, false, true},
    {"int", 4, true, false, false},        {"unsigned int", 4, false, false, false},
    {"long", 4, true, false, true},        {"unsigned long", 4, false, false, true},
};

// Linear search by exact string match; an unknown name yields null, which every caller checks.
const RawType* FindRawType(const char* name) {
  for (const RawType& t : kRawTypes)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

// The element's bytes are reversed in place when asked, and then widened to double. Signedness
// picks the cast: a single byte 0xFF gives -1 as "char" and 255 as "unsigned char". A 4-byte float
// is taken by its bit pattern, and any 8-byte type is read as a double.
double DecodeRaw(const RawType& t, unsigned char* bytes, bool swap) {
  if (swap && t.swappable && t.size > 1)
    for (int a = 0, b = t.size - 1; a < b; ++a, --b) std::swap(bytes[a], bytes[b]);
  switch (t.size) {
    case 1: return t.is_signed ? static_cast<double>(static_cast<signed char>(bytes[0])) : bytes[0];
    case 2: {
      uint16_t v;
      std::memcpy(&v, bytes, 2);
      return t.is_signed ? static_cast<double>(static_cast<int16_t>(v)) : v;
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, bytes, 4);
      if (t.is_float) return std::bit_cast<float>(v);
      return t.is_signed ? static_cast<double>(static_cast<int32_t>(v)) : v;
    }
    default: {
      double v;
      std::memcpy(&v, bytes, 8);
      return v;
    }
  }
}

// Reads up to n elements; the vector grows with what was actually read, so a
// huge count on a short stream never allocates beyond the data present. Whole
// pieces are read at a time and converted in memory.
long ReadRaw(FILE* fp, long n, const RawType& t, bool swap, std::vector<double>* out) {
  // 65536 elements per piece. For n = 100000 the pieces are 65536 and then 34464. The vector grows
  // by each piece and is cut back to what fread actually returned.
  constexpr long kChunk = 1 << 16;
  std::vector<unsigned char> bytes;
  long k = 0;
  while (k < n) {
    const long want = std::min(kChunk, n - k);
    const size_t have = out->size();
    out->resize(have + static_cast<size_t>(want));
    double* dst = out->data() + have;
    size_t got;
    // Doubles are read directly into the result vector, with no byte staging. Other sizes go
    // through the reusable byte buffer and DecodeRaw, one element at a time.
    if (t.size == 8) {  // doubles: read in place, reversed in place when needed
      got = fread(dst, 8, static_cast<size_t>(want), fp);
      if (swap)
        for (size_t i = 0; i < got; ++i) dst[i] = SwapDouble(dst[i]);
    } else {
      bytes.resize(static_cast<size_t>(want) * static_cast<size_t>(t.size));
      got = fread(bytes.data(), static_cast<size_t>(t.size), static_cast<size_t>(want), fp);
      for (size_t i = 0; i < got; ++i) dst[i] = DecodeRaw(t, bytes.data() + i * static_cast<size_t>(t.size), swap);
    }
    out->resize(have + got);
    k += static_cast<long>(got);
    // A short piece ends the loop, since a short fread means end of file or an error; the count
    // returned is then below n.
    if (static_cast<long>(got) < want) break;
  }
  return k;
}

// Maps the precision byte (bits 8 to 15 of the type word) to a raw type. Version 4 uses a compact
// 0 to 5 numbering and other versions a different one, e.g. 0x20 for double. Unknown values give
// null, which the caller reports as a bad body.
const RawType* PrecisionType(int precision, int version) {
  if (version == 4) {
    switch (precision) {
      case 0x00: return FindRawType("double");
      case 0x01: return FindRawType("float");
      case 0x02: return FindRawType("long");
      case 0x03: return FindRawType("short");
      case 0x04: return FindRawType("unsigned short");
      case 0x05: return FindRawType("unsigned char");
      default: return nullptr;
    }
  }
  switch (precision) {
    case 0x20: return FindRawType("double");
    case 0x10: return FindRawType("float");
    case 0x05: return FindRawType("long");
    case 0x03: return FindRawType("short");
    case 0x04: return FindRawType("unsigned short");
    case 0x02: return FindRawType("unsigned char");
    default: return nullptr;
  }
}

// ---- class bodies ----

ReadStatus ReadMatBody(const RecordHeader& h, FILE* fp, Matrix** out) {
  // The dimensions and element class come from the header. Version 4 also refuses an empty matrix.
  int rows = h.rows, cols = h.cols, ec = h.elem_class;
  if (rows < 0 || cols < 0 || ec < MAT_REAL || ec > MAT_CRAT) return READ_BAD_BODY;
  if (h.version == 4 && (rows == 0 || cols == 0)) return READ_BAD_BODY;
  // The element count is kept as a double, so that the byte counts passed to RoomFor and MayHold
  // cannot overflow.
  double n = static_cast<double>(rows) * cols;
  int precision = static_cast<int>((h.type >> 8) & 0xFF);
  bool is_double = h.version == 4 ? precision == 0x00 : precision == 0x20;
  const DataFileHooks& hooks = g_datafile_hooks;
  // Real matrices accept any known precision and convert each element to double. Complex,
  // polynomial and rational bodies require double precision.
  if (ec == MAT_REAL) {
    const RawType* t = PrecisionType(precision, h.version);
    if (t == nullptr) return READ_BAD_BODY;
    const BodyRoom room = RoomFor(fp, n * t->size);
    if (room == BodyRoom::kShort) return READ_BAD_BODY;
    // Only 8-byte elements in a stream known to be long enough are read straight into the new
    // matrix. If that read still comes up short, the matrix is released before the failure.
    if (t->size == 8 && room == BodyRoom::kKnown) {  // straight into the record: no staging copy
      Matrix* m = MatDef("", rows, cols);
      if (!GetDoubles(fp, h.swap, m->real, static_cast<size_t>(n))) {
        MatUndef(m);
        return READ_BAD_BODY;
      }
      *out = m;
      return READ_OK;
    }
    // The staged path converts elements and reads only what arrives. The matrix is allocated after
    // the full count has been read, so a false count on an unmeasurable stream costs no large
    // allocation.
    std::vector<double> values;
    if (ReadRaw(fp, static_cast<long>(n), *t, h.swap, &values) != static_cast<long>(n)) return READ_BAD_BODY;
    Matrix* m = MatDef("", rows, cols);
    if (n > 0) std::memcpy(m->real, values.data(), values.size() * sizeof(double));
    *out = m;
    return READ_OK;
  }
  if (!is_double) return READ_BAD_BODY;
  if (ec == MAT_COMPLEX) {
    // Complex elements are stored as interleaved real and imaginary doubles, so 2n doubles are
    // read directly into the element storage.
    const BodyRoom room = RoomFor(fp, n * 16);
    if (room == BodyRoom::kShort) return READ_BAD_BODY;
    if (room == BodyRoom::kKnown) {
      Matrix* m = C_MatDef("", rows, cols);
      if (!GetDoubles(fp, h.swap, reinterpret_cast<double*>(m->comp), static_cast<size_t>(2 * n))) {
        MatUndef(m);
        return READ_BAD_BODY;
      }
      *out = m;
      return READ_OK;
    }
    std::vector<double> values;
    if (ReadRaw(fp, static_cast<long>(2 * n), *FindRawType("double"), h.swap, &values) != static_cast<long>(2 * n))
      return READ_BAD_BODY;
    Matrix* m = C_MatDef("", rows, cols);
    if (n > 0) std::memcpy(m->comp, values.data(), values.size() * sizeof(double));
    *out = m;
    return READ_OK;
  }
  // Complex polynomial and complex rational classes tell the element hooks to read complex
  // coefficients.
  bool poly = MatIsPolyClass(ec);
  bool complex = ec == MAT_CPOLY || ec == MAT_CRAT;
  if ((poly && !hooks.poly_elem_read) || (!poly && !hooks.rat_elem_read)) return READ_BAD_BODY;
  // Each element is assumed to take at least 4 bytes, a coarse bound checked before the matrix is
  // allocated.
  if (!MayHold(fp, n * 4)) return READ_BAD_BODY;
  Matrix* m = poly ? P_MatDef("", rows, cols) : R_MatDef("", rows, cols);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      if (poly) {
        Polynomial* p = hooks.poly_elem_read(fp, complex, h.swap);
        if (p == nullptr) return READ_BAD_BODY;  // m is a temporary: the sweep takes it
        // The matrix setter takes 1-based positions. The read element is then passed to the
        // release hook, when one is installed, after being stored.
        P_MatSetValue(m, r + 1, c + 1, p);
        if (g_mat_element_hooks.poly_release) g_mat_element_hooks.poly_release(p);
      } else {
        Rational* q = hooks.rat_elem_read(fp, complex, h.swap);
        if (q == nullptr) return READ_BAD_BODY;
        R_MatSetValue(m, r + 1, c + 1, q);
        if (g_mat_element_hooks.rat_release) g_mat_element_hooks.rat_release(q);
      }
    }
  *out = m;
  return READ_OK;
}

// h.rows is the byte count including the terminator, and zero stands for a string of length -1.
// The last stored byte is replaced by NUL whatever it held, so the text is always terminated.
ReadStatus ReadStringBody(const RecordHeader& h, FILE* fp, kxString** out) {
  if (h.rows < 0 || !MayHold(fp, h.rows)) return READ_BAD_BODY;
  if (h.rows == 0) {
    *out = kxStringDef("", -1);
    return READ_OK;
  }
  std::vector<char> text(static_cast<size_t>(h.rows));
  if (fread(text.data(), 1, text.size(), fp) != text.size()) return READ_BAD_BODY;
  kxString* s = kxStringDef("", h.rows - 1);
  std::memcpy(s->text, text.data(), static_cast<size_t>(h.rows - 1));
  s->text[h.rows - 1] = '\0';
  *out = s;
  return READ_OK;
}

// ---- per-class records: header, checks, body; failures through the class reporter ----

[[noreturn]] void MatReadFail(ReadStatus status, const Matrix* dest) {
  // MatFail does not return, so every caller's path after a failure is never reached.
  MatFail(ObjContext("read <- \"\""), "MatRead()", ReadMessage(status), dest);
}

// After a successful read the record's name is set, and an empty stored name becomes "ANS_MAT".
// The class code is the caller's, so a list element's class is checked against its own record.
Matrix* MatReadAfter(const RecordHeader& h, FILE* fp, int class_code, const Matrix* dest, std::string* name) {
  ReadStatus status = CheckClassAndName(h, fp, class_code, name);
  Matrix* m = nullptr;
  if (status == READ_OK) status = ReadMatBody(h, fp, &m);
  if (status != READ_OK) MatReadFail(status, dest);
  ObjSetName(m, name->empty() ? "ANS_MAT" : name->c_str());
  return m;
}

Matrix* MatReadRecord(FILE* fp, int class_code, const Matrix* dest) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) MatReadFail(READ_NO_HEADER, dest);
  std::string name;
  return MatReadAfter(h, fp, class_code, dest, &name);
}

// A bad class in a non-4 record is reported under "ComplexRead()" and all other failures under
// "CompRead()". An empty stored name becomes "ANS_STR".
Complex* CompReadAfter(const RecordHeader& h, FILE* fp, const Complex* dest, std::string* name) {
  ReadStatus status = CheckClassAndName(h, fp, CLS_COMPLEX, name);
  double parts[2];
  if (status == READ_OK && !GetDoubles(fp, h.swap, parts, 2)) status = READ_BAD_BODY;
  if (status != READ_OK) {
    const char* function = (status == READ_BAD_CLASS && h.version != 4) ? "ComplexRead()" : "CompRead()";
    CompFail(ObjContext("read <- \"\""), function, ReadMessage(status), dest);
  }
  return CompDef(name->empty() ? "ANS_STR" : name->c_str(), parts[0], parts[1]);
}

// Reads a full record: header, then class, name and the two doubles. dest is used only to describe
// a failure.
Complex* CompReadRecord(FILE* fp, const Complex* dest) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) {
    CompFail(ObjContext("read <- \"\""), "CompRead()", ReadMessage(READ_NO_HEADER), dest);
  }
  std::string name;
  return CompReadAfter(h, fp, dest, &name);
}

[[noreturn]] void StringReadFail(ReadStatus status, const kxString* dest) {
  kxStringFail(ObjContext("read <- \"\""), "kxStringRead()", ReadMessage(status), dest);
}

// After a successful read the record's name is set, and an empty stored name becomes "ANS_STR".
kxString* StringReadAfter(const RecordHeader& h, FILE* fp, const kxString* dest, std::string* name) {
  ReadStatus status = CheckClassAndName(h, fp, CLS_STRING, name);
  kxString* s = nullptr;
  if (status == READ_OK) status = ReadStringBody(h, fp, &s);
  if (status != READ_OK) StringReadFail(status, dest);
  ObjSetName(s, name->empty() ? "ANS_STR" : name->c_str());
  return s;
}

kxString* StringReadRecord(FILE* fp, const kxString* dest) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) StringReadFail(READ_NO_HEADER, dest);
  std::string name;
  return StringReadAfter(h, fp, dest, &name);
}

// Integer and Real: messages on standard error, result -1.
int ScalarReadAfter(const RecordHeader& h, FILE* fp, int cls, void* value, const char* file, std::string* name) {
  // Failures here do not jump. The message goes to standard error and the value slot keeps what it
  // held before, or part of a failed read.
  const char* function = cls == CLS_INTEGER ? "IntegerRead()" : "RealRead()";
  ReadStatus status = CheckClassAndName(h, fp, cls, name);
  if (status == READ_OK) {
    if (cls == CLS_INTEGER) {
      uint32_t v;
      if (Get32(fp, h.swap, &v))
        *static_cast<int32_t*>(value) = static_cast<int32_t>(v);
      else
        status = READ_BAD_BODY;
    } else if (!GetDoubles(fp, h.swap, static_cast<double*>(value), 1)) {
      status = READ_BAD_BODY;
    }
  }
  if (status == READ_OK) return 0;
  fprintf(stderr, "%s: %s in %s.\n", function, ReadMessage(status), file ? file : "");
  return -1;
}

// The name is handed back only on success, so a failed read leaves *name_out unchanged.
int ScalarRead(FILE* fp, int cls, void* value, const char* file, std::string* name_out) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) {
    fprintf(stderr, "%s: %s in %s.\n", cls == CLS_INTEGER ? "IntegerRead()" : "RealRead()",
            ReadMessage(READ_NO_HEADER), file ? file : "");
    return -1;
  }
  std::string name;
  int result = ScalarReadAfter(h, fp, cls, value, file, &name);
  if (result == 0 && name_out) *name_out = name;
  return result;
}

[[noreturn]] void ListReadFail(ReadStatus status, const List* dest) {
  ListFail(ObjContext("read <- \"\""), "ListRead()", ReadMessage(status), dest);
}

// The context names the destination list when there is one, and "{...}" otherwise.
[[noreturn]] void ElementReadFail(const char* message, const List* dest) {
  ListFail(ObjContext("read %s <- \"\"", dest ? ListCtxName(dest).c_str() : "{...}"), "ListElementRead()", message,
           dest);
}

List* ListReadAfter(const RecordHeader& h, FILE* fp, const List* dest, std::string* name, int depth);

// One element: its class code, then its complete record.
void ListElementRead(List* l, int i, FILE* fp, const RecordHeader& h, const List* dest, int depth) {
  // The element's class code is read in the enclosing list's byte order and version, and only its
  // low byte is used.
  uint32_t code;
  if (!Get32(fp, h.swap, &code)) ElementReadFail(DATA_MSG_BAD_CLASS_CODE, dest);
  int cls = DataClassOfCode(static_cast<int>(code & 0xFF), h.version);
  SymbolValue v{};
  switch (cls) {
    case CLS_INTEGER:
      // Scalar element failures have already printed to standard error; ElementReadFail then stops
      // the read of the whole list.
      if (ScalarRead(fp, CLS_INTEGER, &v.i, "", nullptr) != 0) ElementReadFail(DATA_MSG_BAD_SCALAR, dest);
      break;
    case CLS_REAL:
      if (ScalarRead(fp, CLS_REAL, &v.d, "", nullptr) != 0) ElementReadFail(DATA_MSG_BAD_SCALAR, dest);
      break;
    case CLS_STRING: v.obj = StringReadRecord(fp, nullptr); break;
    case CLS_COMPLEX: v.obj = CompReadRecord(fp, nullptr); break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: v.mat = MatReadRecord(fp, cls, nullptr); break;
    // A nested list reads its own header, since that header's version and byte order may differ
    // from the outer one. The depth grows by one, so ListReadAfter can apply kListDepthMax.
    case CLS_LIST: {
      RecordHeader eh;
      if (!ReadRecordHeader(&eh, fp)) ListReadFail(READ_NO_HEADER, dest);
      std::string element_name;
      v.list = ListReadAfter(eh, fp, dest, &element_name, depth + 1);
      break;
    }
    case CLS_POLYNOMIAL: case CLS_RATIONAL: {
      const DataFileHooks& hooks = g_datafile_hooks;
      // The body hook is checked before the element's header is read, so a missing hook fails with
      // nothing more taken from the stream.
      if (cls == CLS_POLYNOMIAL ? hooks.poly_read_body == nullptr : hooks.rat_read_body == nullptr)
        ElementReadFail(OBJ_MSG_NOT_APPROPRIATE_ELEMENT, dest);
      RecordHeader eh;
      if (!ReadRecordHeader(&eh, fp)) ListReadFail(READ_NO_HEADER, dest);
      std::string element_name;
      ReadStatus status = CheckClassAndName(eh, fp, cls, &element_name);
      if (status != READ_OK) ListReadFail(status, dest);
      if (cls == CLS_POLYNOMIAL)
        v.poly = hooks.poly_read_body(eh, fp);
      else
        v.rat = hooks.rat_read_body(eh, fp);
      break;
    }
    default:
      ElementReadFail(OBJ_MSG_NOT_APPROPRIATE_ELEMENT, dest);
  }
  // The element is stored in the list at position i, 1-based. Object elements then have their
  // stored names cleared; Integer and Real elements carry no object to name.
  ListAdoptElement(l, i, cls, v);
  if (cls != CLS_INTEGER && cls != CLS_REAL) {
    // Elements carry no names of their own.
    switch (cls) {
      case CLS_STRING: ObjSetName(static_cast<kxString*>(v.obj), ""); break;
      case CLS_COMPLEX: ObjSetName(static_cast<Complex*>(v.obj), ""); break;
      case CLS_LIST: ObjSetName(v.list, ""); break;
      case CLS_POLYNOMIAL: ObjSetName(v.poly, ""); break;
      case CLS_RATIONAL: ObjSetName(v.rat, ""); break;
      default: ObjSetName(v.mat, ""); break;
    }
  }
}

List* ListReadAfter(const RecordHeader& h, FILE* fp, const List* dest, std::string* name, int depth) {
  // The class and name are checked first, so that the row count is used only from a header that
  // passed them.
  ReadStatus status = CheckClassAndName(h, fp, CLS_LIST, name);
  if (status != READ_OK) ListReadFail(status, dest);
  // Nesting is bounded so that a malformed file cannot exhaust the stack; every
  // element needs at least its 4-byte class code.
  if (h.rows < 0 || depth > kListDepthMax) ListReadFail(READ_NO_HEADER, dest);
  // Each element needs at least its class code, so a count larger than a quarter of the bytes left
  // is refused before the list is allocated.
  if (!MayHold(fp, 4.0 * h.rows)) ElementReadFail(DATA_MSG_BAD_CLASS_CODE, dest);
  List* l = ListDef("", h.rows);
  // Elements are read in order. Any failure stops the read through a no-return reporter, so the
  // list is only returned when complete.
  for (int i = 1; i <= h.rows; ++i) ListElementRead(l, i, fp, h, dest, depth);
  ObjSetName(l, name->empty() ? "ANS_LIST" : name->c_str());
  return l;
}

}  // namespace

// The record is read into a temporary and moved into m. m takes the read name, and the temporary
// is released. A read failure leaves m untouched.
void MatRead(Matrix* m, FILE* fp, int class_code) {
  Matrix* t = MatReadRecord(fp, class_code, m);
  MatMove(m, t);
  ObjSetName(m, t->name);
  MatUndef(t);
}

// Only the two parts and the name are taken over, so c keeps its own flag and its place in the
// table.
void CompRead(Complex* c, FILE* fp) {
  Complex* t = CompReadRecord(fp, c);
  c->re = t->re;
  c->im = t->im;
  ObjSetName(c, t->name);
  CompUndef(t);
}

// Contents are swapped into s. The flag that s had before is restored, and the other string is
// marked temporary before it is released.
void kxStringRead(kxString* s, FILE* fp) {
  kxString* t = StringReadRecord(fp, s);
  int32_t flag = s->flag;
  kxStringSwap(s, t);
  s->flag = flag;
  t->flag = OBJ_TEMPORARY;
  ObjSetName(s, t->name);
  kxStringUndef(t);
}

// The list's own flag is saved around ListMove and restored, so reading does not change how the
// list is held.
void ListRead(List* l, FILE* fp) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) ListReadFail(READ_NO_HEADER, l);
  std::string name;
  List* t = ListReadAfter(h, fp, l, &name, 0);
  int16_t flag = l->flag;
  ListMove(l, t);
  l->flag = flag;
  ObjSetName(l, t->name);
  ListUndef(t);
}

// The value is read into a local first, so *value changes only when the read succeeds.
int IntegerRead(int32_t* value, FILE* fp, const char* file, std::string* name_out) {
  int32_t v = 0;
  int result = ScalarRead(fp, CLS_INTEGER, &v, file, name_out);
  if (result == 0) *value = v;
  return result;
}

int RealRead(double* value, FILE* fp, const char* file, std::string* name_out) {
  double v = 0.0;
  int result = ScalarRead(fp, CLS_REAL, &v, file, name_out);
  if (result == 0) *value = v;
  return result;
}

// One byte is peeked and pushed back, so a clean end of file returns false. A stream that ends
// inside a header is reported as a failure instead.
bool DataReadRecord(FILE* fp, DataRecord* record, const char* file) {
  int ch = fgetc(fp);
  if (ch == EOF) return false;
  ungetc(ch, fp);
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) MatReadFail(READ_NO_HEADER, nullptr);
  int cls = DataClassOfCode(static_cast<int>(h.type & 0xFF), h.version);
  record->cls = cls;
  record->value = SymbolValue{};
  std::string& name = record->name;
  switch (cls) {
    // Scalars report on standard error, and error_jump then makes the failure stop the caller as
    // the other classes do.
    case CLS_INTEGER: case CLS_REAL: {
      void* slot = cls == CLS_INTEGER ? static_cast<void*>(&record->value.i) : static_cast<void*>(&record->value.d);
      if (ScalarReadAfter(h, fp, cls, slot, file, &name) != 0) error_jump();
      return true;
    }
    case CLS_STRING: record->value.obj = StringReadAfter(h, fp, nullptr, &name); return true;
    case CLS_COMPLEX: record->value.obj = CompReadAfter(h, fp, nullptr, &name); return true;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: record->value.mat = MatReadAfter(h, fp, cls, nullptr, &name); return true;
    case CLS_LIST: record->value.list = ListReadAfter(h, fp, nullptr, &name, 0); return true;
    // Polynomial and rational records are read by body hooks after the shared class and name
    // check. A missing hook is reported as a bad class.
    case CLS_POLYNOMIAL: case CLS_RATIONAL: {
      ReadStatus status = CheckClassAndName(h, fp, cls, &name);
      if (status == READ_OK) {
        if (cls == CLS_POLYNOMIAL && g_datafile_hooks.poly_read_body)
          record->value.poly = g_datafile_hooks.poly_read_body(h, fp);
        else if (cls == CLS_RATIONAL && g_datafile_hooks.rat_read_body)
          record->value.rat = g_datafile_hooks.rat_read_body(h, fp);
        else
          status = READ_BAD_CLASS;
      }
      if (status != READ_OK) MatReadFail(status, nullptr);
      return true;
    }
    default: MatReadFail(READ_BAD_CLASS, nullptr);
  }
}

// ---- raw arrays ---------------------------------------------------------------------------

Matrix* MatFread(FILE* fp, int count, const char* type, bool swap) {
  // Every failure path returns an empty 0×0 matrix rather than null, so callers always get a
  // matrix.
  if (fp == nullptr) {
    MatError("MatFread()", "File pointer is null", nullptr, nullptr, false);
    return MatDef("", 0, 0);
  }
  if (count <= 0) return MatDef("", 0, 0);
  const RawType* t = FindRawType(type);
  if (t == nullptr) {
    MatError("MatFread()", DATA_MSG_BAD_FORMAT, nullptr, nullptr, false);
    return MatDef("", 0, 0);
  }
  std::vector<double> values;
  long got = ReadRaw(fp, count, *t, swap, &values);
  // A short read that stopped before end of file is a read error. One that reached end of file
  // after some data means too little data. End of file with nothing read returns the empty matrix
  // without a message.
  if (got < count) {
    if (!feof(fp))
      MatError("MatFread()", "Data read error", nullptr, nullptr, false);
    else if (got > 0)
      MatError("MatFread()", "Not enough data in file", nullptr, nullptr, false);
    return MatDef("", 0, 0);
  }
  // The result is one row of count doubles, in file order.
  Matrix* m = MatDef("", 1, count);
  std::memcpy(m->real, values.data(), values.size() * sizeof(double));
  return m;
}

int MatFwrite(FILE* fp, const Matrix* m, const char* type) {
  if (fp == nullptr) {
    MatError("MatFwrite()", "File pointer is null", nullptr, nullptr, false);
    return 0;
  }
  const RawType* t = FindRawType(type);
  // Only real matrices can be written raw. Any other class, or an unknown type name, writes
  // nothing and returns 0.
  if (t == nullptr || m->cls != MAT_REAL) {
    MatError("MatFwrite()", DATA_MSG_BAD_FORMAT, nullptr, nullptr, false);
    return 0;
  }
  long n = MatCount(m);
  // Doubles are written as one block in host byte order, and the count fwrite reports is returned.
  if (t->size == 8) return static_cast<int>(fwrite(m->real, 8, static_cast<size_t>(n), fp));
  // C conversion truncates toward zero; values outside the type are clamped
  // (and NaN taken as 0) so that no conversion is undefined.
  double lo = 0.0, hi = 0.0;
  // Limits come from the type's size and signedness: "short" gives -32768..32767 and "unsigned
  // char" gives 0..255. With "unsigned char", 300.7 is written as 255 and -3.9 as 0; with "short",
  // -3.9 becomes -3. Floats are not clamped.
  if (!t->is_float) {
    int bits = 8 * t->size;
    lo = t->is_signed ? -std::ldexp(1.0, bits - 1) : 0.0;
    hi = t->is_signed ? std::ldexp(1.0, bits - 1) - 1.0 : std::ldexp(1.0, bits) - 1.0;
  }
  long written = 0;
  for (long k = 0; k < n; ++k) {
    double x = m->real[k];
    if (!t->is_float) x = std::isnan(x) ? 0.0 : std::trunc(std::min(std::max(x, lo), hi));
    unsigned char bytes[4];
    if (t->is_float) {
      float f = static_cast<float>(x);
      std::memcpy(bytes, &f, 4);
    } else if (t->size == 4) {
      uint32_t v = t->is_signed ? static_cast<uint32_t>(static_cast<int32_t>(x)) : static_cast<uint32_t>(x);
      std::memcpy(bytes, &v, 4);
    } else if (t->size == 2) {
      uint16_t v = t->is_signed ? static_cast<uint16_t>(static_cast<int16_t>(x)) : static_cast<uint16_t>(x);
      std::memcpy(bytes, &v, 2);
    } else {
      bytes[0] = t->is_signed ? static_cast<unsigned char>(static_cast<signed char>(x)) : static_cast<unsigned char>(x);
    }
    // Elements are written one by one in host byte order; the first failed write stops the loop,
    // and the number written so far is returned.
    if (fwrite(bytes, static_cast<size_t>(t->size), 1, fp) != 1) break;
    ++written;
  }
  return static_cast<int>(written);
}

// Element size in bytes of a named raw type, or 0 for an unknown name.
int RawTypeSize(const char* type) {
  const RawType* t = FindRawType(type);
  return t ? t->size : 0;
}

// ---- record primitives for the other class modules ----

void DataPut32(FILE* fp, uint32_t v) { Put32(fp, v); }
// Exported forms of the record primitives above, for class modules that write their own record
// bodies. Their records are then framed and read the same way as the ones here.
void DataWriteHead(FILE* fp, uint32_t type, int32_t rows, int32_t cols, int32_t elem, const char* name) {
  WriteHead(fp, type, rows, cols, elem, name);
}
bool DataGet32(FILE* fp, bool swap, uint32_t* v) { return Get32(fp, swap, v); }
bool DataGetDoubles(FILE* fp, bool swap, double* out, size_t n) { return GetDoubles(fp, swap, out, n); }
