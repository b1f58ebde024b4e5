// Class conversions: `Classname(x)` compiles to x, the class keyword and
// class_trans; `Classname(x, y)` to x, y, the keyword and class_trans2.
//
// Invariants kept by every conversion:
// - an operand that already has the target class is pushed back itself (no
//   copy; a named variable stays bound to the same value);
// - otherwise the result is a new anonymous VAR Symbol holding a temporary,
//   and the operand is released when it is anonymous;
// - a refusal raises an error and pushes nothing.
//
// The conversions that make or take a Polynomial or Rational are in
// poly_convert.cpp.
#include "operators/class_trans.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "classes/scalar.h"
#include "core/options.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "operators/matrix_functions.h"
#include "operators/operand.h"
#include "grammar.tab.h"

// ---- value readings ------------------------------------------------------------

int32_t ClassTransTextToInteger(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Accumulate in 64 bits and stop growing once past the 32-bit range: the
  // clamp below then gives the bound with the right sign.
  int64_t value = 0;
  for (; std::isdigit(*p); ++p)
    if (value <= static_cast<int64_t>(INT32_MAX) + 1) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

double ClassTransTextToReal(const char* text) {
  if (text == nullptr) return 0.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  return end == text ? 0.0 : value;
}

int32_t ClassTransRealToInteger(double x) {
  double r = std::round(x);  // halves away from zero
  if (!(r >= static_cast<double>(INT32_MIN) && r <= static_cast<double>(INT32_MAX))) return INT32_MIN;
  return static_cast<int32_t>(r);
}

Matrix* ClassTransTextToCodes(const kxString* s) {
  int n = s->text != nullptr && s->length > 0 ? s->length : 0;
  Matrix* m = MatDef("", 1, n);
  for (int k = 0; k < n; ++k) m->real[k] = static_cast<signed char>(s->text[k]);
  return m;
}

namespace {

// The class of a value operand; 0 for keywords, functions and undefined names,
// which no conversion takes.
int value_class(const Symbol* s) { return s->type == VAR || s->type == CONST ? s->cls : 0; }

const char* text_of(const Symbol* s) {
  return s->u.str != nullptr && s->u.str->text != nullptr ? s->u.str->text : "";
}

[[noreturn]] void refuse(const char* message, const Symbol* x) { execerror_symbols(message, x); }

Symbol* new_list_of(const Symbol* x) {
  int cls = value_class(x);
  ListItem item = cls == CLS_INTEGER ? ListItemInt(x->u.i)
                  : cls == CLS_REAL  ? ListItemReal(x->u.d)
                                     : ListItemObj(cls, x->u.obj);
  return new_object(CLS_LIST, ListElementsDef({item}));
}

// ---- one-operand conversions ------------------------------------------------------
// Each gets the keyword and the popped, set operand and returns the operand
// itself or a new Symbol.

Symbol* to_string(const Symbol*, Symbol* x) {
  switch (value_class(x)) {
    case CLS_STRING: return x;
    case CLS_INTEGER: {
      char text[16];
      snprintf(text, sizeof text, "%d", x->u.i);
      return new_string(kxStringFromText(text));
    }
    case CLS_REAL: return new_string(kxStringFromText(RealText(x->u.d, "%G").c_str()));
    case CLS_COMPLEX:
      return new_string(kxStringFromText(CompText(x->u.comp->re, x->u.comp->im, "%G").c_str()));
    case CLS_POLYNOMIAL: return ClassTransPolyToString(x);
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: return new_string(MatMat2String(x->u.mat));
    default: refuse("Can't be transformed to a string", x);
  }
}

Symbol* to_integer(const Symbol*, Symbol* x) {
  switch (value_class(x)) {
    case CLS_STRING: return new_int(ClassTransTextToInteger(text_of(x)));
    case CLS_INTEGER: return x;
    case CLS_REAL: return new_int(ClassTransRealToInteger(x->u.d));
    default: refuse("Can't be transformed to integer", x);
  }
}

Symbol* to_real(const Symbol*, Symbol* x) {
  switch (value_class(x)) {
    case CLS_STRING: return new_real(ClassTransTextToReal(text_of(x)));
    case CLS_INTEGER: return new_real(x->u.i);
    case CLS_REAL: return x;
    case CLS_COMPLEX: return new_real(x->u.comp->re);
    default: refuse("Can't be transformed to real value", x);
  }
}

Symbol* to_complex(const Symbol*, Symbol* x) {
  switch (value_class(x)) {
    case CLS_INTEGER: case CLS_REAL: return new_complex(CV(real_of(x), 0.0));
    case CLS_COMPLEX: return x;
    default: refuse("Can't be transformed to complex value", x);
  }
}

// Polynomial and CoPolynomial.
Symbol* to_polynomial(const Symbol* key, Symbol* x) { return ClassTransToPolynomial(key->cls, x); }

// Rational and CoRational.
Symbol* to_rational(const Symbol* key, Symbol* x) { return ClassTransToRational(key->cls, x); }

// The record of Matrix(x) or Array(x): the operand's own record when it already
// has the class (`owned` false), else a new temporary (`owned` true).
struct MatrixRecord {
  Matrix* m;
  bool owned;
};

MatrixRecord matrix_record(Symbol* x, int target) {
  const bool array = target == CLS_ARRAY;
  switch (value_class(x)) {
    case CLS_STRING: return {ClassTransTextToCodes(x->u.str), true};
    case CLS_INTEGER: case CLS_REAL: return {MatFillDef(1, 1, real_of(x)), true};
    case CLS_COMPLEX: return {C_MatFillDef(1, 1, complex_of(x)), true};
    case CLS_POLYNOMIAL: return {ClassTransPolyToMatrix(x, target), true};
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX:
      if (x->cls == target) return {x->u.mat, false};
      return {MatDup(x->u.mat), true};
    default: refuse(array ? "Can't be transformed to array" : "Can't be transformed to a Matrix", x);
  }
}

// The element-kind change of CoMatrix, PoMatrix, RaMatrix and their Array forms.
Matrix* change_element_kind(const Symbol* key, const Symbol* x, const MatrixRecord& r) {
  const int kind = r.m->cls;
  auto same_kind = [&]() { return r.owned ? r.m : MatDup(r.m); };
  switch (key->cls) {
    case K_COMATRIX: case K_COARRAY:
      // Polynomial and rational kinds keep their records; only the flag changes.
      return MatRealToComp(r.m);
    case K_POMATRIX: case K_POARRAY:
      if (MatIsRatClass(kind)) {
        if (r.owned) MatUndef(r.m);
        refuse(key->cls == K_POARRAY ? "Can't be transformed to a Polynomial Array"
                                     : "Can't be transformed to a Polynomial Matrix",
               x);
      }
      if (MatIsPolyClass(kind)) return same_kind();
      return kind == MAT_COMPLEX ? MatCompToPoly(r.m) : MatRealToPoly(r.m);
    case K_RAMATRIX: case K_RAARRAY:
      if (MatIsRatClass(kind)) return same_kind();
      if (MatIsPolyClass(kind)) return MatPolyToRat(r.m);
      return kind == MAT_COMPLEX ? MatCompToRat(r.m) : MatRealToRat(r.m);
    default:
      return same_kind();
  }
}

// Matrix, Array and their Co, Po and Ra forms.
Symbol* to_matrix(const Symbol* key, Symbol* x) {
  const int target = class_of_keyword(key->cls);
  MatrixRecord r = matrix_record(x, target);
  if (key->cls == K_MATRIX || key->cls == K_ARRAY) return r.owned ? new_matrix(target, r.m) : x;
  Matrix* m = change_element_kind(key, x, r);
  if (r.owned && m != r.m) MatUndef(r.m);
  return new_matrix(target, m);
}

Symbol* to_index(const Symbol*, Symbol* x) {
  switch (value_class(x)) {
    case CLS_STRING: return new_matrix(CLS_INDEX, ClassTransTextToCodes(x->u.str));
    case CLS_INTEGER: return new_matrix(CLS_INDEX, MatFillDef(1, 1, x->u.i));
    case CLS_REAL: return new_matrix(CLS_INDEX, MatFillDef(1, 1, std::round(x->u.d)));
    case CLS_POLYNOMIAL: return ClassTransPolyToIndex(x);
    case CLS_INDEX: return x;
    case CLS_MATRIX: case CLS_ARRAY: return new_matrix(CLS_INDEX, MatRintElem(x->u.mat));
    default: refuse("Can't be transformed to index", x);
  }
}

Symbol* to_list(const Symbol*, Symbol* x) {
  const int cls = value_class(x);
  if (cls == CLS_LIST) return x;
  if (cls < CLS_STRING || cls > CLS_LIST) refuse("Can't be transformed to a List", x);
  return new_list_of(x);
}

using Conversion = Symbol* (*)(const Symbol* key, Symbol* x);

Conversion conversion_for(int token) {
  switch (token) {
    case K_STRING: return to_string;
    case K_INTEGER: return to_integer;
    case K_REAL: return to_real;
    case K_COMPLEX: return to_complex;
    case K_LIST: return to_list;
    case K_INDEX: return to_index;
    case K_POLYNOMIAL: case K_COPOLYNOMIAL: return to_polynomial;
    case K_RATIONAL: case K_CORATIONAL: return to_rational;
    case K_MATRIX: case K_COMATRIX: case K_POMATRIX: case K_RAMATRIX:
    case K_ARRAY: case K_COARRAY: case K_POARRAY: case K_RAARRAY: return to_matrix;
    default: return nullptr;  // void, Undef and anything that is not a class keyword
  }
}

}  // namespace

void class_trans() {
  Symbol* key = pop();
  Conversion convert = key->type == CLASSNAME ? conversion_for(key->cls) : nullptr;
  if (convert == nullptr) execerror_symbols("Incorrect class in class_trans()", key);
  Symbol* x = pop();
  require_set(x);
  Symbol* result = convert(key, x);
  if (result != x) release_operand(x);
  push(result);
}

// Classname(x, y): a copy of x whose polynomial variable is the text of y.
void class_trans2() {
  Symbol* key = pop();
  const int token = key->type == CLASSNAME ? key->cls : 0;
  if (token != K_POLYNOMIAL && token != K_RATIONAL && token != K_MATRIX && token != K_ARRAY)
    execerror_symbols("Incorrect class in class_trans()", key);
  Symbol* y = pop();
  Symbol* x = pop();
  require_set(x);
  require_set(y);
  const bool named_by_string = value_class(y) == CLS_STRING;
  const int cls = value_class(x);
  Symbol* result = nullptr;
  switch (token) {
    case K_POLYNOMIAL:
      if (cls != CLS_POLYNOMIAL || !named_by_string)
        execerror_symbols("Can't be transformed to a Polynomial", x, y);
      result = ClassTransRenameVariable(token, x, text_of(y));
      break;
    case K_RATIONAL:
      if (cls != CLS_RATIONAL || !named_by_string)
        execerror_symbols("Can't be transformed to a Rational", x, y);
      result = ClassTransRenameVariable(token, x, text_of(y));
      break;
    default: {
      const int target = token == K_MATRIX ? CLS_MATRIX : CLS_ARRAY;
      if (cls != target || !MatIsObjClass(x->u.mat->cls) || !named_by_string)
        execerror_symbols(token == K_MATRIX ? "Can't be transformed to a matrix"
                                            : "Can't be transformed to an Array",
                          x, y);
      Matrix* m = MatDup(x->u.mat);
      MatSetVar(m, text_of(y));
      result = new_matrix(target, m);
    }
  }
  release_operand(x);
  release_operand(y);
  push(result);
}
