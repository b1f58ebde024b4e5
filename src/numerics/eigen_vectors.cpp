// ORTRAN, HQR2, BALBAK, COMQR2 and CBABK2, translated to 0-based row-major
// arrays, and the drivers behind balance, hess, schur and eig. The published
// convergence tests are used in their machine-precision form with EPS.
#include "numerics/eigen_vectors.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "numerics/eigen_values.h"

namespace {

// Row-major offset of element (i, j) in an n-by-n array. The row index is converted to size_t
// before the multiply. Idx(n, 0, n) equals n*n, and the code uses it as the element count and end
// offset throughout.
inline std::size_t Idx(int i, int j, int n) { return static_cast<std::size_t>(i) * n + j; }
// Fortran-style SIGN: the magnitude of a with the sign of b. A zero b counts as positive, so
// SignOf(-3.0, 0.0) is 3.0.
inline double SignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }
inline double Magnitude(double x) { return std::fabs(x); }
// The complex magnitude is taken as |re| + |im|, which is cheaper than hypot. So {3, -4} gives 7,
// not 5. It serves only as a scale in norms and negligibility tests.
inline double Magnitude(CplxElem x) { return std::fabs(x.re) + std::fabs(x.im); }
inline bool IsFinite(double x) { return std::isfinite(x); }
inline bool IsFinite(CplxElem x) { return std::isfinite(x.re) && std::isfinite(x.im); }
inline void ScaleBy(double& x, double f) { x *= f; }
inline void ScaleBy(CplxElem& x, double f) {
  x.re *= f;
  x.im *= f;
}

// Checks all n*n entries. The drivers call it first so that NaN or infinity never reaches the
// iterations.
template <class T>
bool AllFinite(const T* a, int n) {
  const std::size_t count = Idx(n, 0, n);
  for (std::size_t k = 0; k < count; ++k)
    if (!IsFinite(a[k])) return false;
  return true;
}

// Smith's division for the back-substitutions; a zero divisor is counted and
// the quotient left at zero.
CplxElem Cdiv(CplxElem a, CplxElem b, int* zero_divisions) {
  // q starts at zero, so a failed division returns {0, 0}.
  CplxElem q{0.0, 0.0};
  if (!CplxDiv(a, b, &q) && zero_divisions) ++*zero_divisions;
  return q;
}

// FORTRAN's CSROOT.
CplxElem ComplexSqrt(CplxElem x) {
  // s is the magnitude of the larger component of the root. The root always has a non-negative
  // real part. Example {3, 4}: hypot is 5, s = 2, y.re = 2, y.im = 0.5*4/2 = 1, and (2 + i)^2 = 3
  // + 4i. Example {-4, 0}: s = 2 and y = {0, 2}. An input of zero returns zero without any
  // division.
  double s = std::sqrt(0.5 * (std::hypot(x.re, x.im) + std::fabs(x.re)));
  CplxElem y{0.0, 0.0};
  if (x.re >= 0.0) y.re = s;
  if (x.im < 0.0) s = -s;
  if (x.re <= 0.0) y.im = s;
  if (x.re < 0.0) y.re = 0.5 * (x.im / y.im);
  if (x.re > 0.0) y.im = 0.5 * (x.im / y.re);
  return y;
}

// Repeats passes over all rows until a pass changes nothing. For each row i, scales row i by 1/f
// and column i by f, where f is a power of two. Powers of two make the scaling exact, and the pair
// forms a similarity that leaves A(i, i) unchanged. scale[i] accumulates the product of the
// factors applied to row i.
template <class T>
void BalanceScaling(T* a, int n, double* scale) {
  auto A = [a, n](int i, int j) -> T& { return a[Idx(i, j, n)]; };
  for (int i = 0; i < n; ++i) scale[i] = 1.0;
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      double c = 0.0, r = 0.0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        c += Magnitude(A(j, i));
        r += Magnitude(A(i, j));
      }
      // Non-finite norms would keep the loops below running for ever.
      if (c * r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) continue;
      // The two loops choose f so that c*f*f (c is quadrupled per doubling) lands in [r/2, 2r).
      // Example c = 1, r = 16: f goes to 2 then 4, and c goes to 4 then 16, which stops both
      // loops.
      double g = r / 2.0, f = 1.0;
      const double s = c + r;
      while (c < g) {
        f *= 2.0;
        c *= 4.0;
      }
      g = r * 2.0;
      while (c >= g) {
        f /= 2.0;
        c /= 4.0;
      }
      // Scales only if the new column-plus-row norm (c + r)/f is below 95% of the old sum s. In
      // the example, (16 + 16)/4 = 8 < 0.95*17. This strict gain also makes the outer loop end.
      if ((c + r) / f >= 0.95 * s) continue;
      scale[i] *= f;
      changed = true;
      for (int j = 0; j < n; ++j) ScaleBy(A(i, j), 1.0 / f);
      for (int j = 0; j < n; ++j) ScaleBy(A(j, i), f);
    }
  }
}

// The rotation cosines of one COMQR2 sweep go to lambda(i - 1) as in EISPACK;
// an eigenvalue is written there only once it is found.
void Identity(double* z, int n) {
  // Writes an n-by-n identity over the whole array.
  std::fill(z, z + Idx(n, 0, n), 0.0);
  for (int i = 0; i < n; ++i) z[Idx(i, i, n)] = 1.0;
}
void Identity(CplxElem* z, int n) {
  std::fill(z, z + Idx(n, 0, n), CplxElem{0.0, 0.0});
  for (int i = 0; i < n; ++i) z[Idx(i, i, n)] = {1.0, 0.0};
}

// COMQR2's first part: the transformations of CORTH accumulated in z.
void ComplexOrtran(const CplxElem* hm, int n, int low, int high, CplxElem* ort, CplxElem* zm) {
  // Needs hm as left by C_Mat_Corth: the Householder vectors stay below the subdiagonal, and their
  // leading entries are in ort. Overwrites zm with the identity and then applies the reflections
  // from the last one back to the first, so each acts on an already accumulated block.
  // ort[i+1..high] is overwritten from column i-1 of hm.
  auto H = [hm, n](int i, int j) -> const CplxElem& { return hm[Idx(i, j, n)]; };
  auto Z = [zm, n](int i, int j) -> CplxElem& { return zm[Idx(i, j, n)]; };
  Identity(zm, n);
  for (int i = high - 1; i >= low + 1; --i) {
    // A zero ort[i] or subdiagonal entry means no reflection was formed at step i.
    if (CplxIsZero(ort[i]) || CplxIsZero(H(i, i - 1))) continue;
    // The negative of the h formed in CORTH.
    const double norm = H(i, i - 1).re * ort[i].re + H(i, i - 1).im * ort[i].im;
    for (int k = i + 1; k <= high; ++k) ort[k] = H(k, i - 1);
    for (int j = i; j <= high; ++j) {
      double sr = 0.0, si = 0.0;
      for (int k = i; k <= high; ++k) {
        // s = sum of conj(ort[k]) * Z(k, j), split into its real part sr and imaginary part si.
        sr += ort[k].re * Z(k, j).re + ort[k].im * Z(k, j).im;
        si += ort[k].re * Z(k, j).im - ort[k].im * Z(k, j).re;
      }
      sr /= norm;
      si /= norm;
      for (int k = i; k <= high; ++k) {
        // Z column j += (s / norm) * ort, which applies the reflection to column j.
        Z(k, j).re += sr * ort[k].re - si * ort[k].im;
        Z(k, j).im += sr * ort[k].im + si * ort[k].re;
      }
    }
  }
}

}  // namespace

void Mat_Ortran(const double* a, int n, int low, int high, double* ort, double* z) {
  // Real counterpart of ComplexOrtran. a must still hold Mat_Orthes' Householder vectors below the
  // subdiagonal, with their leading entries in ort. z is overwritten with the identity, and the
  // reflections are then applied from mp = high-1 down to low+1.
  auto A = [a, n](int i, int j) { return a[Idx(i, j, n)]; };
  auto Z = [z, n](int i, int j) -> double& { return z[Idx(i, j, n)]; };
  Identity(z, n);
  for (int mp = high - 1; mp >= low + 1; --mp) {
    if (A(mp, mp - 1) == 0.0) continue;
    for (int i = mp + 1; i <= high; ++i) ort[i] = A(i, mp - 1);
    for (int j = mp; j <= high; ++j) {
      double g = 0.0;
      // g is the dot product of the reflection vector with column j of z.
      for (int i = mp; i <= high; ++i) g += ort[i] * Z(i, j);
      // Double division: the divisor is the negative of ORTHES's h, and its
      // product could underflow.
      g = (g / ort[mp]) / A(mp, mp - 1);
      for (int i = mp; i <= high; ++i) Z(i, j) += g * ort[i];
    }
  }
}

KernelStatus Mat_Hqr2(double* hm, int n, int low, int high, CplxElem* lambda, double* zm, bool vectors) {
  // Francis double-shift QR on the upper Hessenberg rows and columns low..high. Each
  // transformation is accumulated into zm, which must already hold Mat_Ortran's product. The
  // eigenvalues go to lambda. If vectors is set, back-substitution then turns hm into
  // eigenvectors, mapped through zm. wr and wi are sized KERNEL_WORK_MAX, and the drivers reject
  // larger n before calling.
  auto H = [hm, n](int i, int j) -> double& { return hm[Idx(i, j, n)]; };
  auto Z = [zm, n](int i, int j) -> double& { return zm[Idx(i, j, n)]; };
  double wr[KERNEL_WORK_MAX], wi[KERNEL_WORK_MAX];

  // norm sums |H| over the Hessenberg band. k trails i by one, so row i starts at column i-1 (row
  // 0 at column 0). Rows outside low..high are roots isolated by balancing and are read straight
  // off the diagonal.
  double norm = 0.0;
  for (int i = 0, k = 0; i < n; ++i) {
    for (int j = k; j < n; ++j) norm += std::fabs(H(i, j));
    k = i;
    if (i < low || i > high) {
      wr[i] = H(i, i);
      wi[i] = 0.0;
    }
  }

  // During the iteration z is held transposed, so that the accumulation of
  // each transformation (a column operation on z) runs along rows.
  auto transpose = [zm, n]() {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) std::swap(zm[Idx(i, j, n)], zm[Idx(j, i, n)]);
  };
  auto ZT = [zm, n](int k, int i) -> double& { return zm[Idx(k, i, n)]; };
  transpose();

  // en is the last row not yet deflated. t accumulates the exceptional shifts that were subtracted
  // from the diagonal.
  int en = high;
  double t = 0.0;
  // A single budget of 30n iterations is shared by all eigenvalues.
  int itn = 30 * n;
  double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, zz = 0.0;
  while (en >= low) {
    int its = 0;
    const int na = en - 1, enm2 = na - 1;
    for (;;) {
      int l = en;
      // Finds l, the top of the unreduced block ending at en. The search stops at the first
      // subdiagonal that is negligible against its two diagonal neighbours, or against norm when
      // both neighbours are zero.
      for (; l > low; --l) {
        s = std::fabs(H(l - 1, l - 1)) + std::fabs(H(l, l));
        if (s == 0.0) s = norm;
        if (std::fabs(H(l, l - 1)) <= KERNEL_EPS * s) break;
      }
      x = H(en, en);
      if (l == en) {  // one root
        // t is added back because the exceptional shifts were subtracted from the diagonal.
        H(en, en) = x + t;
        wr[en] = H(en, en);
        wi[en] = 0.0;
        en = na;
        break;
      }
      y = H(na, na);
      w = H(en, na) * H(na, en);
      if (l == na) {  // two roots
        // Roots of the trailing 2x2 block: p is half the diagonal difference and q the
        // discriminant. Example x = 1, y = 3, w = 0: p = 1, q = 1, zz becomes 2, wr[na] = 3 and
        // wr[en] = 1 - 0/2 = 1.
        p = (y - x) / 2.0;
        q = p * p + w;
        zz = std::sqrt(std::fabs(q));
        H(en, en) = x + t;
        x = H(en, en);
        H(na, na) = y + t;
        if (q >= 0.0) {  // real pair: a rotation splits the block
          // Adding zz with the sign of p avoids cancellation. A zero zz gives a double root.
          zz = p + SignOf(zz, p);
          wr[na] = x + zz;
          wr[en] = zz != 0.0 ? x - w / zz : wr[na];
          wi[na] = wi[en] = 0.0;
          x = H(en, na);
          // Dividing by s before the sqrt keeps the rotation (p, q) from overflowing. The rotation
          // is applied to rows na and en, to columns na and en, and to the matching rows of the
          // transposed z, which makes the block upper triangular.
          s = std::fabs(x) + std::fabs(zz);
          p = x / s;
          q = zz / s;
          r = std::sqrt(p * p + q * q);
          p /= r;
          q /= r;
          for (int j = na; j < n; ++j) {
            zz = H(na, j);
            H(na, j) = q * zz + p * H(en, j);
            H(en, j) = q * H(en, j) - p * zz;
          }
          for (int i = 0; i <= en; ++i) {
            zz = H(i, na);
            H(i, na) = q * zz + p * H(i, en);
            H(i, en) = q * H(i, en) - p * zz;
          }
          for (int i = low; i <= high; ++i) {
            zz = ZT(na, i);
            ZT(na, i) = q * zz + p * ZT(en, i);
            ZT(en, i) = q * ZT(en, i) - p * zz;
          }
        } else {
          // Complex pair (x + y)/2 + t ± i·zz. x has already had t added.
          wr[na] = wr[en] = x + p;
          wi[na] = zz;
          wi[en] = -zz;
        }
        en = enm2;
        break;
      }
      if (itn == 0) {
        // z is transposed back so the caller sees its normal layout. lambda is left unwritten.
        transpose();
        return KERNEL_NO_CONVERGENCE;
      }
      if (its != 0 && its % 10 == 0) {  // exceptional shift
        // On iterations 10, 20, and so on of one block, x is moved into t and the shift is built
        // from the two trailing subdiagonal magnitudes instead of the trailing 2x2 block.
        t += x;
        for (int i = low; i <= en; ++i) H(i, i) -= x;
        s = std::fabs(H(en, na)) + (enm2 >= low ? std::fabs(H(na, enm2)) : 0.0);
        x = 0.75 * s;
        y = x;
        w = -0.4375 * s * s;
      }
      ++its;
      --itn;

      int m = enm2;
      // Scans up from enm2 for the row m where the bulge can start. p, q and r are the first
      // column of the double-shifted product, scaled by their magnitude sum. The scan stops where
      // H(m, m-1) is negligible against that column.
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
      // Zeroes the two diagonals below the subdiagonal that the bulge will pass through. Row m+2
      // skips column m-1, which lies left of where the chase starts.
      for (int i = m + 2; i <= en; ++i) {
        H(i, i - 2) = 0.0;
        if (i != m + 2) H(i, i - 3) = 0.0;
      }

      for (int k = m; k <= na; ++k) {
        // For each k from m to na, a 3-row reflection is applied, or a 2-row one at k == na. At k
        // == m it comes from the shift column; otherwise it comes from the bulge in column k-1. An
        // all-zero bulge needs no reflection.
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
        // s takes the sign of p, so p + s below does not cancel.
        s = SignOf(std::sqrt(p * p + q * q + r * r), p);
        // The reflection sends the vector's first entry to -s. Row updates start at column k, so
        // H(k, k-1) is set here instead. When l == m, that entry is the negligible split point and
        // is left alone.
        if (k != m)
          H(k, k - 1) = -s * x;
        else if (l != m)
          H(k, k - 1) = -H(k, k - 1);
        // Normalizes the reflection to I - (x, y, zz)·(1, q, r)^T.
        p += s;
        x = p / s;
        y = q / s;
        zz = r / s;
        q /= p;
        r /= p;
        // The bulge reaches at most row k+3, so column updates stop there or at en.
        const int last = std::min(en, k + 3);
        if (notlast) {
          double* rk = hm + Idx(k, 0, n);
          double* rk1 = rk + n;
          double* rk2 = rk1 + n;
          for (int j = k; j < n; ++j) {
            p = rk[j] + q * rk1[j] + r * rk2[j];
            rk[j] -= p * x;
            rk1[j] -= p * y;
            rk2[j] -= p * zz;
          }
          for (int i = 0; i <= last; ++i) {
            double* row = hm + Idx(i, k, n);
            p = x * row[0] + y * row[1] + zz * row[2];
            row[0] -= p;
            row[1] -= p * q;
            row[2] -= p * r;
          }
          // z0, z1 and z2 are rows k..k+2 of the transposed z, which are columns of z.
          double* z0 = zm + Idx(k, 0, n);
          double* z1 = z0 + n;
          double* z2 = z1 + n;
          for (int i = low; i <= high; ++i) {
            p = x * z0[i] + y * z1[i] + zz * z2[i];
            z0[i] -= p;
            z1[i] -= p * q;
            z2[i] -= p * r;
          }
        } else {
          for (int j = k; j < n; ++j) {
            p = H(k, j) + q * H(k + 1, j);
            H(k, j) -= p * x;
            H(k + 1, j) -= p * y;
          }
          for (int i = 0; i <= last; ++i) {
            p = x * H(i, k) + y * H(i, k + 1);
            H(i, k) -= p;
            H(i, k + 1) -= p * q;
          }
          double* z0 = zm + Idx(k, 0, n);
          double* z1 = z0 + n;
          for (int i = low; i <= high; ++i) {
            p = x * z0[i] + y * z1[i];
            z0[i] -= p;
            z1[i] -= p * q;
          }
        }
      }
    }
  }
  // Restores z's layout before Z() is read below.
  transpose();
  for (int i = 0; i < n; ++i) lambda[i] = {wr[i], wi[i]};
  // With a zero norm, H is zero and zm keeps the accumulated transformations as they are.
  if (!vectors || norm == 0.0) return KERNEL_OK;

  // Back-substitution: the vectors of the quasi-triangular form.
  for (en = n - 1; en >= 0; --en) {
    p = wr[en];
    q = wi[en];
    const int na = en - 1;
    if (q == 0.0) {  // real vector
      int m = en;
      H(en, en) = 1.0;
      for (int i = en - 1; i >= 0; --i) {
        w = H(i, i) - p;
        r = 0.0;
        for (int j = m; j <= en; ++j) r += H(i, j) * H(j, en);
        // wi[i] < 0 marks the lower row of a complex pair. Its w and r are kept in zz and s until
        // row i-1 solves the 2x2 system.
        if (wi[i] < 0.0) {
          zz = w;
          s = r;
          continue;
        }
        // m is the topmost solved row, so the sum above reads only solved entries.
        m = i;
        if (wi[i] == 0.0) {
          t = w;
          // A zero pivot is replaced by a tiny one: norm is shrunk by factors of 100 until adding
          // it no longer changes norm. For norm = 1 this gives about 1e-16.
          if (t == 0.0) {
            t = norm;
            do t *= 0.01; while (norm + t > norm);
          }
          H(i, en) = -r / t;
        } else {
          x = H(i, i + 1);
          y = H(i + 1, i);
          // q is |wr[i] + i·wi[i] - p|^2, the determinant of the shifted 2x2 block. The second
          // unknown uses whichever of x or zz is larger as the divisor.
          q = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
          t = (x * s - zz * r) / q;
          H(i, en) = t;
          H(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
        }
        t = std::fabs(H(i, en));
        // t + 1/t <= t holds only when t is so large that 1/t is lost. The column is then rescaled
        // so that later products do not overflow.
        if (t != 0.0 && t + 1.0 / t <= t)  // overflow control
          for (int j = i; j <= en; ++j) H(j, en) /= t;
      }
    } else if (q < 0.0) {  // complex vector, stored in columns na (re) and en (im)
      // Only the second root of a pair (q < 0) builds the vector, with its real part in column na
      // and its imaginary part in column en. The first root is skipped. The last two components
      // come from the trailing 2x2 block.
      int m = na;
      if (std::fabs(H(en, na)) > std::fabs(H(na, en))) {
        H(na, na) = q / H(en, na);
        H(na, en) = -(H(en, en) - p) / H(en, na);
      } else {
        const CplxElem c = Cdiv({0.0, -H(na, en)}, {H(na, na) - p, q}, nullptr);
        H(na, na) = c.re;
        H(na, en) = c.im;
      }
      H(en, na) = 0.0;
      H(en, en) = 1.0;
      for (int i = na - 1; i >= 0; --i) {
        w = H(i, i) - p;
        double ra = 0.0, sa = 0.0;
        // ra + i·sa is the complex sum over the solved rows.
        for (int j = m; j <= en; ++j) {
          ra += H(i, j) * H(j, na);
          sa += H(i, j) * H(j, en);
        }
        if (wi[i] < 0.0) {
          zz = w;
          r = ra;
          s = sa;
          continue;
        }
        m = i;
        if (wi[i] == 0.0) {
          const CplxElem c = Cdiv({-ra, -sa}, {w, q}, nullptr);
          H(i, na) = c.re;
          H(i, en) = c.im;
        } else {
          x = H(i, i + 1);
          y = H(i + 1, i);
          // vr + i·vi is the shifted determinant of the 2x2 block. If it is exactly zero, it is
          // replaced by a value too small to change tst1, as for real pivots.
          double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
          const double vi = (wr[i] - p) * 2.0 * q;
          if (vr == 0.0 && vi == 0.0) {
            const double tst1 = norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(zz));
            vr = tst1;
            do vr *= 0.01; while (tst1 + vr > tst1);
          }
          const CplxElem c = Cdiv({x * r - zz * ra + q * sa, x * s - zz * sa - q * ra}, {vr, vi}, nullptr);
          H(i, na) = c.re;
          H(i, en) = c.im;
          // Solves for the second component using the larger pivot: x, or the complex zz + i·q.
          if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
            H(i + 1, na) = (-ra - w * H(i, na) + q * H(i, en)) / x;
            H(i + 1, en) = (-sa - w * H(i, en) - q * H(i, na)) / x;
          } else {
            const CplxElem d = Cdiv({-r - y * H(i, na), -s - y * H(i, en)}, {zz, q}, nullptr);
            H(i + 1, na) = d.re;
            H(i + 1, en) = d.im;
          }
        }
        // Overflow is judged by the larger of the two parts.
        t = std::max(std::fabs(H(i, na)), std::fabs(H(i, en)));
        if (t != 0.0 && t + 1.0 / t <= t)
          for (int j = i; j <= en; ++j) {
            H(j, na) /= t;
            H(j, en) /= t;
          }
      }
    }
  }
  // Vectors of the roots isolated by balancing.
  for (int i = 0; i < n; ++i)
    if (i < low || i > high)
      for (int j = i; j < n; ++j) Z(i, j) = H(i, j);
  // Back to the vectors of the balanced matrix: z(i, j) = sum of z(i, k) h(k, j)
  // over k = low ... min(j, high), row by row so that h is read along its rows.
  double row[KERNEL_WORK_MAX];
  // Rows outside low..high were never transformed, so the loop above copied them straight from the
  // triangular vectors. Here row i of z is formed in a buffer and written back only after all its
  // reads. Columns below low are left alone.
  for (int i = low; i <= high; ++i) {
    std::fill(row + low, row + n, 0.0);
    for (int k = low; k <= high; ++k) {
      const double f = Z(i, k);
      const double* hk = hm + Idx(k, 0, n);
      for (int j = k; j < n; ++j) row[j] += f * hk[j];
    }
    std::copy(row + low, row + n, zm + Idx(i, low, n));
  }
  return KERNEL_OK;
}

// Undoes the balancing on the m columns of z, whose rows have length m. Rows low..high are
// multiplied by their scale factors. Each other row i is swapped with row scale[i], which holds a
// row index there. Rows low-1 down to 0 are handled first, then high+1..n-1; for example, low = 2
// visits rows 1, 0, then high+1.
void Mat_Balbak(int n, int low, int high, const double* scale, double* z, int m) {
  if (m == 0) return;
  if (high != low)
    for (int i = low; i <= high; ++i)
      for (int j = 0; j < m; ++j) z[Idx(i, j, m)] *= scale[i];
  for (int ii = 0; ii < n; ++ii) {
    int i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - 1 - ii;
    const int k = static_cast<int>(scale[i]);
    if (k == i) continue;
    for (int j = 0; j < m; ++j) std::swap(z[Idx(i, j, m)], z[Idx(k, j, m)]);
  }
}

// Complex counterpart of Mat_Balbak, with the same scaling and the same order of row swaps.
void C_Mat_Cbabk2(int n, int low, int high, const double* scale, CplxElem* z, int m) {
  if (m == 0) return;
  if (high != low)
    for (int i = low; i <= high; ++i)
      for (int j = 0; j < m; ++j) ScaleBy(z[Idx(i, j, m)], scale[i]);
  for (int ii = 0; ii < n; ++ii) {
    int i = ii;
    if (i >= low && i <= high) continue;
    if (i < low) i = low - 1 - ii;
    const int k = static_cast<int>(scale[i]);
    if (k == i) continue;
    for (int j = 0; j < m; ++j) std::swap(z[Idx(i, j, m)], z[Idx(k, j, m)]);
  }
}

KernelStatus C_Mat_Comqr2(CplxElem* hm, int n, int low, int high, CplxElem* ort, CplxElem* lambda, CplxElem* zm,
                          bool vectors, int* zero_divisions) {
  // Single-shift complex QR on the Hessenberg matrix from C_Mat_Corth. ComplexOrtran must run
  // first, since it reads the Householder data still in hm. Unitary transformations accumulate in
  // zm. Failed complex divisions are counted in zero_divisions when it is non-null. Returns
  // KERNEL_NO_CONVERGENCE if one eigenvalue takes more than 30n iterations.
  auto H = [hm, n](int i, int j) -> CplxElem& { return hm[Idx(i, j, n)]; };
  auto Z = [zm, n](int i, int j) -> CplxElem& { return zm[Idx(i, j, n)]; };
  ComplexOrtran(hm, n, low, high, ort, zm);

  // Real subdiagonal elements by a diagonal unitary similarity.
  for (int i = low + 1; i <= high; ++i) {
    // Divides out each subdiagonal's phase y: row i is multiplied by conj(y), and column i of H
    // and of zm by y. Example: 3i becomes {3, 0} with y = i. ll stops the column update at row
    // i+1, the last non-zero row of a Hessenberg column.
    if (H(i, i - 1).im == 0.0) continue;
    const int ll = std::min(i + 1, high);
    const double norm = std::hypot(H(i, i - 1).re, H(i, i - 1).im);
    const double yr = H(i, i - 1).re / norm, yi = H(i, i - 1).im / norm;
    H(i, i - 1) = {norm, 0.0};
    for (int j = i; j < n; ++j) {
      const double si = yr * H(i, j).im - yi * H(i, j).re;
      H(i, j).re = yr * H(i, j).re + yi * H(i, j).im;
      H(i, j).im = si;
    }
    for (int j = 0; j <= ll; ++j) {
      const double si = yr * H(j, i).im + yi * H(j, i).re;
      H(j, i).re = yr * H(j, i).re - yi * H(j, i).im;
      H(j, i).im = si;
    }
    for (int j = low; j <= high; ++j) {
      const double si = yr * Z(j, i).im + yi * Z(j, i).re;
      Z(j, i).re = yr * Z(j, i).re - yi * Z(j, i).im;
      Z(j, i).im = si;
    }
  }
  for (int i = 0; i < n; ++i)
    if (i < low || i > high) lambda[i] = H(i, i);

  int en = high;
  double tr = 0.0, ti = 0.0;
  while (en >= low) {
    int its = 0;
    int itn = 30 * n;  // the budget starts again for every eigenvalue
    const int enm1 = en - 1;
    for (;;) {
      int l = en;
      for (; l > low; --l) {
        // Subdiagonals are real from here on, so only their real parts are tested.
        const double s = Magnitude(H(l - 1, l - 1)) + Magnitude(H(l, l));
        if (std::fabs(H(l, l - 1).re) <= KERNEL_EPS * s) break;
      }
      if (l == en) {
        H(en, en).re += tr;
        H(en, en).im += ti;
        lambda[en] = H(en, en);
        en = enm1;
        break;
      }
      if (itn == 0) return KERNEL_NO_CONVERGENCE;
      double sr, si;
      // Every tenth iteration uses a real shift built from two subdiagonal magnitudes.
      if (its != 0 && its % 10 == 0) {
        sr = std::fabs(H(en, enm1).re) + (en - 2 >= low ? std::fabs(H(enm1, en - 2).re) : 0.0);
        si = 0.0;
      } else {
        // The shift is the eigenvalue of the trailing 2x2 block nearer to H(en, en): h - x/(y +
        // zz), where zz = sqrt(y^2 + x). Flipping zz's sign keeps y + zz from cancelling. If the
        // division fails, x is subtracted unreduced and the failure is counted.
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
      // The total shift is added back when each root splits off.
      tr += sr;
      ti += si;
      ++its;
      --itn;

      // Reduce to triangle (rows); the cosines go to lambda(i - 1), the sines
      // to the imaginary parts of the subdiagonal.
      for (int i = l + 1; i <= en; ++i) {
        // Each rotation zeroes H(i, i-1) against H(i-1, i-1), leaving that diagonal entry real.
        // The row update starts at column i because the columns to its left are already zero.
        const double sub = H(i, i - 1).re;
        H(i, i - 1).re = 0.0;
        const double norm = std::hypot(std::hypot(H(i - 1, i - 1).re, H(i - 1, i - 1).im), sub);
        const double xr = H(i - 1, i - 1).re / norm, xi = H(i - 1, i - 1).im / norm;
        lambda[i - 1] = {xr, xi};
        H(i - 1, i - 1) = {norm, 0.0};
        const double sn = sub / norm;
        H(i, i - 1).im = sn;
        CplxElem* up = hm + Idx(i - 1, 0, n);
        CplxElem* lo = hm + Idx(i, 0, n);
        for (int j = i; j < n; ++j) {
          const double yr = up[j].re, yi = up[j].im, zr = lo[j].re, zi = lo[j].im;
          up[j] = {xr * yr + xi * yi + sn * zr, xr * yi - xi * yr + sn * zi};
          lo[j] = {xr * zr - xi * zi - sn * yr, xr * zi + xi * zr - sn * yi};
        }
      }
      // If H(en, en) ends up complex, row en is turned by its phase so that the diagonal is real.
      double er = 0.0, ei = H(en, en).im;
      if (ei != 0.0) {
        const double norm = std::hypot(H(en, en).re, ei);
        er = H(en, en).re / norm;
        ei /= norm;
        H(en, en) = {norm, 0.0};
        for (int j = en + 1; j < n; ++j) {
          const double yr = H(en, j).re, yi = H(en, j).im;
          H(en, j) = {er * yr + ei * yi, er * yi - ei * yr};
        }
      }
      // Inverse operation (columns).
      for (int j = l + 1; j <= en; ++j) {
        const double xr = lambda[j - 1].re, xi = lambda[j - 1].im, sn = H(j, j - 1).im;
        for (int i = 0; i <= j; ++i) {
          const double yr = H(i, j - 1).re;
          double yi = 0.0;
          const double zr = H(i, j).re, zi = H(i, j).im;
          // For i == j the entry is the subdiagonal, whose imaginary part holds the sine. It is
          // read as zero and not overwritten.
          if (i != j) {
            yi = H(i, j - 1).im;
            H(i, j - 1).im = xr * yi + xi * yr + sn * zi;
          }
          H(i, j - 1).re = xr * yr - xi * yi + sn * zr;
          H(i, j) = {xr * zr + xi * zi - sn * yr, xr * zi - xi * zr - sn * yi};
        }
        for (int i = low; i <= high; ++i) {
          const double yr = Z(i, j - 1).re, yi = Z(i, j - 1).im, zr = Z(i, j).re, zi = Z(i, j).im;
          Z(i, j - 1) = {xr * yr - xi * yi + sn * zr, xr * yi + xi * yr + sn * zi};
          Z(i, j) = {xr * zr + xi * zi - sn * yr, xr * zi - xi * zr - sn * yi};
        }
      }
      if (ei != 0.0) {
        // Undoes the phase turn on column en of H and of zm.
        for (int i = 0; i <= en; ++i) {
          const double yr = H(i, en).re, yi = H(i, en).im;
          H(i, en) = {er * yr - ei * yi, er * yi + ei * yr};
        }
        for (int i = low; i <= high; ++i) {
          const double yr = Z(i, en).re, yi = Z(i, en).im;
          Z(i, en) = {er * yr - ei * yi, er * yi + ei * yr};
        }
      }
    }
  }
  // H is left upper triangular, with sines still stored in the subdiagonal's imaginary parts.
  if (!vectors) return KERNEL_OK;

  double norm = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) norm = std::max(norm, Magnitude(H(i, j)));
  // With n == 1 or an all-zero T, zm already holds the vectors.
  if (n == 1 || norm == 0.0) return KERNEL_OK;
  // Solves (T - lambda[en])·x = 0 upward from x(en) = 1. A zero pivot is replaced by a value too
  // small to change norm. Column 0's vector is e0 and needs no work.
  for (en = n - 1; en >= 1; --en) {
    const CplxElem x = lambda[en];
    H(en, en) = {1.0, 0.0};
    for (int i = en - 1; i >= 0; --i) {
      double zzr = 0.0, zzi = 0.0;
      for (int j = i + 1; j <= en; ++j) {
        zzr += H(i, j).re * H(j, en).re - H(i, j).im * H(j, en).im;
        zzi += H(i, j).re * H(j, en).im + H(i, j).im * H(j, en).re;
      }
      double yr = x.re - H(i, i).re, yi = x.im - H(i, i).im;
      if (yr == 0.0 && yi == 0.0) {
        yr = norm;
        do yr *= 0.01; while (norm + yr > norm);
      }
      // A failed division leaves the entry at zero and is counted.
      H(i, en) = Cdiv({zzr, zzi}, {yr, yi}, zero_divisions);
      const double t = Magnitude(H(i, en));
      if (t != 0.0 && t + 1.0 / t <= t)
        for (int j = i; j <= en; ++j) {
          H(j, en).re /= t;
          H(j, en).im /= t;
        }
    }
  }
  for (int i = 0; i < n - 1; ++i)
    if (i < low || i > high)
      for (int j = i + 1; j < n; ++j) Z(i, j) = H(i, j);
  // z(i, j) = sum of z(i, k) h(k, j) over k = low ... min(j, high), for
  // j = max(low + 1, 1) ... n - 1, row by row.
  const int first = std::max(low + 1, 1);
  CplxElem row[KERNEL_WORK_MAX];
  for (int i = low; i <= high; ++i) {
    std::fill(row + first, row + n, CplxElem{0.0, 0.0});
    for (int k = low; k <= high; ++k) {
      const CplxElem f = Z(i, k);
      const CplxElem* hk = hm + Idx(k, 0, n);
      for (int j = std::max(k, first); j < n; ++j) {
        row[j].re += f.re * hk[j].re - f.im * hk[j].im;
        row[j].im += f.re * hk[j].im + f.im * hk[j].re;
      }
    }
    std::copy(row + first, row + n, zm + Idx(i, first, n));
  }
  return KERNEL_OK;
}

void Mat_EigSortVectors(CplxElem* lambda, CplxElem* v, int n) {
  // Sorts eigenvalues together with their columns of v. Both passes are bubble sorts that swap
  // only on strict order, so they are stable. The result is ordered by descending real part, with
  // ties broken by descending imaginary part. Example {1,-1}, {1,1}, {2,0} becomes {2,0}, {1,1},
  // {1,-1}.
  auto exchange = [&](int k) {
    std::swap(lambda[k], lambda[k + 1]);
    for (int i = 0; i < n; ++i) std::swap(v[Idx(i, k, n)], v[Idx(i, k + 1, n)]);
  };
  for (int pass = 0; pass < n - 1; ++pass)
    for (int k = 0; k < n - 1 - pass; ++k)
      if (lambda[k + 1].im > lambda[k].im) exchange(k);
  for (int pass = 0; pass < n - 1; ++pass)
    for (int k = 0; k < n - 1 - pass; ++k)
      if (lambda[k + 1].re > lambda[k].re) exchange(k);
}

// Scaling only, with no permutation. scale receives the per-row factors.
KernelStatus Mat_Balance(double* a, int n, double* scale) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  BalanceScaling(a, n, scale);
  return KERNEL_OK;
}

KernelStatus C_Mat_Balance(CplxElem* a, int n, double* scale) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  BalanceScaling(a, n, scale);
  return KERNEL_OK;
}

// a is reduced in place and q receives the accumulated orthogonal transform. Clearing below the
// subdiagonal must come after Mat_Ortran, which still reads the Householder vectors stored there.
KernelStatus Mat_Hessenberg(double* a, int n, double* q) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  double ort[KERNEL_WORK_MAX];
  Mat_Orthes(a, n, 0, n - 1, ort);
  Mat_Ortran(a, n, 0, n - 1, ort, q);
  for (int i = 2; i < n; ++i) std::fill(a + Idx(i, 0, n), a + Idx(i, i - 1, n), 0.0);
  return KERNEL_OK;
}

KernelStatus C_Mat_Hessenberg(CplxElem* a, int n, CplxElem* q) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  CplxElem ort[KERNEL_WORK_MAX];
  C_Mat_Corth(a, n, 0, n - 1, ort);
  ComplexOrtran(a, n, 0, n - 1, ort, q);
  for (int i = 2; i < n; ++i) std::fill(a + Idx(i, 0, n), a + Idx(i, i - 1, n), CplxElem{0.0, 0.0});
  return KERNEL_OK;
}

// Non-finite input is rejected before a is touched. u receives the Schur vectors. Only entries
// below the subdiagonal are cleared, so 2x2 blocks for complex pairs remain.
KernelStatus Mat_Schur(double* a, int n, double* u) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  if (!AllFinite(a, n)) return KERNEL_NO_CONVERGENCE;
  double ort[KERNEL_WORK_MAX];
  CplxElem lambda[KERNEL_WORK_MAX];
  Mat_Orthes(a, n, 0, n - 1, ort);
  Mat_Ortran(a, n, 0, n - 1, ort, u);
  const KernelStatus status = Mat_Hqr2(a, n, 0, n - 1, lambda, u, false);
  if (status != KERNEL_OK) return status;
  for (int i = 2; i < n; ++i) std::fill(a + Idx(i, 0, n), a + Idx(i, i - 1, n), 0.0);
  return KERNEL_OK;
}

KernelStatus C_Mat_Schur(CplxElem* a, int n, CplxElem* u, int* zero_divisions) {
  // The counter is reset even when the call returns early.
  if (zero_divisions) *zero_divisions = 0;
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  if (!AllFinite(a, n)) return KERNEL_NO_CONVERGENCE;
  CplxElem ort[KERNEL_WORK_MAX];
  CplxElem lambda[KERNEL_WORK_MAX];
  C_Mat_Corth(a, n, 0, n - 1, ort);
  const KernelStatus status = C_Mat_Comqr2(a, n, 0, n - 1, ort, lambda, u, false, zero_divisions);
  if (status != KERNEL_OK) return status;
  // Also clears the subdiagonal, whose imaginary parts held rotation sines.
  for (int i = 1; i < n; ++i) std::fill(a + Idx(i, 0, n), a + Idx(i, i, n), CplxElem{0.0, 0.0});
  return KERNEL_OK;
}

// z is working storage for the real vectors. Balancing may isolate roots into rows outside
// low..high, and Mat_Balbak undoes both the scaling and the row swaps.
KernelStatus Mat_Eig(double* a, int n, double* z, CplxElem* lambda, CplxElem* v) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  if (!AllFinite(a, n)) return KERNEL_NO_CONVERGENCE;
  double scale[KERNEL_WORK_MAX], ort[KERNEL_WORK_MAX];
  int low = 0, high = 0;
  Mat_Balanc(a, n, &low, &high, scale);
  Mat_Orthes(a, n, low, high, ort);
  Mat_Ortran(a, n, low, high, ort, z);
  const KernelStatus status = Mat_Hqr2(a, n, low, high, lambda, z, true);
  if (status != KERNEL_OK) return status;
  Mat_Balbak(n, low, high, scale, z, n);

  // EISPACK's real storage expanded to complex columns of length 1.
  for (int j = 0; j < n; ++j) {
    // A real root, or a lone last column, becomes one real unit vector. A zero vector is left
    // unscaled.
    if (lambda[j].im == 0.0 || j + 1 == n) {
      double len = 0.0;
      for (int i = 0; i < n; ++i) len += z[Idx(i, j, n)] * z[Idx(i, j, n)];
      len = std::sqrt(len);
      const double f = len != 0.0 ? 1.0 / len : 1.0;
      for (int i = 0; i < n; ++i) v[Idx(i, j, n)] = {z[Idx(i, j, n)] * f, 0.0};
      continue;
    }
    // Columns j and j+1 hold the real and imaginary parts of a pair's vector. They are expanded
    // into conjugate unit vectors. Example: (1, 0) and (0, 1) give (1, i)/√2 and (1, -i)/√2.
    double len = 0.0;
    for (int i = 0; i < n; ++i) len += z[Idx(i, j, n)] * z[Idx(i, j, n)] + z[Idx(i, j + 1, n)] * z[Idx(i, j + 1, n)];
    len = std::sqrt(len);
    const double f = len != 0.0 ? 1.0 / len : 1.0;
    for (int i = 0; i < n; ++i) {
      const double u = z[Idx(i, j, n)] * f, w = z[Idx(i, j + 1, n)] * f;
      v[Idx(i, j, n)] = {u, w};
      v[Idx(i, j + 1, n)] = {u, -w};
    }
    ++j;
  }
  Mat_EigSortVectors(lambda, v, n);
  return KERNEL_OK;
}

KernelStatus C_Mat_Eig(CplxElem* a, int n, CplxElem* lambda, CplxElem* v, int* zero_divisions) {
  // Unlike Mat_Eig, the vectors are returned as Cbabk2 leaves them, without normalizing.
  if (zero_divisions) *zero_divisions = 0;
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  if (!AllFinite(a, n)) return KERNEL_NO_CONVERGENCE;
  double scale[KERNEL_WORK_MAX];
  CplxElem ort[KERNEL_WORK_MAX];
  int low = 0, high = 0;
  C_Mat_Cbal(a, n, &low, &high, scale);
  C_Mat_Corth(a, n, low, high, ort);
  const KernelStatus status = C_Mat_Comqr2(a, n, low, high, ort, lambda, v, true, zero_divisions);
  if (status != KERNEL_OK) return status;
  C_Mat_Cbabk2(n, low, high, scale, v, n);
  Mat_EigSortVectors(lambda, v, n);
  return KERNEL_OK;
}

// coef holds m+1 coefficients, constant term first. The companion matrix has ones on the
// superdiagonal and -coef[k]/coef[m] in the last row, so its eigenvalues are the polynomial's
// roots. Example coef {2, -3, 1} gives [[0, 1], [-2, 3]] with roots 1 and 2. work needs 2·m·m
// elements; if it is null, a local buffer is used.
KernelStatus Mat_CompanionEigVal(const double* coef, int m, CplxElem* roots, double* work) {
  if (m <= 0) return KERNEL_ZERO_SIZE;
  if (m > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  const std::size_t count = Idx(m, 0, m);
  std::vector<double> own;
  if (!work) {
    own.resize(2 * count);
    work = own.data();
  }
  // The companion matrix in the first half; Mat_EigVal's working copy in the second.
  std::fill(work, work + count, 0.0);
  for (int i = 0; i + 1 < m; ++i) work[Idx(i, i + 1, m)] = 1.0;
  for (int k = 0; k < m; ++k) work[Idx(m - 1, k, m)] = -(coef[k] / coef[m]);
  return Mat_EigVal(work, m, m, roots, work + count);
}

KernelStatus C_Mat_CompanionEigVal(const CplxElem* coef, int m, CplxElem* roots, CplxElem* work,
                                   int* zero_divisions) {
  if (zero_divisions) *zero_divisions = 0;
  if (m <= 0) return KERNEL_ZERO_SIZE;
  if (m > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  const std::size_t count = Idx(m, 0, m);
  std::vector<CplxElem> own;
  if (!work) {
    own.resize(2 * count);
    work = own.data();
  }
  std::fill(work, work + count, CplxElem{0.0, 0.0});
  for (int i = 0; i + 1 < m; ++i) work[Idx(i, i + 1, m)] = {1.0, 0.0};
  for (int k = 0; k < m; ++k) {
    CplxElem q{0.0, 0.0};
    // A zero leading coefficient returns KERNEL_ZERO_DIVISION before any eigenvalue work.
    if (!CplxDiv(coef[k], coef[m], &q)) return KERNEL_ZERO_DIVISION;
    work[Idx(m - 1, k, m)] = {-q.re, -q.im};
  }
  return C_Mat_EigValByClass(work, m, m, roots, work + count, zero_divisions);
}
