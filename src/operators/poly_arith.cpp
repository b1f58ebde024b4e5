/*
 * Finds polynomial roots as the eigenvalues of a companion matrix built from the coefficients,
 * evaluates a polynomial at a square matrix by Horner's scheme with matrix products, and derives
 * rational evaluation, zeros and poles from those two. Intermediate matrices go into a small
 * holder that releases them in reverse order when its scope ends, and each result is a new matrix.
 */
#include "operators/poly_arith.h"

#include "numerics/kernel_types.h"
#include "operators/linear.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_eigen.h"

namespace {
// Matrices released when the scope ends, also on an error jump.
struct MatTemps {
  Matrix* held[8] = {};
  int count = 0;
  Matrix* operator()(Matrix* m) { return held[count++] = m; }
  ~MatTemps() {
    for (int k = count - 1; k >= 0; --k)
      if (held[k]) MatUndef(held[k]);
  }
};
}  // namespace

Matrix* PolyRoots(const Polynomial* p) {
  PolyCheckDefined(p, "PolyRoots()");
  bool complex = p->cls == POLY_COMPLEX;
  int m = p->degree;
  // Walks down from the stored degree to the highest nonzero coefficient, so zero leading terms do
  // not enlarge the companion matrix; m ends as the true degree.
  while (m >= 0) {
    ComplexValue c = PolyCoefValue(p, m);
    if (c.re != 0.0 || c.im != 0.0) break;
    --m;
  }
  if (m < 0) {
    PolyFail(ObjContext("roots(%s)", PolyDescribe(p).c_str()), "PolyRoots()", "Arg is a zero polynomial", p);
  }
  MatTemps temps;
  Matrix* companion = temps(complex ? C_MatDef("", m, m) : MatDef("", m, m));
  MatSetZero(companion);
  // Ones on the superdiagonal at row-major index i*m+i+1; for m = 3 these are indices 1 and 5.
  for (int i = 0; i + 1 < m; ++i) {
    if (complex)
      companion->comp[static_cast<long>(i) * m + i + 1] = {1.0, 0.0};
    else
      companion->real[static_cast<long>(i) * m + i + 1] = 1.0;
  }
  // Monic by the reciprocal of the leading coefficient, as a scaling of the row.
  const long last = static_cast<long>(m - 1) * m;
  if (complex) {
    ComplexValue lead = p->coef->comp[m];
    bool one = lead.re == 1.0 && lead.im == 0.0;
    bool real_lead = lead.im == 0.0;
    ComplexValue inverse = real_lead ? ComplexValue{1.0 / lead.re, 0.0} : CVDiv({1.0, 0.0}, lead);
    for (int k = 0; k < m; ++k) {
      ComplexValue a = p->coef->comp[k];
      if (!one) a = real_lead ? ComplexValue{a.re * inverse.re, a.im * inverse.re} : CVMul(a, inverse);
      companion->comp[last + k] = {-a.re, -a.im};
    }
  } else {
    // The last row holds -a_k/a_m; for 2x^2+4x+6 it is [-3, -2], giving [[0,1],[-3,-2]], whose
    // characteristic polynomial x^2+2x+3 has the same roots.
    double lead = p->coef->real[m];
    double inverse = 1.0 / lead;
    for (int k = 0; k < m; ++k) {
      double a = lead == 1.0 ? p->coef->real[k] : p->coef->real[k] * inverse;
      companion->real[last + k] = -a;
    }
  }
  return MatEigVal(companion);
}

// R = a(n) I; R = R X + a(k) I for k = n - 1 down to 0.
Matrix* PolyEvalM(const Polynomial* p, const Matrix* x) {
  PolyCheckDefined(p, "PolyEvalM()");
  bool complex = p->cls == POLY_COMPLEX;
  MatTemps temps;
  Matrix* identity = temps(MatIDef(x->rows));
  auto term = [&](int k) {
    return complex ? MatScaleC(identity, p->coef->comp[k]) : MatScale(identity, p->coef->real[k]);
  };
  Matrix* r = term(p->degree);
  struct Release {
    Matrix*& r;
    bool done = false;
    ~Release() {
      if (!done) MatUndef(r);
    }
  } release{r};
  // Each step forms r X + a_k I; for p = x^2+1 this goes I, then X, then X^2+I, and the product
  // and the term are released at the end of the step.
  for (int k = p->degree - 1; k >= 0; --k) {
    MatTemps step;
    Matrix* product = step(MatMul(r, x));
    Matrix* a = step(term(k));
    Matrix* next = MatAdd(product, a);
    MatUndef(r);
    r = next;
  }
  release.done = true;
  return r;
}

Matrix* RatEvalM(const Rational* r, const Matrix* x) {
  RatCheckDefined(r, "RatEvalM()");
  MatTemps temps;
  Matrix* n = temps(PolyEvalM(r->nume, x));
  Matrix* d = temps(PolyEvalM(r->deno, x));
  // Inverts D(X) with a tolerance proportional to its Frobenius norm.
  Matrix* inverse = temps(MatInv(d, MatFrobNorm(d) * KERNEL_EPS));
  return MatMul(n, inverse);
}

Matrix* RatZeros(const Rational* r) {
  RatCheckDefined(r, "RatZeros()");
  return PolyRoots(r->nume);
}

Matrix* RatPoles(const Rational* r) {
  RatCheckDefined(r, "RatPoles()");
  return PolyRoots(r->deno);
}
