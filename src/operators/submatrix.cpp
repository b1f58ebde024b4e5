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

// A listed position; NaN and values beyond the int range become 0 (never valid).
long Pos(double v) {
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return std::lround(v);
}

[[noreturn]] void FailWith(const std::string& context, const char* function, const char* message,
                           const Matrix* first, const Matrix* second = nullptr) {
  MatSetContext("%s", context.c_str());
  MatFail(function, message, first, second);
}

// The positions of an index list: it must be real and have at most one row.
std::vector<long> Positions(const Matrix* idx, const std::string& context, const char* function,
                            const Matrix* a) {
  if (idx->cls != MAT_REAL) FailWith(context, function, "Index must be real", a, idx);
  if (idx->rows > 1) FailWith(context, function, "Index must be row vector", a, idx);
  std::vector<long> p(static_cast<size_t>(MatCount(idx)));
  for (size_t k = 0; k < p.size(); ++k) p[k] = Pos(idx->real[k]);
  return p;
}

std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char text[OBJ_CONTEXT_SIZE];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

Matrix* RowOf(const std::vector<long>& p) {
  Matrix* m = MatDef("", 1, static_cast<int>(p.size()));
  for (size_t k = 0; k < p.size(); ++k) m->real[k] = static_cast<double>(p[k]);
  return m;
}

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
  Matrix* kept = MatSameClassDef(a, static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      MatCopyElem(kept, static_cast<long>(i * cols.size() + j), a, (rows[i] - 1) * a->cols + (cols[j] - 1));
  MatMove(a, kept);
  MatUndef(kept);
}

// Brings a to the joint kind of a and b (an empty a simply takes b's kind) and
// returns b in a's kind: b itself, or a converted temporary left in `hold`.
const Matrix* Harmonise(Matrix* a, const Matrix* b, Matrix*& hold) {
  if (MatIsEmpty(a) && a->cls != b->cls && a->data == nullptr) a->cls = b->cls;
  MatPromoteTo(a, b->cls);
  if (b->cls == a->cls) return b;
  hold = MatConvertedCopy(b, a->cls);
  return hold;
}

// Stores b (rows.size() x cols.size()) into the listed rows and columns of a,
// growing a to the largest listed row and column; an empty b deletes whole rows
// or whole columns.
void SetListed(Matrix* a, const std::vector<long>& rows, const std::vector<long>& cols, const Matrix* b,
               const std::string& context, const char* function) {
  bool deleting = MatIsEmpty(b);
  long max_r = 0, max_c = 0;
  for (long r : rows) {
    if (r < 1) FailWith(context, function, "Index is out of range", a, b);
    max_r = std::max(max_r, r);
  }
  for (long c : cols) {
    if (c < 1) FailWith(context, function, "Index is out of range", a, b);
    max_c = std::max(max_c, c);
  }
  if (deleting) {
    if (max_r > a->rows || max_c > a->cols) FailWith(context, function, "Index is out of range", a, b);
    if (MatIsEmpty(a) || rows.empty() || cols.empty()) return;
    std::vector<long> rest_rows = Complement(rows, a->rows), rest_cols = Complement(cols, a->cols);
    std::vector<long> all_rows = Complement({}, a->rows), all_cols = Complement({}, a->cols);
    if (!rest_rows.empty() && !rest_cols.empty()) FailWith(context, function, "Not a suitable index", a, b);
    if (rest_cols.empty())
      KeepOnly(a, rest_rows, all_cols);
    else
      KeepOnly(a, all_rows, rest_cols);
    return;
  }
  if (static_cast<long>(rows.size()) != b->rows || static_cast<long>(cols.size()) != b->cols)
    FailWith(context, function, "Incorrect size of matrices", a, b);
  if (max_r > a->rows || max_c > a->cols)
    MatResize(a, static_cast<int>(std::max<long>(a->rows, max_r)), static_cast<int>(std::max<long>(a->cols, max_c)));
  Matrix* hold = nullptr;
  const Matrix* v = Harmonise(a, b, hold);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      MatCopyElem(a, (rows[i] - 1) * a->cols + (cols[j] - 1), v, static_cast<long>(i * cols.size() + j));
  if (hold) MatUndef(hold);
}

// Growth for a storage-order store of position k (as the single-subscript setters grow).
bool GrowForPosition(Matrix* a, long k) {
  if (k <= MatCount(a)) return true;
  if (k > 2147483647L) return false;
  int n = static_cast<int>(k);
  if (a->rows == 1 || (a->rows == 0 && a->cols == 0))
    MatResize(a, 1, n);
  else if (a->cols == 1)
    MatResize(a, n, 1);
  else if (a->rows > 0 && a->cols > 0)
    MatResize(a, (n + a->cols - 1) / a->cols, a->cols);
  else
    return false;
  return true;
}

std::vector<long> SeriesPositions(int start, int end, int step) {
  Matrix* s = MakeSeries(start, end, step);
  std::vector<long> p(static_cast<size_t>(MatCount(s)));
  for (size_t k = 0; k < p.size(); ++k) p[k] = Pos(s->real[k]);
  MatUndef(s);
  return p;
}

}  // namespace

// ---- kinds ----------------------------------------------------------------------

int MatJointKind(int a, int b) {
  bool complex = a == MAT_COMPLEX || b == MAT_COMPLEX || a == MAT_CPOLY || b == MAT_CPOLY || a == MAT_CRAT ||
                 b == MAT_CRAT;
  if (MatIsRatClass(a) || MatIsRatClass(b)) return complex ? MAT_CRAT : MAT_RAT;
  if (MatIsPolyClass(a) || MatIsPolyClass(b)) return complex ? MAT_CPOLY : MAT_POLY;
  return complex ? MAT_COMPLEX : MAT_REAL;
}

Matrix* MatConvertedCopy(const Matrix* b, int cls) {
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
      if (b->cls == MAT_REAL) {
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
  MatFail("MatConvertedCopy()", "Incorrect class matrix", b);
}

void MatPromoteTo(Matrix* a, int cls) {
  int joint = MatJointKind(a->cls, cls);
  if (joint == a->cls) return;
  Matrix* converted = MatConvertedCopy(a, joint);
  MatMove(a, converted);
  MatUndef(converted);
}

// ---- series and lists -----------------------------------------------------------

Matrix* MakeSeries(double start, double end, double step) { return MatRampDef(start, end, step); }

Matrix* MatIndexOneElem(const Matrix* mask) {
  if (mask->cls != MAT_REAL) FailWith(Fmt("MATRIX(%s)", MatCtx(mask).c_str()), "MatIndexOneElem()", "Not a real matrix", mask);
  std::vector<long> ones;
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
  if (idx->cls != MAT_REAL) FailWith(context, "MatComplementIndex()", "Not a real matrix", idx);
  long count = MatCount(idx);
  if (hi < lo || count > static_cast<long>(hi) - lo + 1)
    FailWith(context, "MatComplementIndex()", "Not appropriate range", idx);
  std::vector<double> sorted(idx->real, idx->real + count);
  std::sort(sorted.begin(), sorted.end());
  const double eps = kivo_eps();
  std::vector<long> taken;
  size_t next = 0;
  for (long k = lo; k <= hi; ++k) {
    if (next < sorted.size() && std::fabs(static_cast<double>(k) - sorted[next]) <= eps)
      ++next;
    else
      taken.push_back(k);
  }
  if (static_cast<long>(taken.size()) != static_cast<long>(hi) - lo + 1 - count)
    FailWith(context, "MatComplementIndex()", "Not appropriate range", idx);
  return RowOf(taken);
}

// ---- extraction -------------------------------------------------------------------

Matrix* MatCut(const Matrix* a, int r1, int c1, int r2, int c2) {
  if (MatIsEmpty(a)) FailWith(Fmt("%s(%d:%d,%d:%d)", MatCtx(a).c_str(), r1, r2, c1, c2), "MatCut()", "Zero-size matrix", a);
  if (r1 < 1 || c1 < 1 || r1 > a->rows || c1 > a->cols || r2 > a->rows || c2 > a->cols || r2 < r1 || c2 < c1) {
    std::string line = Fmt("%s(%d:%d,%d:%d) is invalid sub-matrix", MatCtx(a).c_str(), r1, r2, c1, c2);
    MatFail("MatCut()", line.c_str(), a);
  }
  int rows = r2 - r1 + 1, cols = c2 - c1 + 1;
  Matrix* r = MatSameClassDef(a, rows, cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      MatCopyElem(r, static_cast<long>(i) * cols + j, a, static_cast<long>(r1 - 1 + i) * a->cols + (c1 - 1 + j));
  return r;
}

Matrix* MatGetVecSubMatrix(const Matrix* a, const Matrix* idx) {
  const std::string context = Fmt("%s(%s)", MatCtx(a).c_str(), MatCtx(idx).c_str());
  std::vector<long> p = Positions(idx, context, "MatGetVecSubMatrix()", a);
  const long count = MatCount(a);
  for (long k : p)
    if (k < 1 || k > count) FailWith(context, "MatGetVecSubMatrix()", "Index is out of range", a, idx);
  int n = static_cast<int>(p.size());
  Matrix* r = count == 0 ? MatSameClassDef(a, a->rows, a->cols)
                         : (a->rows == 1 ? MatSameClassDef(a, 1, n) : MatSameClassDef(a, n, 1));
  for (int k = 0; k < n; ++k) MatCopyElem(r, k, a, p[static_cast<size_t>(k)] - 1);
  return r;
}

Matrix* MatGetSubMatrix(const Matrix* a, const Matrix* ridx, const Matrix* cidx) {
  const std::string context = Fmt("%s(%s, %s)", MatCtx(a).c_str(), MatCtx(ridx).c_str(), MatCtx(cidx).c_str());
  std::vector<long> rows = Positions(ridx, context, "MatGetSubMatrix()", a);
  std::vector<long> cols = Positions(cidx, context, "MatGetSubMatrix()", a);
  for (long r : rows)
    if (r < 1 || r > a->rows) FailWith(context, "MatGetSubMatrix()", "Index is out of range", a);
  for (long c : cols)
    if (c < 1 || c > a->cols) FailWith(context, "MatGetSubMatrix()", "Index is out of range", a);
  Matrix* r = MatSameClassDef(a, static_cast<int>(rows.size()), static_cast<int>(cols.size()));
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < cols.size(); ++j)
      MatCopyElem(r, static_cast<long>(i * cols.size() + j), a, (rows[i] - 1) * a->cols + (cols[j] - 1));
  return r;
}

Matrix* MatGetBlockSubMatrix(const Matrix* a, const Matrix* ridx, const Matrix* cidx, int bh, int bw) {
  const std::string context = Fmt("%s(%s, %s, (%d x %d))", MatCtx(a).c_str(), MatCtx(ridx).c_str(),
                                  MatCtx(cidx).c_str(), bh, bw);
  std::vector<long> rb = Positions(ridx, context, "MatGetBlockSubMatrix()", a);
  std::vector<long> cb = Positions(cidx, context, "MatGetBlockSubMatrix()", a);
  for (long p : rb)
    if (p < 1 || p * bh < 1 || p * bh > a->rows) FailWith(context, "MatGetBlockSubMatrix()", "Index is out of range", a);
  for (long q : cb)
    if (q < 1 || q * bw < 1 || q * bw > a->cols) FailWith(context, "MatGetBlockSubMatrix()", "Index is out of range", a);
  long rows = static_cast<long>(rb.size()) * bh, cols = static_cast<long>(cb.size()) * bw;
  Matrix* r = MatSameClassDef(a, static_cast<int>(rows), static_cast<int>(cols));
  for (long i = 0; i < rows; ++i) {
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
  if (MatIsEmpty(a)) return MatDup(b);
  if (MatIsEmpty(b)) return MatDup(a);
  if (side_by_side && a->rows != b->rows)
    FailWith(Fmt("[%s, %s]", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatCatRow()", "Inconsistent row number", a, b);
  if (!side_by_side && a->cols != b->cols)
    FailWith(Fmt("[[%s][%s]]", MatCtx(a).c_str(), MatCtx(b).c_str()), "MatCatColumn()", "Inconsistent column number",
             a, b);
  int kind = MatJointKind(a->cls, b->cls);
  Matrix* ca = a->cls == kind ? nullptr : MatConvertedCopy(a, kind);
  Matrix* cb = b->cls == kind ? nullptr : MatConvertedCopy(b, kind);
  const Matrix* x = ca ? ca : a;
  const Matrix* y = cb ? cb : b;
  int rows = side_by_side ? a->rows : a->rows + b->rows;
  int cols = side_by_side ? a->cols + b->cols : a->cols;
  Matrix* r = MatSameClassDef(x, rows, cols);
  for (int i = 0; i < x->rows; ++i)
    for (int j = 0; j < x->cols; ++j) MatCopyElem(r, static_cast<long>(i) * cols + j, x, static_cast<long>(i) * x->cols + j);
  int r0 = side_by_side ? 0 : x->rows, c0 = side_by_side ? x->cols : 0;
  for (int i = 0; i < y->rows; ++i)
    for (int j = 0; j < y->cols; ++j)
      MatCopyElem(r, static_cast<long>(r0 + i) * cols + (c0 + j), y, static_cast<long>(i) * y->cols + j);
  if (ca) MatUndef(ca);
  if (cb) MatUndef(cb);
  return r;
}

Matrix* MatCatRow(const Matrix* a, const Matrix* b) { return Concatenate(a, b, true); }
Matrix* MatCatColumn(const Matrix* a, const Matrix* b) { return Concatenate(a, b, false); }

Matrix* MatRealAndImag(const Matrix* re, const Matrix* im) {
  const std::string context = Fmt("(%s, %s)", MatCtx(re).c_str(), MatCtx(im).c_str());
  if (re->cls != MAT_REAL || im->cls != MAT_REAL) FailWith(context, "MatRealAndImag()", "Not appropriate elements", re, im);
  if (re->rows != im->rows || re->cols != im->cols) FailWith(context, "MatRealAndImag()", "Not same size", re, im);
  Matrix* r = C_MatDef("", re->rows, re->cols);
  for (long k = 0, n = MatCount(re); k < n; ++k) r->comp[k] = CV(re->real[k], im->real[k]);
  return r;
}

// ---- stores ---------------------------------------------------------------------------

void MatPut(Matrix* a, int r, int c, const Matrix* b) {
  if (r < 1 || c < 1) {
    std::string line = Fmt("%s(%d:%d, %d:%d) is invalid sub-matrix", MatCtx(a).c_str(), r, r + b->rows - 1, c,
                           c + b->cols - 1);
    MatFail("MatPut()", line.c_str(), a, b);
  }
  if (MatIsEmpty(b)) {
    if (r == 1 && c == 1) {
      Matrix* none = MatSameClassDef(a, 0, 0);
      MatMove(a, none);
      MatUndef(none);
    } else if (r == 1 && c > 1) {
      KeepOnly(a, Complement({}, a->rows), Complement({}, std::min(c - 1, a->cols)));
    } else if (c == 1 && r > 1) {
      KeepOnly(a, Complement({}, std::min(r - 1, a->rows)), Complement({}, a->cols));
    } else {
      std::string line = Fmt("%s(%d:%d, %d:%d) is invalid sub-matrix", MatCtx(a).c_str(), r, r + b->rows - 1, c,
                             c + b->cols - 1);
      MatFail("MatPut()", line.c_str(), a, b);
    }
    return;
  }
  long last_r = static_cast<long>(r) + b->rows - 1, last_c = static_cast<long>(c) + b->cols - 1;
  if (last_r > a->rows || last_c > a->cols)
    MatResize(a, static_cast<int>(std::max<long>(a->rows, last_r)), static_cast<int>(std::max<long>(a->cols, last_c)));
  Matrix* hold = nullptr;
  const Matrix* v = Harmonise(a, b, hold);
  for (int i = 0; i < v->rows; ++i)
    for (int j = 0; j < v->cols; ++j)
      MatCopyElem(a, static_cast<long>(r - 1 + i) * a->cols + (c - 1 + j), v, static_cast<long>(i) * v->cols + j);
  if (hold) MatUndef(hold);
}

void MatSetSubMatrix(Matrix* a, const Matrix* ridx, const Matrix* cidx, const Matrix* b) {
  const std::string context = Fmt("%s(%s, %s) = %s", MatCtx(a).c_str(), MatCtx(ridx).c_str(), MatCtx(cidx).c_str(),
                                  MatCtx(b).c_str());
  std::vector<long> rows = Positions(ridx, context, "MatSetSubMatrix()", a);
  std::vector<long> cols = Positions(cidx, context, "MatSetSubMatrix()", a);
  SetListed(a, rows, cols, b, context, "MatSetSubMatrix()");
}

void MatSetSubMatrix2(Matrix* a, int r1, int r2, int rstep, int c1, int c2, int cstep, const Matrix* b) {
  const std::string context = Fmt("%s(%d:%d, %d:%d) = %s", MatCtx(a).c_str(), r1, r2, c1, c2, MatCtx(b).c_str());
  if (r1 < 1 || r2 < 1 || c1 < 1 || c2 < 1) FailWith(context, "MatSetSubMatrix2()", "Not suitable index", a, b);
  bool contiguous = (rstep == 0 || rstep == 1) && (cstep == 0 || cstep == 1) && r1 <= r2 && c1 <= c2;
  if (contiguous && !MatIsEmpty(b)) {
    if (b->rows != r2 - r1 + 1 || b->cols != c2 - c1 + 1) FailWith(context, "MatSetSubMatrix2()", "Not suitable index", a, b);
    MatPut(a, r1, c1, b);
    return;
  }
  SetListed(a, SeriesPositions(r1, r2, rstep), SeriesPositions(c1, c2, cstep), b, context, "MatSetSubMatrix2()");
}

void MatSetVecSubMatrix(Matrix* a, const Matrix* idx, const Matrix* b) {
  const std::string context = Fmt("%s(%s) = %s", MatCtx(a).c_str(), MatCtx(idx).c_str(), MatCtx(b).c_str());
  std::vector<long> p = Positions(idx, context, "MatSetVecSubMatrix()", a);
  long max_p = 0;
  for (long k : p) {
    if (k < 1) FailWith(context, "MatSetVecSubMatrix()", "Index is out of range", a, b);
    max_p = std::max(max_p, k);
  }
  if (MatIsEmpty(b)) {
    if (max_p > MatCount(a)) FailWith(context, "MatSetVecSubMatrix()", "Index is out of range", a, b);
    std::vector<long> rest = Complement(p, MatCount(a));
    bool row = a->rows == 1;
    Matrix* kept = MatSameClassDef(a, row ? 1 : static_cast<int>(rest.size()), row ? static_cast<int>(rest.size()) : 1);
    for (size_t k = 0; k < rest.size(); ++k) MatCopyElem(kept, static_cast<long>(k), a, rest[k] - 1);
    MatMove(a, kept);
    MatUndef(kept);
    return;
  }
  if (MatCount(b) != static_cast<long>(p.size())) FailWith(context, "MatSetVecSubMatrix()", "Incorrect size of matrices", a, b);
  if (!GrowForPosition(a, max_p)) FailWith(context, "MatSetVecSubMatrix()", "Not a suitable index", a, b);
  Matrix* hold = nullptr;
  const Matrix* v = Harmonise(a, b, hold);
  for (size_t k = 0; k < p.size(); ++k) MatCopyElem(a, p[k] - 1, v, static_cast<long>(k));
  if (hold) MatUndef(hold);
}

void MatSetVecSubMatrix2(Matrix* a, int start, int end, int step, const Matrix* b) {
  if (start < 1 || end < 1)
    FailWith(Fmt("%s(%d:%d) = %s", MatCtx(a).c_str(), start, end, MatCtx(b).c_str()), "MatSetVecSubMatrix2()",
             "Not suitable index", a, b);
  Matrix* series = MakeSeries(start, end, step);
  MatSetVecSubMatrix(a, series, b);
  MatUndef(series);
}

void MatSetSubVec(Matrix* a, int start, const Matrix* b) {
  if (start < 1)
    FailWith(Fmt("%s(%d:) = %s", MatCtx(a).c_str(), start, MatCtx(b).c_str()), "MatSetSubVec()", "Not suitable index", a, b);
  if (MatIsEmpty(b)) return;
  Matrix* series = MakeSeries(start, static_cast<double>(start) + static_cast<double>(MatCount(b)) - 1, 1);
  MatSetVecSubMatrix(a, series, b);
  MatUndef(series);
}

void MatSetBlockSubMatrix(Matrix* a, const Matrix* ridx, const Matrix* cidx, int bh, int bw, const Matrix* b) {
  const std::string context = Fmt("%s(%s, %s, (%d x %d)) = %s", MatCtx(a).c_str(), MatCtx(ridx).c_str(),
                                  MatCtx(cidx).c_str(), bh, bw, MatCtx(b).c_str());
  std::vector<long> rb = Positions(ridx, context, "MatSetBlockSubMatrix()", a);
  std::vector<long> cb = Positions(cidx, context, "MatSetBlockSubMatrix()", a);
  std::vector<long> rows, cols;
  for (long p : rb) {
    if (p < 1) FailWith(context, "MatSetBlockSubMatrix()", "Index is out of range", a, b);
    for (long i = 1; i <= bh; ++i) rows.push_back((p - 1) * bh + i);
  }
  for (long q : cb) {
    if (q < 1) FailWith(context, "MatSetBlockSubMatrix()", "Index is out of range", a, b);
    for (long j = 1; j <= bw; ++j) cols.push_back((q - 1) * bw + j);
  }
  SetListed(a, rows, cols, b, context, "MatSetBlockSubMatrix()");
}
