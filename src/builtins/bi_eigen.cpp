// Eigenvalue builtins over the record wrappers of operators/matrix_eigen:
// balance, hess, schur, eig, eigval, eigvec, the procedure eigen, and the
// generalized forms eig(A, B), eigval(A, B), eigvec(A, B) and qz(A, B).
#include <initializer_list>
#include <string>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "classes/matrix_internal.h"
#include "operators/matrix_eigen.h"

namespace {

bool is_matrix_arg(const Symbol* s) { return bi_class(s) == CLS_MATRIX && s->u.obj; }


// One Matrix argument, or two for the generalized forms when `pair` allows.
int matrix_args(int n, StackCell* a, bool pair) {
  if (n == 1 && is_matrix_arg(a[0].sym)) return 1;
  if (pair && n == 2 && is_matrix_arg(a[0].sym) && is_matrix_arg(a[1].sym)) return 2;
  return -1;
}

}  // namespace

// balance(A): {T, B} with B = T^-1 * A * T.
int bi_balance(int n, StackCell* a, StackCell* r) {
  if (matrix_args(n, a, false) < 0) return -1;
  Matrix *T, *B;
  MatBalance(a[0].sym->u.mat, &T, &B);
  return bi_put_list(r, bi_matrix_list({T, B}));
}

// hess(A): {Q, H} with A = Q * H * Q'.
int bi_hess(int n, StackCell* a, StackCell* r) {
  if (matrix_args(n, a, false) < 0) return -1;
  Matrix *Q, *H;
  MatHessenberg(a[0].sym->u.mat, &Q, &H);
  return bi_put_list(r, bi_matrix_list({Q, H}));
}

// schur(A): {U, T} with A = U * T * U'.
int bi_schur(int n, StackCell* a, StackCell* r) {
  if (matrix_args(n, a, false) < 0) return -1;
  Matrix *U, *T;
  MatSchur(a[0].sym->u.mat, &U, &T);
  return bi_put_list(r, bi_matrix_list({U, T}));
}

// eig(A): {D, V} with A * V = V * D; eig(A, B): the same for A * V = B * V * D.
int bi_eig(int n, StackCell* a, StackCell* r) {
  const int k = matrix_args(n, a, true);
  if (k < 0) return -1;
  Matrix *values, *vectors;
  if (k == 1)
    MatEig(a[0].sym->u.mat, &values, &vectors);
  else
    MatGEig(a[0].sym->u.mat, a[1].sym->u.mat, &values, &vectors);
  Matrix* D = MatVecToDiag(values);
  MatUndef(values);
  return bi_put_list(r, bi_matrix_list({D, vectors}));
}

int bi_eigval(int n, StackCell* a, StackCell* r) {
  const int k = matrix_args(n, a, true);
  if (k < 0) return -1;
  return bi_put_matrix(r, CLS_MATRIX, k == 1 ? MatEigVal(a[0].sym->u.mat) : MatGEigVal(a[0].sym->u.mat, a[1].sym->u.mat));
}

int bi_eigvec(int n, StackCell* a, StackCell* r) {
  const int k = matrix_args(n, a, true);
  if (k < 0) return -1;
  return bi_put_matrix(r, CLS_MATRIX, k == 1 ? MatEigVec(a[0].sym->u.mat) : MatGEigVec(a[0].sym->u.mat, a[1].sym->u.mat));
}

// eigen(A): prints the eigenvalues as EigenValue(A) and the eigenvectors as
// EigenVector(A).
int bi_eigen(int n, StackCell* a, StackCell*) {
  if (matrix_args(n, a, false) < 0) return -1;
  const Matrix* m = a[0].sym->u.mat;
  Matrix *values, *vectors;
  MatEig(m, &values, &vectors);
  const std::string name = ObjName(m->name);
  ObjSetName(values, ("EigenValue(" + name + ")").c_str());
  ObjSetName(vectors, ("EigenVector(" + name + ")").c_str());
  MatPrint(values, MAT_FLAVOUR_MATRIX);
  MatPrint(vectors, MAT_FLAVOUR_MATRIX);
  MatUndef(values);
  MatUndef(vectors);
  return 0;
}

// qz(A, B): {AA, BB, Q, Z, V} with Q' * A * Z = AA and Q' * B * Z = BB.
int bi_qz(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !is_matrix_arg(a[0].sym) || !is_matrix_arg(a[1].sym)) return -1;
  Matrix *AA, *BB, *Q, *Z, *V;
  MatQZ(a[0].sym->u.mat, a[1].sym->u.mat, &AA, &BB, &Q, &Z, &V);
  return bi_put_list(r, bi_matrix_list({AA, BB, Q, Z, V}));
}
