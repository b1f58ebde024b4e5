// Whole-matrix rearrangements, element-class conversions and diagonals.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "classes/matrix.h"
#include "classes/matrix_internal.h"

// Row-major offset from 0-based (i, j), computed in long so i*cols cannot overflow int.
static long At(const Matrix* m, int i, int j) { return static_cast<long>(i) * m->cols + j; }  // 0-based

void MatChangeRow(Matrix* m, int i1, int i2) {
  MatRequireClass(m, m->cls, "MatChangeRow()");
  if (i1 < 1 || i2 < 1 || i1 > m->rows || i2 > m->rows) MatFail("MatChangeRow()", OBJ_MSG_NOT_SUITABLE_INDEX, m);
  // Equal rows need no work. Exchanging an element with itself is skipped.
  if (i1 == i2) return;
  // Exchanges the rows one element at a time. For polynomial and rational elements, MatSwapElem
  // exchanges pointers.
  for (int j = 0; j < m->cols; ++j) MatSwapElem(m, At(m, i1 - 1, j), At(m, i2 - 1, j));
}

void MatChangeColumn(Matrix* m, int j1, int j2) {
  MatRequireClass(m, m->cls, "MatChangeColumn()");
  if (j1 < 1 || j2 < 1 || j1 > m->cols || j2 > m->cols) MatFail("MatChangeColumn()", OBJ_MSG_NOT_SUITABLE_INDEX, m);
  if (j1 == j2) return;
  for (int i = 0; i < m->rows; ++i) MatSwapElem(m, At(m, i, j1 - 1), At(m, i, j2 - 1));
}

// A new matrix of m's class and shape whose element (i, j) is m's element
// source(i, j) (0-based), or zero when source gives no element.
template <class Source>
static Matrix* Rearranged(const Matrix* m, Source source) {
  // The result starts as zeros, so every position for which `source` returns false stays zero.
  Matrix* r = MatSameClassZDef(m, m->rows, m->cols);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) {
      // si and sj start as the target position. Each lambda overrides only the coordinate it
      // moves.
      int si = i, sj = j;
      if (source(i, j, si, sj)) MatCopyElem(r, At(r, i, j), m, At(m, si, sj));
    }
  return r;
}

Matrix* MatFlipLR(const Matrix* m) {
  if (!MatClassUsable(m->cls)) MatClassFail("MatFlipLR()", m, ObjContext("fliplr(%s)", MatCtx(m).c_str()));
  // Column j takes column cols-1-j: with 3 columns, column 0 receives column 2.
  return Rearranged(m, [&](int, int j, int&, int& sj) { sj = m->cols - 1 - j; return true; });
}

Matrix* MatFlipUD(const Matrix* m) {
  if (!MatClassUsable(m->cls)) MatClassFail("MatFlipUD()", m, ObjContext("flipud(%s)", MatCtx(m).c_str()));
  return Rearranged(m, [&](int i, int, int& si, int&) { si = m->rows - 1 - i; return true; });
}

// Class and size checks of the shifts and rotations, with their context.
static void CheckShift(const Matrix* m, const char* op, int k, const char* function) {
  // Usable and non-empty matrices pass without building a context.
  if (MatClassUsable(m->cls) && !MatIsEmpty(m)) return;
  const ObjContext context("%s(%s, %d)", op, MatCtx(m).c_str(), k);
  // A class failure is reported ahead of the zero-size failure.
  if (!MatClassUsable(m->cls)) MatClassFail(function, m, context);
  MatFail(context, function, MAT_MSG_ZERO_SIZE, m);
}

// m shifted by k places toward the first column (or row); a negative k shifts
// the other way. Places vacated, and every place when |k| reaches the
// dimension, are zero. k is widened first: -k of the least Integer has no int.
static Matrix* Shifted(const Matrix* m, long k, bool columns) {
  const long extent = columns ? m->cols : m->rows;
  return Rearranged(m, [&](int i, int j, int& si, int& sj) {
    // With k = 1 and 4 columns, column j takes column j+1, and column 3 (source 4) stays zero.
    // With k = -2, columns 0 and 1 stay zero.
    long source = (columns ? j : i) + k;
    if (source < 0 || source >= extent) return false;
    (columns ? sj : si) = static_cast<int>(source);
    return true;
  });
}

Matrix* MatShiftLeft(const Matrix* m, int k) {
  CheckShift(m, "shiftLeft", k, "MatShiftLeft()");
  return Shifted(m, k, true);
}

Matrix* MatShiftRight(const Matrix* m, int k) {
  CheckShift(m, "shiftRight", k, "MatShiftRight()");
  return Shifted(m, -static_cast<long>(k), true);
}

Matrix* MatShiftUp(const Matrix* m, int k) {
  CheckShift(m, "shiftUp", k, "MatShiftUp()");
  return Shifted(m, k, false);
}

Matrix* MatShiftDown(const Matrix* m, int k) {
  CheckShift(m, "shiftDown", k, "MatShiftDown()");
  return Shifted(m, -static_cast<long>(k), false);
}

// Rotation by r places (0 < r < n): position p takes source (p + r) mod n.
Matrix* MatRotateLeft(const Matrix* m, int k) {
  CheckShift(m, "rotateLeft", k, "MatRotateLeft()");
  // CheckShift guarantees cols > 0, so the modulus is defined. C++ % keeps the sign of k: k = 7
  // with 3 columns gives r = 1, and k = -5 gives r = -2.
  int r = k % m->cols;
  // The negative case becomes a right rotation by |r| < cols, which takes its positive branch and
  // so recurses once at most.
  if (r < 0) return MatRotateRight(m, -r);
  // A multiple of the width moves nothing, so a plain copy is returned.
  if (r == 0) return MatDup(m);
  // With 4 columns and r = 1, column 3 takes column 0.
  return Rearranged(m, [&](int, int j, int&, int& sj) { sj = (j + r) % m->cols; return true; });
}

Matrix* MatRotateRight(const Matrix* m, int k) {
  CheckShift(m, "rotateRight", k, "MatRotateRight()");
  int r = k % m->cols;
  if (r < 0) return MatRotateLeft(m, -r);
  if (r == 0) return MatDup(m);
  return Rearranged(m, [&](int, int j, int&, int& sj) {
    // Adding cols keeps the left operand non-negative, since j - r is at least -(cols - 1). With 4
    // columns and r = 1, column 0 takes column 3.
    sj = (j - r + m->cols) % m->cols;
    return true;
  });
}

Matrix* MatRotateUp(const Matrix* m, int k) {
  CheckShift(m, "rotateUp", k, "MatRotateUp()");
  // As for columns, the modulus keeps the sign of k. rows > 0 is guaranteed by CheckShift.
  int r = k % m->rows;
  if (r < 0) return MatRotateDown(m, -r);
  if (r == 0) return MatDup(m);
  return Rearranged(m, [&](int i, int, int& si, int&) { si = (i + r) % m->rows; return true; });
}

Matrix* MatRotateDown(const Matrix* m, int k) {
  CheckShift(m, "rotateDown", k, "MatRotateDown()");
  int r = k % m->rows;
  if (r < 0) return MatRotateUp(m, -r);
  if (r == 0) return MatDup(m);
  return Rearranged(m, [&](int i, int, int& si, int&) {
    // Adding rows keeps the operand non-negative: with 3 rows and r = 1, row 0 takes row 2.
    si = (i - r + m->rows) % m->rows;
    return true;
  });
}

// ---- sort -----------------------------------------------------------------------------

// Sorts elements [first, first + n) of `values` with the bubble-sort rule
// (exchange when the left key is strictly greater), permuting index in step.
// The result of bubble sort is the unique stable order when the keys are
// totally ordered, so without NaN keys a stable merge sort gives the same
// permutation in O(n log n); keys with NaN keep the literal bubble passes.
template <class Key>
static void StableBubble(Matrix* values, Matrix* index, long first, long n, Key key) {
  // Each key is computed once, before any element moves.
  std::vector<double> keys(static_cast<size_t>(n));
  bool has_nan = false;
  for (long k = 0; k < n; ++k) {
    keys[static_cast<size_t>(k)] = key(values, first + k);
    has_nan = has_nan || std::isnan(keys[static_cast<size_t>(k)]);
  }
  std::vector<long> order(static_cast<size_t>(n));
  // order[p] is the source offset, relative to first, that ends up at p. It starts as the
  // identity.
  std::iota(order.begin(), order.end(), 0L);
  if (!has_nan) {
    // The strict less-than matches the bubble rule of exchanging only on strict greater-than.
    // Equal keys therefore keep their original order.
    std::stable_sort(order.begin(), order.end(),
                     [&](long a, long b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
  } else {
    // Any comparison with NaN is false, so a NaN key never causes an exchange itself. The literal
    // passes repeat until a pass makes no exchange.
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      for (long k = 0; k + 1 < n; ++k)
        if (keys[static_cast<size_t>(order[k])] > keys[static_cast<size_t>(order[k + 1])]) {
          std::swap(order[static_cast<size_t>(k)], order[static_cast<size_t>(k + 1)]);
          exchanged = true;
        }
    }
  }
  // Apply the permutation to the values and to the index.
  if (values->cls == MAT_REAL) {
    std::vector<double> v(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) v[static_cast<size_t>(k)] = values->real[first + order[static_cast<size_t>(k)]];
    std::copy(v.begin(), v.end(), values->real + first);
  } else {
    std::vector<ComplexValue> v(static_cast<size_t>(n));
    for (long k = 0; k < n; ++k) v[static_cast<size_t>(k)] = values->comp[first + order[static_cast<size_t>(k)]];
    std::copy(v.begin(), v.end(), values->comp + first);
  }
  std::vector<double> ix(static_cast<size_t>(n));
  // The index matrix is real and receives the same permutation as the values.
  for (long k = 0; k < n; ++k) ix[static_cast<size_t>(k)] = index->real[first + order[static_cast<size_t>(k)]];
  std::copy(ix.begin(), ix.end(), index->real + first);
}

static Matrix* TransposeCopy(const Matrix* m) {
  Matrix* t = MatTransDef(m);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j) MatCopyElem(t, At(t, j, i), m, At(m, i, j));
  return t;
}

Matrix* MatSort(const Matrix* m, Matrix** index_out, int mode) {
  // Emptiness is checked before the class.
  if (MatIsEmpty(m)) {
    MatFail(ObjContext("sort(%s)", MatCtx(m).c_str()), "MatSort()", MAT_MSG_ZERO_SIZE, m);
  }
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) {
    MatFail(ObjContext("sort(%s)", MatCtx(m).c_str()), "MatSort()", MAT_MSG_INCORRECT_CLASS, m);
  }
  bool vector = MatIsVector(m);
  // Mode 1 on a non-vector sorts each column. It transposes the matrix, sorts the rows in mode 0,
  // and transposes both the values and the index back, then undefines the temporaries.
  if (mode == 1 && !vector) {
    Matrix* t = TransposeCopy(m);
    Matrix* t_index = nullptr;
    Matrix* t_sorted = MatSort(t, &t_index, 0);
    Matrix* sorted = TransposeCopy(t_sorted);
    Matrix* index = TransposeCopy(t_index);
    MatUndef(t);
    MatUndef(t_sorted);
    MatUndef(t_index);
    // The index is freed when the caller did not ask for it.
    if (index_out) *index_out = index; else MatUndef(index);
    return sorted;
  }
  Matrix* sorted = MatDup(m);
  Matrix* index = MatDef("", m->rows, m->cols);
  long n = MatCount(m);
  // Mode 0 on a matrix sorts each row separately. A vector, or any other mode, is sorted as one
  // run of all elements.
  bool per_row = mode == 0 && !vector;
  // Index entries are 1-based positions inside the row, or inside the whole run. A 2x3 matrix
  // sorted per row starts with 1,2,3,1,2,3.
  for (long k = 0; k < n; ++k) index->real[k] = per_row ? static_cast<double>(k % m->cols + 1) : static_cast<double>(k + 1);
  auto real_key = [](Matrix* v, long k) { return v->real[k]; };
  // Complex values are ordered by squared modulus, which gives the same order as the modulus
  // without taking a square root.
  auto comp_key = [](Matrix* v, long k) { return v->comp[k].re * v->comp[k].re + v->comp[k].im * v->comp[k].im; };
  long segment = per_row ? m->cols : n;
  for (long first = 0; first < n; first += segment) {
    if (m->cls == MAT_REAL)
      StableBubble(sorted, index, first, segment, real_key);
    else
      StableBubble(sorted, index, first, segment, comp_key);
  }
  if (index_out) *index_out = index; else MatUndef(index);
  return sorted;
}

// ---- parts and conversions ------------------------------------------------------------

static Matrix* Part(const Matrix* m, bool imaginary, const char* context_op, const char* function) {
  if (MatIsEmpty(m)) {
    MatFail(ObjContext("%s(%s)", context_op, MatCtx(m).c_str()), function, MAT_MSG_ZERO_SIZE, m);
  }
  const MatElementHooks& h = g_mat_element_hooks;
  long n = MatCount(m);
  switch (m->cls) {
    case MAT_REAL:
      // The real part of a real matrix is a copy. Its imaginary part is refused rather than
      // returned as zeros.
      if (imaginary) {
        MatFail(ObjContext("%s(%s)", context_op, MatCtx(m).c_str()), function, MAT_MSG_NOT_COMPLEX, m);
      }
      return MatDup(m);
    case MAT_COMPLEX: {
      Matrix* r = MatDef("", m->rows, m->cols);
      // The chosen component of each complex element goes into a real matrix.
      for (long k = 0; k < n; ++k) r->real[k] = imaginary ? m->comp[k].im : m->comp[k].re;
      return r;
    }
    default: break;
  }
  MatRequireClass(m, m->cls, function);
  // The part hooks are optional and are checked before the loop calls them.
  if ((MatIsPolyClass(m->cls) && !h.poly_part) || (MatIsRatClass(m->cls) && !h.rat_part))
    MatFail(function, MAT_MSG_INCORRECT_CLASS, m);
  bool poly = MatIsPolyClass(m->cls);
  Matrix* r = MatDefClass("", m->rows, m->cols, poly ? MAT_POLY : MAT_RAT, function);
  for (long k = 0; k < n; ++k) {
    if (poly) {
      // MatDefClass fills the result with empty elements, which are released before being
      // replaced.
      h.poly_release(r->poly[k]);
      r->poly[k] = MatHeldPoly(h.poly_part(m->poly[k], imaginary));
    } else {
      h.rat_release(r->rat[k]);
      r->rat[k] = MatHeldRat(h.rat_part(m->rat[k], imaginary));
    }
  }
  return r;
}

Matrix* MatRealPart(const Matrix* m) { return Part(m, false, "Re", "MatRealPart()"); }
Matrix* MatImagPart(const Matrix* m) { return Part(m, true, "Im", "MatImagPart()"); }

Matrix* MatRealToComp(const Matrix* m) {
  if (!MatClassUsable(m->cls)) MatClassFail("MatRealToComp()", m, ObjContext("(%s, *)", MatCtx(m).c_str()));
  if (m->cls == MAT_REAL) {
    Matrix* c = C_MatDef("", m->rows, m->cols);
    for (long k = 0, n = MatCount(m); k < n; ++k) c->comp[k] = {m->real[k], 0.0};
    return c;
  }
  // Non-real classes are duplicated. Real-polynomial and real-rational are relabelled to their
  // complex classes, and already complex classes are returned unchanged.
  Matrix* c = MatDup(m);
  if (c->cls == MAT_POLY) c->cls = MAT_CPOLY;
  if (c->cls == MAT_RAT) c->cls = MAT_CRAT;
  return c;
}

// Each element of a real or complex matrix as a constant polynomial/rational.
static Matrix* NumbersToObjects(const Matrix* m, bool to_rational, const char* function) {
  bool complex = m->cls == MAT_COMPLEX;
  // The element kind picks polynomial or rational. The source's complexity picks the real or the
  // complex variant.
  int cls = to_rational ? (complex ? MAT_CRAT : MAT_RAT) : (complex ? MAT_CPOLY : MAT_POLY);
  MatRequireClass(m, cls, function);
  Matrix* r = MatDefClass("", m->rows, m->cols, cls, function);
  const MatElementHooks& h = g_mat_element_hooks;
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    // Real values are widened to (x, 0) so both sources share one path.
    ComplexValue c = complex ? m->comp[k] : ComplexValue{m->real[k], 0.0};
    if (to_rational) {
      h.rat_release(r->rat[k]);
      r->rat[k] = MatHeldRat(h.rat_const(c, complex));
    } else {
      h.poly_release(r->poly[k]);
      r->poly[k] = MatHeldPoly(h.poly_const(c, complex));
    }
  }
  return r;
}

static void RequireSourceClass(const Matrix* m, bool ok, const char* context_op, const char* message,
                               const char* function) {
  if (ok) return;
  MatFail(ObjContext("%s(%s)", context_op, MatCtx(m).c_str()), function, message, m);
}

Matrix* MatRealToPoly(const Matrix* m) {
  RequireSourceClass(m, m->cls == MAT_REAL, "Polynomial", MAT_MSG_NOT_REAL, "MatRealToPoly()");
  return NumbersToObjects(m, false, "MatRealToPoly()");
}
Matrix* MatCompToPoly(const Matrix* m) {
  RequireSourceClass(m, m->cls == MAT_COMPLEX, "Polynomial", MAT_MSG_NOT_COMPLEX, "MatCompToPoly()");
  return NumbersToObjects(m, false, "MatCompToPoly()");
}
Matrix* MatRealToRat(const Matrix* m) {
  RequireSourceClass(m, m->cls == MAT_REAL, "Rational", MAT_MSG_NOT_REAL, "MatRealToRat()");
  return NumbersToObjects(m, true, "MatRealToRat()");
}
Matrix* MatCompToRat(const Matrix* m) {
  RequireSourceClass(m, m->cls == MAT_COMPLEX, "Rational", MAT_MSG_NOT_COMPLEX, "MatCompToRat()");
  return NumbersToObjects(m, true, "MatCompToRat()");
}

Matrix* MatPolyToRat(const Matrix* m) {
  RequireSourceClass(m, MatIsPolyClass(m->cls), "RaMatrix", MAT_MSG_NOT_POLYNOMIAL, "MatPolyToRat()");
  // Complex polynomials become complex rationals; real polynomials become real rationals.
  int cls = m->cls == MAT_CPOLY ? MAT_CRAT : MAT_RAT;
  MatRequireClass(m, cls, "MatPolyToRat()");
  // rat_from_poly is optional and is checked before any element is converted.
  if (!g_mat_element_hooks.rat_from_poly) MatFail("MatPolyToRat()", MAT_MSG_INCORRECT_CLASS, m);
  Matrix* r = MatDefClass("", m->rows, m->cols, cls, "MatPolyToRat()");
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    g_mat_element_hooks.rat_release(r->rat[k]);
    r->rat[k] = MatHeldRat(g_mat_element_hooks.rat_from_poly(m->poly[k]));
  }
  return r;
}

// ---- diagonals --------------------------------------------------------------------------

Matrix* MatVecToDiag2(const Matrix* v, int k) {
  if (!MatIsVector(v)) {
    MatFail(ObjContext("vec2diag(%s)", MatCtx(v).c_str()), "MatVecToDiag()", "Not a vector", v);
  }
  long n = MatCount(v);
  // The offset is widened before negation, as in Shifted.
  long off = k < 0 ? -static_cast<long>(k) : k;
  // The result is square with side n + |k|, zero off the chosen diagonal. For n = 3 and k = -1 it
  // is 4x4, with elements at (1,0), (2,1) and (3,2). Positive k places them above the main
  // diagonal.
  Matrix* d = MatSameClassZDef(v, n + off, n + off);
  for (long i = 0; i < n; ++i) {
    long row = k >= 0 ? i : i + off, col = k >= 0 ? i + off : i;
    // The vector is read in storage order, whatever its orientation.
    MatCopyElem(d, row * d->cols + col, v, i);
  }
  return d;
}

Matrix* MatVecToDiag(const Matrix* v) { return MatVecToDiag2(v, 0); }

Matrix* MatDiagToVec2(const Matrix* m, int k) {
  if (m->rows != m->cols) {
    MatFail(ObjContext("diag2vec(%s)", MatCtx(m).c_str()), "MatDiagToVec()", MAT_MSG_NOT_SQUARE, m);
  }
  long off = k < 0 ? -static_cast<long>(k) : k;
  // The diagonal has rows - |k| elements, or none when |k| reaches rows. For a 4x4 matrix with k =
  // 2, the elements are (0,2) and (1,3).
  int n = m->rows > off ? static_cast<int>(m->rows - off) : 0;
  // Every element is written in the loop, so the result needs no zero fill. When n is 0 the result
  // is 0x1.
  Matrix* v = MatSameClassDef(m, n, 1);
  for (int i = 0; i < n; ++i) {
    long row = k >= 0 ? i : i + off, col = k >= 0 ? i + off : i;
    MatCopyElem(v, i, m, row * m->cols + col);
  }
  return v;
}

Matrix* MatDiagToVec(const Matrix* m) { return MatDiagToVec2(m, 0); }

// ---- zeroing ------------------------------------------------------------------------------

void MatSetZero(Matrix* m) {
  // Only the class range is checked here. The element hooks are needed only for polynomial and
  // rational classes, and are checked below.
  if (!MatValidClass(m->cls)) MatFail("MatSetZero()", "Class Error", m);
  long n = MatCount(m);
  if (m->cls == MAT_REAL) {
    for (long k = 0; k < n; ++k) m->real[k] = 0.0;
    return;
  }
  if (m->cls == MAT_COMPLEX) {
    for (long k = 0; k < n; ++k) m->comp[k] = {0.0, 0.0};
    return;
  }
  MatRequireClass(m, m->cls, "MatSetZero()");
  // Each polynomial or rational element is replaced by a new zero element.
  for (long k = 0; k < n; ++k) MatZeroElem(m, k);
}

Matrix* MatRoundToZero(const Matrix* m, double tolerance) {
  const MatElementHooks& h = g_mat_element_hooks;
  if (!MatClassUsable(m->cls) || (MatIsPolyClass(m->cls) && !h.poly_round_to_zero) ||
      (MatIsRatClass(m->cls) && !h.rat_round_to_zero))
    MatClassFail("MatRoundToZero()", m, ObjContext("(%s, *)", MatCtx(m).c_str()));
  Matrix* r = MatDup(m);
  // Values strictly below tolerance in magnitude become zero. With a tolerance of 1e-9, 5e-10
  // becomes 0 and -2e-9 is kept.
  auto cut = [tolerance](double x) { return std::fabs(x) < tolerance ? 0.0 : x; };
  for (long k = 0, n = MatCount(r); k < n; ++k) {
    switch (MatFamily(r->cls)) {
      case 0: r->real[k] = cut(r->real[k]); break;
      // The real and imaginary parts are cut independently.
      case 1: r->comp[k] = {cut(r->comp[k].re), cut(r->comp[k].im)}; break;
      case 2: {
        // The rounded element is built from the old one before the old one is released, then
        // marked as held in its place.
        Polynomial* p = h.poly_round_to_zero(r->poly[k], tolerance);
        h.poly_release(r->poly[k]);
        r->poly[k] = MatHeldPoly(p);
        break;
      }
      default: {
        Rational* q = h.rat_round_to_zero(r->rat[k], tolerance);
        h.rat_release(r->rat[k]);
        r->rat[k] = MatHeldRat(q);
        break;
      }
    }
  }
  return r;
}
