// Data files: the save text (assignment statements in the language), the
// binary records (".kx"), matrix text files and raw element arrays.
//
// Binary record: preamble (-1, 5, 0 as 32-bit words), header (type, rows,
// columns, element class, name length), the name with its zero byte, then a
// class-specific body. Records are written in this machine's byte order
// (little endian, machine code 0x20); both byte orders are read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/symbol.h"

struct Matrix;
struct Complex;
struct kxString;
struct List;

// Installs the error-log hooks of the class reporters (save form of the
// described records). Idempotent.
void DataFileInit();

// Report texts that several readers and writers raise, each through its class's reporter.
inline constexpr char DATA_MSG_NO_HEADER[] = "Data structure is broken";
inline constexpr char DATA_MSG_BAD_CLASS[] = "Incorrect class datafile";
inline constexpr char DATA_MSG_BAD_MACHINE[] = "Incorrect machine datafile";
inline constexpr char DATA_MSG_SHORT_NAME[] = "Variable name is too short";
inline constexpr char DATA_MSG_BAD_BODY[] = "Data is broken or too few";
inline constexpr char DATA_MSG_BAD_CLASS_CODE[] = "Class data is broken";   // a list element's class word
inline constexpr char DATA_MSG_BAD_SCALAR[] = "Data broken";                // a list element's Integer or Real
inline constexpr char DATA_MSG_BAD_FORMAT[] = "Format is not appropriate";  // raw element arrays

// ---- byte order --------------------------------------------------------------
constexpr uint32_t DATA_MACHINE_CODE = 0x20;
uint16_t SwapBytes16(uint16_t v);
uint32_t SwapBytes32(uint32_t v);
uint64_t SwapBytes64(uint64_t v);
float SwapFloat(float v);
double SwapDouble(double v);
// Whether the numbers of a record whose type word was read as `type` must be byte-reversed.
bool NeedSwap(uint32_t type);

struct RecordHeader {
  uint32_t type = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t elem_class = 0;
  int32_t name_length = 0;
  int version = 5;
  bool swap = false;
};
// Reads the optional preamble and the header, undoing a foreign byte order.
// False when the header could not be read.
bool ReadRecordHeader(RecordHeader* header, FILE* fp, int* version_out = nullptr);

// Class code of the low byte of a type word for a file version (version-4
// codes are mapped); 0 when unknown. Matrices: 7, 8, 9.
int DataClassOfCode(int code, int version);

// ---- save text -----------------------------------------------------------------
// Each writes "<name> = <value>" (just the value for an empty name), followed
// by ";\n\n" when terminate is set. "stdout" is the standard output; otherwise
// the file is opened for appending or writing.
int IntegerFileSave(int32_t value, const char* file, const char* name, bool append, bool terminate);
int RealFileSave(double value, const char* file, const char* name, bool append, bool terminate);
void CompFileSave(const Complex* c, const char* file, bool append, bool terminate);
void kxStringFileSave(const kxString* s, const char* file, bool append, bool terminate);
// flavour: "" for Matrix, "Array" or "Index".
void MatFileSave(const Matrix* m, const char* file, bool append, bool terminate, const char* flavour);
void ListFileSave(const List* l, const char* file, bool append, bool terminate);

// The same texts as strings, under an explicit name.
std::string IntegerSaveText(int32_t value, const char* name, bool terminate);
std::string RealSaveText(double value, const char* name, bool terminate);
std::string CompSaveText(const Complex* c, const char* name, bool terminate);
std::string kxStringSaveText(const kxString* s, const char* name, bool terminate);
std::string MatSaveText(const Matrix* m, const char* name, bool terminate, const char* flavour);
std::string ListSaveText(const List* l, const char* name, bool terminate);
// The save text of a value of any class held in a Symbol-style value.
std::string DataSaveText(int cls, SymbolValue value, const char* name, bool terminate);
// Saves a value of any class under a name to a file (text form); errors jump.
void DataSaveValue(const char* file, const char* name, int cls, SymbolValue value, bool append,
                   bool terminate = true);

// ---- binary records ----------------------------------------------------------------
void IntegerWrite(int32_t value, FILE* fp, const char* name);
void RealWrite(double value, FILE* fp, const char* name);
void CompWrite(const Complex* c, FILE* fp);
void kxStringWrite(const kxString* s, FILE* fp);
void MatWrite(const Matrix* m, FILE* fp, int class_code);  // 7, 8 or 9
void ListWrite(const List* l, FILE* fp);
// Writes a value of any class under the given name.
void DataWriteValue(FILE* fp, const char* name, int cls, SymbolValue value);

// Readers of one record into an existing destination. The destination is
// changed only when the whole record was read; errors are reported by the
// class reporter with the context "read <- \"\"" and jump. The destination
// takes the stored name, or ANS_MAT / ANS_STR / ANS_LIST when it is empty.
void MatRead(Matrix* m, FILE* fp, int class_code);
void CompRead(Complex* c, FILE* fp);
void kxStringRead(kxString* s, FILE* fp);
void ListRead(List* l, FILE* fp);
// Integer and Real report on standard error (naming `file`) and return -1;
// 0 on success. The stored name goes to `name_out` when given.
int IntegerRead(int32_t* value, FILE* fp, const char* file, std::string* name_out = nullptr);
int RealRead(double* value, FILE* fp, const char* file, std::string* name_out = nullptr);

// One record of whatever class comes next. False at a clean end of file (no
// byte left); a malformed record is reported and jumps (Integer and Real:
// "Data structure is broken" and the like through the list-free path, see
// IntegerRead). The value is a new temporary record (or an inline scalar);
// `name` is the stored name (empty for an unnamed record).
struct DataRecord {
  std::string name;
  int cls = 0;
  SymbolValue value{};
};
bool DataReadRecord(FILE* fp, DataRecord* record, const char* file = "");

// Polynomial and Rational records come with their module, which installs
// these. While missing, such records are refused as not appropriate.
struct DataFileHooks {
  std::string (*poly_save_text)(const Polynomial* p) = nullptr;       // save-form text of the value
  std::string (*rat_numerator_save_text)(const Rational* r) = nullptr;
  std::string (*rat_denominator_save_text)(const Rational* r) = nullptr;
  void (*poly_write)(const Polynomial* p, FILE* fp, const char* name) = nullptr;
  void (*rat_write)(const Rational* r, FILE* fp, const char* name) = nullptr;
  // Read the body after the header; return a new temporary record.
  Polynomial* (*poly_read_body)(const RecordHeader& h, FILE* fp) = nullptr;
  Rational* (*rat_read_body)(const RecordHeader& h, FILE* fp) = nullptr;
  // Matrix elements of classes 2 to 5 (no variable field): write / read one element.
  void (*poly_elem_write)(const Polynomial* p, FILE* fp) = nullptr;
  Polynomial* (*poly_elem_read)(FILE* fp, bool complex, bool swap) = nullptr;
  void (*rat_elem_write)(const Rational* r, FILE* fp) = nullptr;
  Rational* (*rat_elem_read)(FILE* fp, bool complex, bool swap) = nullptr;
};
extern DataFileHooks g_datafile_hooks;

// ---- matrix text files ------------------------------------------------------------
// "# rows cols[ C]" then one line per column; "stdout" is the standard output.
void MatFileWrite(const Matrix* m, const char* file);
// Header form or a plain whitespace table; "stdin" reads the standard input.
Matrix* MatFileRead(const char* file);

// ---- raw element arrays -------------------------------------------------------------
// type: "double", "float", "char", "unsigned char", "short", "unsigned short",
// "int", "unsigned int", "long", "unsigned long". Problems are warnings and
// give a 0 x 0 matrix.
Matrix* MatFread(FILE* fp, int count, const char* type, bool swap);
int MatFwrite(FILE* fp, const Matrix* m, const char* type);
// Bytes of one element of the type; 0 for a type MatFread does not know.
int RawTypeSize(const char* type);

// Record primitives shared by the class modules' readers and writers: a 32-bit
// word, the record header (type word, rows, columns, element class, name), and
// 32-bit words and doubles read in the file's byte order.
void DataPut32(FILE* fp, uint32_t v);
void DataWriteHead(FILE* fp, uint32_t type, int32_t rows, int32_t cols, int32_t elem, const char* name);
bool DataGet32(FILE* fp, bool swap, uint32_t* v);
bool DataGetDoubles(FILE* fp, bool swap, double* out, size_t n);
