#include "numerics/poly.h"

#include <type_traits>

#include "numerics/cpu.h"

// Each c[i + j] receives its terms in ascending i. Four values of i are taken
// per pass: every c[m] is loaded once, gets its four terms a[i]b[m-i],
// a[i+1]b[m-i-1], ... added one after another (each product rounded, then
// each sum), and is stored once, so the result is bit for bit that of the
// plain i-outer, j-inner loop at a quarter of its memory traffic. The body
// is compiled twice: AVX2 (four lanes, no fused multiply-add) and baseline.
namespace {

template <int W>
__attribute__((always_inline)) inline void ProductPass(const double* __restrict a, int i, const double* __restrict b, int nb, double* __restrict c) {
  // Rows i .. i+W-1 of the product meet c[m] for m in [i, i+W-1+nb]. Inside
  // [i+W-1, i+nb] all W rows contribute; the ragged ends are done term by term.
  const int lo = i + W - 1, hi = i + nb;
  for (int m = i; m < lo && m <= hi + W - 1; ++m)
    for (int r = 0; r < W; ++r)
      if (m - i - r >= 0 && m - i - r <= nb) c[m] += a[i + r] * b[m - i - r];
  if (lo <= hi) {
    double a0 = a[i], a1 = W > 1 ? a[i + 1] : 0.0, a2 = W > 2 ? a[i + 2] : 0.0, a3 = W > 3 ? a[i + 3] : 0.0;
    const double* b0 = b - i;
    for (int m = lo; m <= hi; ++m) {
      double s = c[m];
      s += a0 * b0[m];
      if (W > 1) s += a1 * b0[m - 1];
      if (W > 2) s += a2 * b0[m - 2];
      if (W > 3) s += a3 * b0[m - 3];
      c[m] = s;
    }
  }
  for (int m = (lo > hi + 1 ? lo : hi + 1); m <= hi + W - 1; ++m)
    for (int r = 0; r < W; ++r)
      if (m - i - r >= 0 && m - i - r <= nb) c[m] += a[i + r] * b[m - i - r];
}

__attribute__((always_inline)) inline void ProductBody(const double* __restrict a, int na, const double* __restrict b,
                                                       int nb, double* __restrict c) {
  for (int k = 0; k <= na + nb; ++k) c[k] = 0.0;
  int i = 0;
  for (; i + 3 <= na; i += 4) ProductPass<4>(a, i, b, nb, c);
  for (; i <= na; ++i) ProductPass<1>(a, i, b, nb, c);
}

__attribute__((target("avx2"))) void ProductAvx2(const double* __restrict a, int na, const double* __restrict b,
                                                 int nb, double* __restrict c) {
  ProductBody(a, na, b, nb, c);
}

}  // namespace

void PolyProductReal(const double* __restrict a, int na, const double* __restrict b, int nb,
                     double* __restrict c) {
  if (g_use_avx2 && nb >= 16) {
    ProductAvx2(a, na, b, nb, c);
    return;
  }
  ProductBody(a, na, b, nb, c);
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
