#include "operators/matrix_exp.h"

#include <cmath>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "numerics/kernel_types.h"
#include "numerics/linear.h"
#include "operators/matrix_arith.h"

namespace {

[[noreturn]] void Fail(const char* builtin, const char* function, const char* text, const Matrix* a) {
  MatSetContext("%s(%s)", builtin, MatCtx(a).c_str());
  MatFail(function, text, a);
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
