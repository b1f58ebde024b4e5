// Rational arithmetic: every result is whatever the formulas give; no common
// factor is ever cancelled.
#include <algorithm>
#include <climits>

#include "classes/rational.h"
#include "core/errors.h"

namespace {
// Temporaries released when the scope ends, also on an error jump.
struct Temps {
  // Each call operator stores the pointer and hands it back, so a temporary can be registered at
  // the very expression that creates it.
  Polynomial* polys[16] = {};
  Rational* rats[16] = {};
  int np = 0, nr = 0;
  Polynomial* operator()(Polynomial* p) { return polys[np++] = p; }
  Rational* operator()(Rational* r) { return rats[nr++] = r; }
  // Release runs in reverse order of registration, rationals before polynomials, whether the scope
  // ends normally or by a thrown jump.
  ~Temps() {
    for (int k = nr - 1; k >= 0; --k) RatUndef(rats[k]);
    for (int k = np - 1; k >= 0; --k) PolyUndef(polys[k]);
  }
};

Rational* Zero() { return RatConstDef(0.0); }

// N / D built from two temporaries, which are released.
Rational* Fraction(Polynomial* n, Polynomial* d) {
  // n and d are released when t ends, after RatNumeDenoDef has built the result or has thrown, so
  // callers pass fresh polynomials they no longer need.
  Temps t;
  t(n);
  t(d);
  return RatNumeDenoDef(n, d);
}
}  // namespace

Rational* RatNegate(const Rational* r) {
  RatCheckDefined(r, "RatNegate()");
  Rational* q = RatDup(r);
  // The negated copy is installed before the old numerator is released, so q always holds a
  // numerator.
  Polynomial* n = PolyNegate(q->nume);
  n->flag = OBJ_RAT_PART;
  Polynomial* old = q->nume;
  q->nume = n;
  // The old numerator is marked OBJ_TEMPORARY before PolyUndef releases it.
  old->flag = OBJ_TEMPORARY;
  PolyUndef(old);
  return q;
}

Rational* RatAdd(const Rational* a, const Rational* b) {
  RatCheckDefined(a, b, "RatAdd()");
  // Without a zero operand the cross formula runs: 1/2 + 1/3 gives (1·3 + 1·2)/(2·3) = 5/6, and
  // 1/2 + 1/2 gives the unreduced 4/4.
  bool za = RatIsZero(a), zb = RatIsZero(b);
  if (za && zb) return Zero();
  if (za) return RatDup(b);
  if (zb) return RatDup(a);
  Temps t;
  Polynomial* x = t(PolyMul(a->nume, b->deno));
  Polynomial* y = t(PolyMul(b->nume, a->deno));
  return Fraction(PolyAdd(x, y), PolyMul(a->deno, b->deno));
}

Rational* RatSub(const Rational* a, const Rational* b) {
  RatCheckDefined(a, b, "RatSub()");
  Temps t;
  // b's negation is a temporary released at the end, so a - b is a + (-b) with the same unreduced
  // form as RatAdd.
  Rational* nb = t(RatNegate(b));
  return RatAdd(a, nb);
}

// (N + sign_p * p·D) / D with the zero rules: r zero gives sign_p * p, p zero gives sign_r * r.
static Rational* RatCombine(const Rational* r, const Polynomial* p, bool subtract, int flag) {
  // flag 1 means p - r: the rational is negated, the polynomial kept.
  bool zr = RatIsZero(r), zp = PolyIsZero(p);
  // With subtract, flag 0 gives r - p and flag 1 gives p - r; without subtract the flag is
  // ignored.
  bool negate_r = subtract && flag == 1;
  bool negate_p = subtract && flag == 0;
  if (zr && zp) return Zero();
  if (zr) {
    Temps t;
    // r is zero, so the result is p, or -p for r - p; the negated copy is released once PolyToRat
    // has built the result.
    return PolyToRat(negate_p ? t(PolyNegate(p)) : p);
  }
  if (zp) return negate_r ? RatNegate(r) : RatDup(r);
  Temps t;
  // p is written over r's denominator: r = 1/x, p = 2 gives pd = 2x, so r + p = (1+2x)/x, r - p =
  // (1-2x)/x and p - r = (2x-1)/x.
  Polynomial* pd = t(PolyMul(p, r->deno));
  Polynomial* n;
  if (!subtract)
    n = PolyAdd(r->nume, pd);
  else if (flag == 0)
    n = PolySub(r->nume, pd);
  else
    n = PolySub(pd, r->nume);
  // The denominator is copied because Fraction releases both of its arguments and r is left
  // untouched.
  return Fraction(n, PolyDup(r->deno));
}

Rational* RatAdd_Polynomial(const Rational* r, const Polynomial* p) {
  RatCheckDefined(r, "RatAdd_Polynomial()");
  PolyCheckDefined(p, "RatAdd_Polynomial()");
  return RatCombine(r, p, false, 0);
}

Rational* RatSub_Polynomial(const Rational* r, const Polynomial* p, int flag) {
  RatCheckDefined(r, "RatSub_Polynomial()");
  PolyCheckDefined(p, "RatSub_Polynomial()");
  return RatCombine(r, p, true, flag);
}

Rational* RatAdd_double(const Rational* r, double x) {
  RatCheckDefined(r, "RatAdd_double()");
  Temps t;
  // The number becomes a constant polynomial, a temporary released after RatCombine returns.
  return RatCombine(r, t(PolyConstDef(x)), false, 0);
}

Rational* RatSub_double(const Rational* r, double x, int flag) {
  RatCheckDefined(r, "RatSub_double()");
  Temps t;
  return RatCombine(r, t(PolyConstDef(x)), true, flag);
}

Rational* RatAdd_Complex(const Rational* r, ComplexValue c) {
  RatCheckDefined(r, "RatAdd_Complex()");
  Temps t;
  return RatCombine(r, t(C_PolyConstDef(c)), false, 0);
}

Rational* RatSub_Complex(const Rational* r, ComplexValue c, int flag) {
  RatCheckDefined(r, "RatSub_Complex()");
  Temps t;
  return RatCombine(r, t(C_PolyConstDef(c)), true, flag);
}

Rational* RatMul(const Rational* a, const Rational* b) {
  RatCheckDefined(a, b, "RatMul()");
  if (RatIsZero(a) || RatIsZero(b)) return Zero();
  Polynomial* n = PolyMul(a->nume, b->nume);
  Polynomial* d;
  // If the second product throws, n is released here; only once both exist does Fraction take
  // charge of them.
  try {
    d = PolyMul(a->deno, b->deno);
  } catch (...) {
    PolyUndef(n);
    throw;
  }
  return Fraction(n, d);
}

Rational* RatInv(const Rational* r) {
  RatCheckDefined(r, "RatInv()");
  // r's own numerator and denominator are passed as they are; unlike Fraction, nothing is released
  // here.
  return RatNumeDenoDef(r->deno, r->nume);
}

Rational* RatDiv(const Rational* a, const Rational* b) {
  RatCheckDefined(a, b, "RatDiv()");
  // A zero a gives 0 without looking at b; otherwise a is multiplied by b's inverse, a temporary.
  if (RatIsZero(a)) return Zero();
  Temps t;
  return RatMul(a, t(RatInv(b)));
}

Rational* RatScale(const Rational* r, double x) {
  RatCheckDefined(r, "RatScale()");
  // Only the numerator is scaled; the denominator is copied, so 1/x scaled by 2 is 2/x.
  return Fraction(PolyScale(r->nume, x), PolyDup(r->deno));
}

Rational* RatScaleC(const Rational* r, ComplexValue c) {
  RatCheckDefined(r, "RatScaleC()");
  return Fraction(PolyScaleC(r->nume, c), PolyDup(r->deno));
}

Rational* RatScaleP(const Rational* r, const Polynomial* p) {
  RatCheckDefined(r, "RatScaleP()");
  return Fraction(PolyMul(r->nume, p), PolyDup(r->deno));
}

Rational* RatPow(const Rational* r, int n) {
  RatCheckDefined(r, "RatPow()");
  Temps t;
  // The degrees of the result must stay ints: checked before any product (a
  // huge power would otherwise square its way through the whole memory).
  const long largest = std::max(r->nd, r->dd);
  // The product of the larger degree and |n| is checked before any multiplication: degree 3 with n
  // = 1e9 gives 3e9, past INT_MAX, and fails. INT_MIN is rejected because negating it at the line
  // n = -n would overflow.
  if (n == INT_MIN || (largest > 0 && largest * std::abs(static_cast<long>(n)) >= INT_MAX - 1)) {
    RatFail(ObjContext("%s^%d", RatDescribe(r).c_str(), n), "RatPow()", OBJ_MSG_SIZE_ERROR, r);
  }
  // A negative power inverts first; the inverse is a temporary, and r now points at it.
  if (n < 0) {
    r = t(RatInv(r));
    n = -n;
  }
  // n = 0 gives the constant 1 for any r.
  if (n == 0) return RatConstDef(1.0);
  if (n == 1) return RatDup(r);
  Rational* acc = RatConstDef(1.0);
  Rational* base = RatDup(r);
  // If a RatMul throws, acc and base are both released; on success only base is, and acc is
  // returned.
  struct Release {
    Rational*& acc;
    Rational*& base;
    bool done = false;
    ~Release() {
      if (!done && acc) RatUndef(acc);
      if (base) RatUndef(base);
    }
  } release{acc, base};
  // Square and multiply on the bits of n. For n = 5 (binary 101): acc = r, base = r²; then base =
  // r⁴; then acc = r·r⁴ = r⁵. Nothing is reduced, so degrees simply add.
  while (n > 0) {
    if (n & 1) {
      Rational* x = RatMul(acc, base);
      RatUndef(acc);
      acc = x;
    }
    n /= 2;
    // The last squaring is skipped because its result would never be used.
    if (n > 0) {
      Rational* x = RatMul(base, base);
      RatUndef(base);
      base = x;
    }
  }
  release.done = true;
  return acc;
}

Rational* RatConj(const Rational* r) {
  RatCheckDefined(r, "RatConj()");
  // Both parts are conjugated, and the result is built unreduced from them.
  return Fraction(PolyConj(r->nume), PolyConj(r->deno));
}

// Real and imaginary parts on the real axis of the variable: with N = a + ib and
// D = c + id, Re = (ac + bd) / (c^2 + d^2) and Im = (bc - ad) / (c^2 + d^2). A real
// rational is its own real part (and has the imaginary part 0), not the
// unreduced (ac)/(cc) the general formula would give.
static Rational* RatPart(const Rational* r, bool imaginary, const char* function) {
  RatCheckDefined(r, function);
  // A real rational returns a copy of itself, or 0 for the imaginary part.
  if (r->cls == POLY_REAL) return imaginary ? Zero() : RatDup(r);
  Temps t;
  Polynomial* a = t(PolyRealPart(r->nume));
  Polynomial* b = t(PolyImagPart(r->nume));
  Polynomial* c = t(PolyRealPart(r->deno));
  Polynomial* d = t(PolyImagPart(r->deno));
  // Every intermediate product is registered in t, so only num leaves this scope unreleased.
  Polynomial* den = t(PolyAdd(t(PolyMul(c, c)), t(PolyMul(d, d))));
  Polynomial* num = imaginary ? PolySub(t(PolyMul(b, c)), t(PolyMul(a, d)))
                              : PolyAdd(t(PolyMul(a, c)), t(PolyMul(b, d)));
  // den belongs to t, so a copy goes to Fraction, which releases what it is given.
  return Fraction(num, PolyDup(den));
}

Rational* RatRealPart(const Rational* r) { return RatPart(r, false, "RatRealPart()"); }
Rational* RatImagPart(const Rational* r) { return RatPart(r, true, "RatImagPart()"); }

Rational* RatRealAndImag(const Rational* re, const Rational* im) {
  RatCheckDefined(re, im, "RatRealAndImag()");
  // Both parts must be real; the message names the first one that is not.
  if (re->cls != POLY_REAL || im->cls != POLY_REAL) {
    RatFail(ObjContext("(%s, %s)", RatDescribe(re).c_str(), RatDescribe(im).c_str()), "RatRealAndImag()",
            "Not a real Rational", re->cls != POLY_REAL ? re : im);
  }
  Temps t;
  // im is multiplied by the imaginary unit and added to re, giving re + j·im with RatAdd's
  // unreduced denominator.
  Rational* j_im = t(RatScaleC(im, {0.0, 1.0}));
  return RatAdd(re, j_im);
}

double RatEval(const Rational* r, double x) {
  RatCheckDefined(r, "RatEval()");
  if (r->cls != POLY_REAL) {
    RatFail(ObjContext("eval(%s, %g)", RatDescribe(r).c_str(), x), "RatEval()", "Not a real ratnomial", r);
  }
  // Plain double division: a denominator that evaluates to zero gives an IEEE infinity or NaN, not
  // an error.
  return PolyEval(r->nume, x) / PolyEval(r->deno, x);
}

ComplexValue RatEvalC(const Rational* r, ComplexValue z) {
  RatCheckDefined(r, "RatEvalC()");
  if (r->cls != POLY_REAL) {
    RatFail(ObjContext("eval(%s, (%g,%g))", RatDescribe(r).c_str(), z.re, z.im), "RatEvalC()", "Not a real ratnomial",
            r);
  }
  // A real rational evaluated at a complex point; the two values are divided as complex numbers.
  return CVDiv(PolyEvalC(r->nume, z), PolyEvalC(r->deno, z));
}

ComplexValue C_RatEval(const Rational* r, double x) {
  RatCheckDefined(r, "C_RatEval()");
  if (r->cls != POLY_COMPLEX) {
    RatFail(ObjContext("eval(%s, %g)", RatDescribe(r).c_str(), x), "C_RatEval()", "Not a complex ratnomial", r);
  }
  // A complex rational evaluated at a real point.
  return CVDiv(C_PolyEval(r->nume, x), C_PolyEval(r->deno, x));
}

ComplexValue C_RatEvalC(const Rational* r, ComplexValue z) {
  RatCheckDefined(r, "C_RatEvalC()");
  if (r->cls != POLY_COMPLEX) {
    RatFail(ObjContext("eval(%s, (%g,%g))", RatDescribe(r).c_str(), z.re, z.im), "C_RatEvalC()",
            "Not a complex ratnomial", r);
  }
  return CVDiv(C_PolyEvalC(r->nume, z), C_PolyEvalC(r->deno, z));
}

ComplexValue RatEvalAny(const Rational* r, ComplexValue z) {
  RatCheckDefined(r, "RatEvalAny()");
  // No class check: PolyEvalAny is used for both the numerator and the denominator.
  return CVDiv(PolyEvalAny(r->nume, z), PolyEvalAny(r->deno, z));
}

Rational* RatEvalP(const Rational* r, const Polynomial* q) {
  RatCheckDefined(r, "RatEvalP()");
  // Composition r(q) = N(q)/D(q); the try releases n if evaluating the denominator throws.
  Polynomial* n = PolyEvalP(r->nume, q);
  Polynomial* d;
  try {
    d = PolyEvalP(r->deno, q);
  } catch (...) {
    PolyUndef(n);
    throw;
  }
  return Fraction(n, d);
}

Rational* PolyEvalR(const Polynomial* p, const Rational* r) {
  PolyCheckDefined(p, "PolyEvalR()");
  RatCheckDefined(r, "PolyEvalR()");
  bool complex = p->cls == POLY_COMPLEX;
  // Horner's rule from the leading coefficient. For p = 2x + 3 and r = 1/x: acc = 2, then 2·(1/x)
  // = 2/x, then 2/x + 3 = (2 + 3x)/x.
  Rational* acc = complex ? C_RatConstDef(p->coef->comp[p->degree]) : RatConstDef(p->coef->real[p->degree]);
  // Releases acc if a RatMul or RatAdd throws; each old acc is released only after its replacement
  // exists.
  struct Release {
    Rational*& acc;
    bool done = false;
    ~Release() {
      if (!done) RatUndef(acc);
    }
  } release{acc};
  for (int k = p->degree - 1; k >= 0; --k) {
    Rational* x = RatMul(acc, r);
    RatUndef(acc);
    acc = x;
    Temps t;
    Rational* a = t(complex ? C_RatConstDef(p->coef->comp[k]) : RatConstDef(p->coef->real[k]));
    x = RatAdd(acc, a);
    RatUndef(acc);
    acc = x;
  }
  release.done = true;
  return acc;
}

Rational* RatEvalR(const Rational* r, const Rational* s) {
  RatCheckDefined(r, s, "RatEvalR()");
  Temps t;
  Rational* n = t(PolyEvalR(r->nume, s));
  Rational* d = t(PolyEvalR(r->deno, s));
  // r(s) = N(s)/D(s), where both values are unreduced rationals in s.
  return RatDiv(n, d);
}

Polynomial* RatNume(const Rational* r) {
  RatCheckDefined(r, "RatNume()");
  // A copy the caller owns; r keeps its own numerator.
  return PolyDup(r->nume);
}

Polynomial* RatDeno(const Rational* r) {
  RatCheckDefined(r, "RatDeno()");
  return PolyDup(r->deno);
}

Rational* RatDerivative(const Rational* r, int k) {
  RatCheckDefined(r, "RatDerivative()");
  // k of zero or less returns a copy of r unchanged.
  if (k <= 0) return RatDup(r);
  Temps t;
  Polynomial* dd = t(PolyDerivative(r->deno, 1));
  Polynomial* n = PolyDup(r->nume);
  struct Release {
    Polynomial*& n;
    bool done = false;
    ~Release() {
      if (!done) PolyUndef(n);
    }
  } release{n};
  // Step i differentiates n/Dⁱ into (n'·D - i·n·D')/D^(i+1). For N = 1, D = x and k = 1: n = 0·x -
  // 1·1·1 = -1, so the result is -1/x².
  for (int i = 1; i <= k; ++i) {
    Temps s;
    Polynomial* first = s(PolyMul(s(PolyDerivative(n, 1)), r->deno));
    Polynomial* second = s(PolyScale(s(PolyMul(n, dd)), static_cast<double>(i)));
    Polynomial* next = PolySub(first, second);
    PolyUndef(n);
    n = next;
  }
  release.done = true;
  // After k steps the numerator stands over D^(k+1).
  return Fraction(n, PolyPow(r->deno, k == INT_MAX ? k : k + 1));
}

Rational* RatLowerShift(const Rational* r, int k) {
  RatCheckDefined(r, "RatLowerShift()");
  Temps t;
  Polynomial* n = t(PolyLowerShift(r->nume, k));
  Polynomial* d = t(PolyLowerShift(r->deno, k));
  // When the shifted denominator is zero, its constant coefficient is set to 1 before the rational
  // is built.
  if (PolyIsZero(d)) {
    if (d->cls == POLY_COMPLEX)
      d->coef->comp[0] = {1.0, 0.0};
    else
      d->coef->real[0] = 1.0;
  }
  // n and d stay in t and are released after RatNumeDenoDef returns.
  return RatNumeDenoDef(n, d);
}

Rational* RatHigherShift(const Rational* r, int k) {
  RatCheckDefined(r, "RatHigherShift()");
  return Fraction(PolyHigherShift(r->nume, k), PolyHigherShift(r->deno, k));
}

void RatEvalArray(const Rational* r, const ComplexValue* z, ComplexValue* out, long count) {
  RatCheckDefined(r, "RatEvalArray()");
  // In blocks: the denominators of one block wait in a frame array, so that
  // out may be z and nothing is allocated.
  constexpr long kBlock = 256;
  ComplexValue d[kBlock];
  // For count = 600 there are blocks of 256, 256 and 88 points.
  for (long start = 0; start < count; start += kBlock) {
    long n = count - start < kBlock ? count - start : kBlock;
    // The denominators are evaluated first, into d, so they are read from z before the numerators
    // overwrite out, which may be z itself.
    PolyEvalArray(r->deno, z + start, d, n);
    PolyEvalArray(r->nume, z + start, out + start, n);
    for (long i = 0; i < n; ++i) out[start + i] = CVDiv(out[start + i], d[i]);
  }
}
