// Reductions, norms, trace, find, cross product, remainders, atan2 and bit
// operations on matrix records.
#include "operators/matrix_functions.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "operators/matrix_functions_internal.h"

// The table starts with every entry null. ObjArithAvailable and MatVectorProduct read it at call
// time, so polynomial or rational operations are refused until the owning modules have filled the
// entries they need.
MatFuncElementOps g_mat_func_element_ops;

// ---- reporting ------------------------------------------------------------------

void MatFuncFail(const char* function, const char* message, const char* op, const Matrix* m) {
  // The context reads as the call the user wrote, e.g. "sum_row(" + MatCtx(m) + ")". The operand
  // is handed to MatFail too, and per the header the report does not return.
  MatFail(ObjContext("%s(%s)", op, MatCtx(m).c_str()), function, message, m);
}

// Two-operand form of MatFuncFail. The context lists both operands, as in "rem(a, b)", and both
// records are passed to MatFail.
void MatFuncFail2(const char* function, const char* message, const char* op, const Matrix* a,
                  const Matrix* b) {
  MatFail(ObjContext("%s(%s, %s)", op, MatCtx(a).c_str(), MatCtx(b).c_str()), function, message, a, b);
}

// ---- polynomial and rational elements -------------------------------------------------

namespace {

// Short accessors for the shared element hooks (constants, copies, releases) and the
// function-level arithmetic table. They read the globals at each call, so entries filled later are
// seen.
const MatElementHooks& H() { return g_mat_element_hooks; }
const MatFuncElementOps& F() { return g_mat_func_element_ops; }

// An element record of a polynomial or rational matrix, with the arithmetic the
// reductions need; owns nothing (the records are released explicitly).
struct ObjElem {
  bool rational;
  void* p;
};

// need_scale is set only by mean, the one reduction that multiplies an object element by a double.
// Real and complex classes need no hooks and always pass.
bool ObjArithAvailable(int cls, bool need_scale) {
  if (MatIsPolyClass(cls)) return F().poly_add && F().poly_mul && (!need_scale || F().poly_scale);
  if (MatIsRatClass(cls)) return F().rat_add && F().rat_mul && (!need_scale || F().rat_scale);
  return true;
}

// Returns the stored record itself, not a copy. Callers pass it to the arithmetic entries as a
// read-only operand and never release it.
void* ObjGet(const Matrix* m, long k) { return MatIsPolyClass(m->cls) ? static_cast<void*>(m->poly[k]) : static_cast<void*>(m->rat[k]); }

// Builds a new constant record of value x (0 or 1, the start of a sum or product). The complex
// flag follows MAT_CPOLY and MAT_CRAT, so the accumulator has the operand's kind.
void* ObjConst(int cls, double x) {
  bool complex = cls == MAT_CPOLY || cls == MAT_CRAT;
  if (MatIsPolyClass(cls)) return H().poly_const({x, 0.0}, complex);
  return H().rat_const({x, 0.0}, complex);
}

void ObjRelease(int cls, void* p) {
  if (MatIsPolyClass(cls))
    H().poly_release(static_cast<Polynomial*>(p));
  else
    H().rat_release(static_cast<Rational*>(p));
}

void* ObjCopy(int cls, const void* p) {
  if (MatIsPolyClass(cls)) return H().poly_copy(static_cast<const Polynomial*>(p));
  return H().rat_copy(static_cast<const Rational*>(p));
}

// multiply selects poly_mul or rat_mul, otherwise the add entry. The result is a new record and
// neither operand is consumed, so callers release their own temporaries.
void* ObjCombine(int cls, bool multiply, const void* a, const void* b) {
  if (MatIsPolyClass(cls)) {
    auto f = multiply ? F().poly_mul : F().poly_add;
    return f(static_cast<const Polynomial*>(a), static_cast<const Polynomial*>(b));
  }
  auto f = multiply ? F().rat_mul : F().rat_add;
  return f(static_cast<const Rational*>(a), static_cast<const Rational*>(b));
}

// Used only by the mean, with x = 1 / lane length; it returns a new record and leaves a untouched.
void* ObjScale(int cls, const void* a, double x) {
  if (MatIsPolyClass(cls)) return F().poly_scale(static_cast<const Polynomial*>(a), x);
  return F().rat_scale(static_cast<const Rational*>(a), x);
}

// Stores a new record as element k of r (r's placeholder element is released).
void ObjStore(Matrix* r, long k, void* p) {
  // Kept records go through MatHeldPoly or MatHeldRat before they are stored. Every caller passes
  // a freshly made result, so the released old element is never p itself.
  if (MatIsPolyClass(r->cls)) {
    if (r->poly[k]) H().poly_release(r->poly[k]);
    r->poly[k] = MatHeldPoly(static_cast<Polynomial*>(p));
  } else {
    if (r->rat[k]) H().rat_release(r->rat[k]);
    r->rat[k] = MatHeldRat(static_cast<Rational*>(p));
  }
}

// ---- lanes: the rows, columns or whole vector a reduction runs over ---------------------

struct Lanes {
  int count = 0;       // number of lanes
  long length = 0;     // elements per lane
  long lane_step = 0;  // storage distance between the first elements of two lanes
  long stride = 1;     // storage distance between two elements of a lane
  // Shape of the result matrix; CumLanesOf replaces it with the operand's own shape.
  int out_rows = 0, out_cols = 0;
  // Maps (lane, position) to a storage index. For a 2 x 3 matrix by rows, lane_step 3 and stride 1
  // give At(1, 2) = 5. By columns, lane_step 1 and stride 3 give At(2, 1) = 2 + 3 = 5.
  long At(int lane, long i) const { return lane * lane_step + i * stride; }
};

Lanes LanesOf(const Matrix* m, int flag) {
  Lanes l;
  // An empty operand yields no lanes (count stays 0), so callers run no loop and only allocate the
  // result shape. A 0 x 3 operand gives 0 x 3 with flag 1 and 0 x 0 with flag 0; a 1 x 0 or 0 x 1
  // operand gives 0 x 0.
  if (MatIsEmpty(m)) {
    if (m->rows != 1 && m->cols != 1) {
      l.out_rows = flag == 0 ? m->rows : 0;
      l.out_cols = flag == 0 ? 0 : m->cols;
    }
    return l;
  }
  // A vector is one lane over all its elements in storage order with stride 1, whatever the flag,
  // so the result is 1 x 1.
  if (MatIsVector(m)) {
    l.count = 1;
    l.length = MatCount(m);
    l.out_rows = l.out_cols = 1;
  } else if (flag == 0) {
    l.count = m->rows;
    l.length = m->cols;
    l.lane_step = m->cols;
    l.out_rows = m->rows;
    l.out_cols = 1;
  } else {
    l.count = m->cols;
    l.length = m->rows;
    l.lane_step = 1;
    l.stride = m->cols;
    l.out_rows = 1;
    l.out_cols = m->cols;
  }
  return l;
}

// The lanes of a running sum or product: like LanesOf but over m's own shape.
Lanes CumLanesOf(const Matrix* m, int flag) {
  // Lane counts, lengths and strides stay those of LanesOf, so a vector still runs as a single
  // lane over all its elements. An empty operand still gives count 0 and an empty result of m's
  // shape.
  Lanes l = LanesOf(m, flag);
  l.out_rows = m->rows;
  l.out_cols = m->cols;
  return l;
}

// Builds the builtin's visible name for error context: flag 0 gives e.g. "sum_row", any other flag
// "sum_col".
std::string FlagOp(const char* builtin, int flag) { return std::string(builtin) + (flag == 0 ? "_row" : "_col"); }

bool IsNumeric(const Matrix* m) { return m->cls == MAT_REAL || m->cls == MAT_COMPLEX; }

void RequireNumeric(const Matrix* m, const char* function, const char* builtin, int flag) {
  if (!IsNumeric(m)) MatFuncFail(function, MAT_MSG_INCORRECT_CLASS, FlagOp(builtin, flag).c_str(), m);
}

// A class passes only when it is valid and its needed arithmetic entries are filled, and, for
// object classes, only when MatClassUsable also holds. Either failing check reports the class
// message.
void RequireAnyKind(const Matrix* m, const char* function, const char* builtin, int flag, bool need_scale) {
  if (!MatValidClass(m->cls) || !ObjArithAvailable(m->cls, need_scale))
    MatFuncFail(function, MAT_MSG_INCORRECT_CLASS, FlagOp(builtin, flag).c_str(), m);
  if (MatIsObjClass(m->cls) && !MatClassUsable(m->cls))
    MatFuncFail(function, MAT_MSG_INCORRECT_CLASS, FlagOp(builtin, flag).c_str(), m);
}

// A real element counts as non-zero only when its magnitude exceeds kivo_eps(), so tiny values act
// as zero. The complex test below compares both parts with zero exactly.
double RealNonZero(double x) { return std::fabs(x) > kivo_eps(); }
bool CompNonZero(ComplexValue c) { return !(c.re == 0.0 && c.im == 0.0); }

// ---- sum, product, mean -------------------------------------------------------------

enum class Accum { Sum, Prod, Mean };

// Each lane is reduced into result element lane; since the result is rows x 1 or 1 x cols, that
// index is the right storage position in both cases. Example: [1 2; 3 4] gives sum [3; 7] with
// flag 0, [4 6] with flag 1, and mean [2 3] with flag 1.
Matrix* Accumulate(const Matrix* m, int flag, Accum kind, const char* function, const char* builtin) {
  RequireAnyKind(m, function, builtin, flag, kind == Accum::Mean);
  Lanes l = LanesOf(m, flag);
  Matrix* r = MatSameClassDef(m, l.out_rows, l.out_cols);
  const bool prod = kind == Accum::Prod;
  for (int lane = 0; lane < l.count; ++lane) {
    // Family 0 works on the real array, family 1 on the complex array, and the remaining families
    // on the polynomial or rational records.
    switch (MatFamily(m->cls)) {
      case 0: {
        double acc = prod ? 1.0 : 0.0;
        for (long i = 0; i < l.length; ++i) acc = prod ? acc * m->real[l.At(lane, i)] : acc + m->real[l.At(lane, i)];
        r->real[lane] = kind == Accum::Mean ? acc / static_cast<double>(l.length) : acc;
        break;
      }
      case 1: {
        ComplexValue acc = prod ? CV(1.0, 0.0) : CV(0.0, 0.0);
        for (long i = 0; i < l.length; ++i)
          acc = prod ? CVMul(acc, m->comp[l.At(lane, i)]) : CVAdd(acc, m->comp[l.At(lane, i)]);
        if (kind == Accum::Mean) {
          const double n = static_cast<double>(l.length);
          acc = CV(acc.re / n, acc.im / n);
        }
        r->comp[lane] = acc;
        break;
      }
      default: {
        // The object accumulator is a fresh record at each step. Combine makes a new one from acc
        // and the element, then the old acc is released, so one accumulator is alive at a time and
        // element records are never consumed.
        void* acc = ObjConst(m->cls, prod ? 1.0 : 0.0);
        for (long i = 0; i < l.length; ++i) {
          void* next = ObjCombine(m->cls, prod, acc, ObjGet(m, l.At(lane, i)));
          ObjRelease(m->cls, acc);
          acc = next;
        }
        // The mean scales once, by 1/length, after summing (a lane of 4 is multiplied by 0.25);
        // the unscaled sum is then released.
        if (kind == Accum::Mean) {
          void* mean = ObjScale(m->cls, acc, 1.0 / static_cast<double>(l.length));
          ObjRelease(m->cls, acc);
          acc = mean;
        }
        // The final record moves into r and is not released here.
        ObjStore(r, lane, acc);
        break;
      }
    }
  }
  return r;
}

// Writes each running value at the same storage index it read from, so the result keeps m's
// layout. Example: cumsum of row [1 2 3] gives [1 3 6]; cumprod of column [2; 3; 4] gives [2; 6;
// 24].
Matrix* Cumulate(const Matrix* m, const Lanes& l, bool prod) {
  Matrix* r = MatSameClassDef(m, l.out_rows, l.out_cols);
  for (int lane = 0; lane < l.count; ++lane) {
    switch (MatFamily(m->cls)) {
      case 0: {
        double acc = prod ? 1.0 : 0.0;
        for (long i = 0; i < l.length; ++i) {
          const long k = l.At(lane, i);
          acc = prod ? acc * m->real[k] : acc + m->real[k];
          r->real[k] = acc;
        }
        break;
      }
      case 1: {
        ComplexValue acc = prod ? CV(1.0, 0.0) : CV(0.0, 0.0);
        for (long i = 0; i < l.length; ++i) {
          const long k = l.At(lane, i);
          acc = prod ? CVMul(acc, m->comp[k]) : CVAdd(acc, m->comp[k]);
          r->comp[k] = acc;
        }
        break;
      }
      default: {
        // Object lanes start from a copy of the first element. Each later value combines the
        // previously stored record with the next element, so previous points into r and is only
        // read, never released.
        const void* previous = nullptr;
        for (long i = 0; i < l.length; ++i) {
          const long k = l.At(lane, i);
          void* value = previous ? ObjCombine(m->cls, prod, previous, ObjGet(m, k)) : ObjCopy(m->cls, ObjGet(m, k));
          ObjStore(r, k, value);
          previous = value;
        }
        break;
      }
    }
  }
  return r;
}

// ---- extremes ----------------------------------------------------------------------

// Position (0-based within the lane) of the first strictly largest (smallest)
// element; complex elements by modulus.
long ExtremeIndex(const Matrix* m, const Lanes& l, int lane, bool largest) {
  // Ties keep the earlier position because only a strict comparison moves best. Reading position 0
  // needs a non-empty lane, which holds because empty operands produce no lanes.
  long best = 0;
  if (m->cls == MAT_REAL) {
    double v = m->real[l.At(lane, 0)];
    for (long i = 1; i < l.length; ++i) {
      const double x = m->real[l.At(lane, i)];
      if (largest ? x > v : x < v) v = x, best = i;
    }
  } else {
    // Complex elements compare by CVAbs, so 3+4i (modulus 5) beats -4 (modulus 4) for the maximum.
    double v = CVAbs(m->comp[l.At(lane, 0)]);
    for (long i = 1; i < l.length; ++i) {
      const double x = CVAbs(m->comp[l.At(lane, i)]);
      if (largest ? x > v : x < v) v = x, best = i;
    }
  }
  return best;
}

// r receives a copy of each chosen element through MatCopyElem. When index is given, pos collects
// the 1-based position within the lane; e.g. the maximum of row [4 9 9] is at 2.
Matrix* Extreme(const Matrix* m, Matrix** index, int flag, bool largest, const char* function, const char* builtin) {
  RequireNumeric(m, function, builtin, flag);
  Lanes l = LanesOf(m, flag);
  Matrix* r = MatSameClassDef(m, l.out_rows, l.out_cols);
  Matrix* pos = index ? MatDef("", 1, l.count) : nullptr;
  for (int lane = 0; lane < l.count; ++lane) {
    const long i = ExtremeIndex(m, l, lane, largest);
    MatCopyElem(r, lane, m, l.At(lane, i));
    if (pos) pos->real[lane] = static_cast<double>(i + 1);
  }
  // *index is written only when index is non-null; an empty operand yields a 1 x 0 position row.
  if (index) *index = pos;
  return r;
}

// ---- standard deviation -------------------------------------------------------------

Matrix* StdDev(const Matrix* m, int flag) {
  RequireNumeric(m, "MatStdDev()", "std", flag);
  Lanes l = LanesOf(m, flag);
  Matrix* r = MatSameClassDef(m, l.out_rows, l.out_cols);
  // A single lane over a vector selects the population divisor n; the row or column lanes of a
  // matrix divide by n - 1.
  const bool vector = l.count == 1 && MatIsVector(m);
  const double n = static_cast<double>(l.length);
  for (int lane = 0; lane < l.count; ++lane) {
    if (m->cls == MAT_REAL) {
      // Two passes: the mean first, then the sum of squared deviations. Example: vector [2 4 4 4 5
      // 5 7 9] has mean 5 and squared deviations summing to 32, so the result is sqrt(32 / 8) = 2.
      double mean = 0.0;
      for (long i = 0; i < l.length; ++i) mean += m->real[l.At(lane, i)];
      mean /= n;
      double ss = 0.0;
      for (long i = 0; i < l.length; ++i) {
        const double d = m->real[l.At(lane, i)] - mean;
        ss += d * d;
      }
      // A vector is a whole population; the rows or columns of a matrix are samples.
      r->real[lane] = std::sqrt(ss / (vector ? n : n - 1.0));
    } else {
      // Complex lanes square each complex deviation (not its modulus) and sum them. The real and
      // imaginary parts of that sum are each divided by n - 1 and square-rooted separately.
      ComplexValue mean = CV(0.0, 0.0);
      for (long i = 0; i < l.length; ++i) mean = CVAdd(mean, m->comp[l.At(lane, i)]);
      mean = CV(mean.re / n, mean.im / n);
      ComplexValue ss = CV(0.0, 0.0);
      for (long i = 0; i < l.length; ++i) {
        const ComplexValue d = CVSub(m->comp[l.At(lane, i)], mean);
        ss = CVAdd(ss, CVMul(d, d));
      }
      r->comp[lane] = CV(std::sqrt(ss.re / (n - 1.0)), std::sqrt(ss.im / (n - 1.0)));
    }
  }
  return r;
}

Matrix* AllAny(const Matrix* m, int flag, bool all, const char* function, const char* builtin) {
  RequireNumeric(m, function, builtin, flag);
  if (MatIsEmpty(m) && MatIsVector(m)) {  // an empty vector: all of nothing holds, any does not
    Matrix* r = MatDef("", 1, 1);
    r->real[0] = all ? 1.0 : 0.0;
    return r;
  }
  Lanes l = LanesOf(m, flag);
  // The result is always a real 0/1 matrix, whatever the operand's kind.
  Matrix* r = MatDef("", l.out_rows, l.out_cols);
  for (int lane = 0; lane < l.count; ++lane) {
    // result starts at the answer when nothing contradicts it (true for all, false for any) and
    // flips at the first element that does. The loop condition then ends the scan; e.g. all over
    // [1 0 2] flips at position 1.
    bool result = all;
    for (long i = 0; i < l.length && result == all; ++i) {
      const long k = l.At(lane, i);
      const bool nonzero = m->cls == MAT_REAL ? RealNonZero(m->real[k]) : CompNonZero(m->comp[k]);
      if (nonzero != all) result = !all;
    }
    r->real[lane] = result ? 1.0 : 0.0;
  }
  return r;
}

}  // namespace

// The public reductions differ only in the kind selector and the names used in error contexts.
Matrix* MatSum(const Matrix* m, int flag) { return Accumulate(m, flag, Accum::Sum, "MatSum()", "sum"); }
Matrix* MatProd(const Matrix* m, int flag) { return Accumulate(m, flag, Accum::Prod, "MatProd()", "prod"); }
Matrix* MatMean(const Matrix* m, int flag) { return Accumulate(m, flag, Accum::Mean, "MatMean()", "mean"); }
Matrix* MatStdDev(const Matrix* m, int flag) { return StdDev(m, flag); }
Matrix* MatMax(const Matrix* m, int flag) { return Extreme(m, nullptr, flag, true, "MatMax()", "max"); }
Matrix* MatMin(const Matrix* m, int flag) { return Extreme(m, nullptr, flag, false, "MatMin()", "min"); }
Matrix* MatMaximum(const Matrix* m, Matrix** index, int flag) {
  return Extreme(m, index, flag, true, "MatMaximum()", "maximum");
}
Matrix* MatMininum(const Matrix* m, Matrix** index, int flag) {
  return Extreme(m, index, flag, false, "MatMininum()", "minimum");
}
Matrix* MatAll(const Matrix* m, int flag) { return AllAny(m, flag, true, "MatAll()", "all"); }
Matrix* MatAny(const Matrix* m, int flag) { return AllAny(m, flag, false, "MatAny()", "any"); }

// The class check runs before the lanes are built; the running values take the operand's full
// shape.
Matrix* MatCumSum(const Matrix* m, int flag) {
  RequireAnyKind(m, "MatCumSum()", "cumsum", flag, false);
  return Cumulate(m, CumLanesOf(m, flag), false);
}
Matrix* MatCumProd(const Matrix* m, int flag) {
  RequireAnyKind(m, "MatCumProd()", "cumprod", flag, false);
  return Cumulate(m, CumLanesOf(m, flag), true);
}

// Each lane sums squared moduli (re² + im² for complex) and takes the root, so row [3 4] gives 5.
// For complex operands the root goes into the real part of a complex result.
Matrix* MatFrobNorms(const Matrix* m, int flag) {
  RequireNumeric(m, "MatFrobNorms()", "frobnorm", flag);
  Lanes l = LanesOf(m, flag);
  Matrix* r = MatSameClassDef(m, l.out_rows, l.out_cols);
  for (int lane = 0; lane < l.count; ++lane) {
    double ss = 0.0;
    for (long i = 0; i < l.length; ++i) {
      const long k = l.At(lane, i);
      if (m->cls == MAT_REAL)
        ss += m->real[k] * m->real[k];
      else
        ss += m->comp[k].re * m->comp[k].re + m->comp[k].im * m->comp[k].im;
    }
    if (m->cls == MAT_REAL)
      r->real[lane] = std::sqrt(ss);
    else
      r->comp[lane] = CV(std::sqrt(ss), 0.0);
  }
  return r;
}

// ---- whole-matrix reductions ---------------------------------------------------------

namespace {

// These report with the not-real and not-complex messages, using the bare operation name as
// context.
void RequireReal(const Matrix* m, const char* function, const char* op) {
  if (m->cls != MAT_REAL) MatFuncFail(function, MAT_MSG_NOT_REAL, op, m);
}
void RequireComplex(const Matrix* m, const char* function, const char* op) {
  if (m->cls != MAT_COMPLEX) MatFuncFail(function, MAT_MSG_NOT_COMPLEX, op, m);
}

// Storage index of the first strictly largest (smallest) real element. Element 0 is the starting
// candidate, so callers check for emptiness first.
long RealExtremePos(const Matrix* m, bool largest) {
  long best = 0;
  for (long k = 1, n = MatCount(m); k < n; ++k)
    if (largest ? m->real[k] > m->real[best] : m->real[k] < m->real[best]) best = k;
  return best;
}

long CompExtremePos(const Matrix* m, bool largest) {
  long best = 0;
  double v = CVAbs(m->comp[0]);
  for (long k = 1, n = MatCount(m); k < n; ++k) {
    const double x = CVAbs(m->comp[k]);
    if (largest ? x > v : x < v) v = x, best = k;
  }
  return best;
}

// Converts a row-major storage index to a 1-based row and column, writing only through non-null
// pointers. In a 2 x 3 matrix, index 5 gives row 2, column 3.
void Position(const Matrix* m, long k, int* row, int* col) {
  if (row) *row = static_cast<int>(k / m->cols) + 1;
  if (col) *col = static_cast<int>(k % m->cols) + 1;
}

}  // namespace

// An empty matrix sums to 0 through the untouched accumulator.
double MatSumElem(const Matrix* m) {
  RequireReal(m, "MatSumElem()", "sum");
  double s = 0.0;
  for (long k = 0, n = MatCount(m); k < n; ++k) s += m->real[k];
  return s;
}

double MatProdElem(const Matrix* m) {
  RequireReal(m, "MatProdElem()", "prod");
  // An empty matrix gives 0 here rather than the empty-product value 1.
  if (MatIsEmpty(m)) return 0.0;
  double p = 1.0;
  for (long k = 0, n = MatCount(m); k < n; ++k) p *= m->real[k];
  return p;
}

double MatMeanElem(const Matrix* m) {
  RequireReal(m, "MatMeanElem()", "mean");
  if (MatIsEmpty(m)) return 0.0;
  double s = 0.0;
  for (long k = 0, n = MatCount(m); k < n; ++k) s += m->real[k];
  return s / static_cast<double>(MatCount(m));
}

// Divides by n - 1 for every shape, vectors included, unlike the lane form.
double MatStdDevElem(const Matrix* m) {
  RequireReal(m, "MatStdDevElem()", "std");
  if (MatIsEmpty(m)) return 0.0;
  const long n = MatCount(m);
  double mean = 0.0;
  for (long k = 0; k < n; ++k) mean += m->real[k];
  mean /= static_cast<double>(n);
  double ss = 0.0;
  for (long k = 0; k < n; ++k) ss += (m->real[k] - mean) * (m->real[k] - mean);
  return std::sqrt(ss / static_cast<double>(n - 1));
}

double MatMaxElem(const Matrix* m) {
  RequireReal(m, "MatMaxElem()", "max");
  // The empty check comes first because RealExtremePos reads element 0 unconditionally.
  return MatIsEmpty(m) ? 0.0 : m->real[RealExtremePos(m, true)];
}

double MatMinElem(const Matrix* m) {
  RequireReal(m, "MatMinElem()", "min");
  return MatIsEmpty(m) ? 0.0 : m->real[RealExtremePos(m, false)];
}

double MatMaximumElem(const Matrix* m, int* row, int* col) {
  RequireReal(m, "MatMaximumElem()", "maximum");
  // The comma expression zeroes whichever of row and col was given, then yields 0.0.
  if (MatIsEmpty(m)) return (row ? *row = 0 : 0), (col ? *col = 0 : 0), 0.0;
  const long k = RealExtremePos(m, true);
  Position(m, k, row, col);
  return m->real[k];
}

double MatMinimumElem(const Matrix* m, int* row, int* col) {
  RequireReal(m, "MatMinimumElem()", "minimum");
  if (MatIsEmpty(m)) return (row ? *row = 0 : 0), (col ? *col = 0 : 0), 0.0;
  const long k = RealExtremePos(m, false);
  Position(m, k, row, col);
  return m->real[k];
}

ComplexValue C_MatSumElem(const Matrix* m) {
  RequireComplex(m, "C_MatSumElem()", "sum");
  ComplexValue s = CV(0.0, 0.0);
  for (long k = 0, n = MatCount(m); k < n; ++k) s = CVAdd(s, m->comp[k]);
  return s;
}

ComplexValue C_MatProdElem(const Matrix* m) {
  RequireComplex(m, "C_MatProdElem()", "prod");
  if (MatIsEmpty(m)) return CV(0.0, 0.0);
  ComplexValue p = CV(1.0, 0.0);
  for (long k = 0, n = MatCount(m); k < n; ++k) p = CVMul(p, m->comp[k]);
  return p;
}

ComplexValue C_MatMeanElem(const Matrix* m) {
  RequireComplex(m, "C_MatMeanElem()", "mean");
  if (MatIsEmpty(m)) return CV(0.0, 0.0);
  ComplexValue s = CV(0.0, 0.0);
  for (long k = 0, n = MatCount(m); k < n; ++k) s = CVAdd(s, m->comp[k]);
  const double n = static_cast<double>(MatCount(m));
  return CV(s.re / n, s.im / n);
}

ComplexValue C_MatStdDevElem(const Matrix* m) {
  RequireComplex(m, "C_MatStdDevElem()", "std");
  if (MatIsEmpty(m)) return CV(0.0, 0.0);
  const long count = MatCount(m);
  const double n = static_cast<double>(count);
  ComplexValue mean = CV(0.0, 0.0);
  for (long k = 0; k < count; ++k) mean = CVAdd(mean, m->comp[k]);
  mean = CV(mean.re / n, mean.im / n);
  ComplexValue ss = CV(0.0, 0.0);
  for (long k = 0; k < count; ++k) {
    const ComplexValue d = CVSub(m->comp[k], mean);
    ss = CVAdd(ss, CVMul(d, d));
  }
  return CV(std::sqrt(ss.re / (n - 1.0)), std::sqrt(ss.im / (n - 1.0)));
}

ComplexValue C_MatMaxElem(const Matrix* m) {
  RequireComplex(m, "C_MatMaxElem()", "max");
  return MatIsEmpty(m) ? CV(0.0, 0.0) : m->comp[CompExtremePos(m, true)];
}

ComplexValue C_MatMinElem(const Matrix* m) {
  RequireComplex(m, "C_MatMinElem()", "min");
  return MatIsEmpty(m) ? CV(0.0, 0.0) : m->comp[CompExtremePos(m, false)];
}

ComplexValue C_MatMaximumElem(const Matrix* m, int* row, int* col) {
  RequireComplex(m, "C_MatMaximumElem()", "maximum");
  if (MatIsEmpty(m)) return (row ? *row = 0 : 0), (col ? *col = 0 : 0), CV(0.0, 0.0);
  const long k = CompExtremePos(m, true);
  Position(m, k, row, col);
  return m->comp[k];
}

ComplexValue C_MatMinimumElem(const Matrix* m, int* row, int* col) {
  RequireComplex(m, "C_MatMinimumElem()", "minimum");
  if (MatIsEmpty(m)) return (row ? *row = 0 : 0), (col ? *col = 0 : 0), CV(0.0, 0.0);
  const long k = CompExtremePos(m, false);
  Position(m, k, row, col);
  return m->comp[k];
}

// An empty matrix runs no iterations and gives 1; the first element that counts as zero returns 0
// at once.
int MatAllElem(const Matrix* m) {
  if (!IsNumeric(m)) MatFuncFail("MatAllElem()", MAT_MSG_INCORRECT_CLASS, "all", m);
  for (long k = 0, n = MatCount(m); k < n; ++k)
    if (!(m->cls == MAT_REAL ? RealNonZero(m->real[k]) : CompNonZero(m->comp[k]))) return 0;
  return 1;
}

// Returns 1 at the first non-zero element; an empty matrix gives 0.
int MatAnyElem(const Matrix* m) {
  if (!IsNumeric(m)) MatFuncFail("MatAnyElem()", MAT_MSG_INCORRECT_CLASS, "any", m);
  for (long k = 0, n = MatCount(m); k < n; ++k)
    if (m->cls == MAT_REAL ? RealNonZero(m->real[k]) : CompNonZero(m->comp[k])) return 1;
  return 0;
}

namespace {
// Treats all elements as one lane in storage order: count is 0 for an empty matrix, lane_step
// stays 0 and stride 1. A matrix is not split into rows or columns, so [1 2; 3 4] gives [1 3; 6
// 10].
Matrix* CumElem(const Matrix* m, bool prod, const char* function, const char* op) {
  if (!MatValidClass(m->cls) || !ObjArithAvailable(m->cls, false))
    MatFuncFail(function, MAT_MSG_INCORRECT_CLASS, op, m);
  Lanes l;
  l.count = MatIsEmpty(m) ? 0 : 1;
  l.length = MatCount(m);
  l.out_rows = m->rows;
  l.out_cols = m->cols;
  return Cumulate(m, l, prod);
}
}  // namespace

Matrix* MatCumSumElem(const Matrix* m) { return CumElem(m, false, "MatCumSumElem()", "cumsum"); }
Matrix* MatCumProdElem(const Matrix* m) { return CumElem(m, true, "MatCumProdElem()", "cumprod"); }

// ---- norms, trace, find, cross product ---------------------------------------------------

double MatInfNorm(const Matrix* m) {
  // Each row's absolute values (moduli for complex) are summed. The first row seeds best through i
  // == 0, so a matrix with no rows gives 0. Example: [1 -2; 3 4] gives max(3, 7) = 7.
  if (!IsNumeric(m)) MatFuncFail("MatInfNorm()", MAT_MSG_NOT_REAL_NOR_COMPLEX, "infnorm", m);
  double best = 0.0;
  for (int i = 0; i < m->rows; ++i) {
    double s = 0.0;
    for (long k = static_cast<long>(i) * m->cols, e = k + m->cols; k < e; ++k)
      s += m->cls == MAT_REAL ? std::fabs(m->real[k]) : CVAbs(m->comp[k]);
    if (i == 0 || s > best) best = s;
  }
  return best;
}

double MatTrace(const Matrix* m) {
  RequireReal(m, "MatTrace()", "trace");
  // Squareness is checked after the class, so a non-real matrix reports the class message first.
  // The diagonal element of row i sits at storage index i * cols + i.
  if (m->rows != m->cols) MatFuncFail("MatTrace()", MAT_MSG_NOT_SQUARE, "trace", m);
  double s = 0.0;
  for (int i = 0; i < m->rows; ++i) s += m->real[static_cast<long>(i) * m->cols + i];
  return s;
}

ComplexValue C_MatTrace(const Matrix* m) {
  RequireComplex(m, "C_MatTrace()", "trace");
  if (m->rows != m->cols) MatFuncFail("C_MatTrace()", MAT_MSG_NOT_SQUARE, "trace", m);
  ComplexValue s = CV(0.0, 0.0);
  for (int i = 0; i < m->rows; ++i) s = CVAdd(s, m->comp[static_cast<long>(i) * m->cols + i]);
  return s;
}

Matrix* MatFindNonZeroElem(const Matrix* m) {
  RequireReal(m, "MatFindNonZeroElem()", "find");
  // Two passes apply the same predicate. The first counts hits to size the 1 x found row and the
  // second fills it, so j never passes found. Example: [0 3; 5 0] gives [2 3].
  const long n = MatCount(m);
  long found = 0;
  for (long k = 0; k < n; ++k) found += RealNonZero(m->real[k]);
  Matrix* r = MatDef("", 1, static_cast<int>(found));
  for (long k = 0, j = 0; k < n; ++k)
    if (RealNonZero(m->real[k])) r->real[j++] = static_cast<double>(k + 1);
  return r;
}

namespace {
// Rational outranks polynomial, which outranks plain numbers, and the result is complex if either
// side is. REAL with CPOLY gives CPOLY, POLY with COMPLEX gives CPOLY, RAT with POLY gives RAT.
int JointClass(int a, int b) {
  const bool complex = a == MAT_COMPLEX || b == MAT_COMPLEX || a == MAT_CPOLY || b == MAT_CPOLY ||
                       a == MAT_CRAT || b == MAT_CRAT;
  if (MatIsRatClass(a) || MatIsRatClass(b)) return complex ? MAT_CRAT : MAT_RAT;
  if (MatIsPolyClass(a) || MatIsPolyClass(b)) return complex ? MAT_CPOLY : MAT_POLY;
  return complex ? MAT_COMPLEX : MAT_REAL;
}

// A temporary copy of m converted up to the element class cls (a copy also
// when m already has it), through the chain of the class conversions.
Matrix* ConvertTo(const Matrix* m, int cls) {
  // Starts from a duplicate, so m is never modified and the caller can always release the result.
  // Each loop step applies one conversion and releases the previous intermediate, until the class
  // equals cls.
  Matrix* c = MatDup(m);
  while (c->cls != cls) {
    Matrix* next = nullptr;
    const bool want_complex = cls == MAT_COMPLEX || cls == MAT_CPOLY || cls == MAT_CRAT;
    // A real operand with a complex target goes to complex first; later steps then move the
    // complex copy to polynomial or rational form.
    if (c->cls == MAT_REAL && want_complex)
      next = MatRealToComp(c);
    else if (c->cls == MAT_REAL)
      next = MatIsPolyClass(cls) ? MatRealToPoly(c) : MatRealToRat(c);
    else if (c->cls == MAT_COMPLEX)
      next = MatIsPolyClass(cls) ? MatCompToPoly(c) : MatCompToRat(c);
    else if (MatIsPolyClass(c->cls) && MatIsRatClass(cls))
      next = MatPolyToRat(c);
    else
      next = MatRealToComp(c);  // poly -> complex poly, rational -> complex rational
    MatUndef(c);
    c = next;
  }
  return c;
}
}  // namespace

Matrix* MatVectorProduct(const Matrix* a, const Matrix* b) {
  const char* fn = "MatVectorProduct()";
  // Checks run in this order: emptiness, element count 3, identical shape, valid classes, then
  // arithmetic entries, so the first failing rule decides the message. A 3 x 1 with a 1 x 3 fails
  // on shape.
  if (MatIsEmpty(a) || MatIsEmpty(b)) MatFuncFail2(fn, MAT_MSG_ZERO_SIZE, "vectorprod", a, b);
  if (MatCount(a) != 3 || MatCount(b) != 3) MatFuncFail2(fn, "Not a 3x1 nor a 1x3 vector", "vectorprod", a, b);
  if (a->rows != b->rows || a->cols != b->cols) MatFuncFail2(fn, MAT_MSG_NOT_SAME_SIZE, "vectorprod", a, b);
  if (!MatValidClass(a->cls) || !MatValidClass(b->cls)) MatFuncFail2(fn, MAT_MSG_INCORRECT_CLASS, "vectorprod", a, b);
  const int cls = JointClass(a->cls, b->cls);
  if (MatIsObjClass(cls)) {
    // Object classes also need subtraction here, which the reductions do not use.
    const bool ok = MatIsPolyClass(cls) ? (F().poly_mul && F().poly_sub) : (F().rat_mul && F().rat_sub);
    if (!ok) MatFuncFail2(fn, MAT_MSG_INCORRECT_CLASS, "vectorprod", a, b);
  }
  // Mixed classes are converted to the joint class and the function recurses once. The copies
  // already have cls, so the recursion goes no deeper, and both copies are released afterwards.
  if (a->cls != cls || b->cls != cls) {
    Matrix* ca = ConvertTo(a, cls);
    Matrix* cb = ConvertTo(b, cls);
    Matrix* r = MatVectorProduct(ca, cb);
    MatUndef(ca);
    MatUndef(cb);
    return r;
  }
  // For each output k, kI and kJ pick the other two components in cyclic order: r0 = a1 b2 - a2
  // b1, r1 = a2 b0 - a0 b2, r2 = a0 b1 - a1 b0. Example: (1,0,0) x (0,1,0) gives (0,0,1).
  static constexpr int kI[3] = {1, 2, 0}, kJ[3] = {2, 0, 1};  // r(k) = a(i)b(j) - a(j)b(i)
  Matrix* r = MatSameClassDef(a, a->rows, a->cols);
  for (int k = 0; k < 3; ++k) {
    const int i = kI[k], j = kJ[k];
    switch (MatFamily(cls)) {
      case 0: r->real[k] = a->real[i] * b->real[j] - a->real[j] * b->real[i]; break;
      case 1: r->comp[k] = CVSub(CVMul(a->comp[i], b->comp[j]), CVMul(a->comp[j], b->comp[i])); break;
      // Both products are temporaries, released once their difference has been stored into r.
      case 2: {
        Polynomial* p = F().poly_mul(a->poly[i], b->poly[j]);
        Polynomial* q = F().poly_mul(a->poly[j], b->poly[i]);
        ObjStore(r, k, F().poly_sub(p, q));
        H().poly_release(p);
        H().poly_release(q);
        break;
      }
      default: {
        Rational* p = F().rat_mul(a->rat[i], b->rat[j]);
        Rational* q = F().rat_mul(a->rat[j], b->rat[i]);
        ObjStore(r, k, F().rat_sub(p, q));
        H().rat_release(p);
        H().rat_release(q);
        break;
      }
    }
  }
  return r;
}

// ---- remainders and atan2 -----------------------------------------------------------

static double Rem(double a, double b) { return a - std::trunc(a / b) * b; }

// Each element goes through Rem, which truncates the quotient toward zero: rem(-7, 3) = -7 -
// (-2)(3) = -1. The error context shows the scalar through %g.
Matrix* MatRemElem(const Matrix* m, double x) {
  if (m->cls != MAT_REAL) {
    MatFail(ObjContext("rem(%s, %g)", MatCtx(m).c_str(), x), "MatRemElem()", MAT_MSG_NOT_REAL, m);
  }
  Matrix* r = MatDef("", m->rows, m->cols);
  for (long k = 0, n = MatCount(m); k < n; ++k) r->real[k] = Rem(m->real[k], x);
  return r;
}

Matrix* MatRemElemEach(const Matrix* a, const Matrix* b) {
  const char* fn = "MatRemElemEach()";
  // Class is checked before shape here, the reverse order of atan2 and the bit operations.
  if (a->cls != MAT_REAL || b->cls != MAT_REAL) MatFuncFail2(fn, MAT_MSG_NOT_REAL, "rem", a, b);
  if (a->rows != b->rows || a->cols != b->cols) MatFuncFail2(fn, MAT_MSG_NOT_SAME_SIZE, "rem", a, b);
  Matrix* r = MatDef("", a->rows, a->cols);
  for (long k = 0, n = MatCount(a); k < n; ++k) r->real[k] = Rem(a->real[k], b->real[k]);
  return r;
}

Matrix* MatAtan2Elem(const Matrix* y, const Matrix* x) {
  const char* fn = "MatAtan2Elem()";
  // Shape is checked before class. std::atan2 picks the quadrant from both signs, so y = 1, x = -1
  // gives 3π/4.
  if (y->rows != x->rows || y->cols != x->cols) MatFuncFail2(fn, MAT_MSG_NOT_SAME_SIZE, "atan2", y, x);
  if (y->cls != MAT_REAL || x->cls != MAT_REAL) MatFuncFail2(fn, MAT_MSG_NOT_REAL, "atan2", y, x);
  Matrix* r = MatDef("", y->rows, y->cols);
  for (long k = 0, n = MatCount(y); k < n; ++k) r->real[k] = std::atan2(y->real[k], x->real[k]);
  return r;
}

// ---- bit operations ------------------------------------------------------------------

int32_t MatBitValue(double x) {
  // Non-finite inputs return 0 before reaching fmod, which would give NaN for them.
  if (!std::isfinite(x)) return 0;
  const double t = std::trunc(x);
  // fmod keeps the low 32 bits of any integral double exactly (2^32 is a power of two).
  double low = std::fmod(t, 4294967296.0);
  if (low < 0) low += 4294967296.0;
  // The low 32 bits pass through uint32_t, and the conversion to int32_t maps values at or above
  // 2^31 to negatives. Example: -1.5 truncates to -1, fmod gives -1, adding 2^32 gives 4294967295,
  // which becomes -1; 4294967297.9 gives 1.
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}

namespace {
enum class BitOp { And, Or, Xor };

Matrix* BitBinary(const Matrix* a, const Matrix* b, BitOp op, const char* fn, const char* builtin) {
  // Each element pair is converted by MatBitValue and combined, and the int32 result is stored
  // back as a double. So 6 & 3 gives 2 and -1 ^ 0 gives -1.
  if (a->rows != b->rows || a->cols != b->cols) MatFuncFail2(fn, MAT_MSG_NOT_SAME_SIZE, builtin, a, b);
  if (a->cls != MAT_REAL || b->cls != MAT_REAL) MatFuncFail2(fn, MAT_MSG_NOT_REAL, builtin, a, b);
  Matrix* r = MatDef("", a->rows, a->cols);
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    const int32_t x = MatBitValue(a->real[k]), y = MatBitValue(b->real[k]);
    r->real[k] = op == BitOp::And ? (x & y) : op == BitOp::Or ? (x | y) : (x ^ y);
  }
  return r;
}

Matrix* BitShift(const Matrix* m, int n, bool left, const char* fn, const char* builtin) {
  if (m->cls != MAT_REAL) {
    MatFail(ObjContext("%s(%s, %d)", builtin, MatCtx(m).c_str(), n), fn, MAT_MSG_NOT_REAL, m);
  }
  // Normalises any count into 0..31, negatives included: n = -1 gives 31, n = 33 gives 1, and n =
  // 32 gives 0 (no shift).
  const int count = ((n % 32) + 32) % 32;
  Matrix* r = MatDef("", m->rows, m->cols);
  // Example: 1 shifted left by 31 becomes 0x80000000, stored as -2147483648, while -8 shifted
  // right by 1 gives -4.
  for (long k = 0, e = MatCount(m); k < e; ++k) {
    const int32_t x = MatBitValue(m->real[k]);
    // The left shift runs on the unsigned pattern (defined for negative values);
    // the right shift on the signed value copies the sign bit in.
    r->real[k] = left ? static_cast<int32_t>(static_cast<uint32_t>(x) << count) : (x >> count);
  }
  return r;
}
}  // namespace

// The public bit operations differ only in the operator or direction and the names used in error
// contexts.
Matrix* MatBitAndElem(const Matrix* a, const Matrix* b) { return BitBinary(a, b, BitOp::And, "MatBitAndElem()", "bit_and"); }
Matrix* MatBitOrElem(const Matrix* a, const Matrix* b) { return BitBinary(a, b, BitOp::Or, "MatBitOrElem()", "bit_or"); }
Matrix* MatBitXorElem(const Matrix* a, const Matrix* b) { return BitBinary(a, b, BitOp::Xor, "MatBitXorElem()", "bit_xor"); }
Matrix* MatBitLShiftElem(const Matrix* m, int n) { return BitShift(m, n, true, "MatBitLShiftElem()", "bit_lshift"); }
Matrix* MatBitRShiftElem(const Matrix* m, int n) { return BitShift(m, n, false, "MatBitRShiftElem()", "bit_rshift"); }

// Bitwise NOT of the 32-bit value, so 5 gives -6 and 0 gives -1. A non-real operand reports the
// class message rather than the not-real one.
Matrix* MatBitComplementElem(const Matrix* m) {
  if (m->cls != MAT_REAL) MatFuncFail("MatBitComplementElem()", MAT_MSG_INCORRECT_CLASS, "bit_comp", m);
  Matrix* r = MatDef("", m->rows, m->cols);
  for (long k = 0, n = MatCount(m); k < n; ++k) r->real[k] = ~MatBitValue(m->real[k]);
  return r;
}
