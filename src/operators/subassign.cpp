// Sub-assignment instructions of the matrix forms: a(k) = e, a(r) = e,
// a(i, j) = e and its row, column and range forms, and the block forms.
// Every class and subscript check runs before the first store; each form
// pushes the value.
#include <cmath>

#include "classes/polynomial.h"
#include "core/errors.h"
#include "core/options.h"
#include "operators/matrix_arith.h"
#include "machine/stack_fast.h"
#include "operators/subscript_common.h"

namespace {

void require_target(Symbol* a, Symbol* other) {
  if ((a->type != VAR && a->type != UNSET) || a->name.empty() || !is_matrix_class(a->cls))
    execerror_symbols("Argument must be variable", a, other);
}

// After a store: the variable is set and its record carries its name.
void stored(Symbol* a) {
  if (a->type == UNSET) {
    a->type = VAR;
    ObjSetName(a->u.mat, a->name.c_str());
  }
  a->modified = 1;
}

// The value matrix; a value that is the target itself is copied first.
struct Value {
  const Matrix* m = nullptr;
  Matrix* copy = nullptr;
  Value(Symbol* target, Symbol* e) {
    m = e->u.mat;
    if (m == target->u.mat) m = copy = MatDup(m);
  }
  ~Value() {
    if (copy) MatUndef(copy);
  }
};

// One scalar stored at element k (storage order) or at (i, j). The two forms are
// told apart by `by_position`, not by j: a written column 0 is a bad index.
// The values one element can take: numbers, Complex, Polynomial, Rational.
bool is_scalar_value(const Symbol* e) {
  return is_number(e) || e->cls == CLS_COMPLEX || e->cls == CLS_POLYNOMIAL || e->cls == CLS_RATIONAL;
}

void store_scalar(Symbol* a, Symbol* e, int i, int j, bool by_position) {
  Matrix* m = a->u.mat;
  if (is_number(e)) {
    if (by_position) MatSetAnyVecValue(m, i, real_of(e)); else MatSetAnyValue(m, i, j, real_of(e));
  } else if (e->cls == CLS_POLYNOMIAL) {
    if (by_position) MatSetAnyVecPolyValue(m, i, e->u.poly); else MatSetAnyPolyValue(m, i, j, e->u.poly);
  } else if (e->cls == CLS_RATIONAL) {
    if (by_position) MatSetAnyVecRatValue(m, i, e->u.rat); else MatSetAnyRatValue(m, i, j, e->u.rat);
  } else {
    if (by_position) MatSetAnyVecCompValue(m, i, complex_of(e)); else MatSetAnyCompValue(m, i, j, complex_of(e));
  }
}

void done(Symbol* a, Symbol* e, std::initializer_list<Symbol*> subscripts) {
  stored(a);
  for (Symbol* s : subscripts)
    if (s) release_operand_fast(s);
  push_fast(e);
}

const char* const kRhsMatrix = "Right-hand side must be matrix, array, or index";

}  // namespace

/* assign_1: pops e, k, then a; a(k) = e. */
void assign_1() {
  Symbol* e = pop_fast();
  Symbol* k = pop_fast();
  Symbol* a = pop_fast();
  require_set(e);
  require_set(k);
  require_target(a, k);
  if (!is_subscript_class(k)) err_argument_not_integer_or_index(a, k);
  if (k->cls == CLS_INTEGER) {
    if (a->cls == CLS_INDEX && e->cls != CLS_INTEGER) execerror_symbols("Right-hand side must be integer", a, e);
    if (is_matrix_class(e->cls)) execerror_symbols("Index must be index", a, e);
    if (!is_scalar_value(e)) execerror_symbols("Not appropriate value in right-hand side", a, e);
    Matrix* m = a->u.mat;
    const int k1 = k->u.i;
    if (m->cls == MAT_REAL && is_number(e) && k1 >= 1 && k1 <= MatCount(m))
      m->real[k1 - 1] = real_of(e);  // inside a real matrix: no growth, no promotion
    else
      store_scalar(a, e, k1, 0, true);
  } else {
    if (!is_matrix_class(e->cls)) execerror_symbols(kRhsMatrix, a, e);
    Value v(a, e);
    Matrix* p = position_list(k);
    MatSetVecSubMatrix(a->u.mat, p, v.m);
    MatUndef(p);
  }
  done(a, e, {k});
}

/* assign_range [n]: pops e, the n parts, then a; a(r) = e. */
void assign_range() {
  int n = static_cast<int>((pc++)->n);
  Symbol* e = pop();
  RangeOperand r = pop_range(n);
  Symbol* a = pop();
  require_set(e);
  require_target(a, e);
  if (!r.valid) err_incorrect_range(a);
  if (!is_matrix_class(a->cls)) execerror_symbols("Argument must be matrix or array", a);
  if (!is_matrix_class(e->cls)) execerror_symbols(kRhsMatrix, a, e);
  Value v(a, e);
  Matrix* m = a->u.mat;
  if (r.count == 1)
    MatSetSubVec(m, r.start(), v.m);
  else
    MatSetVecSubMatrix2(m, r.start(), r.end(0), r.step(0), v.m);
  r.release();
  done(a, e, {});
}

/* assign_2: pops e, j, i, then a; a(i, j) = e. */
void assign_2() {
  Symbol* e = pop_fast();
  Symbol* j = pop_fast();
  Symbol* i = pop_fast();
  Symbol* a = pop_fast();
  require_set(e);
  require_set(i);
  require_set(j);
  require_target(a, i);
  if (!is_subscript_class(i)) err_argument_not_position(a, i);
  if (!is_subscript_class(j)) execerror_symbols("Argument must be integer, index or index", a, j);
  if (i->cls == CLS_INTEGER && j->cls == CLS_INTEGER) {
    if (a->cls == CLS_INDEX && e->cls != CLS_INTEGER) execerror_symbols("Right-hand side must be integer", a, e);
    if (!is_scalar_value(e)) execerror_symbols("Not appropriate value in right-hand side", a, e);
    Matrix* m = a->u.mat;
    const int r = i->u.i, c = j->u.i;
    if (m->cls == MAT_REAL && is_number(e) && r >= 1 && c >= 1 && r <= m->rows && c <= m->cols) {
      // An element inside a real matrix: no growth, no promotion, nothing to check further.
      m->real[static_cast<long>(r - 1) * m->cols + (c - 1)] = real_of(e);
    } else {
      store_scalar(a, e, r, c, false);
    }
  } else {
    if (!is_matrix_class(e->cls)) execerror_symbols("Right-hand side must be matrix, array or index", a, e);
    Value v(a, e);
    Matrix* rows = position_list(i);
    Matrix* cols = position_list(j);
    MatSetSubMatrix(a->u.mat, rows, cols, v.m);
    MatUndef(rows);
    MatUndef(cols);
  }
  done(a, e, {j, i});
}

// ---- two-dimensional forms with ranges and `:` ---------------------------------------

namespace {

// One dimension of a sub-assignment as written.
struct Dim {
  enum Kind { SINGLE, RANGE, ALL } kind = ALL;
  Symbol* sub = nullptr;
  RangeOperand range;

  bool listed() const { return kind == SINGLE && sub->cls != CLS_INTEGER; }
  // Series bounds; an open range or `:` ends with the value's extent
  // (the target's when the value is empty). Wide: an open range may end
  // beyond the Integers, and the primitives then refuse it.
  void bounds(long value_extent, long target_extent, bool value_empty, long& first, long& last, long& step) const {
    if (kind == SINGLE) {
      first = last = sub->u.i;
      step = 1;
    } else if (kind == ALL) {
      first = 1;
      last = value_empty ? target_extent : value_extent;
      step = 1;
    } else {
      first = range.start();
      long open_end = value_empty ? target_extent : first + value_extent - 1;
      last = range.count == 1 ? open_end : range.end(0);
      step = range.count == 3 ? range.part[1] : (last > first ? 1 : (last < first ? -1 : 0));
    }
  }
  // The positions of the dimension, raised by `shift`; an Integer, Index or
  // mask leaves its temporary list in `hold`.
  IndexList list(long value_extent, long target_extent, bool value_empty, long shift, Matrix*& hold) const {
    if (kind == SINGLE) {
      hold = position_list(sub);
      if (shift) {
        Matrix* raised = MatIncrement(hold);
        MatUndef(hold);
        hold = raised;
      }
      return hold;
    }
    long first, last, step;
    bounds(value_extent, target_extent, value_empty, first, last, step);
    return IndexList::Series(first + shift, last + shift, step);
  }
};

// Index or mask subscripts, and a single row or column with `:`, store through position lists.
bool uses_lists(const Dim& r, const Dim& c) {
  if (r.listed() || c.listed()) return true;
  return (r.kind == Dim::SINGLE && c.kind == Dim::ALL) || (r.kind == Dim::ALL && c.kind == Dim::SINGLE);
}

// Pops e, both dimensions (in reverse order) and a, then stores.
void assign_dims(Dim::Kind first, Dim::Kind second, bool block) {
  int n1 = first == Dim::RANGE ? static_cast<int>((pc++)->n) : 0;
  int n2 = second == Dim::RANGE ? static_cast<int>((pc++)->n) : 0;
  Symbol* e = pop();
  Symbol* b = block ? pop() : nullptr;
  Dim d[2];
  d[0].kind = first;
  d[1].kind = second;
  int counts[2] = {n1, n2};
  for (int k = 1; k >= 0; --k) {
    if (d[k].kind == Dim::SINGLE) d[k].sub = pop();
    if (d[k].kind == Dim::RANGE) d[k].range = pop_range(counts[k]);
  }
  Symbol* a = pop();
  require_set(e);
  if (b) require_set(b);
  for (auto& dim : d)
    if (dim.sub) require_set(dim.sub);
  require_target(a, e);
  for (auto& dim : d) {
    if (dim.kind == Dim::RANGE && !dim.range.valid) err_incorrect_range(a);
    if (dim.sub && !is_subscript_class(dim.sub)) err_argument_not_position(a, dim.sub);
  }
  if (b && b->cls != CLS_MATRIX) execerror_symbols("Argument must be matrix", a, b);
  if (!is_matrix_class(e->cls)) execerror_symbols(kRhsMatrix, a, e);
  Value v(a, e);
  Matrix* m = a->u.mat;
  const bool empty = MatIsEmpty(v.m);
  if (block) {
    const int bh = b->u.mat->rows, bw = b->u.mat->cols;
    const bool level4 = g_opt.compat_level == 4;
    if (d[0].sub && d[1].sub && d[0].sub->cls == CLS_INTEGER && d[1].sub->cls == CLS_INTEGER) {
      // Wide, so that a block far outside is refused instead of wrapping onto another.
      long i = d[0].sub->u.i + (level4 ? 1L : 0L), j = d[1].sub->u.i + (level4 ? 1L : 0L);
      MatPut(m, (i - 1) * bh + 1, (j - 1) * bw + 1, v.m);
    } else {
      // Block lists in the written numbering, raised by one at level 4 (`:` is already 1-based).
      Matrix* held[2] = {nullptr, nullptr};
      IndexList lists[2] = {nullptr, nullptr};
      for (int k = 0; k < 2; ++k) {
        int size = k == 0 ? bh : bw;
        int value_blocks = size > 0 ? (k == 0 ? v.m->rows : v.m->cols) / size : 0;
        int target_blocks = size > 0 ? (k == 0 ? m->rows : m->cols) / size : 0;
        int shift = level4 && d[k].kind != Dim::ALL ? 1 : 0;
        lists[k] = d[k].list(value_blocks, target_blocks - shift, empty, shift, held[k]);
      }
      MatSetBlockSubMatrix(m, lists[0], lists[1], bh, bw, v.m);
      for (Matrix* h : held)
        if (h) MatUndef(h);
    }
  } else if (uses_lists(d[0], d[1])) {
    Matrix* held[2] = {nullptr, nullptr};
    IndexList rows = d[0].list(v.m->rows, m->rows, empty, 0, held[0]);
    IndexList cols = d[1].list(v.m->cols, m->cols, empty, 0, held[1]);
    MatSetSubMatrix(m, rows, cols, v.m);
    for (Matrix* h : held)
      if (h) MatUndef(h);
  } else {
    long r1, r2, rs, c1, c2, cs;
    d[0].bounds(v.m->rows, m->rows, empty, r1, r2, rs);
    d[1].bounds(v.m->cols, m->cols, empty, c1, c2, cs);
    MatSetSubMatrix2(m, r1, r2, rs, c1, c2, cs, v.m);
  }
  for (auto& dim : d) {
    if (dim.sub) release_operand(dim.sub);
    dim.range.release();
  }
  done(a, e, {b});
}

}  // namespace

void assign_range_col() { assign_dims(Dim::RANGE, Dim::SINGLE, false); }
void assign_row_range() { assign_dims(Dim::SINGLE, Dim::RANGE, false); }
void assign_range_range() { assign_dims(Dim::RANGE, Dim::RANGE, false); }
void assign_row_all() { assign_dims(Dim::SINGLE, Dim::ALL, false); }
void assign_range_all() { assign_dims(Dim::RANGE, Dim::ALL, false); }
void assign_all_col() { assign_dims(Dim::ALL, Dim::SINGLE, false); }
void assign_all_range() { assign_dims(Dim::ALL, Dim::RANGE, false); }
void block_assign_s_s() { assign_dims(Dim::SINGLE, Dim::SINGLE, true); }
void block_assign_r_s() { assign_dims(Dim::RANGE, Dim::SINGLE, true); }
void block_assign_s_r() { assign_dims(Dim::SINGLE, Dim::RANGE, true); }
void block_assign_r_r() { assign_dims(Dim::RANGE, Dim::RANGE, true); }
void block_assign_s_all() { assign_dims(Dim::SINGLE, Dim::ALL, true); }
void block_assign_r_all() { assign_dims(Dim::RANGE, Dim::ALL, true); }
void block_assign_all_s() { assign_dims(Dim::ALL, Dim::SINGLE, true); }
void block_assign_all_r() { assign_dims(Dim::ALL, Dim::RANGE, true); }

/* assign_poly_coefficient: pops p, e, then k; sets the coefficient of s^k of the
   variable p to e and pushes e. The degree does not change. */
void assign_poly_coefficient() {
  Symbol* p = pop();
  Symbol* e = pop();
  Symbol* k = pop();
  require_set(k);
  require_set(e);
  if (k->cls != CLS_INTEGER) err_argument_not_integer(p, k);
  if (p->type != VAR || p->name.empty()) err_symbol_not_variable(p);
  if (e->cls != CLS_INTEGER && e->cls != CLS_REAL && e->cls != CLS_COMPLEX)
    execerror_symbols("Right-hand side must be real or complex value", p, e);
  Polynomial* poly = p->u.poly;
  if (poly->cls == POLY_COMPLEX) {
    ComplexValue c = e->cls == CLS_COMPLEX ? ComplexValue{e->u.comp->re, e->u.comp->im}
                                           : ComplexValue{e->cls == CLS_INTEGER ? e->u.i : e->u.d, 0.0};
    C_PolySetValue(poly, k->u.i, c);
  } else {
    if (e->cls == CLS_COMPLEX) execerror_symbols("Not complex polynomial", p, e);
    PolySetValue(poly, k->u.i, e->cls == CLS_INTEGER ? e->u.i : e->u.d);
  }
  p->modified = 1;
  release_operand(k);
  push(e);
}
