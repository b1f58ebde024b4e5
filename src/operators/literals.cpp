// Bracket literals ([...] rows, stacked rows and series) and the complex
// constructors (x, y), (x, :) and (:, y).
#include <string>
#include <vector>

#include "classes/polynomial.h"
#include "classes/rational.h"
#include "machine/machine.h"
#include "operators/operand.h"
#include "operators/submatrix.h"

namespace {
// An operand of a matrix literal that cannot be an element or a block.
[[noreturn]] void RefuseMatrixElement(const Symbol* s) { execerror_symbols("Not suitable elements in matrix", s); }

// Level of an element in a row: 1 number, 2 Complex, 3 Polynomial, 4 Rational, 5 matrix, 6 String.
int element_level(const Symbol* s) {
  switch (s->cls) {
    case CLS_INTEGER: case CLS_REAL: return 1;
    case CLS_COMPLEX: return 2;
    case CLS_POLYNOMIAL: return 3;
    case CLS_RATIONAL: return 4;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: return 5;
    case CLS_STRING: return 6;
    default: return 0;
  }
}

// A scalar element as a 1 x 1 matrix of its kind.
Matrix* element_matrix(Symbol* s) {
  if (is_number(s)) return MatFillDef(1, 1, real_of(s));
  if (s->cls == CLS_COMPLEX) return C_MatFillDef(1, 1, complex_of(s));
  // A polynomial or rational with complex coefficients makes the complex kind.
  if (s->cls == CLS_POLYNOMIAL) {
    Matrix* m = P_MatFillDef(1, 1, s->u.poly);
    if (s->u.poly->cls == POLY_COMPLEX) m->cls = MAT_CPOLY;
    return m;
  }
  if (s->cls == CLS_RATIONAL) {
    Matrix* m = R_MatFillDef(1, 1, s->u.rat);
    if (s->u.rat->cls == POLY_COMPLEX) m->cls = MAT_CRAT;
    return m;
  }
  if (is_matrix_class(s->cls)) return MatDup(s->u.mat);
  RefuseMatrixElement(s);
}

void release_all(OperandList& cells) {
  for (Symbol* s : cells) release_operand(s);
}

}  // namespace

/* matrix_row [n]: pops n elements; pushes their row (a Matrix) or their concatenated text. */
void matrix_row() {
  int n = static_cast<int>((pc++)->n);
  OperandList e(static_cast<size_t>(n));
  for (int k = n - 1; k >= 0; --k) e[static_cast<size_t>(k)] = pop();
  int level = 0;
  bool strings = false, values = false;
  for (Symbol* s : e) {
    require_set(s);
    int l = element_level(s);
    if (s->cls == CLS_LIST || l == 0 || (s->type != VAR && s->type != CONST))
      RefuseMatrixElement(s);
    (l == 6 ? strings : values) = true;
    if (strings && values) execerror_symbols("String and values are used in matrix", s);
    if (l > level) level = l;
  }
  Symbol* result;
  if (n == 0) {
    result = new_matrix(CLS_MATRIX, MatDef("", 0, 0));
  } else if (level == 6) {
    kxString* text = kxStringEmpty();
    for (Symbol* s : e) {
      kxString* joined = kxStringAdd(text, s->u.str);
      kxStringUndef(text);
      text = joined;
    }
    result = new_string(text);
  } else if (level == 1) {
    Matrix* m = MatDef("", 1, n);
    for (int k = 0; k < n; ++k) m->real[k] = real_of(e[static_cast<size_t>(k)]);
    result = new_matrix(CLS_MATRIX, m);
  } else if (level == 2) {
    Matrix* m = C_MatDef("", 1, n);
    for (int k = 0; k < n; ++k) m->comp[k] = complex_of(e[static_cast<size_t>(k)]);
    result = new_matrix(CLS_MATRIX, m);
  } else {
    // Horizontal concatenation; an empty operand is skipped.
    Matrix* row = MatDef("", 0, 0);
    for (Symbol* s : e) {
      Matrix* piece = element_matrix(s);
      Matrix* joined = MatCatRow(row, piece);
      MatUndef(piece);
      MatUndef(row);
      row = joined;
    }
    result = new_matrix(CLS_MATRIX, row);
  }
  release_all(e);
  push(result);
}

/* matrix_rows [n]: pops n rows already built; pushes them stacked (a Matrix). */
void matrix_rows() {
  int n = static_cast<int>((pc++)->n);
  OperandList rows(static_cast<size_t>(n));
  for (int k = n - 1; k >= 0; --k) rows[static_cast<size_t>(k)] = pop();
  for (Symbol* s : rows) {
    require_set(s);
    if (s->cls == CLS_STRING) execerror_symbols("String and values are used in matrix", s);
    if (!is_matrix_class(s->cls)) RefuseMatrixElement(s);
  }
  Matrix* stacked = MatDef("", 0, 0);
  for (Symbol* s : rows) {
    Matrix* joined = MatCatColumn(stacked, s->u.mat);
    MatUndef(stacked);
    stacked = joined;
  }
  Symbol* result = new_matrix(CLS_MATRIX, stacked);
  release_all(rows);
  push(result);
}

/* matrix_series [n]: pops the parts of [a:b] or [a:b:c]; pushes the series as an Array. */
void matrix_series() {
  int n = static_cast<int>((pc++)->n);
  OperandList part(static_cast<size_t>(n));
  for (int k = n - 1; k >= 0; --k) part[static_cast<size_t>(k)] = pop();
  for (Symbol* s : part) require_set(s);
  for (Symbol* s : part)
    if (!is_number(s)) execerror_symbols("Incorrect series", s);
  if (n != 2 && n != 3) execerror_symbols("Incorrect series", part.empty() ? nullptr : part[0]);
  double start = real_of(part[0]);
  Matrix* m;
  if (n == 2) {
    double end = real_of(part[1]);
    m = MakeSeries(start, end, end > start ? 1.0 : (end < start ? -1.0 : 0.0));
  } else {
    m = MakeSeries(start, real_of(part[2]), real_of(part[1]));
  }
  Symbol* result = new_matrix(CLS_ARRAY, m);
  release_all(part);
  push(result);
}

/* make_complex: pops y, then x; pushes x + i y. */
void make_complex() {
  Symbol* y = pop();
  Symbol* x = pop();
  require_set(x);
  require_set(y);
  Symbol* result;
  if (is_number(x) && is_number(y)) {
    result = new_complex(CV(real_of(x), real_of(y)));
  } else if ((x->cls == CLS_MATRIX || x->cls == CLS_ARRAY) && x->cls == y->cls) {
    if (x->u.mat->cls != y->u.mat->cls || x->u.mat->cls != MAT_REAL)
      execerror_symbols("Not appropriate elements", x, y);
    result = new_matrix(x->cls, MatRealAndImag(x->u.mat, y->u.mat));
  } else {
    execerror_symbols("Not Appropriate elements of complex value", x, y);
  }
  release_operand(x);
  release_operand(y);
  push(result);
}

namespace {
// One-sided constructor: the value as the real part (imaginary = false) or the imaginary part.
void one_sided(bool imaginary) {
  Symbol* v = pop();
  require_set(v);
  Symbol* result;
  if (is_number(v)) {
    double x = real_of(v);
    result = new_complex(imaginary ? CV(0.0, x) : CV(x, 0.0));
  } else if (v->cls == CLS_MATRIX || v->cls == CLS_ARRAY) {
    const Matrix* m = v->u.mat;
    if (m->cls == MAT_COMPLEX) {
      result = new_matrix(v->cls, MatDup(m));
    } else if (m->cls == MAT_REAL) {
      Matrix* zero = MatZDef2(m->rows, m->cols);
      Matrix* c = imaginary ? MatRealAndImag(zero, m) : MatRealAndImag(m, zero);
      MatUndef(zero);
      result = new_matrix(v->cls, c);
    } else {
      execerror_symbols(OBJ_MSG_NOT_APPROPRIATE_ELEMENT, v);
    }
  } else {
    execerror_symbols("Not Appropriate elements of complex value", v);
  }
  release_operand(v);
  push(result);
}
}  // namespace

/* make_complex_real: pops x; pushes x + i 0. */
void make_complex_real() { one_sided(false); }
/* make_complex_imag: pops y; pushes 0 + i y. */
void make_complex_imag() { one_sided(true); }
