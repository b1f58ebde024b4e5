// Data-file forms of polynomials and rationals: save texts, binary records in
// both byte orders (version-5 records carry a variable field, version-4 ones
// do not), and the element bodies of polynomial and rational matrices.
#include <cstring>
#include <string>
#include <vector>

#include "classes/datafile.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "core/errors.h"

namespace {

// The machine code fills the top byte of every record type word; PolyWrite and RatWrite OR in
// 0x2005 and 0x2006, whose low bytes 5 and 6 are the class codes that CheckHeader compares with
// `h.type & 0xFF`.
constexpr uint32_t kMachine = DATA_MACHINE_CODE << 24;
// Bound on stored names and on variable fields, checked before any buffer is sized from a length
// read out of the file.
constexpr int kNameMax = 1024;

// The record primitives of the data-file module.
void Put32(FILE* fp, uint32_t v) { DataPut32(fp, v); }
void WriteHead(FILE* fp, uint32_t type, int32_t rows, int32_t cols, int32_t elem, const char* name) {
  DataWriteHead(fp, type, rows, cols, elem, name);
}
bool Get32(FILE* fp, bool swap, uint32_t* v) { return DataGet32(fp, swap, v); }
bool GetDoubles(FILE* fp, bool swap, double* out, size_t n) { return DataGetDoubles(fp, swap, out, n); }


// The field is a 32-bit length that counts the terminating NUL, followed by that many bytes. For
// "s" it is length 2 and then 's','\0'. A null variable writes length 0 and no bytes, which
// ReadVariable reads back as the empty text.
void WriteVariable(FILE* fp, const char* variable) {
  if (variable == nullptr) {
    Put32(fp, 0);
    return;
  }
  size_t n = std::strlen(variable) + 1;
  Put32(fp, static_cast<uint32_t>(n));
  fwrite(variable, 1, n, fp);
}

// Writes degree+1 coefficients in this machine's byte order, 16 bytes each for complex and 8 for
// real; degree 3 complex gives 64 bytes. No count is written, so the reader must take the degree
// from the header or from the element prefix.
void WriteCoefficients(FILE* fp, const Polynomial* p) {
  size_t n = static_cast<size_t>(p->degree + 1);
  if (p->cls == POLY_COMPLEX)
    fwrite(p->coef->comp, 16, n, fp);
  else
    fwrite(p->coef->real, 8, n, fp);
}



// False when the stream is known to end before `bytes` more bytes: a broken
// header must not make the reader allocate what the file cannot hold.
bool MayHold(FILE* fp, double bytes) {
  // When the position or the end cannot be found, the answer is true: no check is possible, and
  // the later short read is what rejects the data.
  long here = ftell(fp);
  if (here < 0 || fseek(fp, 0, SEEK_END) != 0) return true;
  long end = ftell(fp);
  // The position is restored so that the caller goes on reading where it stopped.
  fseek(fp, here, SEEK_SET);
  // Example: here=100 and end=180 leave 80 bytes, so a real degree of 9 (80 bytes) passes and
  // degree 10 (88 bytes) fails.
  return end < here || bytes <= static_cast<double>(end - here);
}

// A new polynomial of the degree and class, its coefficients read; none on a short read.
Polynomial* ReadCoefficients(FILE* fp, int degree, bool complex, bool swap) {
  // Degrees come from unsigned 32-bit fields cast to int32_t, so values of 2^31 and above arrive
  // negative and are refused here. The upper bound keeps degree+1 within int.
  if (degree < 0 || degree >= 0x7FFFFFFE) return nullptr;
  // The count is worked out in double so that the byte total cannot overflow before MayHold sees
  // it; complex doubles it, one re and one im per coefficient.
  double count = (static_cast<double>(degree) + 1) * (complex ? 2 : 1);
  if (!MayHold(fp, count * 8)) return nullptr;
  Polynomial* p = complex ? C_PolyDef("", degree, nullptr) : PolyDef("", degree, nullptr);
  if (!GetDoubles(fp, swap, static_cast<double*>(p->coef->data), static_cast<size_t>(count))) {
    // A short read releases the fresh polynomial, so the caller gets null and nothing is left
    // allocated.
    PolyUndef(p);
    return nullptr;
  }
  return p;
}

// The variable field: true with *text set (empty for none); false when broken.
bool ReadVariable(FILE* fp, bool swap, std::string* text) {
  uint32_t length;
  if (!Get32(fp, swap, &length)) return false;
  text->clear();
  if (length == 0) return true;
  // WriteVariable counts the NUL, so a variable of kNameMax characters is accepted at kNameMax+1.
  if (length > static_cast<uint32_t>(kNameMax) + 1 || !MayHold(fp, length)) return false;
  // One extra zero byte lets strnlen stop even when the stored bytes hold no NUL.
  std::vector<char> buffer(length + 1, '\0');
  if (fread(buffer.data(), 1, length, fp) != length) return false;
  text->assign(buffer.data(), strnlen(buffer.data(), length));
  return true;
}

[[noreturn]] void PolyReadFail(const char* message, const Polynomial* dest) {
  PolyFail(ObjContext("read <- \"\""), "PolyRead()", message, dest);
}

[[noreturn]] void RatReadFail(const char* message, const Rational* dest) {
  RatFail(ObjContext("read <- \"\""), "RatRead()", message, dest);
}

// Header checks shared by PolyRead and RatRead; the stored name goes to *name.
const char* CheckHeader(const RecordHeader& h, FILE* fp, int code, std::string* name) {
  // The class code is in the low byte of the type word, 5 for polynomials and 6 for rationals.
  if (static_cast<int>(h.type & 0xFF) != code) return DATA_MSG_BAD_CLASS;
  if (h.name_length < 0 || h.name_length > kNameMax) return DATA_MSG_BAD_MACHINE;
  // The buffer is one byte longer and zero-filled; the name stops at the first NUL inside the
  // stored bytes.
  std::vector<char> buffer(static_cast<size_t>(h.name_length) + 1, '\0');
  if (h.name_length > 0 &&
      fread(buffer.data(), 1, static_cast<size_t>(h.name_length), fp) != static_cast<size_t>(h.name_length))
    return DATA_MSG_SHORT_NAME;
  name->assign(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(h.name_length)));
  return nullptr;
}

// Rows carries the degree. Version-4 records have no variable field, so the variable stays empty.
// Any element class other than real or complex gives null, which the callers turn into
// DATA_MSG_BAD_BODY.
Polynomial* PolyBody(const RecordHeader& h, FILE* fp) {
  if (h.elem_class != POLY_REAL && h.elem_class != POLY_COMPLEX) return nullptr;
  std::string variable;
  if (h.version != 4 && !ReadVariable(fp, h.swap, &variable)) return nullptr;
  Polynomial* p = ReadCoefficients(fp, h.rows, h.elem_class == POLY_COMPLEX, h.swap);
  if (p) PolySetVariable(p, variable.c_str());
  return p;
}

// Rows and cols carry the numerator and denominator degrees, in the same order that RatWrite
// writes them. One variable field serves both parts.
Rational* RatBody(const RecordHeader& h, FILE* fp) {
  if (h.elem_class != POLY_REAL && h.elem_class != POLY_COMPLEX) return nullptr;
  bool complex = h.elem_class == POLY_COMPLEX;
  std::string variable;
  if (h.version != 4 && !ReadVariable(fp, h.swap, &variable)) return nullptr;
  Polynomial* n = ReadCoefficients(fp, h.rows, complex, h.swap);
  if (n == nullptr) return nullptr;
  Polynomial* d = ReadCoefficients(fp, h.cols, complex, h.swap);
  // A failed denominator read releases the numerator already read, so null leaves nothing behind.
  if (d == nullptr) {
    PolyUndef(n);
    return nullptr;
  }
  PolySetVariable(n, variable.c_str());
  PolySetVariable(d, variable.c_str());
  Rational* r = RatNumeDenoDef(n, d);
  PolyUndef(n);
  PolyUndef(d);
  return r;
}

// A matrix element has no header, name or variable: only a 32-bit degree and its coefficients.
// Whether it is real or complex is not stored, and the reader is told by its `complex` argument.
void PolyElementWrite(const Polynomial* p, FILE* fp) {
  if (p->degree < 0) PolyFail("PolyWrite()", POLY_MSG_UNDEFINED, p);
  Put32(fp, static_cast<uint32_t>(p->degree));
  WriteCoefficients(fp, p);
}

Polynomial* PolyElementRead(FILE* fp, bool complex, bool swap) {
  uint32_t degree;
  if (!Get32(fp, swap, &degree)) return nullptr;
  return ReadCoefficients(fp, static_cast<int32_t>(degree), complex, swap);
}

// Writes both degrees first, then the numerator and the denominator coefficients; RatElementRead
// reads them back in that order.
void RatElementWrite(const Rational* r, FILE* fp) {
  RatCheckDefined(r, "RatWrite()");
  Put32(fp, static_cast<uint32_t>(r->nd));
  Put32(fp, static_cast<uint32_t>(r->dd));
  WriteCoefficients(fp, r->nume);
  WriteCoefficients(fp, r->deno);
}

Rational* RatElementRead(FILE* fp, bool complex, bool swap) {
  uint32_t nd, dd;
  if (!Get32(fp, swap, &nd) || !Get32(fp, swap, &dd)) return nullptr;
  Polynomial* n = ReadCoefficients(fp, static_cast<int32_t>(nd), complex, swap);
  if (n == nullptr) return nullptr;
  Polynomial* d = ReadCoefficients(fp, static_cast<int32_t>(dd), complex, swap);
  if (d == nullptr) {
    PolyUndef(n);
    return nullptr;
  }
  Rational* r = RatNumeDenoDef(n, d);
  PolyUndef(n);
  PolyUndef(d);
  return r;
}

// "name = " only for a non-empty name; a null or empty name gives no lead.
std::string Lead(const char* name) { return (name && name[0]) ? std::string(name) + " = " : std::string(); }
const char* Terminator(bool terminate) { return terminate ? ";\n\n" : ""; }

// "stdout" is the standard output. The result is false only when fopen fails.
bool WriteText(const char* file, bool append, const std::string& text) {
  if (std::strcmp(file, "stdout") == 0) {
    fputs(text.c_str(), stdout);
    return true;
  }
  FILE* fp = fopen(file, append ? "a" : "w");
  if (fp == nullptr) return false;
  fputs(text.c_str(), fp);
  fclose(fp);
  return true;
}

}  // namespace

// ---- save texts ---------------------------------------------------------------------

std::string PolySaveText(const Polynomial* p, const char* name, bool terminate) {
  std::string lead = Lead(name);
  return lead + TextWrap(PolyToText(p, POLY_TEXT_SAVE), static_cast<int>(lead.size()), 75) + Terminator(terminate);
}

void PolyFileSave(const Polynomial* p, const char* file, bool append, bool terminate) {
  if (!WriteText(file, append, PolySaveText(p, ObjName(p->name), terminate))) {
    PolyFail(ObjContext("save %s, %s", PolyDescribe(p).c_str(), file), "PolyFileSave()",
             ObjCannotOpenFileText(file).c_str(), p);
  }
}

std::string RatSaveText(const Rational* r, const char* name, bool terminate) {
  std::string n, d;
  RatToText(r, &n, &d, POLY_TEXT_SAVE);
  std::string lead = Lead(name);
  // The pad is as wide as the lead, so the denominator's parenthesis lines up under the
  // numerator's: name "r" gives "r = (n)/" and then four blanks and "(d)".
  std::string pad(lead.empty() ? 0 : std::strlen(name) + 3, ' ');
  return lead + "(" + n + ")/\n" + pad + "(" + d + ")" + Terminator(terminate);
}

void RatFileSave(const Rational* r, const char* file, bool append, bool terminate) {
  if (!WriteText(file, append, RatSaveText(r, ObjName(r->name), terminate))) {
    RatFail(ObjContext("save %s, %s", RatDescribe(r).c_str(), file), "RatFileSave()",
            ObjCannotOpenFileText(file).c_str(), r);
  }
}

// ---- binary records -------------------------------------------------------------------

void PolyWrite(const Polynomial* p, FILE* fp, const char* name) {
  PolyCheckDefined(p, "PolyWrite()");
  // The degree goes in rows and cols is 0; the element field is 1 for complex and 0 for real. A
  // non-null `name` replaces the object's own name in the record.
  WriteHead(fp, kMachine | 0x2005u, p->degree, 0, p->cls == POLY_COMPLEX ? 1 : 0, name ? name : ObjName(p->name));
  WriteVariable(fp, p->variable);
  WriteCoefficients(fp, p);
}

void RatWrite(const Rational* r, FILE* fp, const char* name) {
  RatCheckDefined(r, "RatWrite()");
  WriteHead(fp, kMachine | 0x2006u, r->nd, r->dd, r->cls == POLY_COMPLEX ? 1 : 0, name ? name : ObjName(r->name));
  // One variable field is written for both parts: the numerator's when it has one, otherwise the
  // denominator's.
  WriteVariable(fp, r->nume->variable ? r->nume->variable : r->deno->variable);
  WriteCoefficients(fp, r->nume);
  WriteCoefficients(fp, r->deno);
}

// For callers that have already read the header through the hooks: no class or name check is done
// here, and a failure raises with no destination object.
Polynomial* PolyReadBody(const RecordHeader& h, FILE* fp) {
  Polynomial* p = PolyBody(h, fp);
  if (p == nullptr) PolyReadFail(DATA_MSG_BAD_BODY, nullptr);
  return p;
}

Rational* RatReadBody(const RecordHeader& h, FILE* fp) {
  Rational* r = RatBody(h, fp);
  if (r == nullptr) RatReadFail(DATA_MSG_BAD_BODY, nullptr);
  return r;
}

// The order is header, then CheckHeader (which consumes the name bytes), then body. Every failure
// raises before p is changed.
void PolyRead(Polynomial* p, FILE* fp) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) PolyReadFail(DATA_MSG_NO_HEADER, p);
  std::string name;
  if (const char* message = CheckHeader(h, fp, 5, &name)) PolyReadFail(message, p);
  Polynomial* t = PolyBody(h, fp);
  if (t == nullptr) PolyReadFail(DATA_MSG_BAD_BODY, p);
  // p keeps its own flag across the move, and it takes the stored name, or ANS_POLY when none is
  // stored.
  int32_t flag = p->flag;
  PolyMove(p, t);
  PolySetVariable(p, t->variable);
  p->flag = flag;
  ObjSetName(p, name.empty() ? "ANS_POLY" : name.c_str());
  PolyUndef(t);
}

void RatRead(Rational* r, FILE* fp) {
  RecordHeader h;
  if (!ReadRecordHeader(&h, fp)) RatReadFail(DATA_MSG_NO_HEADER, r);
  std::string name;
  if (const char* message = CheckHeader(h, fp, 6, &name)) RatReadFail(message, r);
  Rational* t = RatBody(h, fp);
  if (t == nullptr) RatReadFail(DATA_MSG_BAD_BODY, r);
  // After the swap, t holds r's old contents; it is marked OBJ_TEMPORARY before RatUndef releases
  // it, and r keeps its own flag.
  int32_t flag = r->flag;
  RatSwap(r, t);
  r->flag = flag;
  t->flag = OBJ_TEMPORARY;
  ObjSetName(r, name.empty() ? "ANS_RAT" : name.c_str());
  RatUndef(t);
}

// Installed by the class initialisation: the data-file module reaches the
// polynomial and rational forms through these.
void DataFilePolyInit() {
  // Fills the hooks that the data-file module calls for polynomial and rational forms. The two
  // rational text hooks ask RatToText for only one part, passing nullptr for the other.
  DataFileHooks& h = g_datafile_hooks;
  h.poly_save_text = [](const Polynomial* p) { return PolyToText(p, POLY_TEXT_SAVE); };
  h.rat_numerator_save_text = [](const Rational* r) {
    std::string n;
    RatToText(r, &n, nullptr, POLY_TEXT_SAVE);
    return n;
  };
  h.rat_denominator_save_text = [](const Rational* r) {
    std::string d;
    RatToText(r, nullptr, &d, POLY_TEXT_SAVE);
    return d;
  };
  h.poly_write = [](const Polynomial* p, FILE* fp, const char* name) { PolyWrite(p, fp, name); };
  h.rat_write = [](const Rational* r, FILE* fp, const char* name) { RatWrite(r, fp, name); };
  h.poly_read_body = PolyReadBody;
  h.rat_read_body = RatReadBody;
  h.poly_elem_write = PolyElementWrite;
  h.poly_elem_read = PolyElementRead;
  h.rat_elem_write = RatElementWrite;
  h.rat_elem_read = RatElementRead;
}
