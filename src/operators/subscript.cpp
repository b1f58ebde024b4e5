// Subscript instructions of the matrix forms: a(k), a(r), a(i, j), the row,
// column and range forms, and the block forms a(i, j, b).
#include <cmath>

#include "classes/matrix_internal.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "operators/class_trans.h"
#include "core/errors.h"
#include "core/options.h"
#include "operators/matrix_arith.h"
#include "machine/stack_fast.h"
#include "operators/subscript_common.h"

namespace {

// Shared message for operands that are not of a matrix class.
const char* const kBaseMessage = "Argument must be matrix, array or index";

void require_base(Symbol* a, Symbol* sub) {
  // The operand must be set before its class is tested.
  require_set(a);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a, sub);
}

// Element k (or (i, j)) as a scalar: Real, Integer for an Index, Complex,
// Polynomial or Rational.
Symbol* element_symbol(Symbol* a, long offset) {
  // offset is 0-based, in storage order.
  Matrix* m = a->u.mat;
  if (m->cls == MAT_REAL) {
    double x = m->real[offset];
    // An Index operand yields Integer elements rather than Real ones.
    if (a->cls == CLS_INDEX) return new_int(ClassTransRealToInteger(x));
    return new_real(x);
  }
  if (m->cls == MAT_COMPLEX) return new_complex(m->comp[offset]);
  // Polynomial and rational elements are returned through PolyDup and RatDup of the element rather
  // than the element itself; any remaining kind is taken as rational.
  if (MatIsPolyClass(m->cls)) return new_object(CLS_POLYNOMIAL, PolyDup(m->poly[offset]));
  return new_object(CLS_RATIONAL, RatDup(m->rat[offset]));
}

void finish(Symbol* result, std::initializer_list<Symbol*> operands) {
  // Operands are released only after the result has been built from them, and null entries are
  // skipped.
  for (Symbol* s : operands)
    if (s) release_operand_fast(s);
  push_fast(result);
}

}  // namespace

/* subscript_1: pops k, then a; pushes a(k). */
void subscript_1() {
  // k is on top of the stack, so it is popped before a.
  Symbol* k = pop_fast();
  Symbol* a = pop_fast();
  require_set(k);
  if (!is_subscript_class(k)) execerror_symbols("Arguments must be integer, index or array", a, k);
  require_base(a, k);
  Symbol* result;
  if (k->cls == CLS_INTEGER) {
    Matrix* m = a->u.mat;
    // An Integer must lie in 1 ... element count; the message names MatGetVecPtr.
    if (k->u.i < 1 || k->u.i > MatCount(m)) {
      MatFail(ObjContext("%s(%d)", MatCtx(m).c_str(), k->u.i), "MatGetVecPtr()", OBJ_MSG_NOT_SUITABLE_INDEX, m);
    }
    result = element_symbol(a, k->u.i - 1);
  } else {
    // Other subscript kinds become a position matrix, passed as an IndexList and released after
    // extraction.
    Matrix* p = position_list(k);
    result = new_matrix(a->cls, MatGetVecSubMatrix(a->u.mat, p));
    MatUndef(p);
  }
  finish(result, {k, a});
}

/* subscript_range [n]: pops the n parts of the range, then a; pushes a(r). */
void subscript_range() {
  // The part count is read from the instruction stream, which advances pc.
  int n = static_cast<int>((pc++)->n);
  RangeOperand r = pop_range(n);
  Symbol* a = pop();
  require_set(a);
  if (!r.valid) execerror_symbols("Incorrect range of vector", a);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a);
  Matrix* m = a->u.mat;
  const int count = static_cast<int>(MatCount(m));
  Matrix* cut;
  // A contiguous range over a row or column vector is a plain cut; other ranges become a series
  // over the element count.
  if (r.contiguous() && m->rows == 1) {
    cut = MatCut(m, 1, r.start(), 1, r.end(m->cols));
  } else if (r.contiguous() && m->cols == 1) {
    cut = MatCut(m, r.start(), 1, r.end(m->rows), 1);
  } else {
    cut = MatGetVecSubMatrix(m, series_of(r, count));
  }
  Symbol* result = new_matrix(a->cls, cut);
  // The range is released only after the result exists.
  r.release();
  finish(result, {a});
}

/* subscript_2: pops j, i, then a; pushes a(i, j). */
void subscript_2() {
  Symbol* j = pop_fast();
  Symbol* i = pop_fast();
  Symbol* a = pop_fast();
  require_set(a);
  require_set(i);
  require_set(j);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a, i);
  if (!is_subscript_class(i)) execerror_symbols("Arguments must be integer, index or array", a, i);
  if (!is_subscript_class(j)) execerror_symbols("Arguments must be integer, index, or array", a, j);
  Symbol* result;
  Matrix* m = a->u.mat;
  if (i->cls == CLS_INTEGER && j->cls == CLS_INTEGER) {
    int r = i->u.i, c = j->u.i;
    if (r < 1 || c < 1 || r > m->rows || c > m->cols) {
      MatFail(ObjContext("%s(%d,%d)", MatCtx(m).c_str(), r, c), "MatGetPtr()", OBJ_MSG_NOT_SUITABLE_INDEX, m);
    }
    // The offset is computed in long: a(2, 3) of a 3 x 4 matrix reads offset 1 * 4 + 2 = 6.
    result = element_symbol(a, static_cast<long>(r - 1) * m->cols + (c - 1));
  } else {
    // Mixed Integer and list subscripts both become position lists.
    Matrix* rows = position_list(i);
    Matrix* cols = position_list(j);
    result = new_matrix(a->cls, MatGetSubMatrix(m, rows, cols));
    MatUndef(rows);
    MatUndef(cols);
  }
  finish(result, {j, i, a});
}

namespace {
// a(i, :) and a(:, j): an Integer gives the row (column) vector, a list the sub-matrix.
void row_or_column_all(bool row) {
  Symbol* s = pop();
  Symbol* a = pop();
  require_set(a);
  require_set(s);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a, s);
  if (!is_subscript_class(s)) err_argument_not_position(a, s);
  Matrix* m = a->u.mat;
  Matrix* r;
  if (s->cls == CLS_INTEGER) {
    // An Integer picks one whole row or column.
    r = row ? MatRowVector(m, s->u.i) : MatColumnVector(m, s->u.i);
  } else {
    Matrix* listed = position_list(s);
    // A list is crossed with every position of the other dimension.
    IndexList all = all_positions(row ? m->cols : m->rows);
    r = row ? MatGetSubMatrix(m, listed, all) : MatGetSubMatrix(m, all, listed);
    MatUndef(listed);
  }
  finish(new_matrix(a->cls, r), {s, a});
}

// a(r, :) and a(:, r).
void range_all(bool row) {
  int n = static_cast<int>((pc++)->n);
  RangeOperand r = pop_range(n);
  Symbol* a = pop();
  require_set(a);
  if (!r.valid) execerror_symbols("Incorrect range of rows", a);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a);
  Matrix* m = a->u.mat;
  Matrix* cut;
  int last = row ? m->rows : m->cols;
  // A contiguous range cuts across the full span of the other dimension.
  if (r.contiguous()) {
    cut = row ? MatCut(m, r.start(), 1, r.end(last), m->cols) : MatCut(m, 1, r.start(), m->rows, r.end(last));
  } else {
    IndexList listed = series_of(r, last);
    IndexList all = all_positions(row ? m->cols : m->rows);
    cut = row ? MatGetSubMatrix(m, listed, all) : MatGetSubMatrix(m, all, listed);
  }
  Symbol* result = new_matrix(a->cls, cut);
  r.release();
  finish(result, {a});
}

// a(r, j) (range_first) and a(i, r).
void range_and_single(bool range_first) {
  int n = static_cast<int>((pc++)->n);
  Symbol* s = nullptr;
  RangeOperand r;
  // For a(r, j) the single subscript was pushed last and is popped first; for a(i, r) the range is
  // on top.
  if (range_first) {
    s = pop();
    r = pop_range(n);
  } else {
    r = pop_range(n);
    s = pop();
  }
  Symbol* a = pop();
  require_set(a);
  require_set(s);
  if (!r.valid) execerror_symbols("Incorrect range of rows", a);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a, s);
  if (!is_subscript_class(s)) err_argument_not_position(a, s);
  Matrix* m = a->u.mat;
  int last = range_first ? m->rows : m->cols;
  Matrix* cut;
  // Only an Integer with a contiguous range becomes a one-row or one-column cut; everything else
  // goes through lists.
  if (s->cls == CLS_INTEGER && r.contiguous()) {
    int k = s->u.i, e = r.end(last);
    cut = range_first ? MatCut(m, r.start(), k, e, k) : MatCut(m, k, r.start(), k, e);
  } else {
    Matrix* listed = position_list(s);
    IndexList series = series_of(r, last);
    cut = range_first ? MatGetSubMatrix(m, series, listed) : MatGetSubMatrix(m, listed, series);
    MatUndef(listed);
  }
  Symbol* result = new_matrix(a->cls, cut);
  r.release();
  finish(result, {s, a});
}
}  // namespace

void subscript_row_all() { row_or_column_all(true); }
void subscript_all_col() { row_or_column_all(false); }
void subscript_range_all() { range_all(true); }
void subscript_all_range() { range_all(false); }
void subscript_range_col() { range_and_single(true); }
void subscript_row_range() { range_and_single(false); }

/* subscript_range_range [n1] [n2]: pops both ranges, then a. */
void subscript_range_range() {
  // Both part counts are read in instruction order, then the column range is popped first because
  // it was pushed last.
  int n1 = static_cast<int>((pc++)->n);
  int n2 = static_cast<int>((pc++)->n);
  RangeOperand cols = pop_range(n2);
  RangeOperand rows = pop_range(n1);
  Symbol* a = pop();
  require_set(a);
  if (!rows.valid || !cols.valid) err_incorrect_range(a);
  if (!is_matrix_class(a->cls)) execerror_symbols(kBaseMessage, a);
  Matrix* m = a->u.mat;
  Matrix* cut;
  if (rows.contiguous() && cols.contiguous()) {
    cut = MatCut(m, rows.start(), cols.start(), rows.end(m->rows), cols.end(m->cols));
  } else {
    cut = MatGetSubMatrix(m, series_of(rows, m->rows), series_of(cols, m->cols));
  }
  Symbol* result = new_matrix(a->cls, cut);
  rows.release();
  cols.release();
  finish(result, {a});
}

// ---- block subscripts --------------------------------------------------------------

namespace {

// One block dimension as written: an Integer/Index/mask, a range, or `:`.
struct BlockDim {
  // Defaults to ALL, which needs neither a subscript nor a range.
  enum Kind { SINGLE, RANGE, ALL } kind = ALL;
  Symbol* sub = nullptr;
  RangeOperand range;
};

// Block indices of one dimension, 1-based. At level 4 the written indices
// count from 0 and are raised by one here. A listed dimension leaves its
// temporary list in `hold`.
IndexList block_list(const BlockDim& d, int blocks, Matrix*& hold) {
  // At level 4 block indices count from 0.
  const bool zero_based = g_opt.compat_level == 4;
  switch (d.kind) {
    case BlockDim::ALL: return all_positions(blocks);
    // At level 4 the range is judged against the last 0-based block, blocks - 1, and 1 is passed
    // as the extra argument.
    case BlockDim::RANGE: return series_of(d.range, zero_based ? blocks - 1 : blocks, zero_based ? 1 : 0);
    case BlockDim::SINGLE: break;
  }
  hold = position_list(d.sub);
  if (zero_based) {
    // MatIncrement gives a new matrix; the old list is released and the raised one replaces it in
    // `hold`.
    Matrix* raised = MatIncrement(hold);
    MatUndef(hold);
    hold = raised;
  }
  return hold;
}

// Pops the operands of a block form: a, the two dimensions (popped in reverse), b.
void block_subscript(BlockDim::Kind first, BlockDim::Kind second) {
  // Part counts exist only for range dimensions and are read in written order.
  int n1 = first == BlockDim::RANGE ? static_cast<int>((pc++)->n) : 0;
  int n2 = second == BlockDim::RANGE ? static_cast<int>((pc++)->n) : 0;
  // b is on top, then the dimensions in reverse, then a.
  Symbol* b = pop();
  BlockDim d[2];
  d[0].kind = first;
  d[1].kind = second;
  int counts[2] = {n1, n2};
  for (int k = 1; k >= 0; --k) {
    if (d[k].kind == BlockDim::SINGLE) d[k].sub = pop();
    if (d[k].kind == BlockDim::RANGE) d[k].range = pop_range(counts[k]);
  }
  Symbol* a = pop();
  require_set(a);
  require_set(b);
  for (auto& dim : d) {
    if (dim.sub) require_set(dim.sub);
    if (dim.kind == BlockDim::RANGE && !dim.range.valid) err_incorrect_range(a);
  }
  if (a->cls != CLS_MATRIX && a->cls != CLS_ARRAY) execerror_symbols("Argument must be matrix or array", a);
  for (auto& dim : d)
    if (dim.sub && !is_subscript_class(dim.sub)) execerror_symbols("Arguments must be integer, index or array", a, dim.sub);
  // b must be a matrix; only its shape is used, as the block height and width.
  if (b->cls != CLS_MATRIX) execerror_symbols("Arguments must be matrix", a, b);
  Matrix* m = a->u.mat;
  const int bh = b->u.mat->rows, bw = b->u.mat->cols;
  Matrix* r;
  if (d[0].sub && d[1].sub && d[0].sub->cls == CLS_INTEGER && d[1].sub->cls == CLS_INTEGER) {
    // Block positions are judged unwrapped: block -2147483647 is not block 1.
    long i = d[0].sub->u.i, j = d[1].sub->u.i;
    // At level 4 both Integer block indices are raised to 1-based.
    if (g_opt.compat_level == 4) {
      ++i;
      ++j;
    }
    // Block (i, j) spans rows (i - 1) * bh + 1 ... i * bh; with i = 2, j = 3, bh = 2 and bw = 3,
    // rows 3 ... 4 and columns 7 ... 9.
    r = MatCut(m, (i - 1) * bh + 1, (j - 1) * bw + 1, i * bh, j * bw);
  } else {
    Matrix* held[2] = {nullptr, nullptr};
    // Block counts are floors, so a partial trailing block is not addressable, and a zero block
    // size gives no blocks.
    IndexList rows = block_list(d[0], bh > 0 ? m->rows / bh : 0, held[0]);
    IndexList cols = block_list(d[1], bw > 0 ? m->cols / bw : 0, held[1]);
    r = MatGetBlockSubMatrix(m, rows, cols, bh, bw);
    // The temporary lists are released only after extraction, since the IndexLists read from them.
    for (Matrix* h : held)
      if (h) MatUndef(h);
  }
  Symbol* result = new_matrix(a->cls, r);
  for (auto& dim : d) {
    if (dim.sub) release_operand(dim.sub);
    dim.range.release();
  }
  finish(result, {b, a});
}

}  // namespace

void block_subscript_s_s() { block_subscript(BlockDim::SINGLE, BlockDim::SINGLE); }
void block_subscript_r_s() { block_subscript(BlockDim::RANGE, BlockDim::SINGLE); }
void block_subscript_s_r() { block_subscript(BlockDim::SINGLE, BlockDim::RANGE); }
void block_subscript_r_r() { block_subscript(BlockDim::RANGE, BlockDim::RANGE); }
void block_subscript_s_all() { block_subscript(BlockDim::SINGLE, BlockDim::ALL); }
void block_subscript_r_all() { block_subscript(BlockDim::RANGE, BlockDim::ALL); }
void block_subscript_all_s() { block_subscript(BlockDim::ALL, BlockDim::SINGLE); }
void block_subscript_all_r() { block_subscript(BlockDim::ALL, BlockDim::RANGE); }

/* poly_coefficient: pops p, then k; pushes the coefficient of s^k: Real for a
   real polynomial, Complex for a complex one. Polynomials do not grow on reads. */
void poly_coefficient() {
  Symbol* p = pop();
  Symbol* k = pop();
  require_set(p);
  require_set(k);
  // k must be an Integer; the polynomial is checked for definition next.
  if (k->cls != CLS_INTEGER) err_argument_not_integer(p, k);
  Polynomial* poly = p->u.poly;
  PolyCheckDefined(poly, "PolyGetPtr()");
  const int i = k->u.i;
  Symbol* result;
  if (poly->cls == POLY_REAL) {
    // A real polynomial is read through PolyGetPtr, which judges k itself.
    result = new_real(*PolyGetPtr(poly, i));
  } else {
    // A complex polynomial's k must lie in 0 ... degree; the message names PolyGetPtr.
    if (i < 0 || i > poly->degree) {
      PolyFail(ObjContext("%s(%s^%d)(%d)", ObjName(poly->name), PolyVariable(poly), poly->degree, i), "PolyGetPtr()",
               OBJ_MSG_NOT_SUITABLE_INDEX, poly);
    }
    result = new_complex(PolyCoefValue(poly, i));
  }
  release_operand(k);
  release_operand(p);
  push(result);
}
