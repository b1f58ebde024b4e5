// Polynomial and rational builtins: roots, zeros, poles, degree, derivative,
// integral, lower, higher, Nu, De, and the Polynomial, Rational and
// polynomial-matrix forms of Re, Im, conj and eval.
#include "builtins/bi_common.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "operators/matrix_functions.h"
#include "operators/poly_arith.h"
#include "operators/poly_matrix.h"

namespace {

// Sets the result Symbol's class and object pointer together; 0 is the success code, while every
// builtin here returns -1 to decline its arguments.
int put_poly(StackCell* r, Polynomial* p) {
  r->sym->cls = CLS_POLYNOMIAL;
  r->sym->u.poly = p;
  return 0;
}
int put_rat(StackCell* r, Rational* q) {
  r->sym->cls = CLS_RATIONAL;
  r->sym->u.rat = q;
  return 0;
}
// A Symbol of the Polynomial or Rational class whose object pointer is null counts as neither, so
// every builtin below declines it instead of dereferencing it.
bool is_poly(const Symbol* s) { return bi_class(s) == CLS_POLYNOMIAL && s->u.obj; }
bool is_rat(const Symbol* s) { return bi_class(s) == CLS_RATIONAL && s->u.obj; }

// The optional count k of derivative, integral, lower and higher (default 1).
bool count_argument(int n, StackCell* a, int* k) {
  // Only one or two arguments are accepted, and a second one must be an Integer. Its value is
  // passed on unchecked, so derivative(p, 0) or a negative count reaches the operation as written.
  if (n < 1 || n > 2) return false;
  *k = 1;
  if (n == 2) {
    if (!bi_is_int(a[1].sym)) return false;
    *k = a[1].sym->u.i;
  }
  return true;
}

// The four element operations share one shape: a Polynomial, a Rational or a
// Matrix/Array of them (which keeps its class); a missing form declines.
struct ElementOperation {
  // poly and mat are called without a null check, so each table must supply them; rat alone may be
  // null, and a Rational then falls through to the matrix test.
  Polynomial* (*poly)(const Polynomial*, int);
  Rational* (*rat)(const Rational*, int);
  Matrix* (*mat)(const Matrix*, int);
};
int element_operation(const ElementOperation& op, int n, StackCell* a, StackCell* r) {
  int k;
  // The count is checked before the operand, so a non-Integer count declines even when the operand
  // is valid.
  if (!count_argument(n, a, &k)) return -1;
  Symbol* x = a[0].sym;
  if (is_poly(x)) return put_poly(r, op.poly(x->u.poly, k));
  if (is_rat(x) && op.rat) return put_rat(r, op.rat(x->u.rat, k));
  // Index matrices are declined; any other Matrix or Array keeps its own class in the result.
  if (bi_is_matrix(x) && bi_class(x) != CLS_INDEX) return bi_put_matrix(r, x->cls, op.mat(x->u.mat, k));
  return -1;
}

}  // namespace

// The roots come back as a Matrix, whatever the polynomial's coefficient kind.
int bi_roots(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_poly(a[0].sym)) return -1;
  return bi_put_matrix(r, CLS_MATRIX, PolyRoots(a[0].sym->u.poly));
}

int bi_zeros(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_rat(a[0].sym)) return -1;
  return bi_put_matrix(r, CLS_MATRIX, RatZeros(a[0].sym->u.rat));
}

int bi_poles(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_rat(a[0].sym)) return -1;
  return bi_put_matrix(r, CLS_MATRIX, RatPoles(a[0].sym->u.rat));
}

int bi_degree(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_poly(a[0].sym)) return -1;
  // The degree is read from the Polynomial's field, not recomputed from its coefficients.
  return bi_put_int(r, a[0].sym->u.poly->degree);
}

int bi_derivative(int n, StackCell* a, StackCell* r) {
  // derivative(p, 2) runs PolyDerivative(p, 2); derivative(q) with a Rational q runs
  // RatDerivative(q, 1).
  return element_operation({PolyDerivative, RatDerivative, MatDerivative}, n, a, r);
}
int bi_integral(int n, StackCell* a, StackCell* r) {
  // No Rational form is given, so integral of a Rational returns -1.
  return element_operation({PolyIntegral, nullptr, MatIntegral}, n, a, r);
}
int bi_lower(int n, StackCell* a, StackCell* r) {
  return element_operation({PolyLowerShift, RatLowerShift, MatLowerShift}, n, a, r);
}
int bi_higher(int n, StackCell* a, StackCell* r) {
  return element_operation({PolyHigherShift, RatHigherShift, MatHigherShift}, n, a, r);
}

// Nu, De: the numerator or denominator of a Rational; the numerators or
// denominators of a rational Matrix or Array.
int bi_Nu(int n, StackCell* a, StackCell* r) {
  // A Polynomial argument is not accepted here, only a Rational or a non-Index matrix.
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (is_rat(x)) return put_poly(r, RatNume(x->u.rat));
  if (bi_is_matrix(x) && bi_class(x) != CLS_INDEX) return bi_put_matrix(r, x->cls, MatNumeElem(x->u.mat));
  return -1;
}
int bi_De(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (is_rat(x)) return put_poly(r, RatDeno(x->u.rat));
  if (bi_is_matrix(x) && bi_class(x) != CLS_INDEX) return bi_put_matrix(r, x->cls, MatDenoElem(x->u.mat));
  return -1;
}

// Re, Im and conj are all available for a Polynomial or Rational; for a matrix only conj is, and
// only when MatIsObjClass accepts the matrix's element class, so Re or Im of a matrix declines.
int bi_poly_part(BiPolyPart part, Symbol* x, StackCell* r) {
  if (is_poly(x)) {
    const Polynomial* p = x->u.poly;
    return put_poly(r, part == BI_POLY_RE ? PolyRealPart(p) : part == BI_POLY_IM ? PolyImagPart(p) : PolyConj(p));
  }
  if (is_rat(x)) {
    const Rational* q = x->u.rat;
    return put_rat(r, part == BI_POLY_RE ? RatRealPart(q) : part == BI_POLY_IM ? RatImagPart(q) : RatConj(q));
  }
  if (part == BI_POLY_CONJ && bi_is_matrix(x) && MatIsObjClass(x->u.mat->cls))
    return bi_put_matrix(r, x->cls, P_MatConj(x->u.mat));
  return -1;
}

// eval(f, x) of a Polynomial, a Rational or a polynomial or rational Matrix or
// Array f; the method follows the class of x.
int bi_poly_eval(Symbol* f, Symbol* x, StackCell* r) {
  // Class 0 declines. Every class numbered CLS_COMPLEX or higher is treated as holding an object,
  // which must not be null.
  const int xc = bi_class(x);
  if (xc == 0 || (xc >= CLS_COMPLEX && x->u.obj == nullptr)) return -1;
  if (is_poly(f)) {
    const Polynomial* p = f->u.poly;
    // The coefficient kind chooses the routine: a complex polynomial at a Real or Integer x gives
    // a Complex, and a real one gives a Real.
    const bool complex = p->cls == POLY_COMPLEX;
    switch (xc) {
      case CLS_INTEGER: case CLS_REAL:
        if (complex) {
          ComplexValue v = C_PolyEval(p, bi_number(x));
          return bi_put_complex(r, CompDef("", v.re, v.im));
        }
        return bi_put_real(r, PolyEval(p, bi_number(x)));
      case CLS_COMPLEX: {
        // A Complex x always gives a Complex result, even for real coefficients.
        const ComplexValue z = CV(x->u.comp->re, x->u.comp->im);
        const ComplexValue v = complex ? C_PolyEvalC(p, z) : PolyEvalC(p, z);
        return bi_put_complex(r, CompDef("", v.re, v.im));
      }
      // A Polynomial x gives a Polynomial and a Rational x gives a Rational, by substitution.
      case CLS_POLYNOMIAL: return put_poly(r, PolyEvalP(p, x->u.poly));
      case CLS_RATIONAL: return put_rat(r, PolyEvalR(p, x->u.rat));
      // A Matrix x goes to PolyEvalM and an Array x to MatApplyPolyFunc, and each keeps its own
      // class.
      case CLS_MATRIX: return bi_put_matrix(r, CLS_MATRIX, PolyEvalM(p, x->u.mat));
      case CLS_ARRAY: return bi_put_matrix(r, CLS_ARRAY, MatApplyPolyFunc(x->u.mat, p));
      default: return -1;
    }
  }
  if (is_rat(f)) {
    const Rational* q = f->u.rat;
    const bool complex = q->cls == POLY_COMPLEX;
    switch (xc) {
      case CLS_INTEGER: case CLS_REAL:
        if (complex) {
          ComplexValue v = C_RatEval(q, bi_number(x));
          return bi_put_complex(r, CompDef("", v.re, v.im));
        }
        return bi_put_real(r, RatEval(q, bi_number(x)));
      case CLS_COMPLEX: {
        const ComplexValue z = CV(x->u.comp->re, x->u.comp->im);
        const ComplexValue v = complex ? C_RatEvalC(q, z) : RatEvalC(q, z);
        return bi_put_complex(r, CompDef("", v.re, v.im));
      }
      // Substituting a Polynomial into a Rational still gives a Rational.
      case CLS_POLYNOMIAL: return put_rat(r, RatEvalP(q, x->u.poly));
      case CLS_RATIONAL: return put_rat(r, RatEvalR(q, x->u.rat));
      case CLS_MATRIX: return bi_put_matrix(r, CLS_MATRIX, RatEvalM(q, x->u.mat));
      case CLS_ARRAY: return bi_put_matrix(r, CLS_ARRAY, MatApplyRatFunc(x->u.mat, q));
      default: return -1;
    }
  }
  // When f is neither a Polynomial nor a Rational, it must be a Matrix or Array with an object; an
  // Index is declined.
  const int fc = bi_class(f);
  if ((fc != CLS_MATRIX && fc != CLS_ARRAY) || f->u.obj == nullptr) return -1;
  const Matrix* m = f->u.mat;
  switch (xc) {
    // The result is a Matrix for every x except an Array, which gives an Array; whether f was a
    // Matrix or an Array does not change this.
    case CLS_INTEGER: case CLS_REAL: return bi_put_matrix(r, CLS_MATRIX, MatEval(m, bi_number(x)));
    case CLS_COMPLEX:
      return bi_put_matrix(r, CLS_MATRIX, MatEvalC(m, CV(x->u.comp->re, x->u.comp->im)));
    case CLS_POLYNOMIAL: return bi_put_matrix(r, CLS_MATRIX, MatEvalP(m, x->u.poly));
    case CLS_RATIONAL: return bi_put_matrix(r, CLS_MATRIX, MatEvalR(m, x->u.rat));
    case CLS_MATRIX: return bi_put_matrix(r, CLS_MATRIX, MatEvalM(m, x->u.mat));
    case CLS_ARRAY: return bi_put_matrix(r, CLS_ARRAY, MatEvalMElem(m, x->u.mat));
    default: return -1;
  }
}
