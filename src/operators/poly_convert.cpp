// The class conversions that make or take a Polynomial or a Rational.
//
// A matrix that stands for a polynomial is read in storage order: at
// compatibility level 5 its first element is the coefficient of the highest
// power, at level 4 the constant term. The level is read at every conversion.
#include <cmath>

#include "classes/polynomial.h"
#include "classes/rational.h"
#include "core/errors.h"
#include "core/options.h"
#include "machine/symtab.h"
#include "operators/class_trans.h"
#include "operators/matrix_functions.h"
#include "operators/operand.h"
#include "grammar.tab.h"

namespace {

bool descending() { return g_opt.compat_level != 4; }

void check_poly(const char* message, const Symbol* x) {
  if (g_opt.checkpoly) warning_symbols(message, x);
}

Symbol* new_poly(Polynomial* p) { return new_object(CLS_POLYNOMIAL, p); }
Symbol* new_rat(Rational* r) { return new_object(CLS_RATIONAL, r); }

// The polynomial whose coefficients are the elements of the row m in the
// level's order (PolyCoefDef reports a matrix that is not a real or complex row).
Polynomial* coefficients_to_poly(const Matrix* m) {
  if (!descending() || m->rows != 1) return PolyCoefDef(m, nullptr);
  Matrix* ascending = MatFlipLR(m);
  Polynomial* p = PolyCoefDef(ascending, nullptr);
  MatUndef(ascending);
  return p;
}

// The coefficient row of p in the level's order.
Matrix* poly_to_coefficients(const Polynomial* p) {
  Matrix* ascending = PolyCoef(p);
  if (!descending()) return ascending;
  Matrix* row = MatFlipLR(ascending);
  MatUndef(ascending);
  return row;
}

}  // namespace

Symbol* ClassTransToPolynomial(int token, Symbol* x) {
  const int cls = x->type == VAR || x->type == CONST ? x->cls : 0;
  Polynomial* p = nullptr;
  switch (cls) {
    case CLS_POLYNOMIAL:
      if (token == K_POLYNOMIAL) return x;
      return new_poly(PolyRealToComp(x->u.poly));
    case CLS_STRING: {
      const kxString* s = x->u.str;
      p = PolyMonomial(1.0, s != nullptr && s->text != nullptr ? s->text : "");
      break;
    }
    case CLS_INTEGER: case CLS_REAL: p = PolyConstDef(real_of(x)); break;
    case CLS_COMPLEX: p = C_PolyConstDef(complex_of(x)); break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: {
      check_poly("Matrix is changed to polynomial", x);
      Polynomial* raw = coefficients_to_poly(x->u.mat);
      p = PolySimplify(raw, kivo_eps());
      PolyUndef(raw);
      break;
    }
    default: execerror_symbols("Can't be transformed to a Polynomial", x);
  }
  if (token == K_COPOLYNOMIAL) {
    Polynomial* complex = PolyRealToComp(p);
    PolyUndef(p);
    p = complex;
  }
  return new_poly(p);
}

Symbol* ClassTransToRational(int token, Symbol* x) {
  const int cls = x->type == VAR || x->type == CONST ? x->cls : 0;
  Rational* r = nullptr;
  switch (cls) {
    case CLS_RATIONAL:
      if (token == K_RATIONAL) return x;
      return new_rat(RatRealToComp(x->u.rat));
    case CLS_INTEGER: case CLS_REAL: r = RatConstDef(real_of(x)); break;
    case CLS_COMPLEX: r = C_RatConstDef(complex_of(x)); break;
    case CLS_POLYNOMIAL: r = PolyToRat(x->u.poly); break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: {
      check_poly("Matrix is changed to rational", x);
      Polynomial* numerator = coefficients_to_poly(x->u.mat);
      r = PolyToRat(numerator);
      PolyUndef(numerator);
      break;
    }
    default: execerror_symbols("Can't be transformed to a Rational", x);
  }
  if (token == K_CORATIONAL) {
    Rational* complex = RatRealToComp(r);
    RatUndef(r);
    r = complex;
  }
  return new_rat(r);
}

Symbol* ClassTransPolyToString(Symbol* x) {
  return new_string(kxStringFromText(PolyToText(x->u.poly, POLY_TEXT_DISPLAY).c_str()));
}

Matrix* ClassTransPolyToMatrix(Symbol* x, int target) {
  check_poly(target == CLS_ARRAY ? "Polynomial is changed to array" : "Polynomial is changed to matrix", x);
  return poly_to_coefficients(x->u.poly);
}

Symbol* ClassTransPolyToIndex(Symbol* x) {
  if (x->u.poly->cls != POLY_REAL) execerror_symbols("Can't be transformed to index", x);
  check_poly("Polynomial is changed to index", x);
  Matrix* row = poly_to_coefficients(x->u.poly);
  Matrix* rounded = MatRintElem(row);
  MatUndef(row);
  return new_matrix(CLS_INDEX, rounded);
}

// Polynomial(p, "z") and Rational(r, "z"): a copy in the variable named by the text.
Symbol* ClassTransRenameVariable(int token, Symbol* x, const char* variable) {
  if (token == K_POLYNOMIAL) {
    Polynomial* p = PolyDup(x->u.poly);
    PolySetVariable(p, variable);
    return new_poly(p);
  }
  Rational* r = RatDup(x->u.rat);
  RatSetVariable(r, variable);
  return new_rat(r);
}
