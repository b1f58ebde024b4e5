// Sub-matrix extraction and storage primitives.
#include "operators/submatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"

namespace {
// Reported by MatSetSubMatrix2, MatSetVecSubMatrix2 and MatSetSubVec when a start or end lies
// below 1, or when a contiguous block's span differs from the value's shape.
constexpr char kNotSuitableIndex[] = "Not suitable index";         // the block forms of a sub-assignment
// Reported when a list's length differs from the value's rows, columns or element count.
constexpr char kIncorrectSizes[] = "Incorrect size of matrices";  // source and target areas differ

// A listed position; NaN and values beyond the int range become 0 (never valid).
long Pos(double v) {
  // The negated comparison also catches NaN, because every comparison with NaN is false; so 1e10
  // and NaN both give 0, which every lower-bound check then rejects. lround rounds halves away
  // from zero, so 2.5 gives 3 and -2.5 gives -3.
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return std::lround(v);
}

// Declared not to return, so every caller treats the code after a failing check as reached only by
// valid input.
[[noreturn]] void FailWith(const std::string& context, const char* function, const char* message,
                           const Matrix* first, const Matrix* second = nullptr) {
  MatFail(ObjContext("%s", context.c_str()), function, message, first, second);
}

// The class and shape checks of an index list; a series or computed list passes.
void RequireIndex(const IndexList& idx, const std::string& context, const char* function, const Matrix* a) {
  // Series and computed lists carry no index matrix and skip these checks; a matrix with 0 or 1
  // rows passes the shape check.
  const Matrix* m = idx.index();
  if (m == nullptr) return;
  if (m->cls != MAT_REAL) FailWith(context, function, "Index must be real", a, m);
  if (m->rows > 1) FailWith(context, function, "Index must be row vector", a, m);
}

// Every listed position lies in lo ... hi (an empty list does).
bool Within(const IndexList& idx, long lo, long hi) { return idx.size() == 0 || (idx.min() >= lo && idx.max() <= hi); }

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  // Longer text is cut to the buffer size by vsnprintf, and the result is still terminated.
  char text[OBJ_CONTEXT_SIZE];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

// An empty position vector gives a 1 x 0 real row.
Matrix* RowOf(const std::vector<long>& p) {
  Matrix* m = MatDef("", 1, static_cast<int>(p.size()));
  for (size_t k = 0; k < p.size(); ++k) m->real[k] = static_cast<double>(p[k]);
  return m;
}

// Returns 1 ... hi without the listed positions, ascending; listed values outside 1 ... hi are
// ignored and duplicates count once. For example, {2, 2, 5} with hi 4 gives {1, 3, 4}, and an
// empty list gives 1 ... hi. hi must not be negative, since it sizes the table.
std::vector<long> Complement(const std::vector<long>& listed, long hi) {
  std::vector<bool> taken(static_cast<size_t>(hi) + 1, false);
  for (long p : listed)
    if (p >= 1 && p <= hi) taken[static_cast<size_t>(p)] = true;
  std::vector<long> rest;
  for (long k = 1; k <= hi; ++k)
    if (!taken[static_cast<size_t>(k)]) rest.push_back(k);
  return rest;
}

// A becomes the rows `rows` crossed with the columns `cols` of itself.
void KeepOnly(Matrix* a, const std::vector<long>& rows, const std::vector<long>& cols) {
  // Both lists are 1-based; the source offset is row-major, (row - 1) * cols + (col - 1), in a's
  // current shape.
  Matrix* kept = MatSameClassDef(a, static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      MatCopyElem(kept, static_cast<long>(i * cols.size() + j), a, (rows[i] - 1) * a->cols + (cols[j] - 1));
  // MatMove gives a the kept contents; the temporary is then released.
  MatMove(a, kept);
  MatUndef(kept);
}

// Brings a to the joint kind of a and b (an empty a simply takes b's kind) and
// returns b in a's kind: b itself, or a converted temporary left in `hold`.
const Matrix* Harmonise(Matrix* a, const Matrix* b, Matrix*& hold) {
  // Only an empty a without storage takes b's kind outright, so storing into a fresh empty real
  // matrix needs no conversion.
  if (MatIsEmpty(a) && a->cls != b->cls && a->data == nullptr) a->cls = b->cls;
  MatPromoteTo(a, b->cls);
  if (b->cls == a->cls) return b;
  // Example: a polynomial a and a complex b: a is promoted to the complex polynomial kind here and
  // b is converted to it; the caller must release `hold`.
  hold = MatConvertedCopy(b, a->cls);
  return hold;
}

// Stores b (rows.size() x cols.size()) into the listed rows and columns of a,
// growing a to the largest listed row and column; an empty b deletes whole rows
// or whole columns. Every check runs on the lists' extents before a list is built.
void SetListed(Matrix* a, const IndexList& rows, const IndexList& cols, const Matrix* b,
               const std::string& context, const char* function) {
  bool deleting = MatIsEmpty(b);
  // Lower bounds of both lists are checked first; an empty list has no minimum and passes.
  if ((rows.size() > 0 && rows.min() < 1) || (cols.size() > 0 && cols.min() < 1))
    FailWith(context, function, OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
  // An empty list counts as reaching 0, so it never forces growth or fails the upper-bound checks.
  long max_r = rows.size() > 0 ? rows.max() : 0, max_c = cols.size() > 0 ? cols.max() : 0;
  if (deleting) {
    if (max_r > a->rows || max_c > a->cols) FailWith(context, function, OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
    // Nothing is removed when a is empty or a list is empty; a stays as it is.
    if (MatIsEmpty(a) || rows.size() == 0 || cols.size() == 0) return;
    std::vector<long> rest_rows = Complement(rows.Build(), a->rows), rest_cols = Complement(cols.Build(), a->cols);
    std::vector<long> all_rows = Complement({}, a->rows), all_cols = Complement({}, a->cols);
    // A deletion must cover every row or every column: with neither complement empty the shape
    // would not stay rectangular. For example, a 3 x 4, rows {2}, columns 1 ... 4: rest_rows is
    // {1, 3}, rest_cols is empty, and a becomes 2 x 4.
    if (!rest_rows.empty() && !rest_cols.empty()) FailWith(context, function, OBJ_MSG_NOT_SUITABLE_INDEX, a, b);
    // When both complements are empty, this branch keeps no rows, so a becomes 0 x cols.
    if (rest_cols.empty())
      KeepOnly(a, rest_rows, all_cols);
    else
      KeepOnly(a, all_rows, rest_cols);
    return;
  }
  // After a store, element (i, j) of b lands at listed row i and listed column j, so b's shape
  // must match the two list lengths exactly.
  if (rows.size() != b->rows || cols.size() != b->cols)
    FailWith(context, function, kIncorrectSizes, a, b);
  const long grown_r = std::max<long>(a->rows, max_r), grown_c = std::max<long>(a->cols, max_c);
  // The size is checked in long before the int cast of MatResize, so a huge listed position fails
  // instead of wrapping.
  if (!MatSizeFits(grown_r, grown_c)) FailWith(context, function, OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
  if (grown_r > a->rows || grown_c > a->cols) MatResize(a, static_cast<int>(grown_r), static_cast<int>(grown_c));
  Matrix* hold = nullptr;
  // Kinds are joined after the resize, so growth happens in a's old kind.
  const Matrix* v = Harmonise(a, b, hold);
  // Series are expanded only here, after every bound check has passed on their extents.
  const std::vector<long> listed_rows = rows.Build(), listed_cols = cols.Build();
  // Offsets use a->cols after the resize; a position listed twice takes the later value.
  for (size_t i = 0; i < listed_rows.size(); ++i)
    for (size_t j = 0; j < listed_cols.size(); ++j)
      MatCopyElem(a, (listed_rows[i] - 1) * a->cols + (listed_cols[j] - 1), v,
                  static_cast<long>(i * listed_cols.size() + j));
  if (hold) MatUndef(hold);
}

// Growth for a storage-order store of position k (as the single-subscript
// setters grow); false when the shape cannot grow to a size a matrix can have.
bool GrowForPosition(Matrix* a, long k) {
  // Positions within the current count need no growth.
  if (k <= MatCount(a)) return true;
  long rows, cols;
  // A row vector, including 1 x 1, and the 0 x 0 matrix grow along the row.
  if (a->rows == 1 || (a->rows == 0 && a->cols == 0)) {
    rows = 1;
    cols = k;
  } else if (a->cols == 1) {
    rows = k;
    cols = 1;
  } else if (a->rows > 0 && a->cols > 0) {
    // Other shapes gain whole rows: a 2 x 3 matrix stored at k = 8 needs ceil(8 / 3) = 3 rows and
    // becomes 3 x 3.
    rows = (k + a->cols - 1) / a->cols;
    cols = a->cols;
  } else {
    // A 0 x n or n x 0 shape with n above 1 has no way to grow.
    return false;
  }
  if (!MatSizeFits(rows, cols)) return false;
  MatResize(a, static_cast<int>(rows), static_cast<int>(cols));
  return true;
}

}  // namespace

// ---- kinds ----------------------------------------------------------------------

int MatJointKind(int a, int b) {
  // Any complex-valued kind on either side makes the result complex.
  bool complex = a == MAT_COMPLEX || b == MAT_COMPLEX || a == MAT_CPOLY || b == MAT_CPOLY || a == MAT_CRAT ||
                 b == MAT_CRAT;
  // Rational kinds take precedence over polynomial kinds, which take precedence over plain
  // scalars.
  if (MatIsRatClass(a) || MatIsRatClass(b)) return complex ? MAT_CRAT : MAT_RAT;
  if (MatIsPolyClass(a) || MatIsPolyClass(b)) return complex ? MAT_CPOLY : MAT_POLY;
  return complex ? MAT_COMPLEX : MAT_REAL;
}

Matrix* MatConvertedCopy(const Matrix* b, int cls) {
  // The result is always a new matrix that the caller must release, even when no conversion is
  // needed.
  if (b->cls == cls) return MatDup(b);
  switch (cls) {
    case MAT_COMPLEX:
      if (b->cls == MAT_REAL) return MatRealToComp(b);
      break;
    case MAT_POLY:
      if (b->cls == MAT_REAL) return MatRealToPoly(b);
      break;
    case MAT_CPOLY:
      if (b->cls == MAT_COMPLEX) return MatCompToPoly(b);
      if (b->cls == MAT_POLY) return MatRealToComp(b);  // the records stay; the kind becomes complex
      if (b->cls == MAT_REAL) {
        // Two-step conversions release their intermediate before returning.
        Matrix* c = MatRealToComp(b);
        Matrix* p = MatCompToPoly(c);
        MatUndef(c);
        return p;
      }
      break;
    case MAT_RAT:
      if (b->cls == MAT_REAL) return MatRealToRat(b);
      if (b->cls == MAT_POLY) return MatPolyToRat(b);
      break;
    case MAT_CRAT:
      if (b->cls == MAT_COMPLEX) return MatCompToRat(b);
      if (b->cls == MAT_CPOLY) return MatPolyToRat(b);
      if (b->cls == MAT_RAT) return MatRealToComp(b);
      if (b->cls == MAT_POLY) {
        Matrix* r = MatPolyToRat(b);
        Matrix* c = MatRealToComp(r);
        MatUndef(r);
        return c;
      }
      if (b->cls == MAT_REAL) {
        Matrix* c = MatRealToComp(b);
        Matrix* r = MatCompToRat(c);
        MatUndef(c);
        return r;
      }
      break;
    default:
      break;
  }
  // Reached for a target kind below b's kind or for an unknown kind.
  MatFail("MatConvertedCopy()", MAT_MSG_INCORRECT_CLASS, b);
}

void MatPromoteTo(Matrix* a, int cls) {
  int joint = MatJointKind(a->cls, cls);
  // Nothing happens when a's kind already holds `cls`.
  if (joint == a->cls) return;
  Matrix* converted = MatConvertedCopy(a, joint);
  // a keeps its identity; only its contents are replaced by the converted copy.
  MatMove(a, converted);
  MatUndef(converted);
}

// ---- series and lists -----------------------------------------------------------

Matrix* MakeSeries(double start, double end, double step) { return MatRampDef(start, end, step); }

IndexList IndexList::Series(long start, long end, long step) {
  IndexList l;
  l.series_ = true;
  l.first_ = start;
  l.step_ = step;
  // Only the first position, step and count are kept; the positions are produced on demand by min,
  // max and Build.
  l.count_ = MatRampCount(start, end, step);
  return l;
}

IndexList IndexList::Listed(std::vector<long> positions) {
  IndexList l;
  // Takes ownership of the vector, which Build later returns as a copy.
  l.listed_ = std::move(positions);
  return l;
}

long IndexList::size() const {
  if (series_) return count_;
  return index_ ? MatCount(index_) : static_cast<long>(listed_.size());
}

long IndexList::min() const {
  // With a negative step the last term is the smallest: 10, 7, 4, 1 has count 4, and 10 + 3 * (-3)
  // = 1. Callers must check size() > 0 first, for listed and index lists as well.
  if (series_) return step_ < 0 ? first_ + (count_ - 1) * step_ : first_;
  if (!index_) return *std::min_element(listed_.begin(), listed_.end());
  // Index elements are rounded by Pos, so a NaN element makes the minimum 0 and fails the range
  // checks.
  long least = Pos(index_->real[0]);
  for (long k = 1, n = MatCount(index_); k < n; ++k) least = std::min(least, Pos(index_->real[k]));
  return least;
}

long IndexList::max() const {
  // Mirrors min: with a positive step the last term is the largest.
  if (series_) return step_ > 0 ? first_ + (count_ - 1) * step_ : first_;
  if (!index_) return *std::max_element(listed_.begin(), listed_.end());
  long most = Pos(index_->real[0]);
  for (long k = 1, n = MatCount(index_); k < n; ++k) most = std::max(most, Pos(index_->real[k]));
  return most;
}

std::string IndexList::Describe() const {
  if (index_) return MatCtx(index_);
  // A series of five positions reads "(1x5)".
  return Fmt("(1x%ld)", size());
}

std::vector<long> IndexList::Build() const {
  // A computed list is returned unchanged.
  if (!series_ && !index_) return listed_;
  std::vector<long> p(static_cast<size_t>(size()));
  for (size_t k = 0; k < p.size(); ++k)
    p[k] = series_ ? first_ + static_cast<long>(k) * step_ : Pos(index_->real[k]);
  return p;
}

Matrix* MatIndexOneElem(const Matrix* mask) {
  // Only a real mask is accepted.
  if (mask->cls != MAT_REAL)
    FailWith(Fmt("MATRIX(%s)", MatCtx(mask).c_str()), "MatIndexOneElem()", MAT_MSG_NOT_REAL, mask);
  std::vector<long> ones;
  // Returns the 1-based storage-order positions of the ones: [0 1 1 0] gives [2 3], and an
  // all-zero mask gives a 1 x 0 row. Any value other than 0 or 1 fails.
  for (long k = 0, n = MatCount(mask); k < n; ++k) {
    double v = mask->real[k];
    if (v == 1.0)
      ones.push_back(k + 1);
    else if (v != 0.0)
      FailWith(MatCtx(mask), "MatIndexOneElem()", "Element of index-array must be 0 or 1", mask);
  }
  return RowOf(ones);
}

Matrix* MatComplementIndex(const Matrix* idx, int lo, int hi) {
  const std::string context = Fmt("%s, %d, %d", MatCtx(idx).c_str(), lo, hi);
  if (idx->cls != MAT_REAL) FailWith(context, "MatComplementIndex()", MAT_MSG_NOT_REAL, idx);
  long count = MatCount(idx);
  // More listed values than lo ... hi holds can never be a subset.
  if (hi < lo || count > static_cast<long>(hi) - lo + 1)
    FailWith(context, "MatComplementIndex()", "Not appropriate range", idx);
  std::vector<double> sorted(idx->real, idx->real + count);
  std::sort(sorted.begin(), sorted.end());
  const double eps = kivo_eps();
  std::vector<long> taken;
  size_t next = 0;
  // Walks lo ... hi against the sorted values, advancing past a value only when it is within the
  // tolerance of the current k.
  for (long k = lo; k <= hi; ++k) {
    if (next < sorted.size() && std::fabs(static_cast<double>(k) - sorted[next]) <= eps)
      ++next;
    else
      taken.push_back(k);
  }
  // The count holds only if every value matched exactly once: [3 1] in 1 ... 4 gives [2 4], size 2
  // = 4 - 2. An outside value [5] leaves [1 2 3 4], size 4, not 3, and a duplicate [2 2] in 1 ...
  // 3 leaves [1 3], size 2, not 1; both fail.
  if (static_cast<long>(taken.size()) != static_cast<long>(hi) - lo + 1 - count)
    FailWith(context, "MatComplementIndex()", "Not appropriate range", idx);
  return RowOf(taken);
}

// ---- extraction -------------------------------------------------------------------

Matrix* MatCut(const Matrix* a, long r1, long c1, long r2, long c2) {
  // An empty source fails before any bound is judged.
  if (MatIsEmpty(a))
    FailWith(Fmt("%s(%ld:%ld,%ld:%ld)", MatCtx(a).c_str(), r1, r2, c1, c2), "MatCut()", MAT_MSG_ZERO_SIZE, a);
  // Both corners must lie inside a, and the second may not precede the first; the long arguments
  // are compared as given.
  if (r1 < 1 || c1 < 1 || r1 > a->rows || c1 > a->cols || r2 > a->rows || c2 > a->cols || r2 < r1 || c2 < c1) {
    std::string line = Fmt("%s(%ld:%ld,%ld:%ld) is invalid sub-matrix", MatCtx(a).c_str(), r1, r2, c1, c2);
    MatFail("MatCut()", line.c_str(), a);
  }
  const long rows = r2 - r1 + 1, cols = c2 - c1 + 1;
  Matrix* r = MatSameClassDef(a, rows, cols);
  for (long i = 0; i < rows; ++i)
    for (long j = 0; j < cols; ++j) MatCopyElem(r, i * cols + j, a, (r1 - 1 + i) * a->cols + (c1 - 1 + j));
  return r;
}

Matrix* MatGetVecSubMatrix(const Matrix* a, const IndexList& idx) {
  const std::string context = Fmt("%s(%s)", MatCtx(a).c_str(), idx.Describe().c_str());
  RequireIndex(idx, context, "MatGetVecSubMatrix()", a);
  const long count = MatCount(a);
  // For an empty a, only an empty list passes, since the bound is 1 ... 0.
  if (!Within(idx, 1, count)) FailWith(context, "MatGetVecSubMatrix()", OBJ_MSG_INDEX_OUT_OF_RANGE, a, idx.index());
  const std::vector<long> p = idx.Build();
  const long n = static_cast<long>(p.size());
  // A row vector yields a row; any other non-empty shape, matrices included, yields a column in
  // storage order. An empty a gives an empty matrix of its own shape.
  Matrix* r = count == 0 ? MatSameClassDef(a, a->rows, a->cols)
                         : (a->rows == 1 ? MatSameClassDef(a, 1, n) : MatSameClassDef(a, n, 1));
  for (long k = 0; k < n; ++k) MatCopyElem(r, k, a, p[static_cast<size_t>(k)] - 1);
  return r;
}

Matrix* MatGetSubMatrix(const Matrix* a, const IndexList& ridx, const IndexList& cidx) {
  const std::string context = Fmt("%s(%s, %s)", MatCtx(a).c_str(), ridx.Describe().c_str(), cidx.Describe().c_str());
  RequireIndex(ridx, context, "MatGetSubMatrix()", a);
  RequireIndex(cidx, context, "MatGetSubMatrix()", a);
  if (!Within(ridx, 1, a->rows) || !Within(cidx, 1, a->cols))
    FailWith(context, "MatGetSubMatrix()", OBJ_MSG_INDEX_OUT_OF_RANGE, a);
  // Duplicate positions repeat rows or columns in the result.
  const std::vector<long> rows = ridx.Build(), cols = cidx.Build();
  Matrix* r = MatSameClassDef(a, static_cast<long>(rows.size()), static_cast<long>(cols.size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      MatCopyElem(r, static_cast<long>(i * cols.size() + j), a, (rows[i] - 1) * a->cols + (cols[j] - 1));
  return r;
}

Matrix* MatGetBlockSubMatrix(const Matrix* a, const IndexList& ridx, const IndexList& cidx, int bh, int bw) {
  const std::string context = Fmt("%s(%s, %s, (%d x %d))", MatCtx(a).c_str(), ridx.Describe().c_str(),
                                  cidx.Describe().c_str(), bh, bw);
  RequireIndex(ridx, context, "MatGetBlockSubMatrix()", a);
  RequireIndex(cidx, context, "MatGetBlockSubMatrix()", a);
  // Block p is inside when p * bh lies in 1 ... rows; with no block height no block is.
  if (!Within(ridx, 1, bh > 0 ? a->rows / bh : 0) || !Within(cidx, 1, bw > 0 ? a->cols / bw : 0))
    FailWith(context, "MatGetBlockSubMatrix()", OBJ_MSG_INDEX_OUT_OF_RANGE, a);
  const std::vector<long> rb = ridx.Build(), cb = cidx.Build();
  const long rows = static_cast<long>(rb.size()) * bh, cols = static_cast<long>(cb.size()) * bw;
  Matrix* r = MatSameClassDef(a, rows, cols);
  for (long i = 0; i < rows; ++i) {
    // i / bh picks the listed block and i % bh the row within it; with blocks {3, 1} and bh 2,
    // result rows 0 ... 3 read 0-based source rows 4, 5, 0, 1.
    long src_row = (rb[static_cast<size_t>(i / bh)] - 1) * bh + i % bh;
    for (long j = 0; j < cols; ++j) {
      long src_col = (cb[static_cast<size_t>(j / bw)] - 1) * bw + j % bw;
      MatCopyElem(r, i * cols + j, a, src_row * a->cols + src_col);
    }
  }
  return r;
}

// ---- concatenation -------------------------------------------------------------

static Matrix* Concatenate(const Matrix* a, const Matrix* b, bool side_by_side) {
  // An empty operand returns a copy of the other unchanged: no shape check and no kind conversion.
  if (MatIsEmpty(a)) return MatDup(b);
  if (MatIsEmpty(b)) return MatDup(a);
  if (side_by_side && a->rows != b->rows)
    FailWith(Fmt("[%s, %s]", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatCatRow()", "Inconsistent row number", a, b);
  if (!side_by_side && a->cols != b->cols)
    FailWith(Fmt("[[%s][%s]]", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatCatColumn()", "Inconsistent column number",
             a, b);
  // Each operand is converted only when its kind differs from the joint kind; the copies are
  // released at the end.
  int kind = MatJointKind(a->cls, b->cls);
  Matrix* ca = a->cls == kind ? nullptr : MatConvertedCopy(a, kind);
  Matrix* cb = b->cls == kind ? nullptr : MatConvertedCopy(b, kind);
  const Matrix* x = ca ? ca : a;
  const Matrix* y = cb ? cb : b;
  // Wide: the joined size is judged by the constructor, not wrapped.
  const long rows = side_by_side ? a->rows : static_cast<long>(a->rows) + b->rows;
  const long cols = side_by_side ? static_cast<long>(a->cols) + b->cols : a->cols;
  Matrix* r = MatSameClassDef(x, rows, cols);
  for (long i = 0; i < x->rows; ++i)
    for (long j = 0; j < x->cols; ++j) MatCopyElem(r, i * cols + j, x, i * x->cols + j);
  // The second operand starts after the first: side by side, 2 x 2 and 2 x 3 give 2 x 5 with b at
  // column offset 2.
  const long r0 = side_by_side ? 0 : x->rows, c0 = side_by_side ? x->cols : 0;
  for (long i = 0; i < y->rows; ++i)
    for (long j = 0; j < y->cols; ++j) MatCopyElem(r, (r0 + i) * cols + (c0 + j), y, i * y->cols + j);
  if (ca) MatUndef(ca);
  if (cb) MatUndef(cb);
  return r;
}

Matrix* MatCatRow(const Matrix* a, const Matrix* b) { return Concatenate(a, b, true); }
Matrix* MatCatColumn(const Matrix* a, const Matrix* b) { return Concatenate(a, b, false); }

Matrix* MatRealAndImag(const Matrix* re, const Matrix* im) {
  const std::string context = Fmt("(%s, %s)", MatCtx(re).c_str(), MatCtx(im).c_str());
  // Both parts must be real and of the same shape; element k of the result pairs element k of
  // each.
  if (re->cls != MAT_REAL || im->cls != MAT_REAL) FailWith(context, "MatRealAndImag()", "Not appropriate elements", re, im);
  if (re->rows != im->rows || re->cols != im->cols)
    FailWith(context, "MatRealAndImag()", MAT_MSG_NOT_SAME_SIZE, re, im);
  Matrix* r = C_MatDef("", re->rows, re->cols);
  for (long k = 0, n = MatCount(re); k < n; ++k) r->comp[k] = CV(re->real[k], im->real[k]);
  return r;
}

// ---- stores ---------------------------------------------------------------------------

void MatPut(Matrix* a, long r, long c, const Matrix* b) {
  // The message shows the target area that b would cover from (r, c).
  auto invalid = [&] {
    std::string line = Fmt("%s(%ld:%ld, %ld:%ld) is invalid sub-matrix", MatCtx(a).c_str(), r, r + b->rows - 1, c,
                           c + b->cols - 1);
    MatFail("MatPut()", line.c_str(), a, b);
  };
  if (r < 1 || c < 1) invalid();
  // An empty value truncates: at (1, 1) a becomes 0 x 0; at (1, c) only columns before c remain,
  // so a 3 x 5 put at (1, 3) becomes 3 x 2; at (r, 1) only rows before r remain. A c beyond the
  // last column keeps every column.
  if (MatIsEmpty(b)) {
    if (r == 1 && c == 1) {
      Matrix* none = MatSameClassDef(a, 0, 0);
      MatMove(a, none);
      MatUndef(none);
    } else if (r == 1 && c > 1) {
      KeepOnly(a, Complement({}, a->rows), Complement({}, std::min<long>(c - 1, a->cols)));
    } else if (c == 1 && r > 1) {
      KeepOnly(a, Complement({}, std::min<long>(r - 1, a->rows)), Complement({}, a->cols));
    } else {
      invalid();
    }
    return;
  }
  const long last_r = r + b->rows - 1, last_c = c + b->cols - 1;
  // (r, c) is b's top-left corner; a 2 x 2 matrix receiving a 2 x 2 value at (2, 3) grows to 3 x
  // 4.
  const long grown_r = std::max<long>(a->rows, last_r), grown_c = std::max<long>(a->cols, last_c);
  if (!MatSizeFits(grown_r, grown_c)) invalid();
  if (grown_r > a->rows || grown_c > a->cols) MatResize(a, static_cast<int>(grown_r), static_cast<int>(grown_c));
  Matrix* hold = nullptr;
  // Kinds are joined after growth; the converted copy, if any, is released below.
  const Matrix* v = Harmonise(a, b, hold);
  for (long i = 0; i < v->rows; ++i)
    for (long j = 0; j < v->cols; ++j) MatCopyElem(a, (r - 1 + i) * a->cols + (c - 1 + j), v, i * v->cols + j);
  if (hold) MatUndef(hold);
}

void MatSetSubMatrix(Matrix* a, const IndexList& ridx, const IndexList& cidx, const Matrix* b) {
  const std::string context = Fmt("%s(%s, %s) = %s", MatCtx(a).c_str(), ridx.Describe().c_str(),
                                  cidx.Describe().c_str(), MatCtx(b).c_str());
  // Only class and shape are checked here; bounds, deletion and growth are judged by SetListed.
  RequireIndex(ridx, context, "MatSetSubMatrix()", a);
  RequireIndex(cidx, context, "MatSetSubMatrix()", a);
  SetListed(a, ridx, cidx, b, context, "MatSetSubMatrix()");
}

void MatSetSubMatrix2(Matrix* a, long r1, long r2, long rstep, long c1, long c2, long cstep, const Matrix* b) {
  const std::string context = Fmt("%s(%ld:%ld, %ld:%ld) = %s", MatCtx(a).c_str(), r1, r2, c1, c2, MatCtx(b).c_str());
  // Any start or end below 1 fails before a series is formed.
  if (r1 < 1 || r2 < 1 || c1 < 1 || c2 < 1) FailWith(context, "MatSetSubMatrix2()", kNotSuitableIndex, a, b);
  // A step of 0 or 1 with increasing bounds is treated as a plain block, whose span must equal b's
  // shape before MatPut stores it.
  bool contiguous = (rstep == 0 || rstep == 1) && (cstep == 0 || cstep == 1) && r1 <= r2 && c1 <= c2;
  if (contiguous && !MatIsEmpty(b)) {
    if (b->rows != r2 - r1 + 1 || b->cols != c2 - c1 + 1) FailWith(context, "MatSetSubMatrix2()", kNotSuitableIndex, a, b);
    MatPut(a, r1, c1, b);
    return;
  }
  // Stepped, reversed and deleting forms go through series lists; a(1:2:5, 1:3) = b needs a 3 x 3
  // b.
  SetListed(a, IndexList::Series(r1, r2, rstep), IndexList::Series(c1, c2, cstep), b, context, "MatSetSubMatrix2()");
}

void MatSetVecSubMatrix(Matrix* a, const IndexList& idx, const Matrix* b) {
  const std::string context = Fmt("%s(%s) = %s", MatCtx(a).c_str(), idx.Describe().c_str(), MatCtx(b).c_str());
  RequireIndex(idx, context, "MatSetVecSubMatrix()", a);
  // The lower bound is checked before either branch; an empty list passes.
  if (idx.size() > 0 && idx.min() < 1) FailWith(context, "MatSetVecSubMatrix()", OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
  const long max_p = idx.size() > 0 ? idx.max() : 0;
  // An empty value deletes the listed positions and keeps the rest in storage order: deleting [2
  // 4] from a 1 x 5 row leaves 1 x 3.
  if (MatIsEmpty(b)) {
    if (max_p > MatCount(a)) FailWith(context, "MatSetVecSubMatrix()", OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
    std::vector<long> rest = Complement(idx.Build(), MatCount(a));
    const long n = static_cast<long>(rest.size());
    // A row vector stays a row; any other shape becomes a column.
    Matrix* kept = a->rows == 1 ? MatSameClassDef(a, 1, n) : MatSameClassDef(a, n, 1);
    for (long k = 0; k < n; ++k) MatCopyElem(kept, k, a, rest[static_cast<size_t>(k)] - 1);
    MatMove(a, kept);
    MatUndef(kept);
    return;
  }
  // Each listed position takes one element of b in storage order.
  if (MatCount(b) != idx.size()) FailWith(context, "MatSetVecSubMatrix()", kIncorrectSizes, a, b);
  // Growth follows GrowForPosition; shapes that cannot grow fail with this message.
  if (!GrowForPosition(a, max_p)) FailWith(context, "MatSetVecSubMatrix()", OBJ_MSG_NOT_SUITABLE_INDEX, a, b);
  Matrix* hold = nullptr;
  const Matrix* v = Harmonise(a, b, hold);
  const std::vector<long> p = idx.Build();
  // A position listed twice takes the later element.
  for (size_t k = 0; k < p.size(); ++k) MatCopyElem(a, p[k] - 1, v, static_cast<long>(k));
  if (hold) MatUndef(hold);
}

void MatSetVecSubMatrix2(Matrix* a, long start, long end, long step, const Matrix* b) {
  // Bounds below 1 are rejected here, since the series is checked only through its extents
  // afterwards.
  if (start < 1 || end < 1)
    FailWith(Fmt("%s(%ld:%ld) = %s", MatCtx(a).c_str(), start, end, MatCtx(b).c_str()), "MatSetVecSubMatrix2()",
             kNotSuitableIndex, a, b);
  MatSetVecSubMatrix(a, IndexList::Series(start, end, step), b);
}

void MatSetSubVec(Matrix* a, int start, const Matrix* b) {
  if (start < 1)
    FailWith(Fmt("%s(%d:) = %s", MatCtx(a).c_str(), start, MatCtx(b).c_str()), "MatSetSubVec()", kNotSuitableIndex, a, b);
  // An empty value leaves a unchanged; this form never deletes.
  if (MatIsEmpty(b)) return;
  // b's elements go to start, start + 1, ...; four elements at start 3 fill positions 3 ... 6.
  MatSetVecSubMatrix(a, IndexList::Series(start, start + MatCount(b) - 1, 1), b);
}

// Blocks become element rows and columns. The checks that the expanded lists
// would fail are made on the block lists first, so no expansion outgrows the
// matrix or the value; a deletion lists each block once.
void MatSetBlockSubMatrix(Matrix* a, const IndexList& ridx, const IndexList& cidx, int bh, int bw,
                          const Matrix* b) {
  const std::string context = Fmt("%s(%s, %s, (%d x %d)) = %s", MatCtx(a).c_str(), ridx.Describe().c_str(),
                                  cidx.Describe().c_str(), bh, bw, MatCtx(b).c_str());
  const char* const function = "MatSetBlockSubMatrix()";
  RequireIndex(ridx, context, function, a);
  RequireIndex(cidx, context, function, a);
  // Block lists are checked first, before expansion to element positions.
  if ((ridx.size() > 0 && ridx.min() < 1) || (cidx.size() > 0 && cidx.min() < 1))
    FailWith(context, function, OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
  const bool deleting = MatIsEmpty(b);
  // A deletion must stay within whole blocks: block max * bh must not pass a's rows.
  if (deleting && ((ridx.size() > 0 && ridx.max() * bh > a->rows) || (cidx.size() > 0 && cidx.max() * bw > a->cols)))
    FailWith(context, function, OBJ_MSG_INDEX_OUT_OF_RANGE, a, b);
  // A store needs exactly bh rows of b per listed row block and bw columns per column block.
  if (!deleting && (ridx.size() * bh != b->rows || cidx.size() * bw != b->cols))
    FailWith(context, function, kIncorrectSizes, a, b);
  // Block p of size s expands to (p - 1) * s + 1 ... p * s; blocks {2, 1} with size 3 give {4, 5,
  // 6, 1, 2, 3}.
  auto expand = [deleting](const IndexList& blocks, long size) {
    std::vector<long> listed = blocks.Build();
    if (deleting) {
      // Deletions sort and drop repeated blocks so each block is listed once; stores keep the
      // written order.
      std::sort(listed.begin(), listed.end());
      listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    }
    std::vector<long> positions;
    for (long p : listed)
      for (long i = 1; i <= size; ++i) positions.push_back((p - 1) * size + i);
    return IndexList::Listed(std::move(positions));
  };
  SetListed(a, expand(ridx, bh), expand(cidx, bw), b, context, function);
}
