// Reductions (sum, prod, mean, std, max, min, all, any, cumsum, cumprod with
// their _row and _col forms), norms and measures, find and the cross product.
// Whole-matrix forms give a scalar of the element kind (an Index gives an
// Integer); the row and column forms keep the class, except all and any,
// whose row and column forms are Arrays.
#include <cstdint>

#include "builtins/bi_common.h"
#include "operators/matrix_functions.h"

namespace {
using Along = Matrix* (*)(const Matrix*, int);
constexpr int kRow = 0;
constexpr int kCol = 1;

const Matrix* operand(int n, StackCell* a) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return nullptr;
  return a[0].sym->u.mat;
}

int along(Along f, int flag, int n, StackCell* a, StackCell* r, int result_class = 0) {
  const Matrix* m = operand(n, a);
  if (!m) return -1;
  return bi_put_matrix(r, result_class ? result_class : a[0].sym->cls, f(m, flag));
}

int scalar_of_kind(double (*real)(const Matrix*), ComplexValue (*comp)(const Matrix*), int n, StackCell* a,
                   StackCell* r) {
  const Matrix* m = operand(n, a);
  if (!m) return -1;
  if (m->cls == MAT_COMPLEX) {
    ComplexValue c = comp(m);
    return bi_put_complex(r, CompDef("", c.re, c.im));
  }
  double v = real(m);
  return a[0].sym->cls == CLS_INDEX ? bi_put_int(r, static_cast<int32_t>(v)) : bi_put_real(r, v);
}

int truth(int (*f)(const Matrix*), int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  return m ? bi_put_int(r, f(m)) : -1;
}

int running(Matrix* (*f)(const Matrix*), int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  return m ? bi_put_matrix(r, a[0].sym->cls, f(m)) : -1;
}
}  // namespace

int bi_sum(int n, StackCell* a, StackCell* r) { return scalar_of_kind(MatSumElem, C_MatSumElem, n, a, r); }
int bi_sum_row(int n, StackCell* a, StackCell* r) { return along(MatSum, kRow, n, a, r); }
int bi_sum_col(int n, StackCell* a, StackCell* r) { return along(MatSum, kCol, n, a, r); }
int bi_prod(int n, StackCell* a, StackCell* r) { return scalar_of_kind(MatProdElem, C_MatProdElem, n, a, r); }
int bi_prod_row(int n, StackCell* a, StackCell* r) { return along(MatProd, kRow, n, a, r); }
int bi_prod_col(int n, StackCell* a, StackCell* r) { return along(MatProd, kCol, n, a, r); }
int bi_mean(int n, StackCell* a, StackCell* r) { return scalar_of_kind(MatMeanElem, C_MatMeanElem, n, a, r); }
int bi_mean_row(int n, StackCell* a, StackCell* r) { return along(MatMean, kRow, n, a, r); }
int bi_mean_col(int n, StackCell* a, StackCell* r) { return along(MatMean, kCol, n, a, r); }
int bi_std(int n, StackCell* a, StackCell* r) { return scalar_of_kind(MatStdDevElem, C_MatStdDevElem, n, a, r); }
int bi_std_row(int n, StackCell* a, StackCell* r) { return along(MatStdDev, kRow, n, a, r); }
int bi_std_col(int n, StackCell* a, StackCell* r) { return along(MatStdDev, kCol, n, a, r); }
int bi_max_row(int n, StackCell* a, StackCell* r) { return along(MatMax, kRow, n, a, r); }
int bi_max_col(int n, StackCell* a, StackCell* r) { return along(MatMax, kCol, n, a, r); }
int bi_min_row(int n, StackCell* a, StackCell* r) { return along(MatMin, kRow, n, a, r); }
int bi_min_col(int n, StackCell* a, StackCell* r) { return along(MatMin, kCol, n, a, r); }
int bi_all(int n, StackCell* a, StackCell* r) { return truth(MatAllElem, n, a, r); }
int bi_all_row(int n, StackCell* a, StackCell* r) { return along(MatAll, kRow, n, a, r, CLS_ARRAY); }
int bi_all_col(int n, StackCell* a, StackCell* r) { return along(MatAll, kCol, n, a, r, CLS_ARRAY); }
int bi_any(int n, StackCell* a, StackCell* r) { return truth(MatAnyElem, n, a, r); }
int bi_any_row(int n, StackCell* a, StackCell* r) { return along(MatAny, kRow, n, a, r, CLS_ARRAY); }
int bi_any_col(int n, StackCell* a, StackCell* r) { return along(MatAny, kCol, n, a, r, CLS_ARRAY); }
int bi_cumsum(int n, StackCell* a, StackCell* r) { return running(MatCumSumElem, n, a, r); }
int bi_cumsum_row(int n, StackCell* a, StackCell* r) { return along(MatCumSum, kRow, n, a, r); }
int bi_cumsum_col(int n, StackCell* a, StackCell* r) { return along(MatCumSum, kCol, n, a, r); }
int bi_cumprod(int n, StackCell* a, StackCell* r) { return running(MatCumProdElem, n, a, r); }
int bi_cumprod_row(int n, StackCell* a, StackCell* r) { return along(MatCumProd, kRow, n, a, r); }
int bi_cumprod_col(int n, StackCell* a, StackCell* r) { return along(MatCumProd, kCol, n, a, r); }
int bi_frobnorm_row(int n, StackCell* a, StackCell* r) { return along(MatFrobNorms, kRow, n, a, r); }
int bi_frobnorm_col(int n, StackCell* a, StackCell* r) { return along(MatFrobNorms, kCol, n, a, r); }

int bi_infnorm(int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  return m ? bi_put_real(r, MatInfNorm(m)) : -1;
}

// trace(A): of the element kind (Real or Complex).
int bi_trace(int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  if (!m || a[0].sym->cls != CLS_MATRIX) return -1;
  if (m->cls == MAT_COMPLEX) {
    ComplexValue c = C_MatTrace(m);
    return bi_put_complex(r, CompDef("", c.re, c.im));
  }
  return bi_put_real(r, MatTrace(m));
}

// find(A): the Index of the positions of the non-zero elements.
int bi_find(int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  return m ? bi_put_matrix(r, CLS_INDEX, MatFindNonZeroElem(m)) : -1;
}

// vectorprod(a, b): the cross product of two 3-vectors, a's class.
int bi_vectorprod(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_matrix(a[0].sym) || !bi_is_matrix(a[1].sym)) return -1;
  return bi_put_matrix(r, a[0].sym->cls, MatVectorProduct(a[0].sym->u.mat, a[1].sym->u.mat));
}
