// Mathematical builtins on scalars: the element-wise functions, the
// two-argument functions, rounding, sign and size, number tests, complex parts
// and transposes, bit operations, and max/min of two scalars or two matrices.
// The matrix forms go to the element-wise family of the matrix functions; the
// matrix functions of a square Matrix (exp, log, sqrt) refuse with "Not
// available in this version" until their module is built.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>

#include "builtins/bi_common.h"
#include "core/scalar_math.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/linear.h"
#include "operators/dispatch.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_exp.h"
#include "operators/matrix_functions.h"

namespace {
using RealFn = double (*)(double);
using CompFn = Complex* (*)(const Complex*);

// The library functions that report through the error indicator: a domain
// error or an overflow ends the statement with the function's name as context.
// An underflow to zero is a result, not a fault (glibc flags some of them).
double checked(RealFn f, double x, const char* name) {
  errno = 0;
  double y = f(x);
  if (errno == EDOM || (std::isnan(y) && !std::isnan(x))) execerror("Argument out of domain", name);
  if (errno == ERANGE && std::isinf(y)) execerror("Result out of range", name);
  return y;
}

double r_sin(double x) { return std::sin(x); }
double r_cos(double x) { return std::cos(x); }
double r_tan(double x) { return std::tan(x); }
double r_asin(double x) { return std::asin(x); }
double r_acos(double x) { return std::acos(x); }
double r_atan(double x) { return std::atan(x); }
double r_sinh(double x) { return std::sinh(x); }
double r_cosh(double x) { return std::cosh(x); }
double r_tanh(double x) { return std::tanh(x); }
// The hyperbolic inverses by their logarithmic forms, as the element-wise
// family computes them, so a scalar and a 1x1 Array agree.
double r_asinh(double x) { return std::log(x + std::sqrt(x * x + 1.0)); }
double r_acosh(double x) { return std::log(x + std::sqrt(x * x - 1.0)); }
double r_atanh(double x) { return std::log((1.0 + x) / (1.0 - x)) / 2.0; }
double r_log10(double x) { return std::log10(x); }
double r_exp(double x) { return std::exp(x); }
double r_log(double x) { return std::log(x); }
double r_sqrt(double x) { return std::sqrt(x); }

using MatFn = Matrix* (*)(const Matrix*);

struct ElementFn {
  RealFn real;
  CompFn comp;
  MatFn elementwise;         // the Array and Index form
  const char* checked_name;  // non-null: the library check applies
  MatFn matrix;              // the function of a square Matrix; null: none
};

// log and log10 of an Array: the checked real logarithm for real elements,
// the complex logarithm for complex ones.
double checked_log(double x) { return checked(r_log, x, "log"); }
double checked_log10(double x) { return checked(r_log10, x, "log10"); }
ComplexValue cv_log10(ComplexValue z) {
  ComplexValue l = CVLog(z);
  return CV(l.re / M_LN10, l.im / M_LN10);
}
Matrix* MatLogChecked(const Matrix* m) { return MatApply(m, checked_log, CVLog); }
Matrix* MatLog10Checked(const Matrix* m) { return MatApply(m, checked_log10, cv_log10); }

constexpr ElementFn kSin{r_sin, CompSin, MatSinElem, nullptr, nullptr};
constexpr ElementFn kCos{r_cos, CompCos, MatCosElem, nullptr, nullptr};
constexpr ElementFn kTan{r_tan, CompTan, MatTanElem, nullptr, nullptr};
constexpr ElementFn kAsin{r_asin, CompAsin, MatAsinElem, nullptr, nullptr};
constexpr ElementFn kAcos{r_acos, CompAcos, MatAcosElem, nullptr, nullptr};
constexpr ElementFn kAtan{r_atan, CompAtan, MatAtanElem, nullptr, nullptr};
constexpr ElementFn kSinh{r_sinh, CompSinh, MatSinhElem, nullptr, nullptr};
constexpr ElementFn kCosh{r_cosh, CompCosh, MatCoshElem, nullptr, nullptr};
constexpr ElementFn kTanh{r_tanh, CompTanh, MatTanhElem, nullptr, nullptr};
constexpr ElementFn kAsinh{r_asinh, CompAsinh, MatAsinhElem, nullptr, nullptr};
constexpr ElementFn kAcosh{r_acosh, CompAcosh, MatAcoshElem, nullptr, nullptr};
constexpr ElementFn kAtanh{r_atanh, CompAtanh, MatAtanhElem, nullptr, nullptr};
constexpr ElementFn kLog10{r_log10, CompLog10, MatLog10Checked, "log10", nullptr};
constexpr ElementFn kExp{r_exp, CompExp, MatExpElem, "exp", MatExp};
constexpr ElementFn kLog{r_log, CompLog, MatLogChecked, "log", MatLog};
constexpr ElementFn kSqrt{r_sqrt, CompSqrt, MatSqrtElem, "sqrt", MatSqrt};

// One argument: Integer/Real -> Real, Complex -> Complex; an Array or Index is
// computed element by element, a Matrix only where a matrix function exists.
int element(const ElementFn& f, int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  switch (bi_class(x)) {
    case CLS_INTEGER:
    case CLS_REAL: {
      double v = bi_number(x);
      return bi_put_real(r, f.checked_name ? checked(f.real, v, f.checked_name) : f.real(v));
    }
    case CLS_COMPLEX:
      return x->u.obj ? bi_put_complex(r, f.comp(x->u.comp)) : -1;
    case CLS_ARRAY:
    case CLS_INDEX:
      return x->u.obj ? bi_put_matrix(r, x->cls, f.elementwise(x->u.mat)) : -1;
    case CLS_MATRIX:
      if (!f.matrix || !x->u.obj) return -1;
      return bi_put_matrix(r, CLS_MATRIX, f.matrix(x->u.mat));
    default:
      return -1;
  }
}

// The result of an operator case moved into the result cell.
int take(StackCell* r, Symbol* value) {
  move_value(r->sym, value);
  r->sym->type = VAR;
  release_symbol(value);
  return 0;
}

// Rounding of a real value; Complex rounds each part, matrices are pending.
int rounding(double (*f)(double), CompFn comp, MatFn mat, int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_number(x)) return bi_put_real(r, f(bi_number(x)));
  if (bi_is_complex(x)) return bi_put_complex(r, comp(x->u.comp));
  if (bi_is_matrix(x)) return bi_put_matrix(r, x->cls, mat(x->u.mat));
  return -1;
}

double fix_toward_zero(double x) { return x <= 0.0 ? std::ceil(x) : std::floor(x); }
double round_half_away(double x) { return std::round(x); }
double r_ceil(double x) { return std::ceil(x); }
double r_floor(double x) { return std::floor(x); }

// Bit operations work on 32-bit Integers; shift counts are taken modulo 32 and
// the right shift is arithmetic.
int32_t shift_left(int32_t v, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << (static_cast<uint32_t>(n) & 31u));
}
int32_t shift_right(int32_t v, int32_t n) { return v >> (static_cast<uint32_t>(n) & 31u); }

// Array with Array, Index with Index (the shifts: with an Integer count).
int bit_pair(int32_t (*f)(int32_t, int32_t), Matrix* (*pair)(const Matrix*, const Matrix*),
             Matrix* (*shift)(const Matrix*, int), int n, StackCell* a, StackCell* r) {
  if (n != 2) return -1;
  Symbol* x = a[0].sym;
  Symbol* y = a[1].sym;
  if (bi_is_int(x) && bi_is_int(y)) return bi_put_int(r, f(x->u.i, y->u.i));
  int cx = bi_class(x);
  if ((cx != CLS_ARRAY && cx != CLS_INDEX) || !x->u.obj) return -1;
  if (shift && bi_is_int(y)) return bi_put_matrix(r, cx, shift(x->u.mat, y->u.i));
  if (pair && bi_class(y) == cx && y->u.obj) return bi_put_matrix(r, cx, pair(x->u.mat, y->u.mat));
  return -1;
}

// max and min: of one matrix, its first extreme element; of two scalars
// (Integer pair -> Integer, else Real), the first unless the second is
// strictly beyond it, as the reductions do; of two matrices, element-wise.
int extreme(bool want_max, int n, StackCell* a, StackCell* r) {
  if (n == 1 && bi_is_matrix(a[0].sym)) {
    const Matrix* m = a[0].sym->u.mat;
    if (m->cls == MAT_COMPLEX) {
      ComplexValue c = want_max ? C_MatMaxElem(m) : C_MatMinElem(m);
      return bi_put_complex(r, CompDef("", c.re, c.im));
    }
    double v = want_max ? MatMaxElem(m) : MatMinElem(m);
    return a[0].sym->cls == CLS_INDEX ? bi_put_int(r, scalar_math::truncate_to_int(v)) : bi_put_real(r, v);
  }
  if (n != 2) return -1;
  Symbol* x = a[0].sym;
  Symbol* y = a[1].sym;
  // Two matrices of one size: element by element, complex elements compared by
  // modulus; on a tie the second operand's element is taken. The result has
  // the first operand's class.
  if (bi_is_matrix(x) && bi_is_matrix(y))
    return bi_put_matrix(r, x->cls, MatCompareElem(x->u.mat, y->u.mat, want_max ? "max" : "min"));
  if (!bi_is_number(x) || !bi_is_number(y)) return -1;
  if (bi_is_int(x) && bi_is_int(y)) {
    bool second = want_max ? y->u.i > x->u.i : y->u.i < x->u.i;
    return bi_put_int(r, second ? y->u.i : x->u.i);
  }
  double u = bi_number(x), v = bi_number(y);
  bool second = want_max ? v > u : v < u;
  return bi_put_real(r, second ? v : u);
}

int dispatch_unary(UnaryOp op, int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  int c = bi_class(x);
  if (c == 0) return -1;
  UnaryCase f = g_unary[op].cases[c];
  if (!f) return is_matrix_class(c) ? (bi_not_available(), -1) : -1;
  return take(r, f(x));
}
}  // namespace

int bi_sin(int n, StackCell* a, StackCell* r) { return element(kSin, n, a, r); }
int bi_cos(int n, StackCell* a, StackCell* r) { return element(kCos, n, a, r); }
int bi_tan(int n, StackCell* a, StackCell* r) { return element(kTan, n, a, r); }
int bi_asin(int n, StackCell* a, StackCell* r) { return element(kAsin, n, a, r); }
int bi_acos(int n, StackCell* a, StackCell* r) { return element(kAcos, n, a, r); }
int bi_atan(int n, StackCell* a, StackCell* r) { return element(kAtan, n, a, r); }
int bi_sinh(int n, StackCell* a, StackCell* r) { return element(kSinh, n, a, r); }
int bi_cosh(int n, StackCell* a, StackCell* r) { return element(kCosh, n, a, r); }
int bi_tanh(int n, StackCell* a, StackCell* r) { return element(kTanh, n, a, r); }
int bi_asinh(int n, StackCell* a, StackCell* r) { return element(kAsinh, n, a, r); }
int bi_acosh(int n, StackCell* a, StackCell* r) { return element(kAcosh, n, a, r); }
int bi_atanh(int n, StackCell* a, StackCell* r) { return element(kAtanh, n, a, r); }
int bi_log10(int n, StackCell* a, StackCell* r) { return element(kLog10, n, a, r); }
int bi_exp(int n, StackCell* a, StackCell* r) { return element(kExp, n, a, r); }
int bi_log(int n, StackCell* a, StackCell* r) { return element(kLog, n, a, r); }
int bi_sqrt(int n, StackCell* a, StackCell* r) { return element(kSqrt, n, a, r); }

int bi_atan2(int n, StackCell* a, StackCell* r) {
  if (n != 2) return -1;
  Symbol* y = a[0].sym;
  Symbol* x = a[1].sym;
  if (bi_is_number(y) && bi_is_number(x)) return bi_put_real(r, std::atan2(bi_number(y), bi_number(x)));
  if (bi_class(y) == CLS_ARRAY && bi_class(x) == CLS_ARRAY && y->u.obj && x->u.obj)
    return bi_put_matrix(r, CLS_ARRAY, MatAtan2Elem(y->u.mat, x->u.mat));
  return -1;
}

// rem(a, b): Integers give the remainder with the sign of a; a zero divisor is
// the "Zero division" of the Integer operators, and INT_MIN by -1 is 0 (the
// machine division would trap). Other scalar pairs give a - fix(a/b)*b.
int bi_rem(int n, StackCell* a, StackCell* r) {
  if (n != 2) return -1;
  Symbol* x = a[0].sym;
  Symbol* y = a[1].sym;
  if (bi_is_int(x) && bi_is_int(y)) {
    if (y->u.i == 0) err_zero_division(x, y);
    if (y->u.i == -1) return bi_put_int(r, 0);
    return bi_put_int(r, x->u.i % y->u.i);
  }
  if (bi_is_number(x) && bi_is_number(y)) {
    double u = bi_number(x), v = bi_number(y);
    return bi_put_real(r, u - fix_toward_zero(u / v) * v);
  }
  if (bi_is_matrix(x) && bi_is_number(y)) return bi_put_matrix(r, x->cls, MatRemElem(x->u.mat, bi_number(y)));
  if (bi_is_matrix(x) && bi_is_matrix(y) && x->cls == y->cls)
    return bi_put_matrix(r, x->cls, MatRemElemEach(x->u.mat, y->u.mat));
  if (bi_is_number(x) && bi_is_matrix(y)) {  // a fills b's shape first
    Matrix* filled = MatFillDef(y->u.mat->rows, y->u.mat->cols, bi_number(x));
    Matrix* rem = MatRemElemEach(filled, y->u.mat);
    MatUndef(filled);
    return bi_put_matrix(r, y->cls, rem);
  }
  return -1;
}

// pow(a, b) is the "^" operator as a function.
int bi_pow(int n, StackCell* a, StackCell* r) {
  if (n != 2) return -1;
  int cx = bi_class(a[0].sym), cy = bi_class(a[1].sym);
  if (cx == 0 || cy == 0) return -1;
  BinaryCase f = g_binary[OP_POW].cases[cx][cy];
  if (!f) {
    if (is_matrix_class(cx) || is_matrix_class(cy)) bi_not_available();
    return -1;
  }
  return take(r, f(a[0].sym, a[1].sym));
}

int bi_ceil(int n, StackCell* a, StackCell* r) { return rounding(r_ceil, CompCeil, MatCeilElem, n, a, r); }
int bi_floor(int n, StackCell* a, StackCell* r) { return rounding(r_floor, CompFloor, MatFloorElem, n, a, r); }
int bi_fix(int n, StackCell* a, StackCell* r) { return rounding(fix_toward_zero, CompFix, MatFixToZeroElem, n, a, r); }
int bi_round(int n, StackCell* a, StackCell* r) { return rounding(round_half_away, CompRound, MatRintElem, n, a, r); }

// round2z(x [, tol]): parts below the tolerance become 0. A scalar's default
// tolerance is its own magnitude times EPS (the matrix default scales the
// Frobenius norm the same way), so only a value of 0 is touched by default.
int bi_round2z(int n, StackCell* a, StackCell* r) {
  if (n != 1 && n != 2) return -1;
  Symbol* x = a[0].sym;
  if (n == 2 && !bi_is_number(a[1].sym)) return -1;
  if (bi_is_number(x)) {
    double v = bi_number(x);
    double tol = n == 2 ? bi_number(a[1].sym) : std::fabs(v) * kivo_eps();
    return bi_put_real(r, std::fabs(v) < tol ? 0.0 : v);
  }
  if (bi_is_complex(x)) {
    const Complex* c = x->u.comp;
    double tol = n == 2 ? bi_number(a[1].sym) : std::hypot(c->re, c->im) * kivo_eps();
    return bi_put_complex(r, CompRound2Z(c, tol));
  }
  if (bi_is_matrix(x)) {
    Matrix* m = x->u.mat;
    double tol = n == 2 ? bi_number(a[1].sym) : MatFrobNorm(m) * kivo_eps();
    return bi_put_matrix(r, x->cls, MatRoundToZero(m, tol));
  }
  return -1;
}

// abs: Integer -> Integer (two's complement: abs of the most negative wraps
// to itself), Real -> Real, Complex -> its modulus, String -> the 1 x n
// Matrix of its character codes.
int bi_abs(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  switch (bi_class(x)) {
    case CLS_INTEGER:
      return bi_put_int(r, x->u.i < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(x->u.i)) : x->u.i);
    case CLS_REAL:
      return bi_put_real(r, std::fabs(x->u.d));
    case CLS_COMPLEX:
      return x->u.obj ? bi_put_real(r, CompAbs(x->u.comp)) : -1;
    case CLS_STRING: {
      if (!x->u.obj) return -1;
      const kxString* s = x->u.str;
      int len = s->length > 0 ? s->length : 0;
      Matrix* m = MatDef("", 1, len);
      for (int k = 0; k < len; ++k) m->real[k] = static_cast<unsigned char>(s->text[k]);
      return bi_put_matrix(r, CLS_MATRIX, m);
    }
    case CLS_MATRIX:
    case CLS_ARRAY:
    case CLS_INDEX:
      return x->u.obj ? bi_put_matrix(r, x->cls, MatAbsElem(x->u.mat)) : -1;
    default:
      return -1;
  }
}

int bi_arg(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_complex(x)) return bi_put_real(r, CompArg(x->u.comp));
  if ((bi_class(x) == CLS_MATRIX || bi_class(x) == CLS_ARRAY) && x->u.obj)
    return bi_put_matrix(r, x->cls, MatArgElem(x->u.mat));
  return -1;
}

// sgn: -1, 0 or 1 (0 for 0 and NaN); Integer stays Integer.
int bi_sgn(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  switch (bi_class(x)) {
    case CLS_INTEGER:
      return bi_put_int(r, (x->u.i > 0) - (x->u.i < 0));
    case CLS_REAL:
      return bi_put_real(r, x->u.d > 0.0 ? 1.0 : x->u.d < 0.0 ? -1.0 : 0.0);
    case CLS_COMPLEX:
      return x->u.obj ? bi_put_complex(r, CompSgn(x->u.comp)) : -1;
    case CLS_MATRIX:
    case CLS_ARRAY:
      return x->u.obj ? bi_put_matrix(r, x->cls, MatSgnElem(x->u.mat)) : -1;
    default:
      return -1;
  }
}

// fact: Integer n -> the product 2*3*...*n in 32-bit two's complement (0 for
// n < 0, 1 for n < 2); Real x -> x(x-1)(x-2)... over the factors above 1
// (0 when x < 0 or NaN, 1 when x <= 1).
int bi_fact(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_int(x)) {
    int32_t v = x->u.i;
    if (v < 0) return bi_put_int(r, 0);
    uint32_t p = 1;
    for (int32_t k = 2; k <= v; ++k) {
      p *= static_cast<uint32_t>(k);
      if (p == 0) break;  // every later product stays 0
    }
    return bi_put_int(r, static_cast<int32_t>(p));
  }
  if (bi_class(x) == CLS_REAL) {
    double v = x->u.d;
    if (std::isnan(v) || v < 0.0) return bi_put_real(r, 0.0);
    if (v <= 1.0) return bi_put_real(r, 1.0);
    double p = 1.0;
    for (double f = v; f > 1.0 && std::isfinite(p); f -= 1.0) p *= f;
    return bi_put_real(r, p);
  }
  return -1;
}

namespace {
// Scalars give an Integer 0/1, a Matrix or Array an Array of 0/1.
int number_test(bool (*real)(double), bool (*comp)(const Complex*), MatFn mat, int n, StackCell* a,
                StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_number(x)) return bi_put_int(r, real(bi_number(x)) ? 1 : 0);
  if (bi_is_complex(x)) return bi_put_int(r, comp(x->u.comp) ? 1 : 0);
  if ((bi_class(x) == CLS_MATRIX || bi_class(x) == CLS_ARRAY) && x->u.obj)
    return bi_put_matrix(r, CLS_ARRAY, mat(x->u.mat));
  return -1;
}
bool r_isnan(double v) { return std::isnan(v); }
bool r_isinf(double v) { return std::isinf(v); }
bool r_isfinite(double v) { return std::isfinite(v); }

// The element kind of a value for isreal/iscomplex: 0 real, 1 complex, other
// kinds neither; -1 for a class these tests decline.
int element_kind(const Symbol* x) {
  switch (bi_class(x)) {
    case CLS_INTEGER:
    case CLS_REAL:
      return 0;
    case CLS_COMPLEX:
      return x->u.obj ? 1 : -1;
    case CLS_MATRIX:
    case CLS_ARRAY:
      return x->u.obj ? x->u.mat->cls : -1;
    case CLS_POLYNOMIAL:
    case CLS_RATIONAL:
      bi_not_available();
    default:
      return -1;
  }
}
}  // namespace

int bi_isnan(int n, StackCell* a, StackCell* r) { return number_test(r_isnan, CompIsNaN, MatNaNElem, n, a, r); }
int bi_isinf(int n, StackCell* a, StackCell* r) { return number_test(r_isinf, CompIsInf, MatInfElem, n, a, r); }
int bi_isfinite(int n, StackCell* a, StackCell* r) { return number_test(r_isfinite, CompIsFinite, MatFiniteElem, n, a, r); }

int bi_isreal(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  int kind = element_kind(a[0].sym);
  return kind < 0 ? -1 : bi_put_int(r, kind == MAT_REAL ? 1 : 0);
}

int bi_iscomplex(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  int kind = element_kind(a[0].sym);
  return kind < 0 ? -1 : bi_put_int(r, kind == MAT_COMPLEX ? 1 : 0);
}

// Re, Im: Complex -> Real; the real and imaginary parts of a matrix keep its class.
int bi_Re(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_complex(x)) return bi_put_real(r, x->u.comp->re);
  if (bi_class(x) == CLS_MATRIX || bi_class(x) == CLS_ARRAY) return bi_put_matrix(r, x->cls, MatRealPart(x->u.mat));
  return bi_poly_part(BI_POLY_RE, x, r);
}

int bi_Im(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_complex(x)) return bi_put_real(r, x->u.comp->im);
  if (bi_class(x) == CLS_MATRIX || bi_class(x) == CLS_ARRAY) return bi_put_matrix(r, x->cls, MatImagPart(x->u.mat));
  return bi_poly_part(BI_POLY_IM, x, r);
}

int bi_conj(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_complex(x)) return bi_put_complex(r, CompConj(x->u.comp));
  if (bi_poly_part(BI_POLY_CONJ, x, r) == 0) return 0;
  if ((bi_class(x) == CLS_MATRIX || bi_class(x) == CLS_ARRAY) && x->u.obj)
    return bi_put_matrix(r, x->cls, MatConj(x->u.mat));
  return -1;
}

// trans and conjtrans are the "'" and "#" operators as functions.
int bi_trans(int n, StackCell* a, StackCell* r) { return dispatch_unary(OP_TRANSPOSE, n, a, r); }
int bi_conjtrans(int n, StackCell* a, StackCell* r) { return dispatch_unary(OP_CONJ_TRANSPOSE, n, a, r); }

namespace {
int32_t op_and(int32_t x, int32_t y) { return x & y; }
int32_t op_or(int32_t x, int32_t y) { return x | y; }
int32_t op_xor(int32_t x, int32_t y) { return x ^ y; }
}  // namespace

int bi_bit_and(int n, StackCell* a, StackCell* r) { return bit_pair(op_and, MatBitAndElem, nullptr, n, a, r); }
int bi_bit_or(int n, StackCell* a, StackCell* r) { return bit_pair(op_or, MatBitOrElem, nullptr, n, a, r); }
int bi_bit_xor(int n, StackCell* a, StackCell* r) { return bit_pair(op_xor, MatBitXorElem, nullptr, n, a, r); }
int bi_bit_lshift(int n, StackCell* a, StackCell* r) { return bit_pair(shift_left, nullptr, MatBitLShiftElem, n, a, r); }
int bi_bit_rshift(int n, StackCell* a, StackCell* r) { return bit_pair(shift_right, nullptr, MatBitRShiftElem, n, a, r); }

int bi_bit_comp(int n, StackCell* a, StackCell* r) {
  if (n != 1) return -1;
  Symbol* x = a[0].sym;
  if (bi_is_int(x)) return bi_put_int(r, ~x->u.i);
  if ((bi_class(x) == CLS_ARRAY || bi_class(x) == CLS_INDEX) && x->u.obj)
    return bi_put_matrix(r, x->cls, MatBitComplementElem(x->u.mat));
  return -1;
}

int bi_max(int n, StackCell* a, StackCell* r) { return extreme(true, n, a, r); }
int bi_min(int n, StackCell* a, StackCell* r) { return extreme(false, n, a, r); }
