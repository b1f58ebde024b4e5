// Strings: table records recycled by length.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes/objtable.h"

struct Matrix;

struct kxString {
  char* name = nullptr;
  int32_t flag = OBJ_TEMPORARY;
  int32_t length = -1;  // -1: undefined, no text
  char* text = nullptr;  // length + 1 bytes, zero-terminated
  kxString* prev = nullptr;
  kxString* next = nullptr;
};

extern ObjTable<kxString> kxStringTable;
extern kxString* TOP_KXSTRING;  // head sentinel: length 12, text "TOP_KXSTRING"
extern int STRING_LENGTH_MAX;
// The longest text a String holds: its length and its block (length + 1 bytes
// with the terminating zero) are both Integers.
constexpr long KX_STRING_LENGTH_LIMIT = 2147483646L;

// ---- table ------------------------------------------------------------------
void kxStringInit();
void kxStringLink(kxString* s);
kxString* kxStringPoolGet(int length);
void kxStringPoolPut(kxString* s);
kxString* kxStringDef(const char* name, int length);
void kxStringUndef(kxString* s);
void kxStringDestroy(kxString* s);
void kxStringSweep();
void kxStringUnmarkFrom(kxString* s);
void kxStringUndefFrom(kxString* s);

// Reporter: records described " for '%s(length=%d)'" / " and '%s(length=%d)'";
// a non-empty context replaces them.
void kxStringError(const char* function, const char* message, const kxString* first, const kxString* second, bool jump,
                   const ObjContext& context = ObjContext());
[[noreturn]] void kxStringFail(const ObjContext& context, const char* function, const char* message,
                               const kxString* first = nullptr, const kxString* second = nullptr);
std::string kxStringErrorText(const char* function, const char* message, const kxString* first, const kxString* second,
                              const ObjContext& context = ObjContext());
// Writes a described string's save form into the error log (installed by the data-file module).
extern void (*g_kxstring_log_record)(const kxString* s);

// ---- constructors -----------------------------------------------------------------
kxString* kxStringFromText(const char* text);
kxString* kxStringDup(const kxString* s);
kxString* kxStringEmpty();
kxString* kxStringOfChar(char c);

// ---- operations (1-based positions) ---------------------------------------------------
void kxStringCheckDefined(const kxString* s, const char* function);
void kxStringSetChar(kxString* s, int i, char c);
kxString* kxGetStringElem(const kxString* s, int i);
void kxStringSetElem(kxString* s, int i, const kxString* c);
kxString* kxStringCut(const kxString* s, int i, int j);
void kxStringPut(kxString* s, int i, const kxString* t);
kxString* kxStringGetSubString(const kxString* s, int first, int last, int step);
kxString* kxStringGetSubString2(const kxString* s, const Matrix* index);
void kxStringSetSubString(kxString* s, int first, int last, int step, const kxString* t);
void kxStringSetSubString2(kxString* s, const Matrix* index, const kxString* t);
kxString* kxStringAdd(const kxString* a, const kxString* b);
kxString* kxStringMul(const kxString* s, int n);
kxString* kxStringReverse(const kxString* s);
int kxStringIndex(const kxString* s, const kxString* k);
int kxStringLastIndex(const kxString* s, const kxString* k);
int kxStringEqual(const kxString* a, const kxString* b);
int kxStringNotEqual(const kxString* a, const kxString* b);
int kxStringCompare(const kxString* a, const kxString* b);
// operator: "==", "!=", "<", ">", "<=", ">="; a 1 x n real matrix of 0 and 1.
Matrix* kxStringCompareElem(const kxString* a, const kxString* b, const char* op);
void kxStringCopy(kxString* destination, const kxString* source);
// One line of at most n characters from an open stream (line end kept); empty at end of file.
kxString* kxStringFgetsStream(FILE* fp, int n);
// The same from standard input, with one trailing line feed or carriage return removed.
kxString* kxStringGets(int n, FILE* fp = stdin);
kxString* MatMat2String(const Matrix* m);
int StringFileWrite(const char* text, const char* file);
int kxStringFileWrite(const kxString* s, const char* file);
void kxStringPrint(const kxString* s, FILE* fp = stdout);

void kxStringMove(kxString* destination, kxString* source);
void kxStringSwap(kxString* a, kxString* b);
void kxStringCopyAll(kxString* destination, const kxString* source);
void kxStringAssign(kxString* destination, kxString* source);
