// Real and complex kernels of the matrix arithmetic behind the operators.
#include "operators/matrix_arith.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "numerics/cpu.h"
#include "numerics/matrix_product.h"
#include "operators/linear.h"

namespace {

// Kinds with arithmetic kernels: real and complex.
void RequireNumeric(const Matrix* m, const char* function, const ObjContext& context) {
  // Reports through MatFail with the given context when m is neither real nor complex; real and
  // complex operands pass through untouched.
  if (m->cls != MAT_REAL && m->cls != MAT_COMPLEX) MatFail(context, function, MAT_MSG_INCORRECT_CLASS, m);
}

// Both dimensions must match, so a 2x3 and a 3x2 matrix differ even though their element counts
// are equal.
bool SameSize(const Matrix* a, const Matrix* b) { return a->rows == b->rows && a->cols == b->cols; }

bool IsNumeric(const Matrix* m) { return m->cls == MAT_REAL || m->cls == MAT_COMPLEX; }

// A complex view of m: m itself when complex, else a converted temporary (owned by `hold`).
const Matrix* AsComplex(const Matrix* m, Matrix*& hold) {
  // A complex operand comes back as is and `hold` stays as the caller set it; callers start it at
  // nullptr so Drop releases only a converted copy.
  if (m->cls == MAT_COMPLEX) return m;
  hold = MatRealToComp(m);
  return hold;
}

void Drop(Matrix* m) {
  if (m) MatUndef(m);
}

// Zero raised to 0 or to NaN gives 1; every other pair follows std::pow, so RealPower(2, 3) is 8
// and RealPower(0, 2) is 0.
double RealPower(double a, double x) {
  if (a == 0.0 && (x == 0.0 || std::isnan(x))) return 1.0;
  return std::pow(a, x);
}

// Element-wise binary operation on two same-size matrices, joint numeric kind.
template <class RealOp, class CompOp>
Matrix* ElemBinary(const Matrix* a, const Matrix* b, const char* op, const char* function, RealOp real_op,
                   CompOp comp_op) {
  // The operation's text is formatted only when a check is about to report.
  if (!SameSize(a, b) || !IsNumeric(a) || !IsNumeric(b)) {
    // Size is checked before either operand's kind, so the size report is the one raised when both
    // checks would apply.
    const ObjContext context("%s %s %s", MatCtx(a).c_str(), op, MatCtx(b).c_str());
    if (!SameSize(a, b)) MatFail(context, function, MAT_MSG_NOT_SAME_SIZE, a, b);
    RequireNumeric(a, function, context);
    RequireNumeric(b, function, context);
  }
  // Both operands share the count of a, which the size check made equal.
  long n = MatCount(a);
  // Only two real operands stay real; a complex operand lifts the other and the result, e.g. real
  // [1 2] + complex [(0,1) (0,1)] gives [(1,1) (2,1)].
  if (a->cls == MAT_REAL && b->cls == MAT_REAL) {
    Matrix* r = MatDef("", a->rows, a->cols);
    for (long k = 0; k < n; ++k) r->real[k] = real_op(a->real[k], b->real[k]);
    return r;
  }
  Matrix *ha = nullptr, *hb = nullptr;
  const Matrix* ca = AsComplex(a, ha);
  const Matrix* cb = AsComplex(b, hb);
  Matrix* r = C_MatDef("", a->rows, a->cols);
  for (long k = 0; k < n; ++k) r->comp[k] = comp_op(ca->comp[k], cb->comp[k]);
  // Converted temporaries are released after the loop; a complex operand has no temporary and Drop
  // skips it.
  Drop(ha);
  Drop(hb);
  return r;
}

// Element-wise operation with one complex or real value c applied to each element;
// `context()` gives the operation as written when the operand is not numeric.
template <class Context, class RealOp, class CompOp>
Matrix* ElemScalar(const Matrix* m, ComplexValue c, bool complex, const char* function, Context context, RealOp real_op,
                   CompOp comp_op) {
  // The context callable runs only here, so the text of an operation is formatted only when the
  // operand is not numeric.
  if (!IsNumeric(m)) RequireNumeric(m, function, context());
  long n = MatCount(m);
  // The result stays real only for a real matrix with a real scalar; the complex overloads pass
  // complex = true, so MatAdd_Complex with c = (2,0) still gives a complex result.
  if (m->cls == MAT_REAL && !complex) {
    Matrix* r = MatDef("", m->rows, m->cols);
    // Only c.re reaches the real kernel, since this path runs only when complex is false.
    for (long k = 0; k < n; ++k) r->real[k] = real_op(m->real[k], c.re);
    return r;
  }
  Matrix* h = nullptr;
  const Matrix* cm = AsComplex(m, h);
  Matrix* r = C_MatDef("", m->rows, m->cols);
  for (long k = 0; k < n; ++k) r->comp[k] = comp_op(cm->comp[k], c);
  Drop(h);
  return r;
}

ComplexValue CVInv(ComplexValue a) { return CVDiv(CV(1.0, 0.0), a); }

}  // namespace

// ---- two matrices ------------------------------------------------------------

Matrix* MatAdd(const Matrix* a, const Matrix* b) {
  return ElemBinary(a, b, "+", "MatAdd()", [](double x, double y) { return x + y; }, CVAdd);
}
Matrix* MatSub(const Matrix* a, const Matrix* b) {
  return ElemBinary(a, b, "-", "MatSub()", [](double x, double y) { return x - y; }, CVSub);
}
Matrix* MatMulElem(const Matrix* a, const Matrix* b) {
  return ElemBinary(a, b, ".*", "MatMulElem()", [](double x, double y) { return x * y; }, CVMul);
}
Matrix* MatDivElem(const Matrix* a, const Matrix* b) {
  return ElemBinary(a, b, "./", "MatDivElem()", [](double x, double y) { return x / y; }, CVDiv);
}

Matrix* MatMul(const Matrix* a, const Matrix* b) {
  // Inner dimensions must agree: a is rows x n and b is n x cols, so 2x3 times 3x4 gives 2x4; the
  // kind checks follow the size check.
  if (a->cols != b->rows || !IsNumeric(a) || !IsNumeric(b)) {
    const ObjContext context("%s * %s", MatCtx(a).c_str(), MatCtx(b).c_str());
    if (a->cols != b->rows) MatFail(context, "MatMul()", "Inconsistent size", a, b);
    RequireNumeric(a, "MatMul()", context);
    RequireNumeric(b, "MatMul()", context);
  }
  const int n = a->cols, rows = a->rows, cols = b->cols;
  if (a->cls == MAT_REAL && b->cls == MAT_REAL) {
    Matrix* r = MatDef("", rows, cols);
    RealProduct(a->real, b->real, r->real, rows, n, cols);
    return r;
  }
  // Mixed kinds run the complex product, converting the real operand into a temporary that is
  // released after the product.
  Matrix *ha = nullptr, *hb = nullptr;
  const Matrix* ca = AsComplex(a, ha);
  const Matrix* cb = AsComplex(b, hb);
  Matrix* r = C_MatDef("", rows, cols);
  ComplexProduct(ca->comp, cb->comp, r->comp, rows, n, cols);
  Drop(ha);
  Drop(hb);
  return r;
}

// ---- matrix with scalar ---------------------------------------------------------

Matrix* MatAdd_double(const Matrix* m, double x) {
  return ElemScalar(
      m, CV(x, 0.0), false, "MatAdd_double()", [&] { return ObjContext("%s .+ %g", MatCtx(m).c_str(), x); },
      [](double a, double s) { return a + s; }, CVAdd);
}
Matrix* MatAdd_Complex(const Matrix* m, ComplexValue c) {
  return ElemScalar(
      m, c, true, "MatAdd_Complex()", [&] { return ObjContext("%s .+ (%g,%g)", MatCtx(m).c_str(), c.re, c.im); },
      [](double a, double s) { return a + s; }, CVAdd);
}
// Any nonzero flag gives x - m through lambdas with swapped operands: with x = 5 and element 2,
// flag 0 gives -3 and flag 1 gives 3.
Matrix* MatSub_double(const Matrix* m, double x, int flag) {
  if (flag == 0) {
    return ElemScalar(
        m, CV(x, 0.0), false, "MatSub_double()", [&] { return ObjContext("%s .- %g", MatCtx(m).c_str(), x); },
        [](double a, double s) { return a - s; }, CVSub);
  }
  return ElemScalar(
      m, CV(x, 0.0), false, "MatSub_double()", [&] { return ObjContext("%g .- %s", x, MatCtx(m).c_str()); },
      [](double a, double s) { return s - a; }, [](ComplexValue a, ComplexValue s) { return CVSub(s, a); });
}
// Same flag rule as MatSub_double; the reversed complex kernel calls CVSub(s, a).
Matrix* MatSub_Complex(const Matrix* m, ComplexValue c, int flag) {
  if (flag == 0) {
    return ElemScalar(
        m, c, true, "MatSub_Complex()", [&] { return ObjContext("%s .- (%g,%g)", MatCtx(m).c_str(), c.re, c.im); },
        [](double a, double s) { return a - s; }, CVSub);
  }
  return ElemScalar(
      m, c, true, "MatSub_Complex()", [&] { return ObjContext("(%g,%g) .- %s", c.re, c.im, MatCtx(m).c_str()); },
      [](double a, double s) { return s - a; }, [](ComplexValue a, ComplexValue s) { return CVSub(s, a); });
}
Matrix* MatScale(const Matrix* m, double x) {
  return ElemScalar(
      m, CV(x, 0.0), false, "MatScale()", [&] { return ObjContext("%s * %g", MatCtx(m).c_str(), x); },
      [](double a, double s) { return a * s; }, CVMul);
}
Matrix* MatScaleC(const Matrix* m, ComplexValue c) {
  return ElemScalar(
      m, c, true, "MatScaleC()", [&] { return ObjContext("%s * (%g,%g)", MatCtx(m).c_str(), c.re, c.im); },
      [](double a, double s) { return a * s; }, CVMul);
}

// ---- one matrix --------------------------------------------------------------------

Matrix* MatNegate(const Matrix* m) {
  // The scalar argument is unused; ElemScalar supplies only the kind dispatch and the conversion.
  return ElemScalar(
      m, CV(0.0, 0.0), false, "MatNegate()", [&] { return ObjContext("- %s", MatCtx(m).c_str()); },
      [](double a, double) { return -a; }, [](ComplexValue a, ComplexValue) { return CVNeg(a); });
}

Matrix* MatTrans(const Matrix* m) {
  Matrix* t = MatTransDef(m);
  for (int i = 0; i < m->rows; ++i)
    for (int j = 0; j < m->cols; ++j)
      MatCopyElem(t, static_cast<long>(j) * m->rows + i, m, static_cast<long>(i) * m->cols + j);
  return t;
}

Matrix* MatConjTrans(const Matrix* m) {
  // Real elements are their own conjugates, so a real matrix needs only the transpose; other kinds
  // are reported.
  if (m->cls != MAT_COMPLEX) {
    if (m->cls != MAT_REAL) {
      MatFail(ObjContext("%s#", MatCtx(m).c_str()), "MatConjTrans()", MAT_MSG_INCORRECT_CLASS, m);
    }
    return MatTrans(m);
  }
  Matrix* t = MatTrans(m);
  // The transpose is complex here, so negating each imaginary part completes the conjugate
  // transpose.
  for (long k = 0, n = MatCount(t); k < n; ++k) t->comp[k].im = -t->comp[k].im;
  return t;
}

Matrix* MatInvElem(const Matrix* m) {
  // Real elements become 1/a; complex elements go through CVInv, which divides (1,0) by the
  // element.
  return ElemScalar(
      m, CV(0.0, 0.0), false, "MatInvElem()", [&] { return ObjContext("%s.~", MatCtx(m).c_str()); },
      [](double a, double) { return 1.0 / a; }, [](ComplexValue a, ComplexValue) { return CVInv(a); });
}

Matrix* MatNotElem(const Matrix* m) {
  if (m->cls != MAT_REAL) {
    MatFail(ObjContext("! %s", MatCtx(m).c_str()), "MatNotElem()", MAT_MSG_NOT_REAL, m);
  }
  Matrix* r = MatDef("", m->rows, m->cols);
  // Exactly 0 maps to 1, and every other value, NaN included, maps to 0.
  for (long k = 0, n = MatCount(m); k < n; ++k) r->real[k] = m->real[k] == 0.0 ? 1.0 : 0.0;
  return r;
}

Matrix* MatIncrement(const Matrix* m) {
  // Only real matrices can be incremented; complex ones are refused as well.
  if (m->cls != MAT_REAL) {
    MatFail(ObjContext("%s++", MatCtx(m).c_str()), "MatIncrement()", MAT_MSG_INCORRECT_CLASS, m);
  }
  Matrix* r = MatDef("", m->rows, m->cols);
  for (long k = 0, n = MatCount(m); k < n; ++k) r->real[k] = m->real[k] + 1.0;
  return r;
}

double MatInvTolerance(const Matrix* m) { return MatFrobNorm(m) * kivo_eps(); }

// ---- powers ------------------------------------------------------------------------------

Matrix* MatPow(const Matrix* m, int n) {
  // A power needs a square numeric matrix; squareness is checked before kind.
  if (m->rows != m->cols || !IsNumeric(m)) {
    const ObjContext context("%s^%d", MatCtx(m).c_str(), n);
    if (m->rows != m->cols) MatFail(context, "MatPow()", MAT_MSG_NOT_SQUARE, m);
    RequireNumeric(m, "MatPow()", context);
  }
  // n = -1 returns the inverse itself without entering the multiplication loop.
  if (n == -1) return MatInv(m, MatInvTolerance(m));
  Matrix* base = nullptr;
  long e = n;
  // For n <= -2 the base is the inverse and the exponent is its magnitude held in a long, so n =
  // -3 gives the inverse cubed.
  if (n <= -2) {
    base = MatInv(m, MatInvTolerance(m));
    e = -e;
  } else {
    base = MatDup(m);
  }
  // A zero exponent gives the identity of m's kind, after the duplicated base is released.
  if (e == 0) {
    MatUndef(base);
    return m->cls == MAT_COMPLEX ? C_MatIDef(m->rows) : MatIDef(m->rows);
  }
  // Exponent 1 hands the copy or inverse to the caller as the result.
  if (e == 1) return base;
  Matrix* r = base->cls == MAT_COMPLEX ? C_MatIDef(m->rows) : MatIDef(m->rows);
  // Square-and-multiply: for e = 5, r becomes m with e 2 and base m^2; e becomes 1 and base m^4; r
  // becomes m^5 and e 0, so the loop ends before another squaring.
  for (;;) {
    if (e % 2 == 1) {
      Matrix* next = MatMul(r, base);
      MatUndef(r);
      r = next;
      e /= 2;
      if (e == 0) break;
    } else {
      e /= 2;
    }
    Matrix* square = MatMul(base, base);
    MatUndef(base);
    base = square;
  }
  // The last base is not part of r and is released.
  MatUndef(base);
  return r;
}

Matrix* MatPowElem(const Matrix* m, int n) {
  if (!IsNumeric(m)) RequireNumeric(m, "MatPowElem()", ObjContext("%s.^%d", MatCtx(m).c_str(), n));
  if (n == -1) return MatInvElem(m);
  // Negative exponents raise the element inverses to -n; INT32_MIN has no positive counterpart, so
  // it uses INT32_MAX and multiplies by the inverses once more.
  if (n < -1) {
    Matrix* inv = MatInvElem(m);
    Matrix* r = MatPowElem(inv, n == INT32_MIN ? INT32_MAX : -n);
    if (n == INT32_MIN) {  // -n does not fit: one more factor
      Matrix* more = MatMulElem(r, inv);
      MatUndef(r);
      r = more;
    }
    MatUndef(inv);
    return r;
  }
  // Exponent 0 gives all ones of m's kind, even for elements that are 0.
  if (n == 0) return m->cls == MAT_COMPLEX ? C_MatOneDef(m->rows, m->cols) : MatOneDef(m->rows, m->cols);
  if (n == 1) return MatDup(m);
  Matrix* r = MatSameDef(m);
  for (long k = 0, count = MatCount(m); k < count; ++k) {
    if (m->cls == MAT_REAL) {
      double result = 1.0, b = m->real[k];
      // Per-element square-and-multiply: b = 3 and n = 5 give result 3, then b becomes 9 and 81,
      // and the result becomes 3 * 81 = 243.
      for (int e = n;;) {
        if (e % 2 == 1) {
          result *= b;
          e /= 2;
          if (e == 0) break;
        } else {
          e /= 2;
        }
        b *= b;
      }
      r->real[k] = result;
    } else {
      r->comp[k] = CVPowInt(m->comp[k], n);
    }
  }
  return r;
}

Matrix* MatPowElemToReal(const Matrix* m, double x) {
  if (!IsNumeric(m))
    MatFail(ObjContext("%s.^%g", MatCtx(m).c_str(), x), "MatPowElemToReal()", MAT_MSG_NOT_REAL_NOR_COMPLEX, m);
  // A negative exponent is m.^|x| inverted element-wise: x = -2 on an element 4 gives 16, then
  // 0.0625.
  if (x < 0) {
    Matrix* p = MatPowElemToReal(m, -x);
    Matrix* r = MatInvElem(p);
    MatUndef(p);
    return r;
  }
  Matrix* r = MatSameDef(m);
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    if (m->cls == MAT_REAL)
      r->real[k] = RealPower(m->real[k], x);
    else
      r->comp[k] = CVPow(m->comp[k], CV(x, 0.0));
  }
  return r;
}

Matrix* MatPowElemToReal(const Matrix* m, ComplexValue c) {
  if (!IsNumeric(m))
    MatFail(ObjContext("%s.^(%g,%g)", MatCtx(m).c_str(), c.re, c.im), "MatPowElemToReal()",
            MAT_MSG_NOT_REAL_NOR_COMPLEX, m);
  // A complex exponent always gives a complex result, converting a real m first.
  Matrix* h = nullptr;
  const Matrix* cm = AsComplex(m, h);
  Matrix* r = C_MatDef("", m->rows, m->cols);
  for (long k = 0, n = MatCount(m); k < n; ++k) r->comp[k] = CVPow(cm->comp[k], c);
  Drop(h);
  return r;
}

Matrix* MatPowElemEach(const Matrix* a, const Matrix* b) {
  // The exponent matrix's kind is checked first, then size, then the base's kind; ElemBinary
  // repeats these checks afterwards.
  if (!IsNumeric(b) || !SameSize(a, b) || !IsNumeric(a)) {
    const ObjContext context("%s .^ %s", MatCtx(a).c_str(), MatCtx(b).c_str());
    if (!IsNumeric(b)) MatFail(context, "MatPowElemEach()", MAT_MSG_NOT_REAL_NOR_COMPLEX, a, b);
    if (!SameSize(a, b)) MatFail(context, "MatPowElemEach()", MAT_MSG_NOT_SAME_SIZE, a, b);
    RequireNumeric(a, "MatPowElemEach()", context);
  }
  // Two real operands use RealPower, so 0 .^ 0 is 1; mixed or complex pairs use CVPow.
  return ElemBinary(a, b, ".^", "MatPowElemEach()", RealPower, CVPow);
}

// ---- comparison ---------------------------------------------------------------------------

Matrix* MatCompareElem(const Matrix* a, const Matrix* b, const char* op) {
  // Every report of the comparison carries the operation as written.
  auto context = [&] { return ObjContext("%s %s %s", MatCtx(a).c_str(), op, MatCtx(b).c_str()); };
  // Size is checked before emptiness, and an empty a returns an empty result of a's kind before
  // any kind check.
  if (!SameSize(a, b)) MatFail(context(), "MatCompareElem()", MAT_MSG_NOT_SAME_SIZE, a, b);
  if (MatIsEmpty(a)) return MatSameDef(a);
  if (!IsNumeric(a) || !IsNumeric(b)) MatFail(context(), "MatCompareElem()", MAT_MSG_NOT_NUMERICAL, a, b);
  const long n = MatCount(a);
  const std::string o = op;
  if (a->cls == MAT_REAL && b->cls == MAT_REAL) {
    Matrix* r = MatDef("", a->rows, a->cols);
    for (long k = 0; k < n; ++k) {
      double x = a->real[k], y = b->real[k], v;
      // Comparisons and the logical operators give 1 or 0; max and min give element values, and on
      // a tie both take b's element.
      if (o == "==") v = x == y;
      else if (o == "!=") v = x != y;
      else if (o == "<") v = x < y;
      else if (o == "<=") v = x <= y;
      else if (o == ">") v = x > y;
      else if (o == ">=") v = x >= y;
      else if (o == "&&") v = x != 0.0 && y != 0.0;
      else if (o == "||") v = x != 0.0 || y != 0.0;
      else if (o == "max") v = x > y ? x : y;
      else if (o == "min") v = x >= y ? y : x;
      else {
        // An unknown operator releases the partly filled result before reporting.
        MatUndef(r);
        MatFail(context(), "Mat_Compare()", OBJ_MSG_INCORRECT_OPERATOR, a, b);
      }
      r->real[k] = v;
    }
    return r;
  }
  Matrix *ha = nullptr, *hb = nullptr;
  const Matrix* ca = AsComplex(a, ha);
  const Matrix* cb = AsComplex(b, hb);
  Matrix* r = nullptr;
  // Complex operands allow only equality and max or min; equality needs both parts equal and
  // yields a real 0/1 matrix.
  if (o == "==" || o == "!=") {
    r = MatDef("", a->rows, a->cols);
    for (long k = 0; k < n; ++k) {
      bool equal = ca->comp[k].re == cb->comp[k].re && ca->comp[k].im == cb->comp[k].im;
      r->real[k] = (o == "==") == equal ? 1.0 : 0.0;
    }
  } else if (o == "max" || o == "min") {
    r = C_MatDef("", a->rows, a->cols);
    for (long k = 0; k < n; ++k) {
      // Complex max and min compare magnitudes: (3,4) against (0,5) ties at 5, so both pick b's
      // element.
      double x = CVAbs(ca->comp[k]), y = CVAbs(cb->comp[k]);
      if (o == "max") r->comp[k] = x > y ? ca->comp[k] : cb->comp[k];
      else r->comp[k] = x >= y ? cb->comp[k] : ca->comp[k];
    }
  } else {
    // Ordering and logical operators have no complex form; the temporaries are released before the
    // report.
    Drop(ha);
    Drop(hb);
    MatFail(context(), "C_Mat_Compare()", OBJ_MSG_INCORRECT_OPERATOR, a, b);
  }
  Drop(ha);
  Drop(hb);
  return r;
}

bool MatIsZero(const Matrix* m) {
  if (!IsNumeric(m)) RequireNumeric(m, "MatIsZero()", ObjContext("%s == 0", MatCtx(m).c_str()));
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    // Each element must be exactly zero; -0.0 counts as zero because it compares equal to 0.0.
    if (m->cls == MAT_REAL ? m->real[k] != 0.0 : (m->comp[k].re != 0.0 || m->comp[k].im != 0.0)) return false;
  }
  return true;
}

bool MatEqual(const Matrix* a, const Matrix* b) {
  // A kind or size mismatch is simply false with no report; only same-kind, same-size non-numeric
  // operands reach the report.
  if (a->cls != b->cls || !SameSize(a, b)) return false;
  if (!IsNumeric(a)) RequireNumeric(a, "MatEqual()", ObjContext("%s == %s", MatCtx(a).c_str(), MatCtx(b).c_str()));
  for (long k = 0, n = MatCount(a); k < n; ++k) {
    if (a->cls == MAT_REAL) {
      // Equality is tested through the difference, so 0.0 and -0.0 count as equal.
      if (a->real[k] - b->real[k] != 0.0) return false;
    } else if (a->comp[k].re - b->comp[k].re != 0.0 || a->comp[k].im - b->comp[k].im != 0.0) {
      return false;
    }
  }
  return true;
}
