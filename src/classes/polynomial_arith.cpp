// Polynomial arithmetic over the coefficient rows: sums, products, powers,
// evaluation, composition, derivative, integral and shifts.
#include <climits>
#include <cstring>

#include "classes/polynomial.h"
#include "classes/rational.h"
#include "numerics/kernel_types.h"
#include "numerics/poly.h"

namespace {
// Releases the temporaries it holds when the scope ends, also on an error jump.
struct PolyTemps {
  Polynomial* held[4] = {};
  int count = 0;
  Polynomial* operator()(Polynomial* p) {
    held[count++] = p;
    return p;
  }
  ~PolyTemps() {
    for (int k = count - 1; k >= 0; --k)
      if (held[k]) PolyUndef(held[k]);
  }
};

// Returns PolySimplify's result at tolerance KERNEL_EPS and releases p, so p must be a fresh
// temporary that the caller owns and will not use again.
Polynomial* Simplified(Polynomial* p) {
  Polynomial* q = PolySimplify(p, KERNEL_EPS);
  PolyUndef(p);
  return q;
}

Polynomial* Complexified(const Polynomial* p) { return PolyRealToComp(p); }
}  // namespace

// The requested degree is raised to at least p's degree, so the result never drops terms. For
// example, p of degree 3 with degree 1 gives degree 3; with degree 5, coefficients 4 and 5 stay as
// PolyZDef made them.
Polynomial* PolyExpand(const Polynomial* p, int degree) {
  PolyCheckDefined(p, "PolyExpand()");
  if (degree < p->degree) degree = p->degree;
  Polynomial* q = PolyZDef(p, degree);
  PolyPartCopy(q, 0, p->degree, p, 0, p->degree);
  return q;
}

Polynomial* PolyAdd(const Polynomial* a, const Polynomial* b) {
  PolyCheckDefined(a, b, "PolyAdd()");
  PolyCheckVariables(a, b, "PolyAdd()");
  // The sum gets the larger degree, for example 2 and 4 give 4. It is complex when either operand
  // is; PolyCoefValue gives a coefficient as a complex value from either class.
  int degree = a->degree > b->degree ? a->degree : b->degree;
  bool complex = a->cls == POLY_COMPLEX || b->cls == POLY_COMPLEX;
  const char* variable = PolyJointVariable(a, b);
  Polynomial* s = complex ? C_PolyDef("", degree, variable) : PolyDef("", degree, variable);
  // a is copied first and b is then accumulated, each over its own degree only.
  if (complex) {
    for (int k = 0; k <= a->degree; ++k) s->coef->comp[k] = PolyCoefValue(a, k);
    for (int k = 0; k <= b->degree; ++k) s->coef->comp[k] = CVAdd(s->coef->comp[k], PolyCoefValue(b, k));
  } else {
    for (int k = 0; k <= a->degree; ++k) s->coef->real[k] = a->coef->real[k];
    for (int k = 0; k <= b->degree; ++k) s->coef->real[k] += b->coef->real[k];
  }
  // The raw sum s is released inside Simplified.
  return Simplified(s);
}

Polynomial* PolySub(const Polynomial* a, const Polynomial* b) {
  PolyCheckDefined(a, b, "PolySub()");
  PolyTemps temps;
  // The negated copy of b is released when temps goes out of scope, after PolyAdd has made its own
  // result.
  Polynomial* nb = temps(PolyNegate(b));
  return PolyAdd(a, nb);
}

// Only the constant term changes; for a complex polynomial x goes to its real part.
Polynomial* PolyAdd_double(const Polynomial* p, double x) {
  PolyCheckDefined(p, "PolyAdd_double()");
  Polynomial* q = PolyDup(p);
  if (q->cls == POLY_COMPLEX)
    q->coef->comp[0].re += x;
  else
    q->coef->real[0] += x;
  return Simplified(q);
}

// flag 0 gives p - x; flag 1 gives x - p by negating p and adding x. For example, p = 2s+3, x = 5,
// flag 1 gives -2s+2.
Polynomial* PolySub_double(const Polynomial* p, double x, int flag) {
  PolyCheckDefined(p, "PolySub_double()");
  Polynomial* q = flag ? PolyNegate(p) : PolyDup(p);
  double add = flag ? x : -x;
  if (q->cls == POLY_COMPLEX)
    q->coef->comp[0].re += add;
  else
    q->coef->real[0] += add;
  return Simplified(q);
}

Polynomial* PolyAdd_Complex(const Polynomial* p, ComplexValue c) {
  PolyCheckDefined(p, "PolyAdd_Complex()");
  // A complex copy is made so that c can go into coefficient 0 even when p is real.
  Polynomial* q = Complexified(p);
  q->coef->comp[0] = CVAdd(q->coef->comp[0], c);
  return Simplified(q);
}

Polynomial* PolySub_Complex(const Polynomial* p, ComplexValue c, int flag) {
  PolyCheckDefined(p, "PolySub_Complex()");
  Polynomial* q;
  // flag 1 gives c - p. The negated temporary is released at the end of this block, after
  // Complexified has made its own copy.
  if (flag) {
    PolyTemps temps;
    Polynomial* n = temps(PolyNegate(p));
    q = Complexified(n);
    q->coef->comp[0] = CVAdd(q->coef->comp[0], c);
  } else {
    q = Complexified(p);
    q->coef->comp[0] = CVSub(q->coef->comp[0], c);
  }
  return Simplified(q);
}

Polynomial* PolyMul(const Polynomial* a, const Polynomial* b) {
  PolyCheckDefined(a, b, "PolyMul()");
  // c's class decides the path. When c is complex, each real operand gets a complex temporary, and
  // temps releases these after the product.
  Polynomial* c = PolyMulDef(a, b);
  if (c->cls == POLY_COMPLEX) {
    PolyTemps temps;
    const Polynomial* ca = a->cls == POLY_COMPLEX ? a : temps(PolyRealToComp(a));
    const Polynomial* cb = b->cls == POLY_COMPLEX ? b : temps(PolyRealToComp(b));
    PolyProductComplex(ca->coef->comp, a->degree, cb->coef->comp, b->degree, c->coef->comp);
  } else {
    PolyProductReal(a->coef->real, a->degree, b->coef->real, b->degree, c->coef->real);
  }
  return Simplified(c);
}

// The result is not simplified, and neither is PolyNegate's, which uses this.
Polynomial* PolyScale(const Polynomial* p, double x) {
  PolyCheckDefined(p, "PolyScale()");
  Polynomial* q = PolyDup(p);
  if (q->cls == POLY_COMPLEX) {
    for (int k = 0; k <= q->degree; ++k) q->coef->comp[k] = {q->coef->comp[k].re * x, q->coef->comp[k].im * x};
  } else {
    for (int k = 0; k <= q->degree; ++k) q->coef->real[k] *= x;
  }
  return q;
}

Polynomial* PolyScaleC(const Polynomial* p, ComplexValue c) {
  PolyCheckDefined(p, "PolyScaleC()");
  Polynomial* q = PolyRealToComp(p);
  for (int k = 0; k <= q->degree; ++k) q->coef->comp[k] = CVMul(q->coef->comp[k], c);
  return q;
}

// Square-and-multiply. For n = 5 (binary 101): r = p, b = p^2; b = p^4; r = p·p^4 = p^5. That is 3
// products instead of 4.
Polynomial* PolyPow(const Polynomial* p, int n) {
  PolyCheckDefined(p, "PolyPow()");
  if (n < 0) {
    PolyFail(ObjContext("%s^%d", PolyDescribe(p).c_str(), n), "PolyPow()", "Index must be semipositive", p);
  }
  // p^0 is the constant 1, carrying p's variable.
  if (n == 0) {
    Polynomial* one = PolyConstDef(1.0);
    PolySetVariable(one, p->variable);
    return one;
  }
  if (n == 1) return PolyDup(p);
  // The degree of the result must stay an int: checked before any product.
  if (p->degree > 0 && static_cast<long>(p->degree) * n >= INT_MAX - 1) {
    PolyFail(ObjContext("%s^%d", PolyDescribe(p).c_str(), n), "PolyPow()", OBJ_MSG_SIZE_ERROR, p);
  }
  Polynomial* r = PolyConstDef(1.0);
  PolySetVariable(r, p->variable);
  Polynomial* b = PolyDup(p);
  // Holds references so it sees the reassigned pointers. If a PolyMul fails mid-loop, both r and b
  // are released. On success, done keeps r and only b is released.
  struct Release {
    Polynomial*& r;
    Polynomial*& b;
    bool done = false;
    ~Release() {
      if (!done && r) PolyUndef(r);
      if (b) PolyUndef(b);
    }
  } release{r, b};
  while (n > 0) {
    if (n & 1) {
      Polynomial* t = PolyMul(r, b);
      PolyUndef(r);
      r = t;
    }
    n /= 2;
    // The last squaring is skipped once n reaches 0, because its result would never be used.
    if (n > 0) {
      Polynomial* t = PolyMul(b, b);
      PolyUndef(b);
      b = t;
    }
  }
  release.done = true;
  return r;
}

Polynomial* PolyNegate(const Polynomial* p) {
  PolyCheckDefined(p, "PolyNegate()");
  return PolyScale(p, -1.0);
}

// A real input comes back as an unchanged copy.
Polynomial* PolyConj(const Polynomial* p) {
  PolyCheckDefined(p, "PolyConj()");
  Polynomial* q = PolyDup(p);
  if (q->cls == POLY_COMPLEX)
    for (int k = 0; k <= q->degree; ++k) q->coef->comp[k].im = -q->coef->comp[k].im;
  return q;
}

// Only the real class is accepted. The complex forms are C_PolyEval and C_PolyEvalC, and
// PolyEvalAny takes either class.
double PolyEval(const Polynomial* p, double x) {
  PolyCheckDefined(p, "PolyEval()");
  if (p->cls != POLY_REAL) {
    PolyFail(ObjContext("eval(%s, %g)", PolyDescribe(p).c_str(), x), "PolyEval()", "Argument must be a real polynomial",
             p);
  }
  return PolyHornerReal(p->coef->real, p->degree, x);
}

ComplexValue PolyEvalC(const Polynomial* p, ComplexValue z) {
  PolyCheckDefined(p, "PolyEvalC()");
  if (p->cls != POLY_REAL) {
    PolyFail(ObjContext("eval(%s, (%g,%g))", PolyDescribe(p).c_str(), z.re, z.im), "PolyEvalC()",
             "Argument must be a real polynomial", p);
  }
  return PolyHornerRealAtComplex(p->coef->real, p->degree, z);
}

ComplexValue C_PolyEval(const Polynomial* p, double x) {
  PolyCheckDefined(p, "C_PolyEval()");
  if (p->cls != POLY_COMPLEX) {
    PolyFail(ObjContext("eval(%s, %g)", PolyDescribe(p).c_str(), x), "C_PolyEval()", "Arg must be complex polynomial",
             p);
  }
  return PolyHornerComplexAtReal(p->coef->comp, p->degree, x);
}

ComplexValue C_PolyEvalC(const Polynomial* p, ComplexValue z) {
  PolyCheckDefined(p, "C_PolyEvalC()");
  if (p->cls != POLY_COMPLEX) {
    PolyFail(ObjContext("eval(%s, (%g,%g))", PolyDescribe(p).c_str(), z.re, z.im), "C_PolyEvalC()",
             "Arg must be complex polynomial", p);
  }
  return PolyHornerComplex(p->coef->comp, p->degree, z);
}

ComplexValue PolyEvalAny(const Polynomial* p, ComplexValue z) {
  PolyCheckDefined(p, "PolyEvalAny()");
  if (p->cls == POLY_COMPLEX) return PolyHornerComplex(p->coef->comp, p->degree, z);
  return PolyHornerRealAtComplex(p->coef->real, p->degree, z);
}

// Composition p(q) by Horner's rule over polynomials. It starts from p's leading coefficient, then
// for each lower k multiplies by q and adds coefficient k. For p = 2x^2+3x+1: r = 2, then 2q+3,
// then (2q+3)q+1. The result carries q's variable.
Polynomial* PolyEvalP(const Polynomial* p, const Polynomial* q) {
  PolyCheckDefined(p, q, "PolyEvalP()");
  Polynomial* r = p->cls == POLY_COMPLEX ? C_PolyConstDef(p->coef->comp[p->degree])
                                         : PolyConstDef(p->coef->real[p->degree]);
  PolySetVariable(r, q->variable);
  // Releases the partial r if a product or sum fails; done keeps it on success.
  struct Release {
    Polynomial*& r;
    bool done = false;
    ~Release() {
      if (!done) PolyUndef(r);
    }
  } release{r};
  for (int k = p->degree - 1; k >= 0; --k) {
    Polynomial* t = PolyMul(r, q);
    PolyUndef(r);
    r = t;
    t = p->cls == POLY_COMPLEX ? PolyAdd_Complex(r, p->coef->comp[k]) : PolyAdd_double(r, p->coef->real[k]);
    PolyUndef(r);
    r = t;
  }
  release.done = true;
  return r;
}

// A negative k counts as 0. A k above the degree gives a degree-0 result from PolyZDef; otherwise
// degree 3 with k = 2 gives degree 1.
Polynomial* PolyDerivative(const Polynomial* p, int k) {
  PolyCheckDefined(p, "PolyDerivative()");
  if (k < 0) k = 0;
  if (p->degree - k < 0) return PolyZDef(p, 0);
  Polynomial* q = PolyZDef(p, p->degree - k);
  if (p->cls == POLY_COMPLEX)
    PolyDerivativeComplex(p->coef->comp, p->degree, k, q->coef->comp);
  else
    PolyDerivativeReal(p->coef->real, p->degree, k, q->coef->real);
  return q;
}

Polynomial* PolyIntegral(const Polynomial* p, int k) {
  PolyCheckDefined(p, "PolyIntegral()");
  if (k < 0) k = 0;
  // The result degree grows by k and must stay an int; the sum is checked in long before
  // allocating.
  if (static_cast<long>(p->degree) + k >= INT_MAX - 1) {
    PolyFail(ObjContext("integral(%s, %d)", PolyDescribe(p).c_str(), k), "PolyIntegral()", OBJ_MSG_SIZE_ERROR, p);
  }
  Polynomial* q = PolyZDef(p, p->degree + k);
  if (p->cls == POLY_COMPLEX)
    PolyIntegralComplex(p->coef->comp, p->degree, k, q->coef->comp);
  else
    PolyIntegralReal(p->coef->real, p->degree, k, q->coef->real);
  return q;
}

// Drops the k lowest coefficients: q[i] = p[i+k]. For degree 4 and k = 1, p[1..4] goes to q[0..3].
Polynomial* PolyLowerShift(const Polynomial* p, int k) {
  PolyCheckDefined(p, "PolyLowerShift()");
  if (k < 0) k = 0;
  if (p->degree - k < 0) return PolyZDef(p, 0);
  Polynomial* q = PolyZDef(p, p->degree - k);
  PolyPartCopy(q, 0, p->degree - k, p, k, p->degree);
  return q;
}

// q[k..degree+k] = p[0..degree]; the k lowest coefficients stay as PolyZDef made them.
Polynomial* PolyHigherShift(const Polynomial* p, int k) {
  PolyCheckDefined(p, "PolyHigherShift()");
  if (k < 0) k = 0;
  if (static_cast<long>(p->degree) + k >= INT_MAX - 1) {
    PolyFail(ObjContext("higher(%s, %d)", PolyDescribe(p).c_str(), k), "PolyHigherShift()", OBJ_MSG_SIZE_ERROR, p);
  }
  Polynomial* q = PolyZDef(p, p->degree + k);
  PolyPartCopy(q, k, p->degree + k, p, 0, p->degree);
  return q;
}

// Evaluates count points of z into out, choosing the Horner kernel by p's class.
void PolyEvalArray(const Polynomial* p, const ComplexValue* z, ComplexValue* out, long count) {
  PolyCheckDefined(p, "PolyEvalArray()");
  if (p->cls == POLY_COMPLEX)
    PolyHornerComplexN(p->coef->comp, p->degree, z, out, count);
  else
    PolyHornerRealAtComplexN(p->coef->real, p->degree, z, out, count);
}
