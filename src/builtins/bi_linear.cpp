// Linear-algebra builtins over the record-level kernels: inv, det, frobnorm.
// The decompositions that return Lists (lu, lu_p, qr, ...) wait for the List
// class; the eigen, QR and SVD families wait for their kernels.
#include "builtins/bi_common.h"
#include "machine/symtab.h"
#include "numerics/linear.h"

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
