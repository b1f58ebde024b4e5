// The definiteness tests: class and shape checks, the eigenvalue kernel on a
// pooled working copy, and the comparison of the extreme real part with 0.
#include "operators/matrix_definite.h"

#include <algorithm>
#include <cstdio>

#include "classes/matrix_internal.h"
#include "numerics/eigen_values.h"
#include "numerics/kernel_types.h"

namespace {

struct DefiniteTest {
  const char* function;  // the reporting name
  const char* relation;  // as in the context line "m(2x2) > 0"
};

constexpr DefiniteTest kPositive{"MatIsPositive()", ">"};
constexpr DefiniteTest kPositiveSemi{"MatIsPositiveSemi()", ">="};
constexpr DefiniteTest kNegative{"MatIsNegative()", "<"};
constexpr DefiniteTest kNegativeSemi{"MatIsNegativeSemi()", "<="};

struct RealPartRange {
  double smallest, largest;
};

[[noreturn]] void Fail(const DefiniteTest& test, const char* function, KernelStatus status, const Matrix* m) {
  MatFail(ObjContext("%s %s 0", MatCtx(m).c_str(), test.relation), function, KernelStatusText(status), m);
}

// Smallest and largest real part of the eigenvalues of m. A complex matrix
// whose imaginary parts are all zero is solved in real arithmetic.
RealPartRange EigenRealParts(const Matrix* m, const DefiniteTest& test) {
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) Fail(test, test.function, KERNEL_NOT_REAL_NOR_COMPLEX, m);
  if (m->rows != m->cols) Fail(test, test.function, KERNEL_NOT_SQUARE, m);
  // An empty matrix has no eigenvalues to decide by.
  if (MatIsEmpty(m)) Fail(test, test.function, KERNEL_ZERO_SIZE, m);
  const int n = m->rows;
  const bool complex = m->cls == MAT_COMPLEX;
  const char* kernel = complex ? "C_Mat_EigVal()" : "Mat_EigVal()";
  if (n > KERNEL_WORK_MAX) Fail(test, kernel, KERNEL_TOO_LARGE, m);

  // Working copy and eigenvalues in pooled records: a test repeated in a loop
  // allocates nothing.
  Matrix* work = complex ? C_MatDef("", n, n) : MatDef("", n, n);
  Matrix* values = C_MatDef("", n, 1);
  CplxElem* lambda = values->comp;
  int zero_divisions = 0;
  const KernelStatus status =
      complex ? C_Mat_EigValByClass(m->comp, n, n, lambda,
                                    work->comp, &zero_divisions)
              : Mat_EigVal(m->real, n, n, lambda, work->real);
  for (int k = 0; k < zero_divisions; ++k) fputs("cdiv() in c_eigen :  [Zero division]\n", stderr);
  RealPartRange range{0.0, 0.0};
  if (status == KERNEL_OK) {
    range = {lambda[0].re, lambda[0].re};
    for (int k = 1; k < n; ++k) {
      range.smallest = std::min(range.smallest, lambda[k].re);
      range.largest = std::max(range.largest, lambda[k].re);
    }
  }
  MatUndef(values);
  MatUndef(work);
  if (status != KERNEL_OK) Fail(test, kernel, status, m);
  return range;
}

}  // namespace

bool MatIsPositive(const Matrix* m) { return EigenRealParts(m, kPositive).smallest > 0.0; }
bool MatIsPositiveSemi(const Matrix* m) { return EigenRealParts(m, kPositiveSemi).smallest >= 0.0; }
bool MatIsNegative(const Matrix* m) { return EigenRealParts(m, kNegative).largest < 0.0; }
bool MatIsNegativeSemi(const Matrix* m) { return EigenRealParts(m, kNegativeSemi).largest <= 0.0; }
