// Shape and construction builtins: Z, I, ONE, rand, randn, Rows, Cols, size,
// length, flips, shifts, rotations, diagonals, reshape and the sorts.
#include <climits>
#include <cstdint>

#include "builtins/bi_common.h"
#include "classes/list.h"

namespace {
enum class Fill { Zero, Identity, Ones };

// The result class of a value built "like A": an Array stays an Array,
// everything else gives a Matrix.
int like_class(const Symbol* s) { return bi_class(s) == CLS_ARRAY ? CLS_ARRAY : CLS_MATRIX; }

Matrix* build(Fill fill, int rows, int cols, int kind) {
  if (kind != MAT_REAL && kind != MAT_COMPLEX) bi_not_available();
  bool complex = kind == MAT_COMPLEX;
  switch (fill) {
    case Fill::Zero: return complex ? C_MatZDef2(rows, cols) : MatZDef2(rows, cols);
    case Fill::Identity: return complex ? C_MatIDef2(rows, cols) : MatIDef2(rows, cols);
    case Fill::Ones: return complex ? C_MatOneDef(rows, cols) : MatOneDef(rows, cols);
  }
  return nullptr;
}

// Square forms keep the one-size constructors (their messages say "Z(%d)").
Matrix* build_square(Fill fill, int n, int kind) {
  if (kind == MAT_REAL && fill == Fill::Zero) return MatZDef(n);
  if (kind == MAT_REAL && fill == Fill::Identity) return MatIDef(n);
  if (kind == MAT_COMPLEX && fill == Fill::Zero) return C_MatZDef(n);
  if (kind == MAT_COMPLEX && fill == Fill::Identity) return C_MatIDef(n);
  return build(fill, n, n, kind);
}

// A size multiplied by a block count; a product beyond the Integer range is
// no size at all.
bool scaled(int32_t count, int32_t size, int* out) {
  int64_t v = int64_t{count} * size;
  if (v > INT_MAX || v < INT_MIN) return false;
  *out = static_cast<int>(v);
  return true;
}

// Z, I and ONE: (n), (n, m), (A), (n, x) and (n, m, x). A Complex x selects
// complex elements; a matrix x gives n*rows(x) by m*cols(x) elements of its kind.
int construct(Fill fill, int n, StackCell* a, StackCell* r) {
  if (n == 1) {
    Symbol* x = a[0].sym;
    if (bi_is_int(x)) return bi_put_matrix(r, CLS_MATRIX, build_square(fill, x->u.i, MAT_REAL));
    if (bi_is_matrix(x)) {
      const Matrix* m = x->u.mat;
      return bi_put_matrix(r, like_class(x), build(fill, m->rows, m->cols, m->cls));
    }
    return -1;
  }
  if (n != 2 && n != 3) return -1;
  for (int k = 0; k < n - 1; ++k)
    if (!bi_is_int(a[k].sym)) return -1;
  int32_t rows = a[0].sym->u.i;
  Symbol* last = a[n - 1].sym;
  if (n == 2 && bi_is_int(last)) return bi_put_matrix(r, CLS_MATRIX, build(fill, rows, last->u.i, MAT_REAL));
  int32_t cols = n == 3 ? a[1].sym->u.i : rows;
  if (bi_is_complex(last)) {
    Matrix* m = n == 2 ? build_square(fill, rows, MAT_COMPLEX) : build(fill, rows, cols, MAT_COMPLEX);
    return bi_put_matrix(r, CLS_MATRIX, m);
  }
  if (bi_is_matrix(last)) {
    const Matrix* m = last->u.mat;
    int total_rows, total_cols;
    if (!scaled(rows, m->rows, &total_rows) || !scaled(cols, m->cols, &total_cols)) return -1;
    return bi_put_matrix(r, like_class(last), build(fill, total_rows, total_cols, m->cls));
  }
  int c = bi_class(last);
  if (c == CLS_POLYNOMIAL || c == CLS_RATIONAL) bi_not_available();
  return -1;
}

// rand, randn: () a Real; (n) n x n, (n, m), (A) A's size (an Array gives an Array).
int random(Matrix* (*def)(int, int), double (*draw)(), int n, StackCell* a, StackCell* r) {
  if (n == 0) return bi_put_real(r, draw());
  if (n == 1 && bi_is_int(a[0].sym)) return bi_put_matrix(r, CLS_MATRIX, def(a[0].sym->u.i, a[0].sym->u.i));
  if (n == 1 && bi_is_matrix(a[0].sym)) {
    const Matrix* m = a[0].sym->u.mat;
    return bi_put_matrix(r, like_class(a[0].sym), def(m->rows, m->cols));
  }
  if (n == 2 && bi_is_int(a[0].sym) && bi_is_int(a[1].sym))
    return bi_put_matrix(r, CLS_MATRIX, def(a[0].sym->u.i, a[1].sym->u.i));
  return -1;
}

// A matrix operation with an optional Integer count (default 1), keeping the class.
int counted(Matrix* (*f)(const Matrix*, int), int n, StackCell* a, StackCell* r) {
  if (n != 1 && n != 2) return -1;
  Symbol* x = a[0].sym;
  if (!bi_is_matrix(x) || (n == 2 && !bi_is_int(a[1].sym))) return -1;
  return bi_put_matrix(r, x->cls, f(x->u.mat, n == 2 ? a[1].sym->u.i : 1));
}

int whole(Matrix* (*f)(const Matrix*), int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return -1;
  return bi_put_matrix(r, a[0].sym->cls, f(a[0].sym->u.mat));
}

// A diagonal operation with an optional Integer diagonal number.
int diagonal(Matrix* (*main)(const Matrix*), Matrix* (*offset)(const Matrix*, int), int n, StackCell* a,
             StackCell* r) {
  if (n != 1 && n != 2) return -1;
  Symbol* x = a[0].sym;
  if (!bi_is_matrix(x) || (n == 2 && !bi_is_int(a[1].sym))) return -1;
  return bi_put_matrix(r, x->cls, n == 1 ? main(x->u.mat) : offset(x->u.mat, a[1].sym->u.i));
}
}  // namespace

int bi_Z(int n, StackCell* a, StackCell* r) { return construct(Fill::Zero, n, a, r); }
int bi_I(int n, StackCell* a, StackCell* r) { return construct(Fill::Identity, n, a, r); }
int bi_ONE(int n, StackCell* a, StackCell* r) { return construct(Fill::Ones, n, a, r); }
int bi_rand(int n, StackCell* a, StackCell* r) { return random(MatRandDef, RandUniform, n, a, r); }
int bi_randn(int n, StackCell* a, StackCell* r) { return random(MatRandnDef, RandNormal, n, a, r); }

int bi_Rows(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return -1;
  return bi_put_int(r, a[0].sym->u.mat->rows);
}

int bi_Cols(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return -1;
  return bi_put_int(r, a[0].sym->u.mat->cols);
}

// length: a String's length, a List's length, a matrix's larger dimension
// (0 when empty).
int bi_length(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_string(x)) return bi_put_int(r, x->u.str->length > 0 ? x->u.str->length : 0);
  if (bi_is_matrix(x)) {
    const Matrix* m = x->u.mat;
    return bi_put_int(r, MatIsEmpty(m) ? 0 : (m->rows > m->cols ? m->rows : m->cols));
  }
  if (bi_is_list(x)) return bi_put_int(r, x->u.list->length);
  return -1;
}

// size(A): the List {rows, columns}.
int bi_size(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return -1;
  const Matrix* m = a[0].sym->u.mat;
  return bi_put_list(r, ListElementsDef({ListItemInt(m->rows), ListItemInt(m->cols)}));
}

int bi_fliplr(int n, StackCell* a, StackCell* r) { return whole(MatFlipLR, n, a, r); }
int bi_flipud(int n, StackCell* a, StackCell* r) { return whole(MatFlipUD, n, a, r); }
int bi_shiftLeft(int n, StackCell* a, StackCell* r) { return counted(MatShiftLeft, n, a, r); }
int bi_shiftRight(int n, StackCell* a, StackCell* r) { return counted(MatShiftRight, n, a, r); }
int bi_shiftUp(int n, StackCell* a, StackCell* r) { return counted(MatShiftUp, n, a, r); }
int bi_shiftDown(int n, StackCell* a, StackCell* r) { return counted(MatShiftDown, n, a, r); }
int bi_rotateLeft(int n, StackCell* a, StackCell* r) { return counted(MatRotateLeft, n, a, r); }
int bi_rotateRight(int n, StackCell* a, StackCell* r) { return counted(MatRotateRight, n, a, r); }
int bi_rotateUp(int n, StackCell* a, StackCell* r) { return counted(MatRotateUp, n, a, r); }
int bi_rotateDown(int n, StackCell* a, StackCell* r) { return counted(MatRotateDown, n, a, r); }
int bi_vec2diag(int n, StackCell* a, StackCell* r) { return diagonal(MatVecToDiag, MatVecToDiag2, n, a, r); }
int bi_diag2vec(int n, StackCell* a, StackCell* r) { return diagonal(MatDiagToVec, MatDiagToVec2, n, a, r); }

// diag(x [, k]) goes both ways: a row or column vector becomes the square
// matrix with it on the (k-th) diagonal, any other matrix gives its (k-th)
// diagonal as a column. A 1 x 1 matrix is a vector, and both ways agree on it.
int bi_diag(int n, StackCell* a, StackCell* r) {
  if (n < 1 || !bi_is_matrix(a[0].sym)) return -1;
  if (MatIsVector(a[0].sym->u.mat)) return bi_vec2diag(n, a, r);
  return bi_diag2vec(n, a, r);
}

namespace {
// The sorted value (the argument's class) and the Index of the positions the
// elements had before sorting. mode 0: each row; 1: each column; 2: all
// elements as one sequence in storage order.
int sorted(int mode, int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_matrix(a[0].sym)) return -1;
  Symbol* x = a[0].sym;
  Matrix* index = nullptr;
  Matrix* values = MatSort(x->u.mat, &index, mode);
  List* l = ListElementsDef({ListItemObj(x->cls, values), ListItemObj(CLS_INDEX, index)});
  MatUndef(values);
  MatUndef(index);
  return bi_put_list(r, l);
}
}  // namespace

int bi_sort(int n, StackCell* a, StackCell* r) { return sorted(2, n, a, r); }
int bi_sort_row(int n, StackCell* a, StackCell* r) { return sorted(0, n, a, r); }
int bi_sort_col(int n, StackCell* a, StackCell* r) { return sorted(1, n, a, r); }

// reshape(A, rows, cols): the same elements in storage order, A's class kept.
int bi_reshape(int n, StackCell* a, StackCell* r) {
  if (n != 3 || !bi_is_matrix(a[0].sym) || !bi_is_int(a[1].sym) || !bi_is_int(a[2].sym)) return -1;
  Matrix* m = MatDup(a[0].sym->u.mat);
  MatReshape(m, a[1].sym->u.i, a[2].sym->u.i);
  return bi_put_matrix(r, a[0].sym->cls, m);
}
