#include "operators/matrix_exp.h"

#include <cmath>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "numerics/kernel_types.h"
#include "operators/linear.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_eigen.h"

namespace {

[[noreturn]] void Fail(const char* builtin, const char* function, const char* text, const Matrix* a) {
  MatFail(ObjContext("%s(%s)", builtin, MatCtx(a).c_str()), function, text, a);
}

// The checks every matrix function makes, in order.
void Check(const Matrix* a, const char* builtin, const char* function) {
  if (MatIsEmpty(a)) Fail(builtin, function, KernelStatusText(KERNEL_ZERO_SIZE), a);
  if (a->rows != a->cols) Fail(builtin, function, KernelStatusText(KERNEL_NOT_SQUARE), a);
  if (a->cls != MAT_REAL && a->cls != MAT_COMPLEX) Fail(builtin, function, KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX), a);
}

Matrix* Identity(int n, bool complex) { return complex ? C_MatIDef(n) : MatIDef(n); }

// Adds term to e in place.
void AddInto(Matrix* e, const Matrix* term) {
  const long count = MatCount(e);
  if (e->cls == MAT_COMPLEX) {
    for (long k = 0; k < count; ++k) {
      e->comp[k].re += term->comp[k].re;
      e->comp[k].im += term->comp[k].im;
    }
  } else {
    for (long k = 0; k < count; ++k) e->real[k] += term->real[k];
  }
}

// Divides m by x in place.
void Scale(Matrix* m, double x) {
  const long count = MatCount(m);
  if (m->cls == MAT_COMPLEX) {
    for (long k = 0; k < count; ++k) {
      m->comp[k].re /= x;
      m->comp[k].im /= x;
    }
  } else {
    for (long k = 0; k < count; ++k) m->real[k] /= x;
  }
}

// The exponential of a checked operand: B = A / 2^j with ||B||_F < 1, the
// Taylor series of e^B until a term's norm is at most EPS, then j squarings.
Matrix* ExpLocal(const Matrix* a) {
  const bool complex = a->cls == MAT_COMPLEX;
  const int n = a->rows;
  const double s = MatFrobNorm(a);
  int j = 1;
  if (s > 0.0) {
    // log2 s as log10(s) / log10(2); an infinite or NaN norm scales nothing
    // and the series then fails to converge.
    const double l = std::floor(std::log10(s) / 0.3010299956639812) + 1.0;
    j = std::isfinite(s) ? static_cast<int>(l > 0.0 ? l : 0.0) : 0;
  }
  Matrix* b = MatSameDef(a);
  MatCopy(b, a);
  Scale(b, std::ldexp(1.0, j));
  Matrix* e = Identity(n, complex);
  Matrix* term = Identity(n, complex);
  const double eps = kivo_eps();
  for (int k = 1;; ++k) {
    if (k >= 100) {
      MatUndef(b);
      MatUndef(e);
      MatUndef(term);
      Fail("exp", complex ? "C_Mat_ExpLocal()" : "Mat_ExpLocal()", "Not converge", a);
    }
    Matrix* next = MatMul(term, b);
    MatUndef(term);
    term = next;
    Scale(term, k);
    AddInto(e, term);
    if (MatFrobNorm(term) <= eps) break;
  }
  MatUndef(b);
  MatUndef(term);
  for (int q = 0; q < j; ++q) {
    Matrix* square = MatMul(e, e);
    MatUndef(e);
    e = square;
  }
  return e;
}

}  // namespace

Matrix* MatExp(const Matrix* a) {
  Check(a, "exp", "MatExp()");
  return ExpLocal(a);
}

Matrix* MatFunc(const Matrix* a, ComplexValue (*f)(ComplexValue), const char* name) {
  Check(a, name, "MatFunc()");
  const int n = a->rows;
  Matrix* c = C_MatDef("", n, n);
  const long count = MatCount(a);
  for (long k = 0; k < count; ++k) c->comp[k] = a->cls == MAT_COMPLEX ? a->comp[k] : ComplexValue{a->real[k], 0.0};
  Matrix *u, *t;
  MatSchur(c, &u, &t);
  MatUndef(c);
  auto T = [&](int i, int j) { return t->comp[static_cast<long>(i) * n + j]; };
  Matrix* F = C_MatZDef(n);
  auto Fm = [&](int i, int j) -> ComplexValue& { return F->comp[static_cast<long>(i) * n + j]; };
  for (int i = 0; i < n; ++i) Fm(i, i) = f(T(i, i));
  const double eps = kivo_eps();
  for (int d = 1; d < n; ++d) {
    for (int i = 0; i + d < n; ++i) {
      const int j = i + d;
      const ComplexValue diff = {Fm(j, j).re - Fm(i, i).re, Fm(j, j).im - Fm(i, i).im};
      const ComplexValue tij = T(i, j);
      ComplexValue num = {tij.re * diff.re - tij.im * diff.im, tij.re * diff.im + tij.im * diff.re};
      // F T = T F gives the sum as T(i,k) F(k,j) - F(i,k) T(k,j); the other
      // sign would not give f(A) (sqrt(A)^2 != A) once n >= 3.
      for (int k = i + 1; k < j; ++k) {
        const ComplexValue fik = Fm(i, k), tkj = T(k, j), tik = T(i, k), fkj = Fm(k, j);
        num.re += (tik.re * fkj.re - tik.im * fkj.im) - (fik.re * tkj.re - fik.im * tkj.im);
        num.im += (tik.re * fkj.im + tik.im * fkj.re) - (fik.re * tkj.im + fik.im * tkj.re);
      }
      ComplexValue den = {T(j, j).re - T(i, i).re, T(j, j).im - T(i, i).im};
      if (den.re == 0.0 && den.im == 0.0) den = {eps, 0.0};  // a repeated eigenvalue
      Fm(i, j) = CVDiv(num, den);
    }
  }
  MatUndef(t);
  // U F U^H.
  Matrix* uf = MatMul(u, F);
  MatUndef(F);
  Matrix* uh = MatConjTrans(u);
  MatUndef(u);
  Matrix* r = MatMul(uf, uh);
  MatUndef(uf);
  MatUndef(uh);
  return r;
}

Matrix* MatLog(const Matrix* a) {
  Check(a, "log", "MatLog()");
  return MatFunc(a, CVLog, "log");
}

Matrix* MatSqrt(const Matrix* a) {
  Check(a, "sqrt", "MatSqrt()");
  return MatFunc(a, CVSqrt, "sqrt");
}
