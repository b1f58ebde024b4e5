// Reductions (sum, prod, mean, std, max, min, all, any, cumsum, cumprod with
// their _row and _col forms), norms and measures, find and the cross product.
// Whole-matrix forms give a scalar of the element kind (an Index gives an
// Integer); the row and column forms keep the class, except all and any,
// whose row and column forms are Arrays. maximum and minimum give Lists of
// the extremes with their positions.
#include <cstdint>

#include "builtins/bi_common.h"
#include "core/scalar_math.h"
#include "classes/list.h"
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
  return a[0].sym->cls == CLS_INDEX ? bi_put_int(r, scalar_math::truncate_to_int(v)) : bi_put_real(r, v);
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

namespace {
// The "%s" of a list-wrapper context: the matrix's name, "{...}" when it has none.
const char* name_or_braces(const Matrix* m) { return m->name && m->name[0] ? m->name : "{...}"; }

// ListMatMaximumElem / ListMatMinimumElem: the first extreme element with its
// position: {value, row, column}; {value, column} for one row; {value, row}
// for one column of several rows. The value is Real, or Complex for a complex
// matrix (chosen by modulus).
int extreme_with_position(bool want_max, int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  if (!m) return -1;
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) {
    ListFail(ObjContext("%s(%s)", want_max ? "maximum" : "minimum", name_or_braces(m)),
             want_max ? "ListMatMaximumElem()" : "ListMatMinimumElem()", "Not a real nor a complex matrix");
  }
  int row = 0, col = 0;
  ListItem value;
  Complex* c = nullptr;
  if (m->cls == MAT_COMPLEX) {
    ComplexValue v = want_max ? C_MatMaximumElem(m, &row, &col) : C_MatMinimumElem(m, &row, &col);
    c = CompDef("", v.re, v.im);
    value = ListItemObj(CLS_COMPLEX, c);
  } else {
    value = ListItemReal(want_max ? MatMaximumElem(m, &row, &col) : MatMinimumElem(m, &row, &col));
  }
  List* l;
  if (m->rows == 1)
    l = ListElementsDef({value, ListItemInt(col)});
  else if (m->cols == 1)
    l = ListElementsDef({value, ListItemInt(row)});
  else
    l = ListElementsDef({value, ListItemInt(row), ListItemInt(col)});
  if (c) CompUndef(c);
  return bi_put_list(r, l);
}

// ListMatMaximum / ListMatMinimum: {extremes of each row (flag 0) or column
// (flag 1), in the argument's class; Index of their positions}.
int extremes_with_positions(bool want_max, int flag, int n, StackCell* a, StackCell* r) {
  const Matrix* m = operand(n, a);
  if (!m) return -1;
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) {
    ListFail(ObjContext("%s_%s(%s)", want_max ? "maximum" : "minimum", flag == kRow ? "row" : "col", name_or_braces(m)),
             want_max ? "ListMatMaximum()" : "ListMatMinimum()", "Not a real nor a complex matrix");
  }
  Matrix* index = nullptr;
  Matrix* values = want_max ? MatMaximum(m, &index, flag) : MatMininum(m, &index, flag);
  List* l = ListElementsDef({ListItemObj(a[0].sym->cls, values), ListItemObj(CLS_INDEX, index)});
  MatUndef(values);
  MatUndef(index);
  return bi_put_list(r, l);
}
}  // namespace

int bi_maximum(int n, StackCell* a, StackCell* r) { return extreme_with_position(true, n, a, r); }
int bi_maximum_row(int n, StackCell* a, StackCell* r) { return extremes_with_positions(true, kRow, n, a, r); }
int bi_maximum_col(int n, StackCell* a, StackCell* r) { return extremes_with_positions(true, kCol, n, a, r); }
int bi_minimum(int n, StackCell* a, StackCell* r) { return extreme_with_position(false, n, a, r); }
int bi_minimum_row(int n, StackCell* a, StackCell* r) { return extremes_with_positions(false, kRow, n, a, r); }
int bi_minimum_col(int n, StackCell* a, StackCell* r) { return extremes_with_positions(false, kCol, n, a, r); }
