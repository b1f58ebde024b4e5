// Polynomial and rational matrices: element arithmetic, evaluation of every
// element, derivative, integral and shifts.
#include "operators/poly_matrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "classes/matrix_internal.h"
#include "core/errors.h"
#include "operators/matrix_arith.h"
#include "operators/poly_arith.h"

namespace {

// The shared element hooks; Put uses them to release whatever element a result slot held before it
// is overwritten.
const MatElementHooks& H() { return g_mat_element_hooks; }

// True for the polynomial and rational classes, real or complex, as opposed to plain numeric
// matrices.
bool IsObj(const Matrix* m) { return MatIsObjClass(m->cls); }
bool IsRat(const Matrix* m) { return MatIsRatClass(m->cls); }

// ---- elements as polynomials or rationals ----------------------------------------------

// Element k of a real, complex or polynomial matrix as a polynomial: the
// element record itself, or a constant held by `scratch`.
const Polynomial* ElemPoly(const Matrix* m, long k, PolyScratch& scratch) {
  // Numbers are wrapped as constant polynomials that live only as long as the caller's scratch;
  // polynomial elements are returned as stored, without a copy.
  switch (m->cls) {
    case MAT_REAL: return scratch.hold(PolyConstDef(m->real[k]));
    case MAT_COMPLEX: return scratch.hold(C_PolyConstDef(m->comp[k]));
    default: return m->poly[k];
  }
}
// Element k of any matrix as a rational.
const Rational* ElemRat(const Matrix* m, long k, RatScratch& scratch) {
  // Every class maps to a rational: numbers as constants, polynomial elements through PolyToRat,
  // all held by the scratch, while rational elements are returned as stored.
  switch (m->cls) {
    case MAT_REAL: return scratch.hold(RatConstDef(m->real[k]));
    case MAT_COMPLEX: return scratch.hold(C_RatConstDef(m->comp[k]));
    case MAT_POLY: case MAT_CPOLY: return scratch.hold(PolyToRat(m->poly[k]));
    default: return m->rat[k];
  }
}

// A result of the family (polynomial or rational) whose elements the caller
// stores with Put; Finish sets the complex kind when an element is complex.
Matrix* NewObj(int rows, int cols, bool rational, const char* function) {
  // The result starts in the real polynomial or real rational class; Finish later switches it to
  // the complex class if any element turns out complex.
  return MatDefClass("", rows, cols, rational ? MAT_RAT : MAT_POLY, function);
}
void Put(Matrix* r, long k, Polynomial* p) {
  // The old element is released before the new one is stored, so writing twice to a slot does not
  // leave the first element behind.
  H().poly_release(r->poly[k]);
  r->poly[k] = MatHeldPoly(p);
}
void Put(Matrix* r, long k, Rational* q) {
  H().rat_release(r->rat[k]);
  r->rat[k] = MatHeldRat(q);
}
Matrix* Finish(Matrix* r) {
  bool complex = false;
  // The scan stops at the first complex element, and one complex element is enough to make the
  // whole matrix complex.
  for (long k = 0, n = MatCount(r); k < n && !complex; ++k)
    complex = MatIsPolyClass(r->cls) ? r->poly[k]->cls == POLY_COMPLEX : r->rat[k]->cls == POLY_COMPLEX;
  if (complex) r->cls = MatIsPolyClass(r->cls) ? MAT_CPOLY : MAT_CRAT;
  return r;
}

// Element by element over two matrices of one size in the joint family.
template <class PolyOp, class RatOp>
Matrix* ElemPair(const Matrix* a, const Matrix* b, const char* op, const char* function, bool force_rational,
                 PolyOp poly_op, RatOp rat_op) {
  // Both operands must have the same shape; the result takes that shape.
  if (a->rows != b->rows || a->cols != b->cols) {
    MatFail(ObjContext("%s %s %s", MatCtx(a).c_str(), op, MatCtx(b).c_str()), function, MAT_MSG_NOT_SAME_SIZE, a, b);
  }
  // Either operand being rational, or the caller forcing it, sends every element through the
  // rational operation; otherwise numbers become constant polynomials and the polynomial operation
  // is used.
  const bool rational = force_rational || IsRat(a) || IsRat(b);
  Matrix* r = NewObj(a->rows, a->cols, rational, function);
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    if (rational) {
      // The scratch objects are declared inside the loop, so temporary constants made for element
      // k are released before element k+1 is built.
      RatScratch x, y;
      Put(r, k, rat_op(ElemRat(a, k, x), ElemRat(b, k, y)));
    } else {
      PolyScratch x, y;
      Put(r, k, poly_op(ElemPoly(a, k, x), ElemPoly(b, k, y)));
    }
  }
  return Finish(r);
}

// Element by element over one matrix; rational when m is rational or `force_rational`.
template <class PolyOp, class RatOp>
Matrix* ElemEach(const Matrix* m, int rows, int cols, bool force_rational, const char* function, PolyOp poly_op,
                 RatOp rat_op) {
  // rows and cols only size the result; the loop runs over the element count of m, so callers pass
  // m's own shape.
  const bool rational = force_rational || IsRat(m);
  Matrix* r = NewObj(rows, cols, rational, function);
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    if (rational) {
      RatScratch x;
      Put(r, k, rat_op(ElemRat(m, k, x)));
    } else {
      PolyScratch x;
      Put(r, k, poly_op(ElemPoly(m, k, x)));
    }
  }
  return Finish(r);
}
// Keeps m's shape and switches to rational only when m is already rational.
template <class PolyOp, class RatOp>
Matrix* ElemEach(const Matrix* m, const char* function, PolyOp poly_op, RatOp rat_op) {
  return ElemEach(m, m->rows, m->cols, false, function, poly_op, rat_op);
}

// A rational with p as numerator and q as denominator.
Rational* Fraction(const Polynomial* p, const Polynomial* q) { return RatNumeDenoDef(p, q); }

}  // namespace

// ---- with a polynomial or rational scalar -------------------------------------------

Matrix* MatScaleP(const Matrix* m, const Polynomial* p) {
  return ElemEach(
      m, "MatScaleP()", [&](const Polynomial* x) { return PolyMul(x, p); },
      [&](const Rational* x) { return RatScaleP(x, p); });
}
Matrix* MatScaleR(const Matrix* m, const Rational* q) {
  // Forced rational, so the polynomial placeholder that returns null is never called.
  return ElemEach(m, m->rows, m->cols, true, "MatScaleR()", [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return RatMul(x, q); });
}
Matrix* MatAdd_Polynomial(const Matrix* m, const Polynomial* p) {
  return ElemEach(
      m, "MatAdd_Polynomial()", [&](const Polynomial* x) { return PolyAdd(x, p); },
      [&](const Rational* x) { return RatAdd_Polynomial(x, p); });
}
// flag 0 gives x - p for each element x; any other flag gives p - x.
Matrix* MatSub_Polynomial(const Matrix* m, const Polynomial* p, int flag) {
  return ElemEach(
      m, "MatSub_Polynomial()",
      [&](const Polynomial* x) { return flag == 0 ? PolySub(x, p) : PolySub(p, x); },
      [&](const Rational* x) { return RatSub_Polynomial(x, p, flag); });
}
Matrix* MatAdd_Rational(const Matrix* m, const Rational* q) {
  return ElemEach(m, m->rows, m->cols, true, "MatAdd_Rational()",
                  [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return RatAdd(x, q); });
}
// The same operand order rule as MatSub_Polynomial, on the rational path only.
Matrix* MatSub_Rational(const Matrix* m, const Rational* q, int flag) {
  return ElemEach(m, m->rows, m->cols, true, "MatSub_Rational()",
                  [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return flag == 0 ? RatSub(x, q) : RatSub(q, x); });
}

// ---- matrix arithmetic for polynomial and rational kinds --------------------------------

Matrix* P_MatAdd(const Matrix* a, const Matrix* b) { return ElemPair(a, b, "+", "MatAdd()", false, PolyAdd, RatAdd); }
Matrix* P_MatSub(const Matrix* a, const Matrix* b) { return ElemPair(a, b, "-", "MatSub()", false, PolySub, RatSub); }
Matrix* P_MatMulElem(const Matrix* a, const Matrix* b) {
  return ElemPair(a, b, ".*", "MatMulElem()", false, PolyMul, RatMul);
}
// A rational operand forces the rational path with RatDiv, so the PolyMul argument is never used
// there.
Matrix* P_MatDivElem(const Matrix* a, const Matrix* b) {
  const bool rational = IsRat(a) || IsRat(b);
  if (rational) return ElemPair(a, b, "./", "MatDivElem()", true, PolyMul, RatDiv);
  // Two polynomials (or a polynomial and a number) make the fraction itself.
  if (a->rows != b->rows || a->cols != b->cols) {
    MatFail(ObjContext("%s ./ %s", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatDivElem()", MAT_MSG_NOT_SAME_SIZE, a, b);
  }
  // Without a rational operand, each pair of elements becomes one fraction; for elements x and x+1
  // the result element is x/(x+1).
  Matrix* r = NewObj(a->rows, a->cols, true, "MatDivElem()");
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    PolyScratch x, y;
    Put(r, k, Fraction(ElemPoly(a, k, x), ElemPoly(b, k, y)));
  }
  return Finish(r);
}

// Each result element is the sum over l of a(i,l) b(l,j), started from a constant zero; for [x, 1]
// times [x; 2] this gives 0 + x*x + 1*2 = x^2+2.
Matrix* P_MatMul(const Matrix* a, const Matrix* b) {
  if (a->cols != b->rows) {
    MatFail(ObjContext("%s * %s", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatMul()", "Inconsistent size", a, b);
  }
  const bool rational = IsRat(a) || IsRat(b);
  Matrix* r = NewObj(a->rows, b->cols, rational, "MatMul()");
  for (int i = 0; i < a->rows; ++i)
    for (int j = 0; j < b->cols; ++j) {
      const long k = static_cast<long>(i) * b->cols + j;
      if (rational) {
        // The sum scratch keeps every partial sum alive until the scope ends, so the final sum is
        // duplicated before it is stored in the result.
        RatScratch sum;
        const Rational* acc = sum.hold(RatConstDef(0.0));
        for (int l = 0; l < a->cols; ++l) {
          RatScratch x, y, term;
          const Rational* t = term.hold(RatMul(ElemRat(a, static_cast<long>(i) * a->cols + l, x),
                                               ElemRat(b, static_cast<long>(l) * b->cols + j, y)));
          acc = sum.hold(RatAdd(acc, t));
        }
        Put(r, k, RatDup(acc));
      } else {
        PolyScratch sum;
        const Polynomial* acc = sum.hold(PolyConstDef(0.0));
        for (int l = 0; l < a->cols; ++l) {
          PolyScratch x, y, term;
          const Polynomial* t = term.hold(PolyMul(ElemPoly(a, static_cast<long>(i) * a->cols + l, x),
                                                  ElemPoly(b, static_cast<long>(l) * b->cols + j, y)));
          acc = sum.hold(PolyAdd(acc, t));
        }
        Put(r, k, PolyDup(acc));
      }
    }
  return Finish(r);
}

// When complex is false only the real part of c is used.
Matrix* P_MatScale(const Matrix* m, ComplexValue c, bool complex) {
  return ElemEach(
      m, "MatScale()", [&](const Polynomial* x) { return complex ? PolyScaleC(x, c) : PolyScale(x, c.re); },
      [&](const Rational* x) { return complex ? RatScaleC(x, c) : RatScale(x, c.re); });
}
Matrix* P_MatAdd_Number(const Matrix* m, ComplexValue c, bool complex) {
  return ElemEach(
      m, complex ? "MatAdd_Complex()" : "MatAdd_double()",
      [&](const Polynomial* x) { return complex ? PolyAdd_Complex(x, c) : PolyAdd_double(x, c.re); },
      [&](const Rational* x) { return complex ? RatAdd_Complex(x, c) : RatAdd_double(x, c.re); });
}
// flag is passed through unchanged, so it selects the operand order exactly as in the element
// operations.
Matrix* P_MatSub_Number(const Matrix* m, ComplexValue c, bool complex, int flag) {
  return ElemEach(
      m, complex ? "MatSub_Complex()" : "MatSub_double()",
      [&](const Polynomial* x) { return complex ? PolySub_Complex(x, c, flag) : PolySub_double(x, c.re, flag); },
      [&](const Rational* x) { return complex ? RatSub_Complex(x, c, flag) : RatSub_double(x, c.re, flag); });
}
Matrix* P_MatNegate(const Matrix* m) { return ElemEach(m, "MatNegate()", PolyNegate, RatNegate); }

// Element (i,j) of m moves to (j,i) of a cols by rows result; for a 2x3 m, index 2, which is
// (0,2), goes to index 2*2+0 = 4. Elements are read directly, so m must be in the polynomial or
// rational family.
Matrix* P_MatConjTrans(const Matrix* m) {
  Matrix* r = NewObj(m->cols, m->rows, IsRat(m), "MatConjTrans()");
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) {
      const long from = static_cast<long>(i) * m->cols + j, to = static_cast<long>(j) * m->rows + i;
      if (IsRat(m))
        Put(r, to, RatConj(m->rat[from]));
      else
        Put(r, to, PolyConj(m->poly[from]));
    }
  return Finish(r);
}

Matrix* P_MatConj(const Matrix* m) { return ElemEach(m, "MatConj()", PolyConj, RatConj); }

Matrix* P_MatInvElem(const Matrix* m) {
  return ElemEach(m, m->rows, m->cols, true, "MatInvElem()", [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return RatInv(x); });
}

// The identity of m's order in m's family: constant 1 on the diagonal, 0 elsewhere.
static Matrix* ObjIdentity(const Matrix* m) {
  // The result has m's rows and columns, and Finish is not called, so it stays in the real class
  // of m's family.
  Matrix* r = NewObj(m->rows, m->cols, IsRat(m), "MatPow()");
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) {
      const long k = static_cast<long>(i) * m->cols + j;
      const double v = i == j ? 1.0 : 0.0;
      if (IsRat(m))
        Put(r, k, RatConstDef(v));
      else
        Put(r, k, PolyConstDef(v));
    }
  return r;
}

// Requires a square matrix and a non-negative exponent; exponent 0 gives the family's identity and
// 1 a copy.
Matrix* P_MatPow(const Matrix* m, int n) {
  if (m->rows != m->cols) {
    MatFail(ObjContext("%s^%d", MatCtx(m).c_str(), n), "MatPow()", MAT_MSG_NOT_SQUARE, m);
  }
  if (n < 0) {
    MatFail(ObjContext("%s^%d", MatCtx(m).c_str(), n), "MatPow()", MAT_MSG_NOT_REAL_NOR_COMPLEX, m);
  }
  if (n == 0) return ObjIdentity(m);
  if (n == 1) return MatDup(m);
  // Binary powering: R = identity, B = m; the temporaries are released as they are replaced.
  Matrix* result = nullptr;
  Matrix* base = MatDup(m);
  // Trace for n = 5: bit 1 sets result to m, n becomes 2 and base m^2; bit 0, n becomes 1 and base
  // m^4; bit 1 gives result m*m^4 = m^5, and n becomes 0.
  while (n > 0) {
    if (n & 1) {
      Matrix* next = result ? P_MatMul(result, base) : MatDup(base);
      if (result) MatUndef(result);
      result = next;
    }
    n /= 2;
    // The last squaring is skipped once no bits remain, so no product is formed only to be
    // discarded.
    if (n > 0) {
      Matrix* square = P_MatMul(base, base);
      MatUndef(base);
      base = square;
    }
  }
  MatUndef(base);
  return result;
}

Matrix* P_MatPowElem(const Matrix* m, int n) {
  // -1 is the element reciprocal; other negative powers force the rational path, so a polynomial
  // element p becomes the rational power p^n.
  if (n == -1) return P_MatInvElem(m);
  // A negative power of a polynomial element is the power of its reciprocal.
  return ElemEach(
      m, m->rows, m->cols, n < 0, "MatPowElem()", [&](const Polynomial* x) { return PolyPow(x, n); },
      [&](const Rational* x) { return RatPow(x, n); });
}

Matrix* P_MatPowElemEach(const Matrix* a, const Matrix* b) {
  if (b->cls != MAT_REAL && b->cls != MAT_COMPLEX) {
    MatFail(ObjContext("%s .^ %s", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatPowElemEach()",
            MAT_MSG_NOT_REAL_NOR_COMPLEX, b);
  }
  if (a->rows != b->rows || a->cols != b->cols) {
    MatFail(ObjContext("%s .^ %s", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatPowElemEach()", MAT_MSG_NOT_SAME_SIZE, a,
            b);
  }
  if (b->cls == MAT_COMPLEX) {
    MatFail(ObjContext("%s .^ %s", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatPowElemEach()", "Not a real index matrix",
            b);
  }
  bool negative = false;
  // Exponents are truncated toward zero by the int cast, so 2.7 acts as 2 and -0.5 as 0, which
  // does not count as negative; a single negative exponent makes every result element rational.
  for (long k = 0, n = MatCount(b); k < n; ++k) negative = negative || static_cast<int>(b->real[k]) < 0;
  const bool rational = negative || IsRat(a);
  Matrix* r = NewObj(a->rows, a->cols, rational, "MatPowElemEach()");
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    const int e = static_cast<int>(b->real[k]);
    if (rational) {
      RatScratch x;
      Put(r, k, RatPow(ElemRat(a, k, x), e));
    } else {
      PolyScratch x;
      Put(r, k, PolyPow(ElemPoly(a, k, x), e));
    }
  }
  return Finish(r);
}

// Two polynomials equal when their coefficient rows are (same class, same degree,
// every difference exactly zero).
static bool PolyEqualCoef(const Polynomial* a, const Polynomial* b) {
  // Comparison is exact, with no tolerance, over the coefficient count of a; a class or degree
  // difference decides at once.
  if (a->cls != b->cls || a->degree != b->degree) return false;
  const long n = MatCount(a->coef);
  for (long k = 0; k < n; ++k) {
    if (a->cls == POLY_REAL) {
      if (a->coef->real[k] - b->coef->real[k] != 0.0) return false;
    } else if (a->coef->comp[k].re - b->coef->comp[k].re != 0.0 || a->coef->comp[k].im - b->coef->comp[k].im != 0.0) {
      return false;
    }
  }
  return true;
}
static bool RatEqualParts(const Rational* a, const Rational* b) {
  // Numerator and denominator are compared separately, so two fractions equal in value but stored
  // with different parts compare unequal.
  return PolyEqualCoef(a->nume, b->nume) && PolyEqualCoef(a->deno, b->deno);
}

bool P_MatEqual(const Matrix* a, const Matrix* b) {
  // The class must match as well, so a real polynomial matrix never equals a complex one with the
  // same values.
  if (a->cls != b->cls || a->rows != b->rows || a->cols != b->cols) return false;
  for (long k = 0, n = MatCount(a); k < n; ++k)
    if (IsRat(a) ? !RatEqualParts(a->rat[k], b->rat[k]) : !PolyEqualCoef(a->poly[k], b->poly[k])) return false;
  return true;
}

bool P_MatIsZero(const Matrix* m) {
  // An empty matrix counts as zero, since the loop never runs.
  for (long k = 0, n = MatCount(m); k < n; ++k)
    if (IsRat(m) ? !RatIsZero(m->rat[k]) : !PolyIsZero(m->poly[k])) return false;
  return true;
}

Matrix* P_MatCompareElem(const Matrix* a, const Matrix* b, const char* op) {
  const std::string o = op;
  // Only == and != are allowed; a size mismatch is reported before an unsupported operator.
  if (a->rows != b->rows || a->cols != b->cols || (o != "==" && o != "!=")) {
    const ObjContext context("%s %s %s", MatCtx(a).c_str(), op, MatCtx(b).c_str());
    if (a->rows != b->rows || a->cols != b->cols) MatFail(context, "MatCompareElem()", MAT_MSG_NOT_SAME_SIZE, a, b);
    MatFail(context, "MatCompareElem()", MAT_MSG_NOT_NUMERICAL, a, b);
  }
  const bool rational = IsRat(a) || IsRat(b);
  Matrix* r = MatDef("", a->rows, a->cols);
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    bool equal;
    if (rational) {
      RatScratch x, y;
      equal = RatEqualParts(ElemRat(a, k, x), ElemRat(b, k, y));
    } else {
      PolyScratch x, y;
      equal = PolyEqualCoef(ElemPoly(a, k, x), ElemPoly(b, k, y));
    }
    // Stores 1.0 when the comparison holds: for == when the elements are equal, for != when they
    // differ.
    r->real[k] = (equal == (o == "==")) ? 1.0 : 0.0;
  }
  return r;
}

// ---- functions applied to every element ------------------------------------------------

namespace {
// p or r at every element of a real or complex matrix: real only when both are real.
template <class Eval>
Matrix* EvalAtNumbers(const Matrix* m, bool complex_function, Eval eval) {
  const long n = MatCount(m);
  // The result is real only when both m and the function are real; a complex m or a complex
  // function gives a complex result, with real elements lifted to complex first.
  if (m->cls == MAT_REAL && !complex_function) {
    Matrix* r = MatDef("", m->rows, m->cols);
    for (long k = 0; k < n; ++k) r->real[k] = eval(CV(m->real[k], 0.0)).re;
    return r;
  }
  Matrix* r = C_MatDef("", m->rows, m->cols);
  for (long k = 0; k < n; ++k) r->comp[k] = eval(m->cls == MAT_REAL ? CV(m->real[k], 0.0) : m->comp[k]);
  return r;
}
}  // namespace

Matrix* MatApplyPolyFunc(const Matrix* m, const Polynomial* p) {
  PolyCheckDefined(p, "MatApplyPolyFunc()");
  if (m->cls == MAT_REAL && p->cls == POLY_REAL) {
    // Real Horner on the coefficient row: the frequent case, kept free of complex arithmetic.
    Matrix* r = MatDef("", m->rows, m->cols);
    const double* a = p->coef->real;
    const int d = p->degree;
    for (long k = 0, n = MatCount(m); k < n; ++k) {
      double v = a[d];
      // Horner on the coefficient row; for 2x^2+3x+1 at 2 it goes 2, 2*2+3 = 7, 7*2+1 = 15.
      for (int i = d - 1; i >= 0; --i) v = v * m->real[k] + a[i];
      r->real[k] = v;
    }
    return r;
  }
  // Numeric matrices are evaluated at each element; polynomial and rational matrices get p
  // composed with each element.
  if (!IsObj(m)) return EvalAtNumbers(m, p->cls == POLY_COMPLEX, [&](ComplexValue z) { return PolyEvalAny(p, z); });
  return ElemEach(
      m, "MatApplyPolyFunc()", [&](const Polynomial* x) { return PolyEvalP(p, x); },
      [&](const Rational* x) { return PolyEvalR(p, x); });
}

Matrix* MatApplyRatFunc(const Matrix* m, const Rational* q) {
  RatCheckDefined(q, "MatApplyRatFunc()");
  // On an object matrix every result element is rational, since q composed with anything is a
  // rational.
  if (!IsObj(m)) return EvalAtNumbers(m, q->cls == POLY_COMPLEX, [&](ComplexValue z) { return RatEvalAny(q, z); });
  return ElemEach(m, m->rows, m->cols, true, "MatApplyRatFunc()",
                  [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return RatEvalR(q, x); });
}

namespace {
// The common checks of the evaluation family: a non-empty polynomial or rational
// matrix; `context()` is the call as written.
template <class Context>
void RequireObjMatrix(const Matrix* m, const char* function, Context context) {
  // An empty matrix is reported before a class that is not polynomial or rational.
  if (MatIsEmpty(m)) MatFail(context(), function, MAT_MSG_ZERO_SIZE, m);
  if (!IsObj(m)) MatFail(context(), function, "Not a polynomial nor rational matrix", m);
}
// Only the complex polynomial and complex rational classes count as having complex coefficients.
bool HasComplexCoefficients(const Matrix* m) { return m->cls == MAT_CPOLY || m->cls == MAT_CRAT; }

// Every element at the complex point z: a real matrix unless `complex`.
Matrix* EvalElements(const Matrix* m, ComplexValue z, bool complex) {
  const long n = MatCount(m);
  Matrix* r = complex ? C_MatDef("", m->rows, m->cols) : MatDef("", m->rows, m->cols);
  for (long k = 0; k < n; ++k) {
    // When complex is false only the real part of each value is kept.
    ComplexValue v = IsRat(m) ? RatEvalAny(m->rat[k], z) : PolyEvalAny(m->poly[k], z);
    if (complex)
      r->comp[k] = v;
    else
      r->real[k] = v.re;
  }
  return r;
}

// A block matrix of (rows of m * rows of b) x (cols of m * cols of b) from the
// blocks block(k) of each element k; the kind is the joint kind of the blocks.
template <class Block>
Matrix* BlockMatrix(const Matrix* m, int rows, int cols, const char* function, Block block) {
  // Sizes are formed in long and checked by MatSizeFits before any block is computed.
  const long total_rows = static_cast<long>(m->rows) * rows, total_cols = static_cast<long>(m->cols) * cols;
  if (!MatSizeFits(total_rows, total_cols)) MatFail(function, OBJ_MSG_BAD_SIZE, m);
  std::vector<Matrix*> blocks;
  int kind = MAT_REAL;
  // Releases every block built so far when the function leaves, including the blocks made before a
  // failing one.
  struct Release {
    std::vector<Matrix*>& v;
    ~Release() {
      for (Matrix* b : v) MatUndef(b);
    }
  } release{blocks};
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    blocks.push_back(block(k));
    const int c = blocks.back()->cls;
    const bool complex = c == MAT_COMPLEX || c == MAT_CPOLY || c == MAT_CRAT || kind == MAT_COMPLEX ||
                         kind == MAT_CPOLY || kind == MAT_CRAT;
    // Family 0 gives a numeric kind, 2 a polynomial kind and any other value a rational kind; a
    // family of 1 counts as 0, the larger of the two wins, and complexness once seen stays.
    const int family = std::max(MatFamily(c) == 1 ? 0 : MatFamily(c), MatFamily(kind) == 1 ? 0 : MatFamily(kind));
    kind = family == 0 ? (complex ? MAT_COMPLEX : MAT_REAL)
                       : family == 2 ? (complex ? MAT_CPOLY : MAT_POLY) : (complex ? MAT_CRAT : MAT_RAT);
  }
  Matrix* r = MatDefClass("", total_rows, total_cols, kind, function);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) {
      Matrix* b = blocks[static_cast<size_t>(i) * m->cols + j];
      Matrix* converted = nullptr;
      // Raises a block step by step: real to complex when the kind is complex, then numbers to
      // polynomials, then anything below rational to rational; each intermediate is released
      // unless it is the original block.
      if (b->cls != kind) {
        // Raise the block to the joint kind: numbers to complex, then to the family.
        Matrix* step = b;
        if ((kind == MAT_COMPLEX || kind == MAT_CPOLY || kind == MAT_CRAT) && step->cls == MAT_REAL)
          step = MatRealToComp(step);
        if (MatIsPolyClass(kind) && !MatIsPolyClass(step->cls)) {
          Matrix* next = step->cls == MAT_COMPLEX ? MatCompToPoly(step) : MatRealToPoly(step);
          if (step != b) MatUndef(step);
          step = next;
        }
        if (MatIsRatClass(kind) && !MatIsRatClass(step->cls)) {
          Matrix* next = MatIsPolyClass(step->cls) ? MatPolyToRat(step)
                         : step->cls == MAT_COMPLEX ? MatCompToRat(step) : MatRealToRat(step);
          if (step != b) MatUndef(step);
          step = next;
        }
        if (step != b) converted = step;
        b = step;
        r->cls = kind;
      }
      // Element (i,j)'s block entry (bi,bj) goes to row i*rows+bi and column j*cols+bj; with 2x2
      // blocks in a 2x2 m, entry (0,1) of element (1,0) lands at row 2, column 1, index 2*4+1 = 9.
      for (int bi = 0; bi < rows; ++bi)
        for (int bj = 0; bj < cols; ++bj)
          MatCopyElem(r, (static_cast<long>(i) * rows + bi) * total_cols + static_cast<long>(j) * cols + bj, b,
                      static_cast<long>(bi) * cols + bj);
      if (converted) MatUndef(converted);
    }
  return r;
}
}  // namespace

Matrix* MatEval(const Matrix* m, double x) {
  RequireObjMatrix(m, "MatEval()", [&] { return ObjContext("eval(%s, %g)", MatCtx(m).c_str(), x); });
  // The result is complex only when the coefficients are complex, since x is real.
  return EvalElements(m, CV(x, 0.0), HasComplexCoefficients(m));
}

Matrix* MatEvalC(const Matrix* m, ComplexValue z) {
  RequireObjMatrix(m, "MatEvalC()", [&] { return ObjContext("eval(%s, (%g,%g))", MatCtx(m).c_str(), z.re, z.im); });
  // Always complex, because the point itself is complex.
  return EvalElements(m, z, true);
}

Matrix* MatEvalP(const Matrix* m, const Polynomial* q) {
  RequireObjMatrix(m, "MatEvalP()",
                   [&] { return ObjContext("eval(%s, %s", MatCtx(m).c_str(), PolyDescribe(q).c_str()); });
  // Each element is composed with q, keeping m's family.
  return ElemEach(
      m, "MatEvalP()", [&](const Polynomial* x) { return PolyEvalP(x, q); },
      [&](const Rational* x) { return RatEvalP(x, q); });
}

Matrix* MatEvalR(const Matrix* m, const Rational* s) {
  RequireObjMatrix(m, "MatEvalR()",
                   [&] { return ObjContext("eval(%s, %s", MatCtx(m).c_str(), RatDescribe(s).c_str()); });
  // Forced rational, since composing with a rational gives a rational.
  return ElemEach(m, m->rows, m->cols, true, "MatEvalR()", [](const Polynomial*) { return (Polynomial*)nullptr; },
                  [&](const Rational* x) { return RatEvalR(x, s); });
}

Matrix* MatEvalM(const Matrix* m, const Matrix* x) {
  auto context = [&] { return ObjContext("eval(%s, %s)", MatCtx(m).c_str(), MatCtx(x).c_str()); };
  RequireObjMatrix(m, "MatEvalM()", context);
  // x must be a real or complex matrix; each element is evaluated at x as a matrix argument and
  // gives one block of x's size.
  if (x->cls != MAT_REAL && x->cls != MAT_COMPLEX) MatFail(context(), "MatEvalM()", MAT_MSG_INCORRECT_CLASS, x);
  return BlockMatrix(m, x->rows, x->cols, "MatEvalM()", [&](long k) {
    return IsRat(m) ? RatEvalM(m->rat[k], x) : PolyEvalM(m->poly[k], x);
  });
}

Matrix* MatEvalMElem(const Matrix* m, const Matrix* x) {
  RequireObjMatrix(m, "MatEvalMElem()",
                   [&] { return ObjContext("eval(%s, %s)", MatCtx(m).c_str(), MatCtx(x).c_str()); });
  // Each element is applied to every element of x separately, giving one block of x's size per
  // element.
  return BlockMatrix(m, x->rows, x->cols, "MatEvalMElem()", [&](long k) {
    return IsRat(m) ? MatApplyRatFunc(x, m->rat[k]) : MatApplyPolyFunc(x, m->poly[k]);
  });
}

namespace {
void RequireNonEmpty(const Matrix* m, const char* function, const char* op, int k) {
  // Reports an empty matrix with the call written as op(m, k).
  if (MatIsEmpty(m)) MatFail(ObjContext("%s(%s, %d)", op, MatCtx(m).c_str(), k), function, MAT_MSG_ZERO_SIZE, m);
}
}  // namespace

// A real or complex operand has no element operation here: its copy.
Matrix* MatDerivative(const Matrix* m, int k) {
  RequireNonEmpty(m, "MatDerivative()", "derivative", k);
  // Numeric matrices are returned as copies; object matrices differentiate each element with order
  // k.
  if (!IsObj(m)) return MatDup(m);
  return ElemEach(
      m, "MatDerivative()", [&](const Polynomial* x) { return PolyDerivative(x, k); },
      [&](const Rational* x) { return RatDerivative(x, k); });
}

Matrix* MatIntegral(const Matrix* m, int k) {
  RequireNonEmpty(m, "MatIntegral()", "integral", k);
  // Rational matrices are rejected, so the rational placeholder that returns null is never called.
  if (IsRat(m))
    MatFail(ObjContext("integral(%s, %d)", MatCtx(m).c_str(), k), "MatIntegral()", MAT_MSG_INCORRECT_CLASS, m);
  return ElemEach(
      m, "MatIntegral()", [&](const Polynomial* x) { return PolyIntegral(x, k); },
      [](const Rational*) { return (Rational*)nullptr; });
}

Matrix* MatLowerShift(const Matrix* m, int k) {
  RequireNonEmpty(m, "MatLowerShift()", "lower", k);
  // Numeric matrices are returned as copies without shifting.
  if (!IsObj(m)) return MatDup(m);
  return ElemEach(
      m, "MatLowerShift()", [&](const Polynomial* x) { return PolyLowerShift(x, k); },
      [&](const Rational* x) { return RatLowerShift(x, k); });
}

Matrix* MatHigherShift(const Matrix* m, int k) {
  RequireNonEmpty(m, "MatHigherShift()", "higher", k);
  // There is no numeric shortcut here, so a real or complex matrix is shifted as constant
  // polynomials and comes back as a polynomial matrix.
  return ElemEach(
      m, "MatHigherShift()", [&](const Polynomial* x) { return PolyHigherShift(x, k); },
      [&](const Rational* x) { return RatHigherShift(x, k); });
}
