// Record-level linear algebra: the wrappers that check classes and shapes,
// choose the real or complex kernel, and turn kernel statuses into reports
// with the operation as the user wrote it.
//
// Work buffers for the LU-based kernels come from the matrix record pools
// (released before returning), so a repeated call allocates nothing.
#include "operators/linear.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_svd.h"

#include <cmath>
#include <string>

#include "classes/matrix_internal.h"
#include "numerics/kernel_types.h"
#include "numerics/lu.h"
#include "numerics/qr.h"

namespace {

// Gives a record's complex element array, so each complex kernel call reads the same way for
// input, output and scratch records.
CplxElem* Cplx(Matrix* m) { return m->comp; }
const CplxElem* Cplx(const Matrix* m) { return m->comp; }

bool IsNumeric(const Matrix* m) { return m->cls == MAT_REAL || m->cls == MAT_COMPLEX; }

// Turns a kernel status into its text and hands it to MatFail with the user-level context. It is
// declared noreturn, so every caller goes on as if the failed check had passed.
[[noreturn]] void Fail(const ObjContext& context, const char* function, KernelStatus status, const Matrix* a,
                       const Matrix* b = nullptr) {
  MatFail(context, function, KernelStatusText(status), a, b);
}

// The context "name(RxC) op name(RxC)" of a two-operand operation.
ObjContext PairContext(const char* op, const Matrix* a, const Matrix* b) {
  return ObjContext("%s %s %s", MatCtx(a).c_str(), op, MatCtx(b).c_str());
}

// A complex copy of a real operand, or the operand itself; *made says whether
// the caller must release it.
const Matrix* AsComplex(const Matrix* m, Matrix** made) {
  *made = nullptr;
  // A complex operand is returned as it is and *made stays null, so the caller releases only a
  // record built here.
  if (m->cls == MAT_COMPLEX) return m;
  *made = C_MatDef("", m->rows, m->cols);
  // Each real element k becomes k + 0i. For example, the real row [1 2] becomes [1+0i 2+0i].
  for (long k = 0, n = MatCount(m); k < n; ++k) (*made)->comp[k] = {m->real[k], 0.0};
  return *made;
}

// Plain (non-conjugating) transpose of a real or complex matrix, named `name`.
Matrix* Transposed(const Matrix* m, const std::string& name) {
  // Any class other than MAT_REAL gets a complex result record. Element (i, j) at row-major offset
  // i*cols+j moves to j*rows+i. For example, in a 2x3 source, (0, 1) moves from offset 1 to offset
  // 2.
  Matrix* t = m->cls == MAT_REAL ? MatDef(name.c_str(), m->cols, m->rows) : C_MatDef(name.c_str(), m->cols, m->rows);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) {
      const long from = static_cast<long>(i) * m->cols + j, to = static_cast<long>(j) * m->rows + i;
      if (m->cls == MAT_REAL)
        t->real[to] = m->real[from];
      else
        t->comp[to] = m->comp[from];
    }
  return t;
}

std::string TransposedName(const Matrix* m) {
  const char* name = ObjName(m->name);
  // An unnamed operand gives an empty name, so its transpose stays unnamed instead of being called
  // "'". An operand named A gives A'.
  return name[0] ? std::string(name) + "'" : std::string();
}

// A pooled scratch record of `count` real or complex elements.
Matrix* Scratch(long count, bool complex) {
  // The count is narrowed to int for a 1 x n record. Callers pass n*n only after n has been
  // checked against KERNEL_WORK_MAX.
  const int n = static_cast<int>(count);
  return complex ? C_MatDef("", 1, n) : MatDef("", 1, n);
}

}  // namespace

double MatFrobNorm(const Matrix* a) {
  if (!IsNumeric(a)) {
    MatFail(ObjContext("frobnorm(%s)", MatCtx(a).c_str()), "MatFrobNorm()",
            KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX), a);
  }
  // Sums squared magnitudes, with re² + im² for complex elements. For example, [3 4] gives
  // sqrt(25) = 5.
  double ss = 0.0;
  const long n = MatCount(a);
  if (a->cls == MAT_REAL)
    for (long k = 0; k < n; ++k) ss += a->real[k] * a->real[k];
  else
    for (long k = 0; k < n; ++k) ss += a->comp[k].re * a->comp[k].re + a->comp[k].im * a->comp[k].im;
  return std::sqrt(ss);
}

void MatLU(const Matrix* a, Matrix** l, Matrix** u, Matrix** p) {
  auto context = [a] { return ObjContext("lu(%s)", MatCtx(a).c_str()); };
  if (!IsNumeric(a)) Fail(context(), "MatLU()", KERNEL_NOT_REAL_NOR_COMPLEX, a);
  if (MatIsEmpty(a)) Fail(context(), "MatLU()", KERNEL_ZERO_SIZE, a);
  // k = min(m, n), so L is m x k and U is k x n. For example, a 3x5 input gives a 3x3 L and a 3x5
  // U.
  const int m = a->rows, n = a->cols, k = m < n ? m : n;
  const bool complex = a->cls == MAT_COMPLEX;
  // The pivot buffer on the stack holds KERNEL_WORK_MAX entries, so a larger column count is
  // refused before any record is made.
  if (n > KERNEL_WORK_MAX) Fail(context(), complex ? "C_Mat_LU()" : "Mat_LU()", KERNEL_TOO_LARGE, a);
  Matrix* L = complex ? C_MatDef("", m, k) : MatDef("", m, k);
  Matrix* U = complex ? C_MatDef("", k, n) : MatDef("", k, n);
  int pivot[KERNEL_WORK_MAX];
  const KernelStatus status = complex ? C_Mat_LUByClass(Cplx(a), m, n, Cplx(L), Cplx(U), pivot)
                                      : Mat_LU(a->real, m, n, L->real, U->real, pivot);
  // Fail does not return, so L and U are released first.
  if (status != KERNEL_OK) {
    MatUndef(L);
    MatUndef(U);
    Fail(context(), complex ? "C_Mat_LU()" : "Mat_LU()", status, a);
  }
  // P is an m x m real record even for complex input, built from the kernel's pivots.
  Matrix* P = MatDef("", m, m);
  Mat_LUPermutation(pivot, m, n, P->real);
  *l = L;
  *u = U;
  // A caller that needs only L and U passes null for p, and the permutation is then released here.
  if (p)
    *p = P;
  else
    MatUndef(P);
}

Matrix* MatLUSolve(const Matrix* a, const Matrix* b, double tol) {
  auto context = [a, b] { return PairContext("\\", a, b); };
  // The checks run in this order: square, rows match, numeric. A pair that fails several checks
  // reports the first one.
  if (a->rows != a->cols) Fail(context(), "MatLUSolve()", KERNEL_NOT_SQUARE, a, b);
  if (a->rows != b->rows) Fail(context(), "MatLUSolve()", KERNEL_ROW_MISMATCH, a, b);
  if (!IsNumeric(a) || !IsNumeric(b)) Fail(context(), "MatLUSolve()", KERNEL_NOT_REAL_NOR_COMPLEX, a, b);
  const int n = a->cols;
  // A mixed real and complex pair is solved in complex. The real side is widened by AsComplex and
  // released right after the kernel.
  const bool complex = a->cls == MAT_COMPLEX || b->cls == MAT_COMPLEX;
  if (n > KERNEL_WORK_MAX) {
    Fail(ObjContext("(%s)", MatCtx(a).c_str()), complex ? "C_Mat_LUSolve()" : "Mat_LUSolve()", KERNEL_TOO_LARGE, a, b);
  }
  KernelStatus status;
  Matrix* x;
  // Scratch of n*n elements of the chosen kind. It is released before the status is checked, so
  // the failure path does not hold it.
  Matrix* work = Scratch(static_cast<long>(n) * n, complex);
  if (!complex) {
    x = MatDef("", b->rows, b->cols);
    status = Mat_LUSolve(x->real, a->real, a->rows, a->cols, b->real, b->rows, b->cols, tol, work->real);
  } else {
    Matrix *ma, *mb;
    const Matrix* ca = AsComplex(a, &ma);
    const Matrix* cb = AsComplex(b, &mb);
    x = C_MatDef("", b->rows, b->cols);
    status = C_Mat_LUSolve(Cplx(x), Cplx(ca), ca->rows, ca->cols, Cplx(cb), cb->rows, cb->cols, tol, Cplx(work));
    if (ma) MatUndef(ma);
    if (mb) MatUndef(mb);
  }
  MatUndef(work);
  if (status != KERNEL_OK) {
    MatUndef(x);
    Fail(context(), "MatLUSolve()", status, a, b);
  }
  return x;
}

// Least squares: the pseudo-inverse of A, with the same tolerance, times B.
Matrix* MatLeastSquare(const Matrix* a, const Matrix* b, double tol) {
  if (!IsNumeric(a) || !IsNumeric(b))
    Fail(PairContext("*", a, b), "MatLeastSquare()", KERNEL_NOT_REAL_NOR_COMPLEX, a, b);
  if (a->rows != b->rows) Fail(PairContext("*", a, b), "MatLeastSquare()", KERNEL_ROW_MISMATCH, a, b);
  // A real, tall A (more rows than columns) with a non-empty B tries QR first. If
  // Mat_LeastSquareQR returns false, x is released and the pseudo-inverse path below is used.
  if (a->cls == MAT_REAL && b->cls == MAT_REAL && a->rows > a->cols && !MatIsEmpty(b)) {
    // Full column rank shown by a QR: the same result without the singular values.
    Matrix* x = MatDef("", a->cols, b->cols);
    if (Mat_LeastSquareQR(a->real, a->rows, a->cols, b->real, b->cols, tol, x->real)) return x;
    MatUndef(x);
  }
  // MatPseudoInv and MatMul report their own failures. The pseudo-inverse is released once the
  // product exists.
  Matrix* pinv = MatPseudoInv(a, tol);
  Matrix* x = MatMul(pinv, b);
  MatUndef(pinv);
  return x;
}

Matrix* MatDivLeft(const Matrix* a, const Matrix* b, double tol) {
  // Square A is solved by LU, and any other shape by least squares. For example, a 3x2 A with a
  // 3x1 B gives a 2x1 X.
  if (a->rows != a->cols) return MatLeastSquare(a, b, tol);
  return MatLUSolve(a, b, tol);
}

Matrix* MatDivRight(const Matrix* b, const Matrix* a, double tol) {
  if (!IsNumeric(a) || !IsNumeric(b)) {
    Fail(PairContext("/", b, a), "MatDivRight()", KERNEL_NOT_REAL_NOR_COMPLEX, b, a);
  }
  // B / A = (A' \ B')'; the transposes carry the operands' names for the reports.
  Matrix* at = Transposed(a, TransposedName(a));
  Matrix* bt = Transposed(b, TransposedName(b));
  Matrix* xt = MatDivLeft(at, bt, tol);
  // The final transpose is unnamed. The three intermediates are released only after it is built.
  Matrix* x = Transposed(xt, "");
  MatUndef(xt);
  MatUndef(bt);
  MatUndef(at);
  return x;
}

Matrix* MatInv(const Matrix* a, double tol) {
  auto context = [a](double t) { return ObjContext("inv(%s, %G)", MatCtx(a).c_str(), t); };
  if (a->rows != a->cols) Fail(context(tol), "MatInv()", KERNEL_NOT_SQUARE, a);
  if (!IsNumeric(a)) Fail(context(tol), "MatInv()", KERNEL_NOT_REAL_NOR_COMPLEX, a);
  // An empty square operand gives an empty record of the same definition, without calling a
  // kernel.
  if (MatIsEmpty(a)) return MatSameDef(a);
  const int n = a->rows;
  const bool complex = a->cls == MAT_COMPLEX;
  const char* kernel = complex ? "C_Mat_Inv()" : "Mat_Inv()";
  // Reports show the tolerance's magnitude, while the kernel receives tol with its sign.
  const double magnitude = std::fabs(tol);
  if (n > KERNEL_WORK_MAX) Fail(context(magnitude), kernel, KERNEL_TOO_LARGE, a);
  Matrix* x = complex ? C_MatDef("", n, n) : MatDef("", n, n);
  int warnings = 0;
  KernelStatus status;
  if (complex) {
    CplxElem det;
    status = C_Mat_InvByClass(Cplx(x), Cplx(a), n, n, tol, &det, &warnings);
  } else {
    double det;
    status = Mat_Inv(x->real, a->real, n, n, tol, &det, &warnings);
  }
  if (status != KERNEL_OK) {
    MatUndef(x);
    // A 1x1 zero division is reported in the context "A~" instead of "inv(A, tol)".
    if (status == KERNEL_ZERO_DIVISION && n == 1) Fail(ObjContext("%s~", MatCtx(a).c_str()), kernel, status, a);
    Fail(context(magnitude), kernel, status, a);
  }
  // Each warning counted by the kernel gives one non-fatal report (the false argument), and the
  // inverse is still returned.
  for (int k = 0; k < warnings; ++k)
    MatError(kernel, KernelStatusText(KERNEL_SINGULAR_INACCURATE), a, nullptr, false, context(magnitude));
  return x;
}

double MatDeterm(const Matrix* a) {
  auto context = [a] { return ObjContext("det(%s)", MatCtx(a).c_str()); };
  // The checks run in this order: empty, not real, not square. Complex input is refused here;
  // C_MatDeterm handles it.
  if (MatIsEmpty(a)) Fail(context(), "MatDeterm()", KERNEL_ZERO_SIZE, a);
  if (a->cls != MAT_REAL) Fail(context(), "MatDeterm()", KERNEL_NOT_REAL, a);
  if (a->rows != a->cols) Fail(context(), "MatDeterm()", KERNEL_NOT_SQUARE, a);
  const int n = a->rows;
  // The factorisation is the one of `lu`, and so are its reports.
  if (n > KERNEL_WORK_MAX) Fail(ObjContext("lu(%s)", MatCtx(a).c_str()), "Mat_LU()", KERNEL_TOO_LARGE, a);
  Matrix* work = Scratch(static_cast<long>(n) * n, false);
  double det = 0.0;
  const KernelStatus status = Mat_Determ(a->real, n, n, &det, work->real);
  MatUndef(work);
  if (status != KERNEL_OK) Fail(context(), "MatDeterm()", status, a);
  return det;
}

// Checks class, then shape, then emptiness, which is a different order from MatDeterm. The context
// is named determ, while a size failure is reported as lu, as in the real case.
ComplexValue C_MatDeterm(const Matrix* a) {
  auto context = [a] { return ObjContext("determ(%s)", MatCtx(a).c_str()); };
  if (a->cls != MAT_COMPLEX) Fail(context(), "C_MatDeterm()", KERNEL_NOT_COMPLEX, a);
  if (a->rows != a->cols) Fail(context(), "C_MatDeterm()", KERNEL_NOT_SQUARE, a);
  if (MatIsEmpty(a)) Fail(context(), "C_MatDeterm()", KERNEL_ZERO_SIZE, a);
  const int n = a->rows;
  if (n > KERNEL_WORK_MAX) Fail(ObjContext("lu(%s)", MatCtx(a).c_str()), "C_Mat_LU()", KERNEL_TOO_LARGE, a);
  Matrix* work = Scratch(static_cast<long>(n) * n, true);
  CplxElem det{0.0, 0.0};
  const KernelStatus status = C_Mat_Determ(Cplx(a), n, n, &det, Cplx(work));
  MatUndef(work);
  if (status != KERNEL_OK) Fail(context(), "C_MatDeterm()", status, a);
  return ComplexValue{det.re, det.im};
}
