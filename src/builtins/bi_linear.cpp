// Linear-algebra builtins over the record-level kernels: inv, det, frobnorm,
// and the factorisations returned as Lists: lu, lu_p, qr, qr_p. The eigen and
// SVD families wait for their kernels.
#include <cstring>
#include <initializer_list>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "numerics/kernel_types.h"
#include "operators/linear.h"
#include "numerics/qr.h"

// inv(A [, tol]): A a Matrix; the tolerance must be a Real. Without it the
// tolerance is the Frobenius norm of A times EPS.
int bi_inv(int n, StackCell* a, StackCell* r) {
  if (n != 1 && n != 2) return -1;
  Symbol* m = a[0].sym;
  if (bi_class(m) != CLS_MATRIX || !m->u.obj) return -1;
  if (n == 2 && bi_class(a[1].sym) != CLS_REAL) return -1;
  double tol = n == 2 ? a[1].sym->u.d : MatFrobNorm(m->u.mat) * kivo_eps();
  return bi_put_matrix(r, CLS_MATRIX, MatInv(m->u.mat, tol));
}

// det(A): Real for a real Matrix, Complex for a complex one; the polynomial
// and rational kinds wait for their classes.
int bi_det(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* m = a[0].sym;
  if (bi_class(m) != CLS_MATRIX || !m->u.obj) return -1;
  switch (m->u.mat->cls) {
    case MAT_REAL:
      return bi_put_real(r, MatDeterm(m->u.mat));
    case MAT_COMPLEX: {
      ComplexValue d = C_MatDeterm(m->u.mat);
      return bi_put_complex(r, CompDef("", d.re, d.im));
    }
    default:
      bi_not_available();
  }
}

// frobnorm(A): the whole-matrix Frobenius norm; the row and column forms
// belong to the reductions.
int bi_frobnorm(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* m = a[0].sym;
  int c = bi_class(m);
  if ((c != CLS_MATRIX && c != CLS_ARRAY) || !m->u.obj) return -1;
  return bi_put_real(r, MatFrobNorm(m->u.mat));
}

namespace {

// P' * L for a permutation matrix P: row j of L goes to the row where row j of
// P has its one. Moving rows keeps infinities and NaNs of L (from such values
// in A) in their own rows; a product with P would spread them, 0 * NaN being NaN.
Matrix* permuted_rows(const Matrix* p, const Matrix* l) {
  Matrix* r = MatSameDef(l);
  const size_t width = static_cast<size_t>(l->cols) * (l->cls == MAT_COMPLEX ? sizeof(ComplexValue) : sizeof(double));
  auto* to = static_cast<char*>(r->data);
  const auto* from = static_cast<const char*>(l->data);
  for (int j = 0; j < p->rows; ++j) {
    int i = 0;
    while (i < p->cols - 1 && p->real[static_cast<long>(j) * p->cols + i] == 0.0) ++i;
    if (width) std::memcpy(to + static_cast<size_t>(i) * width, from + static_cast<size_t>(j) * width, width);
  }
  return r;
}

int lu_list(bool with_permutation, int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_class(x) != CLS_MATRIX || !x->u.obj) return -1;
  Matrix *L, *U, *P;
  MatLU(x->u.mat, &L, &U, &P);
  if (with_permutation) return bi_put_list(r, bi_matrix_list({L, U, P}));
  Matrix* PtL = permuted_rows(P, L);
  MatUndef(L);
  MatUndef(P);
  return bi_put_list(r, bi_matrix_list({PtL, U}));
}

// MatQR: the factorisation A*P = Q*R (Householder, optional column pivoting).
// A complex matrix whose imaginary parts are all zero is factorised in real
// arithmetic and Q, R given back complex; P is always real.
void qr_factor(const Matrix* a, bool pivoting, Matrix** q, Matrix** rr, Matrix** p) {
  if (MatIsEmpty(a) || (a->cls != MAT_REAL && a->cls != MAT_COMPLEX)) {
    MatFail(ObjContext("qr(%s)", MatCtx(a).c_str()), "MatQR()",
            KernelStatusText(MatIsEmpty(a) ? KERNEL_ZERO_SIZE : KERNEL_NOT_REAL_NOR_COMPLEX), a);
  }
  const int m = a->rows, n = a->cols;
  const bool complex = a->cls == MAT_COMPLEX;
  Matrix* Q = complex ? C_MatDef("", m, m) : MatDef("", m, m);
  Matrix* R = complex ? C_MatDef("", m, n) : MatDef("", m, n);
  int pivot[KERNEL_WORK_MAX];
  int npivot = 0;
  const KernelStatus status =
      complex ? C_Mat_QR_pivByClass(a->comp, m, n, pivoting,
                                    Q->comp, R->comp, pivot,
                                    &npivot)
              : Mat_QR_piv(a->real, m, n, pivoting, Q->real, R->real, pivot, &npivot);
  if (status != KERNEL_OK) {
    MatUndef(Q);
    MatUndef(R);
    // The real kernel names its pivoting form; the complex one the form asked for.
    const bool qr_p_form = pivoting || !complex;
    const char* function = complex ? (pivoting ? "C_Mat_QR_piv()" : "C_Mat_QR()") : "Mat_QR_piv()";
    MatFail(ObjContext("%s(%s)", qr_p_form ? "qr_p" : "qr", MatCtx(a).c_str()), function, KernelStatusText(status), a);
  }
  *q = Q;
  *rr = R;
  if (p) {
    *p = MatDef("", n, n);
    Mat_QRPermutation(pivot, npivot, n, (*p)->real);
  }
}

int qr_list(bool pivoting, int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_class(x) != CLS_MATRIX || !x->u.obj) return -1;
  Matrix *Q, *R, *P = nullptr;
  qr_factor(x->u.mat, pivoting, &Q, &R, pivoting ? &P : nullptr);
  return bi_put_list(r, pivoting ? bi_matrix_list({Q, R, P}) : bi_matrix_list({Q, R}));
}
}  // namespace

// lu(A): {P'*L, U}, so that A = (P'*L)*U; lu_p(A): {L, U, P} with P*A = L*U.
int bi_lu(int n, StackCell* a, StackCell* r) { return lu_list(false, n, a, r); }
int bi_lu_p(int n, StackCell* a, StackCell* r) { return lu_list(true, n, a, r); }
// qr(A): {Q, R} with A = Q*R; qr_p(A): {Q, R, P} with A*P = Q*R.
int bi_qr(int n, StackCell* a, StackCell* r) { return qr_list(false, n, a, r); }
int bi_qr_p(int n, StackCell* a, StackCell* r) { return qr_list(true, n, a, r); }
