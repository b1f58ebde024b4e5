// The element-wise mathematical function family: one scheme for every member
// (empty operand first, then the kind check, then one loop over the storage),
// driven by a descriptor per member.
#include <cmath>

#include "classes/matrix_internal.h"
#include "machine/symtab.h"
#include "operators/matrix_functions.h"
#include "operators/matrix_functions_internal.h"

namespace {

using RealFn = double (*)(double);
using CompFn = ComplexValue (*)(ComplexValue);
using CompToRealFn = double (*)(ComplexValue);

// Descriptor of one member; Apply picks a pointer by the operand's class. A real element uses
// real. A complex element uses comp_real when real_result is set, otherwise comp. Polynomial and
// rational elements use round_mode through the rounding hooks. A complex operand counts as
// suitable when either comp or comp_real is set.
struct ElemMember {
  const char* op;        // the builtin as the context names it
  const char* function;  // reporting name
  const char* message;   // for an unsuitable kind
  RealFn real;           // real element -> element of the result (null: real kind unsuitable)
  CompFn comp;           // complex element -> complex element
  CompToRealFn comp_real;  // complex element -> real element (members with a real result)
  // When true, a complex operand yields a real matrix through comp_real, and an empty operand of
  // any class yields an empty real matrix.
  bool real_result;
  // Cast to MatRoundMode in Apply; members holding -1 reject every polynomial and rational
  // operand.
  int round_mode;        // >= 0: rounding member, applied to polynomial and rational coefficients
};

// ---- real scalar functions --------------------------------------------------------

double Abs(double x) { return std::fabs(x); }
// Truncation toward zero: -2.7 goes through ceil to -2, and 2.7 through floor to 2.
double Fix(double x) { return x <= 0.0 ? std::ceil(x) : std::floor(x); }
double Rint(double x) { return std::round(x); }  // halves away from zero
double Sgn(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }  // 0 for 0 and NaN
double Finite(double x) { return std::isfinite(x) ? 1.0 : 0.0; }
double IsNaN(double x) { return std::isnan(x) ? 1.0 : 0.0; }
double IsInf(double x) { return std::isinf(x) ? 1.0 : 0.0; }
double Sin(double x) { return std::sin(x); }
double Asin(double x) { return std::asin(x); }
double Sinh(double x) { return std::sinh(x); }
// The library's inverse hyperbolic functions: log(x + sqrt(x^2 + 1)) and its
// siblings lose everything to cancellation or overflow for large |x|.
double Asinh(double x) { return std::asinh(x); }
double Cos(double x) { return std::cos(x); }
double Acos(double x) { return std::acos(x); }
double Cosh(double x) { return std::cosh(x); }
double Acosh(double x) { return std::acosh(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Tanh(double x) { return std::tanh(x); }
double Atanh(double x) { return std::atanh(x); }
double Exp(double x) { return std::exp(x); }
double Sqrt(double x) { return std::sqrt(x); }  // NaN for a negative element, no report
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }

// ---- complex element functions ------------------------------------------------------

double CAbs(ComplexValue c) { return CVAbs(c); }
// atan2 puts the angle in (-pi, pi]: -1+0i gives pi, and 0+1i gives pi/2.
double CArg(ComplexValue c) { return std::atan2(c.im, c.re); }
double CFinite(ComplexValue c) { return std::isfinite(c.re) && std::isfinite(c.im) ? 1.0 : 0.0; }
double CIsNaN(ComplexValue c) { return std::isnan(c.re) || std::isnan(c.im) ? 1.0 : 0.0; }
double CIsInf(ComplexValue c) { return std::isinf(c.re) || std::isinf(c.im) ? 1.0 : 0.0; }
ComplexValue CCeil(ComplexValue c) { return CV(std::ceil(c.re), std::ceil(c.im)); }
ComplexValue CFloor(ComplexValue c) { return CV(std::floor(c.re), std::floor(c.im)); }
// Each part is truncated on its own, so (-1.5, 2.7) becomes (-1, 2).
ComplexValue CFix(ComplexValue c) { return CV(Fix(c.re), Fix(c.im)); }
ComplexValue CRint(ComplexValue c) { return CV(std::round(c.re), std::round(c.im)); }
// tan z is formed as sin z / cos z through CVDiv, and tanh z below as sinh z / cosh z likewise.
ComplexValue CTan(ComplexValue c) { return CVDiv(CVSin(c), CVCos(c)); }
ComplexValue CTanh(ComplexValue c) { return CVDiv(CVSinh(c), CVCosh(c)); }
// z / |z|; zero stays zero, like the real sign of 0 (z / |z| would be NaN).
ComplexValue CSgn(ComplexValue c) {
  const double a = CVAbs(c);
  return a == 0.0 ? CV(0.0, 0.0) : CV(c.re / a, c.im / a);
}

constexpr const char* kRealNorComplex = MAT_MSG_NOT_REAL_NOR_COMPLEX;
// Used by the four rounding members, whose real and complex kernels are both set; it is reported
// for an object class without a rounding hook, or a class that is neither numeric nor object.
constexpr const char* kRounding = "Not a real matrix ";  // with the trailing blank

const ElemMember kAbs{"abs", "MatAbsElem()", kRealNorComplex, Abs, nullptr, CAbs, true, -1};
// real is null, so a real operand fails with this message; only a complex operand passes, giving a
// real result of angles.
const ElemMember kArg{"arg", "MatArgElem()", "Not a complex matrix ", nullptr, nullptr, CArg, true, -1};
// The rounding members are the only ones with round_mode >= 0, so they alone also accept
// polynomial and rational matrices.
const ElemMember kCeil{"ceil", "MatCeilElem()", kRounding, Ceil, CCeil, nullptr, false, MAT_ROUND_CEIL};
const ElemMember kFloor{"floor", "MatFloorElem()", kRounding, Floor, CFloor, nullptr, false, MAT_ROUND_FLOOR};
const ElemMember kFix{"fix", "MatFixToZeroElem()", kRounding, Fix, CFix, nullptr, false, MAT_ROUND_FIX};
const ElemMember kRint{"round", "MatRintElem()", kRounding, Rint, CRint, nullptr, false, MAT_ROUND_RINT};
const ElemMember kSin{"sin", "MatSinElem()", kRealNorComplex, Sin, CVSin, nullptr, false, -1};
const ElemMember kAsin{"asin", "MatAsinElem()", kRealNorComplex, Asin, CVAsin, nullptr, false, -1};
const ElemMember kSinh{"sinh", "MatSinhElem()", kRealNorComplex, Sinh, CVSinh, nullptr, false, -1};
const ElemMember kAsinh{"asinh", "MatAsinhElem()", kRealNorComplex, Asinh, CVAsinh, nullptr, false, -1};
const ElemMember kCos{"cos", "MatCosElem()", kRealNorComplex, Cos, CVCos, nullptr, false, -1};
const ElemMember kAcos{"acos", "MatAcosElem()", kRealNorComplex, Acos, CVAcos, nullptr, false, -1};
const ElemMember kCosh{"cosh", "MatCoshElem()", kRealNorComplex, Cosh, CVCosh, nullptr, false, -1};
const ElemMember kAcosh{"acosh", "MatAcoshElem()", kRealNorComplex, Acosh, CVAcosh, nullptr, false, -1};
const ElemMember kTan{"tan", "MatTanElem()", kRealNorComplex, Tan, CTan, nullptr, false, -1};
const ElemMember kAtan{"atan", "MatAtanElem()", kRealNorComplex, Atan, CVAtan, nullptr, false, -1};
const ElemMember kTanh{"tanh", "MatTanhElem()", kRealNorComplex, Tanh, CTanh, nullptr, false, -1};
const ElemMember kAtanh{"atanh", "MatAtanhElem()", kRealNorComplex, Atanh, CVAtanh, nullptr, false, -1};
const ElemMember kExp{"exp", "MatExpElem()", kRealNorComplex, Exp, CVExp, nullptr, false, -1};
const ElemMember kSqrt{"sqrt", "MatSqrtElem()", kRealNorComplex, Sqrt, CVSqrt, nullptr, false, -1};
const ElemMember kSgn{"sgn", "MatSgnElem()", kRealNorComplex, Sgn, CSgn, nullptr, false, -1};
// The classification members have no comp, so a complex operand goes through comp_real to a real
// 0/1 matrix. For example, (1, NaN) gives 0 for finite and 1 for isnan.
const ElemMember kFinite{"finite", "MatFiniteElem()", kRealNorComplex, Finite, nullptr, CFinite, true, -1};
const ElemMember kNaN{"isnan", "MatNaNElem()", kRealNorComplex, IsNaN, nullptr, CIsNaN, true, -1};
const ElemMember kInf{"isinf", "MatInfElem()", kRealNorComplex, IsInf, nullptr, CIsInf, true, -1};

// Any class that is not a polynomial class is taken as rational here, so the caller must first
// confirm an object class, as Apply does.
bool RoundingAvailable(int cls) {
  const MatFuncElementOps& f = g_mat_func_element_ops;
  return MatIsPolyClass(cls) ? f.poly_round != nullptr : f.rat_round != nullptr;
}

// Empty check first, then the suitability test, then one pass over the storage of MatCount(m)
// elements. The real and complex branches allocate a fresh result; the object branch rounds the
// coefficients of each element.
Matrix* Apply(const Matrix* m, const ElemMember& e) {
  const bool complex_ok = e.comp || e.comp_real;
  // An empty operand gives an empty result before any kind check.
  if (MatIsEmpty(m)) return e.real_result ? MatDef("", m->rows, m->cols) : MatSameDef(m);
  // Three accepted cases: real with a real kernel, complex with either complex kernel, or a
  // polynomial or rational class when the member rounds and the matching hook is installed.
  const bool suitable = (m->cls == MAT_REAL && e.real) || (m->cls == MAT_COMPLEX && complex_ok) ||
                        (MatIsObjClass(m->cls) && e.round_mode >= 0 && RoundingAvailable(m->cls));
  // The loops below rely on the operand having passed this test; for example, the real branch
  // calls e.real unchecked.
  if (!suitable) MatFuncFail(e.function, e.message, e.op, m);
  const long n = MatCount(m);
  if (m->cls == MAT_REAL) {
    Matrix* r = MatDef("", m->rows, m->cols);
    for (long k = 0; k < n; ++k) r->real[k] = e.real(m->real[k]);
    return r;
  }
  if (m->cls == MAT_COMPLEX) {
    if (e.real_result) {
      Matrix* r = MatDef("", m->rows, m->cols);
      for (long k = 0; k < n; ++k) r->real[k] = e.comp_real(m->comp[k]);
      return r;
    }
    Matrix* r = C_MatDef("", m->rows, m->cols);
    for (long k = 0; k < n; ++k) r->comp[k] = e.comp(m->comp[k]);
    return r;
  }
  // Rounding a polynomial or rational matrix rounds the coefficients of each element.
  const MatFuncElementOps& f = g_mat_func_element_ops;
  const MatElementHooks& h = g_mat_element_hooks;
  // The result has the operand's class and shape; each of its slots is released below before the
  // rounded element replaces it.
  Matrix* r = MatSameDef(m);
  const MatRoundMode mode = static_cast<MatRoundMode>(e.round_mode);
  for (long k = 0; k < n; ++k) {
    if (MatIsPolyClass(m->cls)) {
      h.poly_release(r->poly[k]);
      r->poly[k] = MatHeldPoly(f.poly_round(m->poly[k], mode));
    } else {
      h.rat_release(r->rat[k]);
      r->rat[k] = MatHeldRat(f.rat_round(m->rat[k], mode));
    }
  }
  return r;
}

// Numerators or denominators of a rational matrix, as a polynomial matrix.
Matrix* RatParts(const Matrix* m, bool numerator, const char* op, const char* function) {
  // A complex rational matrix gives a complex polynomial result; every other class gives a real
  // polynomial one.
  const int cls = m->cls == MAT_CRAT ? MAT_CPOLY : MAT_POLY;
  // Empty operands return before the class check, so an empty non-rational matrix gives an empty
  // real matrix rather than a failure.
  if (MatIsEmpty(m)) {
    if (MatIsRatClass(m->cls)) return MatDefClass("", m->rows, m->cols, cls, function);
    return MatDef("", m->rows, m->cols);
  }
  const MatFuncElementOps& f = g_mat_func_element_ops;
  // The flag selects the numerator or denominator hook; a missing hook is reported the same way as
  // a non-rational operand.
  auto part = numerator ? f.rat_numerator : f.rat_denominator;
  if (!MatIsRatClass(m->cls) || part == nullptr) MatFuncFail(function, MAT_MSG_NOT_RATIONAL, op, m);
  Matrix* r = MatDefClass("", m->rows, m->cols, cls, function);
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    // Releases what MatDefClass put in the slot before storing the extracted part.
    g_mat_element_hooks.poly_release(r->poly[k]);
    r->poly[k] = MatHeldPoly(part(m->rat[k]));
  }
  return r;
}

}  // namespace

// Each public entry binds one descriptor to Apply; the descriptor alone decides accepted classes,
// result class and failure text.
Matrix* MatAbsElem(const Matrix* m) { return Apply(m, kAbs); }
Matrix* MatArgElem(const Matrix* m) { return Apply(m, kArg); }
Matrix* MatCeilElem(const Matrix* m) { return Apply(m, kCeil); }
Matrix* MatFloorElem(const Matrix* m) { return Apply(m, kFloor); }
Matrix* MatFixToZeroElem(const Matrix* m) { return Apply(m, kFix); }
Matrix* MatRintElem(const Matrix* m) { return Apply(m, kRint); }
Matrix* MatSinElem(const Matrix* m) { return Apply(m, kSin); }
Matrix* MatAsinElem(const Matrix* m) { return Apply(m, kAsin); }
Matrix* MatSinhElem(const Matrix* m) { return Apply(m, kSinh); }
Matrix* MatAsinhElem(const Matrix* m) { return Apply(m, kAsinh); }
Matrix* MatCosElem(const Matrix* m) { return Apply(m, kCos); }
Matrix* MatAcosElem(const Matrix* m) { return Apply(m, kAcos); }
Matrix* MatCoshElem(const Matrix* m) { return Apply(m, kCosh); }
Matrix* MatAcoshElem(const Matrix* m) { return Apply(m, kAcosh); }
Matrix* MatTanElem(const Matrix* m) { return Apply(m, kTan); }
Matrix* MatAtanElem(const Matrix* m) { return Apply(m, kAtan); }
Matrix* MatTanhElem(const Matrix* m) { return Apply(m, kTanh); }
Matrix* MatAtanhElem(const Matrix* m) { return Apply(m, kAtanh); }
Matrix* MatExpElem(const Matrix* m) { return Apply(m, kExp); }
Matrix* MatSqrtElem(const Matrix* m) { return Apply(m, kSqrt); }
Matrix* MatSgnElem(const Matrix* m) { return Apply(m, kSgn); }
Matrix* MatFiniteElem(const Matrix* m) { return Apply(m, kFinite); }
Matrix* MatNaNElem(const Matrix* m) { return Apply(m, kNaN); }
Matrix* MatInfElem(const Matrix* m) { return Apply(m, kInf); }
// "Nu" and "De" are the builtin names shown in the failure context, alongside the reporting name.
Matrix* MatNumeElem(const Matrix* m) { return RatParts(m, true, "Nu", "MatNumeElem()"); }
Matrix* MatDenoElem(const Matrix* m) { return RatParts(m, false, "De", "MatDenoElem()"); }

// Applies caller-supplied kernels; a null pointer refuses that class. Unlike Apply, there is no
// real-result form: a complex operand always gives a complex result through complex_fn.
Matrix* MatApply(const Matrix* m, double (*real_fn)(double), ComplexValue (*complex_fn)(ComplexValue)) {
  // Only empty real or complex operands return early, with an empty result of the same class; an
  // empty matrix of any other class falls through to the kind check.
  if (MatIsEmpty(m) && (m->cls == MAT_REAL || m->cls == MAT_COMPLEX)) return MatSameDef(m);
  // Fails for a class outside real and complex, or for a real or complex operand whose kernel
  // pointer is null.
  if (!((m->cls == MAT_REAL && real_fn) || (m->cls == MAT_COMPLEX && complex_fn)))
    MatFail("MatApply()", kRealNorComplex, m);
  const long n = MatCount(m);
  if (m->cls == MAT_REAL) {
    Matrix* r = MatDef("", m->rows, m->cols);
    for (long k = 0; k < n; ++k) r->real[k] = real_fn(m->real[k]);
    return r;
  }
  Matrix* r = C_MatDef("", m->rows, m->cols);
  for (long k = 0; k < n; ++k) r->comp[k] = complex_fn(m->comp[k]);
  return r;
}
