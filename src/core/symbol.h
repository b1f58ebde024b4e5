// Symbols: one record per name, literal, temporary, keyword and function.
#pragma once
#include <cstdint>
#include <string>

struct Matrix;
struct Complex;
struct kxString;
struct Polynomial;
struct Rational;
struct List;
struct FuncRec;
struct Symbol;
struct StackCell;

// Value-class codes (the `cls` field).
enum : int {
  CLS_STRING = 1, CLS_INTEGER = 2, CLS_REAL = 3, CLS_COMPLEX = 4, CLS_POLYNOMIAL = 5,
  CLS_RATIONAL = 6, CLS_MATRIX = 7, CLS_ARRAY = 8, CLS_INDEX = 9, CLS_LIST = 10,
  CLS_VOID = 263, CLS_UNKNOWN = 301,
};

// Symbol kinds (the `type` field). Keywords carry their token (307-340) as kind and class.
enum : int {
  CLASSNAME = 264, UNDEF = 301, UNSET = 302, VAR = 303, CONST = 304, FUNCTION = 305,
  PROCEDURE = 306, BUILTIN_FUNC = 312, BUILTIN_PROC = 313,
};

// Install codes beyond the class codes 1 ... 10.
enum : int {
  INST_CONST_STRING = 272, INST_CONST_INTEGER = 273, INST_CONST_REAL = 274,
  INST_CONST_COMPLEX = 275, INST_CONST_LIST = 276, INST_CONST_POLYNOMIAL = 277,
  INST_CONST_RATIONAL = 278, INST_CONST_MATRIX = 279, INST_CONST_ARRAY = 280,
  INST_CONST_INDEX = 281, INST_FUNCTION = 309, INST_PROCEDURE = 310,
  INST_BUILTIN_FUNC = 312, INST_BUILTIN_PROC = 313,
};

// Builtin handler contract: argument count, argument cells, result cell;
// 0 when a result was produced, -1 when the argument classes do not suit.
using BuiltinHandler = int (*)(int nargs, StackCell* args, StackCell* result);

union SymbolValue {
  int32_t i;
  double d;
  void* obj;
  Matrix* mat;
  Complex* comp;
  kxString* str;
  Polynomial* poly;
  Rational* rat;
  List* list;
  FuncRec* func;
  BuiltinHandler builtin;
};

struct Symbol {
  std::string name;   // empty for anonymous values
  int storage = 0;    // 1 for static locals
  int type = UNDEF;
  int cls = CLS_UNKNOWN;
  int modified = 0;
  int aux = 0;
  SymbolValue u{};
  Symbol* prev = nullptr;
  Symbol* next = nullptr;
};

// One value-stack cell: a reference to a Symbol.
struct StackCell {
  Symbol* sym;
};

inline bool is_anonymous(const Symbol* s) { return s->name.empty(); }
inline bool is_matrix_class(int cls) { return cls >= CLS_MATRIX && cls <= CLS_INDEX; }
