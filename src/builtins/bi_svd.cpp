// Singular values and their family: svd, sing, singval, singleftvec,
// singrightvec, maxsing, minsing, rank, norm, kernel and pseudoinv.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "machine/symtab.h"
#include "operators/linear.h"
#include "operators/matrix_functions.h"
#include "operators/matrix_svd.h"

namespace {

// The Matrix operand of a one-argument form, or null when the form does not suit.
const Matrix* matrix_operand(int n, StackCell* a) {
  if (n != 1 || bi_class(a[0].sym) != CLS_MATRIX || !a[0].sym->u.obj) return nullptr;
  return a[0].sym->u.mat;
}

// The tolerance of rank, kernel and pseudoinv: the Real given, or when it is
// missing or negative MatFrobNorm(A) * EPS. False when the arguments do not suit.
bool operand_and_tolerance(int n, StackCell* a, const Matrix** m, double* tol) {
  if ((n != 1 && n != 2) || bi_class(a[0].sym) != CLS_MATRIX || !a[0].sym->u.obj) return false;
  if (n == 2 && bi_class(a[1].sym) != CLS_REAL) return false;
  *m = a[0].sym->u.mat;
  *tol = n == 2 ? a[1].sym->u.d : -1.0;
  const bool numeric = (*m)->cls == MAT_REAL || (*m)->cls == MAT_COMPLEX;
  if (*tol < 0.0) *tol = numeric ? MatFrobNorm(*m) * kivo_eps() : 0.0;
  return true;
}


// Prints m as "<title>(<operand's name>)" and releases it.
void print_named(Matrix* m, const char* title, const std::string& operand) {
  ObjSetName(m, (std::string(title) + "(" + operand + ")").c_str());
  MatPrint(m, MAT_FLAVOUR_MATRIX);
  MatUndef(m);
}

}  // namespace

// svd(A): {U, S, V} with A = U*S*V'.
int bi_svd(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  if (!m) return -1;
  SvdParts p = MatSVD(m, SvdEntry::Svd, true, true);
  Matrix* s = MatSingDiag(p.sigma, m->rows, m->cols);
  MatUndef(p.sigma);
  return bi_put_list(r, bi_matrix_list({p.U, s, p.V}));
}

int bi_singval(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  if (!m) return -1;
  return bi_put_matrix(r, CLS_MATRIX, MatSVD(m, SvdEntry::SingVal, false, false).sigma);
}

int bi_singleftvec(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  if (!m) return -1;
  SvdParts p = MatSVD(m, SvdEntry::SingLeftVec, true, false);
  MatUndef(p.sigma);
  return bi_put_matrix(r, CLS_MATRIX, p.U);
}

int bi_singrightvec(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  if (!m) return -1;
  SvdParts p = MatSVD(m, SvdEntry::SingRightVec, false, true);
  MatUndef(p.sigma);
  return bi_put_matrix(r, CLS_MATRIX, p.V);
}

int bi_maxsing(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  return m ? bi_put_real(r, MatMaxSingVal(m)) : -1;
}

int bi_minsing(int n, StackCell* a, StackCell* r) {
  const Matrix* m = matrix_operand(n, a);
  return m ? bi_put_real(r, MatMinSingVal(m)) : -1;
}

// sing(A): prints the singular values and both vector sets under names made
// from the operand's.
int bi_sing(int n, StackCell* a, StackCell*) {
  const Matrix* m = matrix_operand(n, a);
  if (!m) return -1;
  SvdParts p = MatSVD(m, SvdEntry::Svd, true, true);
  const std::string name = a[0].sym->name;
  print_named(p.sigma, "SingularValue", name);
  print_named(p.U, "SingularLeftVector", name);
  print_named(p.V, "SingularRightVector", name);
  return 0;
}

int bi_rank(int n, StackCell* a, StackCell* r) {
  const Matrix* m;
  double tol;
  if (!operand_and_tolerance(n, a, &m, &tol)) return -1;
  return bi_put_int(r, MatRank(m, tol));
}

int bi_kernel(int n, StackCell* a, StackCell* r) {
  const Matrix* m;
  double tol;
  if (!operand_and_tolerance(n, a, &m, &tol)) return -1;
  return bi_put_matrix(r, CLS_MATRIX, MatKernel(m, tol));
}

int bi_pseudoinv(int n, StackCell* a, StackCell* r) {
  const Matrix* m;
  double tol;
  if (!operand_and_tolerance(n, a, &m, &tol)) return -1;
  return bi_put_matrix(r, CLS_MATRIX, MatPseudoInv(m, tol));
}

// norm(A [, p]): p an Integer (2 without it), an infinite Real for the largest
// row sum, or "fro" for the Frobenius norm.
int bi_norm(int n, StackCell* a, StackCell* r) {
  if (n != 1 && n != 2) return -1;
  const int cls = bi_class(a[0].sym);
  if ((cls != CLS_MATRIX && cls != CLS_ARRAY) || !a[0].sym->u.obj) return -1;
  const Matrix* m = a[0].sym->u.mat;
  if (n == 1) return bi_put_real(r, MatNorm(m, 2));
  Symbol* p = a[1].sym;
  switch (bi_class(p)) {
    case CLS_INTEGER:
      return bi_put_real(r, MatNorm(m, p->u.i));
    case CLS_REAL:
      if (!std::isinf(p->u.d)) return -1;
      return bi_put_real(r, MatInfNorm(m));
    case CLS_STRING:
      if (!bi_is_string(p) || std::strcmp(bi_text(p), "fro") != 0) return -1;
      return bi_put_real(r, MatFrobNorm(m));
    default:
      return -1;
  }
}
