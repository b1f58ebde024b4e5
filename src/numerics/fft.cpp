#include "numerics/fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Bit-reversal reordering followed by the Danielson-Lanczos butterflies. sign +1
// computes sum_j x_j e^{+2 pi i jk/n}, sign -1 the same with e^{-...}. Twiddle
// factors come from the trigonometric recurrence w <- w + w * wp with
// wp = -2 sin^2(theta/2) + i sin(theta), theta = sign 2 pi / span.
void butterflies(CplxElem* x, int n, int sign) {
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // The twiddle factors of a stage are made first, by the recurrence in k, and
  // the butterflies then run block by block: the same values and operations as
  // running k outermost, in an order that walks memory forwards.
  // Kept between calls: a transform allocates nothing once the largest has run.
  static thread_local std::vector<CplxElem> w;
  if (w.size() < static_cast<size_t>(n / 2)) w.resize(static_cast<size_t>(n / 2));
  for (int half = 1; half < n; half *= 2) {
    const int span = 2 * half;
    const double theta = sign * kTwoPi / span;
    const double s = std::sin(0.5 * theta);
    const double wpr = -2.0 * s * s, wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int k = 0; k < half; ++k) {
      w[static_cast<size_t>(k)] = {wr, wi};
      const double wt = wr;
      wr += wr * wpr - wi * wpi;
      wi += wi * wpr + wt * wpi;
    }
    for (int start = 0; start < n; start += span) {
      CplxElem* a = x + start;
      CplxElem* b = a + half;
      for (int k = 0; k < half; ++k) {
        const double tr = w[k].re * b[k].re - w[k].im * b[k].im;
        const double ti = w[k].re * b[k].im + w[k].im * b[k].re;
        b[k].re = a[k].re - tr;
        b[k].im = a[k].im - ti;
        a[k].re += tr;
        a[k].im += ti;
      }
    }
  }
}

// Elements 1 ... n-1 in reverse order: turns the positive-exponent sums into the
// negative-exponent ones and back (X_{n-k} for X_k).
void reverse_tail(CplxElem* x, int n) {
  for (int i = 1, j = n - 1; i < j; ++i, --j) std::swap(x[i], x[j]);
}

// Twiddle factors of a stage with span 2*half, by the recurrence of butterflies.
void stage_twiddles(CplxElem* w, int half, int sign) {
  const double theta = sign * kTwoPi / (2 * half);
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s, wpi = std::sin(theta);
  double wr = 1.0, wi = 0.0;
  for (int k = 0; k < half; ++k) {
    w[k] = {wr, wi};
    const double wt = wr;
    wr += wr * wpr - wi * wpi;
    wi += wi * wpr + wt * wpi;
  }
}

// butterflies on `count` lines side by side: element j of line c at x[j*count + c].
// Each line sees exactly the operations butterflies would apply to it alone; the
// innermost loop runs across the lines, over contiguous memory.
void butterflies_lines(CplxElem* x, int n, int count, int sign) {
  const std::size_t ld = static_cast<std::size_t>(count);
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j ^= bit;
    if (i < j) std::swap_ranges(x + i * ld, x + (i + 1) * ld, x + j * ld);
  }
  static thread_local std::vector<CplxElem> w;
  if (w.size() < static_cast<size_t>(n / 2)) w.resize(static_cast<size_t>(n / 2));
  for (int half = 1; half < n; half *= 2) {
    const int span = 2 * half;
    stage_twiddles(w.data(), half, sign);
    for (int start = 0; start < n; start += span)
      for (int k = 0; k < half; ++k) {
        const double wr = w[k].re, wi = w[k].im;
        CplxElem* __restrict a = x + (start + k) * ld;
        CplxElem* __restrict b = a + half * ld;
        for (int c = 0; c < count; ++c) {
          const double tr = wr * b[c].re - wi * b[c].im;
          const double ti = wr * b[c].im + wi * b[c].re;
          b[c].re = a[c].re - tr;
          b[c].im = a[c].im - ti;
          a[c].re += tr;
          a[c].im += ti;
        }
      }
  }
}

}  // namespace

void Mat_FFTLines(CplxElem* x, int n, int count, bool inverse) {
  if (n <= 1) return;
  const std::size_t ld = static_cast<std::size_t>(count);
  butterflies_lines(x, n, count, inverse ? -1 : 1);
  for (int i = 1, j = n - 1; i < j; ++i, --j) std::swap_ranges(x + i * ld, x + (i + 1) * ld, x + j * ld);
  if (inverse) {
    const double scale = 1.0 / n;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) * ld; ++i) {
      x[i].re *= scale;
      x[i].im *= scale;
    }
  }
}

void Mat_RealFFTLines(const double* x, int n, int count, CplxElem* out) {
  const std::size_t ld = static_cast<std::size_t>(count);
  if (n == 1) {
    for (std::size_t c = 0; c < ld; ++c) out[c] = {x[c], 0.0};
    return;
  }
  // Mat_RealFFTRow line by line, side by side.
  const int m = n / 2;
  for (int j = 0; j < m; ++j)
    for (std::size_t c = 0; c < ld; ++c) out[j * ld + c] = {x[2 * j * ld + c], x[(2 * j + 1) * ld + c]};
  Mat_FFTLines(out, m, count, false);
  const double theta = -kTwoPi / n;
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s, wpi = std::sin(theta);
  double wr = 1.0 + wpr, wi = wpi;
  for (int k = 1; 2 * k <= m; ++k) {
    CplxElem* __restrict lk = out + k * ld;
    CplxElem* __restrict lm = out + (m - k) * ld;
    for (std::size_t c = 0; c < ld; ++c) {
      const CplxElem zk = lk[c], zm = lm[c];
      const double er = 0.5 * (zk.re + zm.re), ei = 0.5 * (zk.im - zm.im);
      const double or_ = 0.5 * (zk.im + zm.im), oi = -0.5 * (zk.re - zm.re);
      lk[c] = {er + wr * or_ - wi * oi, ei + wr * oi + wi * or_};
      if (k != m - k) lm[c] = {er - (wr * or_ - wi * oi), -(ei - (wr * oi + wi * or_))};
    }
    const double wt = wr;
    wr += wr * wpr - wi * wpi;
    wi += wi * wpr + wt * wpi;
  }
  for (std::size_t c = 0; c < ld; ++c) {
    const CplxElem z0 = out[c];
    out[c] = {z0.re + z0.im, 0.0};
    out[m * ld + c] = {z0.re - z0.im, 0.0};
  }
  for (int k = 1; k < m; ++k)
    for (std::size_t c = 0; c < ld; ++c) out[(n - k) * ld + c] = {out[k * ld + c].re, -out[k * ld + c].im};
}

bool Mat_FFTLengthOk(long n) { return n >= 1 && (n & (n - 1)) == 0; }

void Mat_FFTRow(CplxElem* x, int n, bool inverse) {
  if (n <= 1) return;
  butterflies(x, n, inverse ? -1 : 1);
  reverse_tail(x, n);
  if (inverse) {
    const double scale = 1.0 / n;
    for (int i = 0; i < n; ++i) {
      x[i].re *= scale;
      x[i].im *= scale;
    }
  }
}

void Mat_RealFFTRow(const double* x, int n, CplxElem* out) {
  if (n == 1) {
    out[0] = {x[0], 0.0};
    return;
  }
  const int m = n / 2;
  // z_j = x_{2j} + i x_{2j+1}, transformed in the lower half of out.
  for (int j = 0; j < m; ++j) out[j] = {x[2 * j], x[2 * j + 1]};
  Mat_FFTRow(out, m, false);
  // With Z the transform of z: E_k = (Z_k + conj Z_{m-k}) / 2 is the transform
  // of the even values, O_k = (Z_k - conj Z_{m-k}) / 2i that of the odd ones,
  // and X_k = E_k + e^{-2 pi i k/n} O_k. Pairs k, m-k are done together so that
  // the lower half can be overwritten in place.
  const double theta = -kTwoPi / n;
  const double s = std::sin(0.5 * theta);
  const double wpr = -2.0 * s * s, wpi = std::sin(theta);
  const CplxElem z0 = out[0];
  double wr = 1.0 + wpr, wi = wpi;  // e^{i theta}
  for (int k = 1; 2 * k <= m; ++k) {
    const CplxElem zk = out[k], zm = out[m - k];
    // E_k, O_k and E_{m-k}, O_{m-k} from the same two values.
    const double er = 0.5 * (zk.re + zm.re), ei = 0.5 * (zk.im - zm.im);
    const double or_ = 0.5 * (zk.im + zm.im), oi = -0.5 * (zk.re - zm.re);
    // X_k = E_k + w^k O_k
    out[k] = {er + wr * or_ - wi * oi, ei + wr * oi + wi * or_};
    if (k != m - k) {
      // E_{m-k} = conj E_k, O_{m-k} = conj O_k and w^{m-k} = -conj w^k, so
      // X_{m-k} = conj(E_k - w^k O_k).
      out[m - k] = {er - (wr * or_ - wi * oi), -(ei - (wr * oi + wi * or_))};
    }
    const double wt = wr;
    wr += wr * wpr - wi * wpi;
    wi += wi * wpr + wt * wpi;
  }
  // E_0 = Re Z_0 and O_0 = Im Z_0: X_0 = E_0 + O_0, X_m = E_0 - O_0.
  out[0] = {z0.re + z0.im, 0.0};
  out[m] = {z0.re - z0.im, 0.0};
  for (int k = 1; k < m; ++k) out[n - k] = {out[k].re, -out[k].im};
}
