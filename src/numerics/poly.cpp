#include "numerics/poly.h"

#include <type_traits>

// Each c[i + j] receives its terms in ascending i; the inner loop over j is a
// contiguous axpy of b into c + i, which the compiler vectorises without
// reordering any one sum.
void PolyProductReal(const double* __restrict a, int na, const double* __restrict b, int nb,
                     double* __restrict c) {
  for (int k = 0; k <= na + nb; ++k) c[k] = 0.0;
  for (int i = 0; i <= na; ++i) {
    const double ai = a[i];
    double* __restrict ci = c + i;
    for (int j = 0; j <= nb; ++j) ci[j] += ai * b[j];
  }
}

void PolyProductComplex(const ComplexValue* __restrict a, int na, const ComplexValue* __restrict b, int nb,
                        ComplexValue* __restrict c) {
  for (int k = 0; k <= na + nb; ++k) c[k] = {0.0, 0.0};
  for (int i = 0; i <= na; ++i) {
    const double ar = a[i].re, ai = a[i].im;
    ComplexValue* __restrict ci = c + i;
    for (int j = 0; j <= nb; ++j) {
      const double br = b[j].re, bi = b[j].im;
      ci[j].re += ar * br - ai * bi;
      ci[j].im += ar * bi + br * ai;
    }
  }
}

double PolyHornerReal(const double* a, int n, double x) {
  double r = a[n];
  for (int k = n - 1; k >= 0; --k) r = r * x + a[k];
  return r;
}

ComplexValue PolyHornerRealAtComplex(const double* a, int n, ComplexValue z) {
  double re = a[n], im = 0.0;
  for (int k = n - 1; k >= 0; --k) {
    const double t = re * z.re - im * z.im + a[k];
    im = re * z.im + z.re * im;
    re = t;
  }
  return {re, im};
}

ComplexValue PolyHornerComplexAtReal(const ComplexValue* a, int n, double x) {
  double re = a[n].re, im = a[n].im;
  for (int k = n - 1; k >= 0; --k) {
    re = re * x + a[k].re;
    im = im * x + a[k].im;
  }
  return {re, im};
}

ComplexValue PolyHornerComplex(const ComplexValue* a, int n, ComplexValue z) {
  double re = a[n].re, im = a[n].im;
  for (int k = n - 1; k >= 0; --k) {
    const double t = re * z.re - im * z.im + a[k].re;
    im = re * z.im + z.re * im + a[k].im;
    re = t;
  }
  return {re, im};
}

// (i + 1)(i + 2)...(i + k), in doubles: exact while it stays below 2^53.
static double RisingFactor(int i, int k) {
  double f = 1.0;
  for (int m = 1; m <= k; ++m) f *= static_cast<double>(i) + m;
  return f;
}

void PolyDerivativeReal(const double* a, int n, int k, double* c) {
  for (int i = 0; i <= n - k; ++i) c[i] = a[i + k] * RisingFactor(i, k);
}

void PolyDerivativeComplex(const ComplexValue* a, int n, int k, ComplexValue* c) {
  for (int i = 0; i <= n - k; ++i) {
    const double f = RisingFactor(i, k);
    c[i] = {a[i + k].re * f, a[i + k].im * f};
  }
}

void PolyIntegralReal(const double* a, int n, int k, double* c) {
  for (int j = 0; j < k; ++j) c[j] = 0.0;
  for (int j = k; j <= n + k; ++j) c[j] = a[j - k] / RisingFactor(j - k, k);
}

void PolyIntegralComplex(const ComplexValue* a, int n, int k, ComplexValue* c) {
  for (int j = 0; j < k; ++j) c[j] = {0.0, 0.0};
  for (int j = k; j <= n + k; ++j) {
    const double f = RisingFactor(j - k, k);
    c[j] = {a[j - k].re / f, a[j - k].im / f};
  }
}

namespace {
template <int W, class Coef>
inline void HornerBlock(const Coef* a, int n, const ComplexValue* z, ComplexValue* out) {
  double zr[W], zi[W], re[W], im[W];
  for (int w = 0; w < W; ++w) {
    zr[w] = z[w].re;
    zi[w] = z[w].im;
    if constexpr (std::is_same_v<Coef, double>) {
      re[w] = a[n];
      im[w] = 0.0;
    } else {
      re[w] = a[n].re;
      im[w] = a[n].im;
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    for (int w = 0; w < W; ++w) {
      if constexpr (std::is_same_v<Coef, double>) {
        const double t = re[w] * zr[w] - im[w] * zi[w] + a[k];
        im[w] = re[w] * zi[w] + zr[w] * im[w];
        re[w] = t;
      } else {
        const double t = re[w] * zr[w] - im[w] * zi[w] + a[k].re;
        im[w] = re[w] * zi[w] + zr[w] * im[w] + a[k].im;
        re[w] = t;
      }
    }
  }
  for (int w = 0; w < W; ++w) out[w] = {re[w], im[w]};
}

template <class Coef>
void HornerN(const Coef* a, int n, const ComplexValue* z, ComplexValue* out, long count) {
  long i = 0;
  for (; i + 4 <= count; i += 4) HornerBlock<4>(a, n, z + i, out + i);
  for (; i < count; ++i) HornerBlock<1>(a, n, z + i, out + i);
}
}  // namespace

void PolyHornerRealAtComplexN(const double* a, int n, const ComplexValue* z, ComplexValue* out, long count) {
  HornerN(a, n, z, out, count);
}

void PolyHornerComplexN(const ComplexValue* a, int n, const ComplexValue* z, ComplexValue* out, long count) {
  HornerN(a, n, z, out, count);
}
