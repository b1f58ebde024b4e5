// Eigenvalues by the EISPACK path: balancing (BALANC/CBAL), Householder
// reduction to Hessenberg form (ORTHES/CORTH) and the shifted QR iterations
// (HQR/COMQR), translated to 0-based row-major arrays. The published
// convergence tests are used in their machine-precision form with EPS.
#include "numerics/eigen_values.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

constexpr double kRadix = 2.0;  // balancing scales by powers of 2: exact in binary

inline std::size_t Idx(int i, int j, int n) { return static_cast<std::size_t>(i) * n + j; }

inline double Magnitude(double x) { return std::fabs(x); }
inline double Magnitude(CplxElem x) { return std::fabs(x.re) + std::fabs(x.im); }
inline bool IsZero(double x) { return x == 0.0; }
inline bool IsZero(CplxElem x) { return x.re == 0.0 && x.im == 0.0; }
inline void ScaleBy(double& x, double f) { x *= f; }
inline void ScaleBy(CplxElem& x, double f) {
  x.re *= f;
  x.im *= f;
}

// |a| with the sign of b, +|a| for b = 0 (FORTRAN's SIGN for a non-negative a).
inline double SignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// BALANC and CBAL share everything but the element type.
template <class T>
void Balance(T* a, int n, int* low, int* high, double* scale) {
  auto A = [a, n](int i, int j) -> T& { return a[Idx(i, j, n)]; };
  int k = 0, l = n - 1;

  // Exchange row and column j with m inside the current window; scale(m)
  // records j so that a back transformation can undo it.
  auto exchange = [&](int j, int m) {
    scale[m] = j;
    if (j == m) return;
    for (int i = 0; i <= l; ++i) std::swap(A(i, j), A(i, m));
    for (int i = k; i < n; ++i) std::swap(A(j, i), A(m, i));
  };

  // Rows isolating an eigenvalue (zero off the diagonal within 0 ... l) go
  // down to row l, which then leaves the window.
  bool found = true;
  while (found) {
    found = false;
    for (int j = l; j >= 0; --j) {
      bool isolated = true;
      for (int i = 0; i <= l && isolated; ++i)
        if (i != j && !IsZero(A(j, i))) isolated = false;
      if (!isolated) continue;
      exchange(j, l);
      if (l == 0) {
        *low = k;
        *high = l;
        return;
      }
      --l;
      found = true;
      break;
    }
  }
  // Columns isolating an eigenvalue go left to column k.
  found = true;
  while (found) {
    found = false;
    for (int j = k; j <= l; ++j) {
      bool isolated = true;
      for (int i = k; i <= l && isolated; ++i)
        if (i != j && !IsZero(A(i, j))) isolated = false;
      if (!isolated) continue;
      exchange(j, k);
      ++k;
      found = true;
      break;
    }
  }

  for (int i = k; i <= l; ++i) scale[i] = 1.0;
  const double radix2 = kRadix * kRadix;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = k; i <= l; ++i) {
      double c = 0.0, r = 0.0;
      for (int j = k; j <= l; ++j) {
        if (j == i) continue;
        c += Magnitude(A(j, i));
        r += Magnitude(A(i, j));
      }
      // Zero norms (possibly by underflow) cannot be balanced; infinite or
      // NaN norms would keep the loops below running for ever.
      if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
      double g = r / kRadix, f = 1.0;
      const double s = c + r;
      while (c < g) {
        f *= kRadix;
        c *= radix2;
      }
      g = r * kRadix;
      while (c >= g) {
        f /= kRadix;
        c /= radix2;
      }
      if ((c + r) / f >= 0.95 * s) continue;
      g = 1.0 / f;
      scale[i] *= f;
      changed = true;
      for (int j = k; j < n; ++j) ScaleBy(A(i, j), g);
      for (int j = 0; j <= l; ++j) ScaleBy(A(j, i), f);
    }
  }
  *low = k;
  *high = l;
}

// FORTRAN's CSROOT: the principal square root of x, in the form COMQR expects.
CplxElem ComplexSqrt(CplxElem x) {
  double s = std::sqrt(0.5 * (std::hypot(x.re, x.im) + std::fabs(x.re)));
  CplxElem y{0.0, 0.0};
  if (x.re >= 0.0) y.re = s;
  if (x.im < 0.0) s = -s;
  if (x.re <= 0.0) y.im = s;
  if (x.re < 0.0) y.re = 0.5 * (x.im / y.im);
  if (x.re > 0.0) y.im = 0.5 * (x.im / y.re);
  return y;
}

KernelStatus CheckShape(int m, int n) {
  if (m == 0 || n == 0) return KERNEL_ZERO_SIZE;
  if (m != n) return KERNEL_NOT_SQUARE;
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  return KERNEL_OK;
}

// An infinite or NaN element has no meaningful spectrum: the iterations would
// either spin out their budget or, through the closed 2 x 2 formulas, return
// finite numbers that hide the NaN. Such operands are refused up front.
inline bool IsFinite(double x) { return std::isfinite(x); }
inline bool IsFinite(CplxElem x) { return std::isfinite(x.re) && std::isfinite(x.im); }
template <class T>
bool AllFinite(const T* a, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!IsFinite(a[k])) return false;
  return true;
}

// The real path on a working copy h that it may destroy.
KernelStatus RealEigValInPlace(double* h, int n, CplxElem* lambda) {
  double scale[KERNEL_WORK_MAX];
  double ort[KERNEL_WORK_MAX];
  int low = 0, high = 0;
  Mat_Balanc(h, n, &low, &high, scale);
  Mat_Orthes(h, n, low, high, ort);
  const KernelStatus status = Mat_Hqr(h, n, low, high, lambda);
  if (status == KERNEL_OK) Mat_EigSort(lambda, n);
  return status;
}

KernelStatus ComplexEigValInPlace(CplxElem* h, int n, CplxElem* lambda, int* zero_divisions) {
  double scale[KERNEL_WORK_MAX];
  CplxElem ort[KERNEL_WORK_MAX];
  int low = 0, high = 0;
  C_Mat_Cbal(h, n, &low, &high, scale);
  C_Mat_Corth(h, n, low, high, ort);
  const KernelStatus status = C_Mat_Comqr(h, n, low, high, lambda, zero_divisions);
  if (status == KERNEL_OK) Mat_EigSort(lambda, n);
  return status;
}

}  // namespace

void Mat_Balanc(double* a, int n, int* low, int* high, double* scale) { Balance(a, n, low, high, scale); }

void C_Mat_Cbal(CplxElem* a, int n, int* low, int* high, double* scale) { Balance(a, n, low, high, scale); }

void Mat_Orthes(double* a, int n, int low, int high, double* ort) {
  auto A = [a, n](int i, int j) -> double& { return a[Idx(i, j, n)]; };
  for (int m = low + 1; m <= high - 1; ++m) {
    double h = 0.0, scale = 0.0;
    ort[m] = 0.0;
    // Scaling the column first makes the squares safe from over- and underflow.
    for (int i = m; i <= high; ++i) scale += std::fabs(A(i, m - 1));
    if (scale == 0.0) continue;
    for (int i = high; i >= m; --i) {
      ort[i] = A(i, m - 1) / scale;
      h += ort[i] * ort[i];
    }
    const double g = -SignOf(std::sqrt(h), ort[m]);
    h -= ort[m] * g;
    ort[m] -= g;
    // (I - u u'/h) * A
    for (int j = m; j < n; ++j) {
      double f = 0.0;
      for (int i = high; i >= m; --i) f += ort[i] * A(i, j);
      f /= h;
      for (int i = m; i <= high; ++i) A(i, j) -= f * ort[i];
    }
    // ... * (I - u u'/h)
    for (int i = 0; i <= high; ++i) {
      double f = 0.0;
      for (int j = high; j >= m; --j) f += ort[j] * A(i, j);
      f /= h;
      for (int j = m; j <= high; ++j) A(i, j) -= f * ort[j];
    }
    ort[m] *= scale;
    A(m, m - 1) = scale * g;
  }
}

void C_Mat_Corth(CplxElem* a, int n, int low, int high, CplxElem* ort) {
  auto A = [a, n](int i, int j) -> CplxElem& { return a[Idx(i, j, n)]; };
  for (int m = low + 1; m <= high - 1; ++m) {
    double h = 0.0, scale = 0.0;
    ort[m] = {0.0, 0.0};
    for (int i = m; i <= high; ++i) scale += Magnitude(A(i, m - 1));
    if (scale == 0.0) continue;
    for (int i = high; i >= m; --i) {
      ort[i] = {A(i, m - 1).re / scale, A(i, m - 1).im / scale};
      h += ort[i].re * ort[i].re + ort[i].im * ort[i].im;
    }
    double g = std::sqrt(h);
    const double f = std::hypot(ort[m].re, ort[m].im);
    if (f != 0.0) {
      // u(m) = x(m) * (1 + |x| / |x(m)|): the phase of x(m) keeps u from cancelling.
      h += f * g;
      g /= f;
      ort[m].re *= 1.0 + g;
      ort[m].im *= 1.0 + g;
    } else {
      ort[m].re = g;
      A(m, m - 1).re = scale;
    }
    // (I - u u^H/h) * A
    for (int j = m; j < n; ++j) {
      double fr = 0.0, fi = 0.0;
      for (int i = high; i >= m; --i) {
        fr += ort[i].re * A(i, j).re + ort[i].im * A(i, j).im;
        fi += ort[i].re * A(i, j).im - ort[i].im * A(i, j).re;
      }
      fr /= h;
      fi /= h;
      for (int i = m; i <= high; ++i) {
        A(i, j).re += -fr * ort[i].re + fi * ort[i].im;
        A(i, j).im += -fr * ort[i].im - fi * ort[i].re;
      }
    }
    // ... * (I - u u^H/h)
    for (int i = 0; i <= high; ++i) {
      double fr = 0.0, fi = 0.0;
      for (int j = high; j >= m; --j) {
        fr += ort[j].re * A(i, j).re - ort[j].im * A(i, j).im;
        fi += ort[j].re * A(i, j).im + ort[j].im * A(i, j).re;
      }
      fr /= h;
      fi /= h;
      for (int j = m; j <= high; ++j) {
        A(i, j).re += -fr * ort[j].re - fi * ort[j].im;
        A(i, j).im += fr * ort[j].im - fi * ort[j].re;
      }
    }
    ort[m].re *= scale;
    ort[m].im *= scale;
    A(m, m - 1).re *= -g;
    A(m, m - 1).im *= -g;
  }
}

KernelStatus Mat_Hqr(double* hm, int n, int low, int high, CplxElem* lambda) {
  auto H = [hm, n](int i, int j) -> double& { return hm[Idx(i, j, n)]; };

  // Norm on and above the subdiagonal; eigenvalues isolated by balancing.
  double norm = 0.0;
  for (int i = 0, k = 0; i < n; ++i) {
    for (int j = k; j < n; ++j) norm += std::fabs(H(i, j));
    k = i;
    if (i < low || i > high) lambda[i] = {H(i, i), 0.0};
  }

  int en = high;
  int itn = 30 * n;
  double t = 0.0;  // sum of the exceptional shifts taken out of the diagonal
  double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, zz = 0.0;
  while (en >= low) {
    int its = 0;
    const int na = en - 1, enm2 = na - 1;
    for (;;) {
      // Look for a single negligible subdiagonal element.
      int l = en;
      for (; l > low; --l) {
        s = std::fabs(H(l - 1, l - 1)) + std::fabs(H(l, l));
        if (s == 0.0) s = norm;
        if (std::fabs(H(l, l - 1)) <= KERNEL_EPS * s) break;
      }
      x = H(en, en);
      if (l == en) {  // one root
        lambda[en] = {x + t, 0.0};
        en = na;
        break;
      }
      y = H(na, na);
      w = H(en, na) * H(na, en);
      if (l == na) {  // two roots
        p = (y - x) / 2.0;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        x += t;
        if (q >= 0.0) {
          zz = p + SignOf(zz, p);
          lambda[na] = {x + zz, 0.0};
          lambda[en] = {zz != 0.0 ? x - w / zz : x + zz, 0.0};
        } else {
          lambda[na] = {x + p, zz};
          lambda[en] = {x + p, -zz};
        }
        en = enm2;
        break;
      }
      if (itn == 0) return KERNEL_NO_CONVERGENCE;
      if (its == 10 || its == 20) {  // exceptional shift
        t += x;
        for (int i = low; i <= en; ++i) H(i, i) -= x;
        s = std::fabs(H(en, na)) + std::fabs(H(na, enm2));
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      ++its;
      --itn;

      // Look for two consecutive small subdiagonal elements.
      int m = enm2;
      for (; m >= l; --m) {
        zz = H(m, m);
        r = x - zz;
        s = y - zz;
        p = (r * s - w) / H(m + 1, m) + H(m, m + 1);
        q = H(m + 1, m + 1) - zz - r - s;
        r = H(m + 2, m + 1);
        s = std::fabs(p) + std::fabs(q) + std::fabs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        if (std::fabs(H(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <=
            KERNEL_EPS * std::fabs(p) * (std::fabs(H(m - 1, m - 1)) + std::fabs(zz) + std::fabs(H(m + 1, m + 1))))
          break;
      }
      for (int i = m + 2; i <= en; ++i) {
        H(i, i - 2) = 0.0;
        if (i != m + 2) H(i, i - 3) = 0.0;
      }

      // Double QR step on rows l ... en and columns m ... en.
      for (int k = m; k <= na; ++k) {
        const bool notlast = k != na;
        if (k != m) {
          p = H(k, k - 1);
          q = H(k + 1, k - 1);
          r = notlast ? H(k + 2, k - 1) : 0.0;
          x = std::fabs(p) + std::fabs(q) + std::fabs(r);
          if (x == 0.0) continue;
          p /= x;
          q /= x;
          r /= x;
        }
        s = SignOf(std::sqrt(p * p + q * q + r * r), p);
        if (k != m)
          H(k, k - 1) = -s * x;
        else if (l != m)
          H(k, k - 1) = -H(k, k - 1);
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        const int last = std::min(en, k + 3);
        if (notlast) {
          for (int j = k; j <= en; ++j) {
            p = H(k, j) + q * H(k + 1, j) + r * H(k + 2, j);
            H(k, j) -= p * x;
            H(k + 1, j) -= p * y;
            H(k + 2, j) -= p * zz;
          }
          for (int i = l; i <= last; ++i) {
            p = x * H(i, k) + y * H(i, k + 1) + zz * H(i, k + 2);
            H(i, k) -= p;
            H(i, k + 1) -= p * q;
            H(i, k + 2) -= p * r;
          }
        } else {
          for (int j = k; j <= en; ++j) {
            p = H(k, j) + q * H(k + 1, j);
            H(k, j) -= p * x;
            H(k + 1, j) -= p * y;
          }
          for (int i = l; i <= last; ++i) {
            p = x * H(i, k) + y * H(i, k + 1);
            H(i, k) -= p;
            H(i, k + 1) -= p * q;
          }
        }
      }
    }
  }
  return KERNEL_OK;
}

KernelStatus C_Mat_Comqr(CplxElem* hm, int n, int low, int high, CplxElem* lambda, int* zero_divisions) {
  auto H = [hm, n](int i, int j) -> CplxElem& { return hm[Idx(i, j, n)]; };

  // Make the subdiagonal real by a diagonal unitary similarity; from here on
  // the imaginary parts of subdiagonal elements are scratch (they carry the
  // sine of the current rotation) and never read as part of the matrix.
  for (int i = low + 1; i <= high; ++i) {
    if (H(i, i - 1).im == 0.0) continue;
    const int ll = std::min(i + 1, high);
    const double norm = std::hypot(H(i, i - 1).re, H(i, i - 1).im);
    const double yr = H(i, i - 1).re / norm, yi = H(i, i - 1).im / norm;
    H(i, i - 1) = {norm, 0.0};
    for (int j = i; j <= high; ++j) {
      const double si = yr * H(i, j).im - yi * H(i, j).re;
      H(i, j).re = yr * H(i, j).re + yi * H(i, j).im;
      H(i, j).im = si;
    }
    for (int j = low; j <= ll; ++j) {
      const double si = yr * H(j, i).im + yi * H(j, i).re;
      H(j, i).re = yr * H(j, i).re - yi * H(j, i).im;
      H(j, i).im = si;
    }
  }
  for (int i = 0; i < n; ++i)
    if (i < low || i > high) lambda[i] = H(i, i);

  // Cosines of the rotations of one sweep.
  double cr[KERNEL_WORK_MAX], ci[KERNEL_WORK_MAX];
  int en = high;
  double tr = 0.0, ti = 0.0;  // sum of the shifts taken out of the diagonal
  while (en >= low) {
    int its = 0;
    const int enm1 = en - 1;
    for (;;) {
      int l = en;
      for (; l > low; --l) {
        const double s = Magnitude(H(l - 1, l - 1)) + Magnitude(H(l, l));
        if (std::fabs(H(l, l - 1).re) <= KERNEL_EPS * s) break;
      }
      if (l == en) {  // a root found
        lambda[en] = {H(en, en).re + tr, H(en, en).im + ti};
        en = enm1;
        break;
      }
      if (its == 100) return KERNEL_NO_CONVERGENCE;

      double sr, si;
      if (its != 0 && its % 10 == 0) {
        // Exceptional shift. h(en-1, en-2) lies outside the matrix when en-1 is
        // the first row of the active block; it then counts as zero.
        sr = std::fabs(H(en, enm1).re) + (en - 2 >= low ? std::fabs(H(enm1, en - 2).re) : 0.0);
        si = 0.0;
      } else {
        // Wilkinson shift: the eigenvalue of the trailing 2 x 2 block nearer h(en, en).
        sr = H(en, en).re;
        si = H(en, en).im;
        double xr = H(enm1, en).re * H(en, enm1).re;
        double xi = H(enm1, en).im * H(en, enm1).re;
        if (xr != 0.0 || xi != 0.0) {
          const double yr = (H(enm1, enm1).re - sr) / 2.0;
          const double yi = (H(enm1, enm1).im - si) / 2.0;
          CplxElem zz = ComplexSqrt({yr * yr - yi * yi + xr, 2.0 * yr * yi + xi});
          if (yr * zz.re + yi * zz.im < 0.0) zz = {-zz.re, -zz.im};
          CplxElem quotient;
          if (CplxDiv({xr, xi}, {yr + zz.re, yi + zz.im}, &quotient)) {
            xr = quotient.re;
            xi = quotient.im;
          } else if (zero_divisions) {
            ++*zero_divisions;
          }
          sr -= xr;
          si -= xi;
        }
      }
      for (int i = low; i <= en; ++i) {
        H(i, i).re -= sr;
        H(i, i).im -= si;
      }
      tr += sr;
      ti += si;
      ++its;

      // Reduce to triangle (rows).
      for (int i = l + 1; i <= en; ++i) {
        const double sub = H(i, i - 1).re;
        H(i, i - 1).re = 0.0;
        const double norm = std::hypot(std::hypot(H(i - 1, i - 1).re, H(i - 1, i - 1).im), sub);
        const double xr = H(i - 1, i - 1).re / norm, xi = H(i - 1, i - 1).im / norm;
        cr[i - 1] = xr;
        ci[i - 1] = xi;
        H(i - 1, i - 1) = {norm, 0.0};
        const double sn = sub / norm;
        H(i, i - 1).im = sn;
        for (int j = i; j <= en; ++j) {
          const double yr = H(i - 1, j).re, yi = H(i - 1, j).im;
          const double zr = H(i, j).re, zi = H(i, j).im;
          H(i - 1, j) = {xr * yr + xi * yi + sn * zr, xr * yi - xi * yr + sn * zi};
          H(i, j) = {xr * zr - xi * zi - sn * yr, xr * zi + xi * zr - sn * yi};
        }
      }
      double er = 0.0, ei = H(en, en).im;  // phase that makes h(en, en) real
      if (ei != 0.0) {
        const double norm = std::hypot(H(en, en).re, ei);
        er = H(en, en).re / norm;
        ei /= norm;
        H(en, en) = {norm, 0.0};
      }
      // Inverse operation (columns).
      for (int j = l + 1; j <= en; ++j) {
        const double xr = cr[j - 1], xi = ci[j - 1], sn = H(j, j - 1).im;
        for (int i = l; i <= j; ++i) {
          const double yr = H(i, j - 1).re;
          double yi = 0.0;
          const double zr = H(i, j).re, zi = H(i, j).im;
          if (i != j) {
            yi = H(i, j - 1).im;
            H(i, j - 1).im = xr * yi + xi * yr + sn * zi;
          }
          H(i, j - 1).re = xr * yr - xi * yi + sn * zr;
          H(i, j) = {xr * zr + xi * zi - sn * yr, xr * zi - xi * zr - sn * yi};
        }
      }
      if (ei != 0.0)
        for (int i = l; i <= en; ++i) {
          const double yr = H(i, en).re, yi = H(i, en).im;
          H(i, en) = {er * yr - ei * yi, er * yi + ei * yr};
        }
    }
  }
  return KERNEL_OK;
}

void Mat_EigSort(CplxElem* lambda, int n) {
  for (int pass = 0; pass < n - 1; ++pass)
    for (int k = 0; k < n - 1 - pass; ++k)
      if (lambda[k + 1].im > lambda[k].im) std::swap(lambda[k], lambda[k + 1]);
  for (int pass = 0; pass < n - 1; ++pass)
    for (int k = 0; k < n - 1 - pass; ++k)
      if (lambda[k + 1].re > lambda[k].re) std::swap(lambda[k], lambda[k + 1]);
}

KernelStatus Mat_EigVal(const double* a, int m, int n, CplxElem* lambda, double* work) {
  if (KernelStatus s = CheckShape(m, n); s != KERNEL_OK) return s;
  if (!AllFinite(a, Idx(n, 0, n))) return KERNEL_NO_CONVERGENCE;
  std::vector<double> own;
  if (!work) {
    own.resize(Idx(n, 0, n));
    work = own.data();
  }
  std::copy(a, a + Idx(n, 0, n), work);
  return RealEigValInPlace(work, n, lambda);
}

KernelStatus C_Mat_EigVal(const CplxElem* a, int m, int n, CplxElem* lambda, CplxElem* work,
                          int* zero_divisions) {
  if (zero_divisions) *zero_divisions = 0;
  if (KernelStatus s = CheckShape(m, n); s != KERNEL_OK) return s;
  if (!AllFinite(a, Idx(n, 0, n))) return KERNEL_NO_CONVERGENCE;
  std::vector<CplxElem> own;
  if (!work) {
    own.resize(Idx(n, 0, n));
    work = own.data();
  }
  std::copy(a, a + Idx(n, 0, n), work);
  return ComplexEigValInPlace(work, n, lambda, zero_divisions);
}

KernelStatus C_Mat_EigValByClass(const CplxElem* a, int m, int n, CplxElem* lambda, CplxElem* work,
                                 int* zero_divisions) {
  if (zero_divisions) *zero_divisions = 0;
  if (KernelStatus s = CheckShape(m, n); s != KERNEL_OK) return s;
  const std::size_t count = Idx(n, 0, n);
  bool real = true;
  for (std::size_t k = 0; k < count && real; ++k) real = a[k].im == 0.0;
  if (!real) return C_Mat_EigVal(a, m, n, lambda, work, zero_divisions);
  if (!AllFinite(a, count)) return KERNEL_NO_CONVERGENCE;
  // The real parts fit in the first half of the complex work buffer.
  std::vector<CplxElem> own;
  if (!work) {
    own.resize(count);
    work = own.data();
  }
  double* h = reinterpret_cast<double*>(work);
  for (std::size_t k = 0; k < count; ++k) h[k] = a[k].re;
  return RealEigValInPlace(h, n, lambda);
}
