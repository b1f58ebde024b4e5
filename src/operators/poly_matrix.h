// Matrices of polynomial and rational elements: the element arithmetic behind
// the operators (sums, products, scalings, powers, comparisons), evaluation
// of every element, derivative, integral and shifts of every element.
//
// Every function leaves its operands alone and returns a new temporary
// record; a polynomial or rational element of a result is a new record owned
// by the result. The joint element family of two operands is rational when
// either is rational, else polynomial; the kind is the complex form when any
// element of the result has complex coefficients. Failed checks report
// through the matrix reporter with the operation as context and never return.
#pragma once
#include "classes/matrix.h"
#include "classes/polynomial.h"
#include "classes/rational.h"

// A record made for the duration of one operation, released on every path out
// (the error path included).
template <class T, void (*Release)(T*)>
class Scratch {
 public:
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (owned_) Release(owned_);
  }
  const T* hold(T* made) {
    if (owned_) Release(owned_);
    owned_ = made;
    return made;
  }

 private:
  T* owned_ = nullptr;
};
using PolyScratch = Scratch<Polynomial, PolyUndef>;
using RatScratch = Scratch<Rational, RatUndef>;

// ---- with a polynomial or rational scalar -------------------------------------------
// Real and complex matrices join the polynomial family (MatScaleP, the _Polynomial
// forms) or the rational family; a rational matrix stays rational.
Matrix* MatScaleP(const Matrix* m, const Polynomial* p);
Matrix* MatScaleR(const Matrix* m, const Rational* r);
Matrix* MatAdd_Polynomial(const Matrix* m, const Polynomial* p);
Matrix* MatAdd_Rational(const Matrix* m, const Rational* r);
// flag 0: m - p; flag 1: p - m.
Matrix* MatSub_Polynomial(const Matrix* m, const Polynomial* p, int flag);
Matrix* MatSub_Rational(const Matrix* m, const Rational* r, int flag);

// ---- the matrix arithmetic for polynomial and rational kinds --------------------------
// The same operations as matrix_arith.h, for operands of which at least one has
// polynomial or rational elements (the other may be real or complex).
Matrix* P_MatAdd(const Matrix* a, const Matrix* b);
Matrix* P_MatSub(const Matrix* a, const Matrix* b);
Matrix* P_MatMul(const Matrix* a, const Matrix* b);
Matrix* P_MatMulElem(const Matrix* a, const Matrix* b);
// A polynomial pair gives p/q per element (rational kind).
Matrix* P_MatDivElem(const Matrix* a, const Matrix* b);
// m with a real or complex number c (complex when `complex`).
Matrix* P_MatScale(const Matrix* m, ComplexValue c, bool complex);
Matrix* P_MatAdd_Number(const Matrix* m, ComplexValue c, bool complex);
Matrix* P_MatSub_Number(const Matrix* m, ComplexValue c, bool complex, int flag);
Matrix* P_MatNegate(const Matrix* m);
Matrix* P_MatConjTrans(const Matrix* m);
Matrix* P_MatConj(const Matrix* m);  // the element conjugates, m's shape
Matrix* P_MatInvElem(const Matrix* m);  // rational kind: 1/p, or RatInv
Matrix* P_MatPow(const Matrix* m, int n);
Matrix* P_MatPowElem(const Matrix* m, int n);
// a(k)^b(k) with b real (each exponent truncated toward zero).
Matrix* P_MatPowElemEach(const Matrix* a, const Matrix* b);
bool P_MatEqual(const Matrix* a, const Matrix* b);
bool P_MatIsZero(const Matrix* m);  // every element the zero polynomial (zero numerator)
// op "==" or "!=" only ("Not a numerical matrix" otherwise); a real 0/1 matrix.
Matrix* P_MatCompareElem(const Matrix* a, const Matrix* b, const char* op);

// ---- functions applied to every element ------------------------------------------------
// The polynomial p (rational r) at every element of m: real m gives a real result
// (complex when p is complex), complex m a complex one; a polynomial m gives
// the compositions p(m(k)), a rational m p(m(k)) as rationals.
Matrix* MatApplyPolyFunc(const Matrix* m, const Polynomial* p);
Matrix* MatApplyRatFunc(const Matrix* m, const Rational* r);

Matrix* MatEval(const Matrix* m, double x);
Matrix* MatEvalC(const Matrix* m, ComplexValue z);
Matrix* MatEvalP(const Matrix* m, const Polynomial* q);
Matrix* MatEvalR(const Matrix* m, const Rational* s);
// Block (i, j) of the result is m(i, j) at the square real or complex matrix x.
Matrix* MatEvalM(const Matrix* m, const Matrix* x);
// Block (i, j) of the result is m(i, j) at every element of x.
Matrix* MatEvalMElem(const Matrix* m, const Matrix* x);
Matrix* MatDerivative(const Matrix* m, int k);
Matrix* MatIntegral(const Matrix* m, int k);
Matrix* MatLowerShift(const Matrix* m, int k);
Matrix* MatHigherShift(const Matrix* m, int k);
