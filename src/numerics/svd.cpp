#include "numerics/svd.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Columns whose sums one pass of the column reflection forms together.
constexpr int kColumnGroup = 8;

// |a| with the sign of b (b = 0 counts as positive).
double sign_of(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// A matrix stored by columns (leading dimension ld) with 1-based subscripts:
// the algorithms walk columns in their inner loops.
struct Grid {
  double* p;
  int ld;
  double& operator()(int i, int j) const { return p[static_cast<long>(j - 1) * ld + (i - 1)]; }
};

// The decomposition of W (r x c, r <= c) held in u (r x c, 1-based, rows of
// length c): on return u holds the left vectors (r x c), v the right ones
// (c x c), w[1 ... c] the values, unsorted; rv1 has c + 1 entries too. Returns false when a value ran out of its
// iteration budget (30 c sweeps; it keeps its estimate and the next one goes on).
// matu, matv: whether the left and right vectors are wanted (the values do not
// depend on it).
bool golub_reinsch(Grid u, int m, int n, double* w, Grid v, double* rv1, bool matu, bool matv) {
  bool converged = true;
  std::vector<double> scratch(static_cast<size_t>(m > n ? m : n) + 1);
  double g = 0.0, scale = 0.0, x = 0.0;
  int l = 1;
  // Householder reduction to bidiagonal form.
  for (int i = 1; i <= n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    if (i <= m) {
      for (int k = i; k <= m; ++k) scale += std::fabs(u(k, i));
      if (scale != 0.0) {
        for (int k = i; k <= m; ++k) {
          u(k, i) /= scale;
          s += u(k, i) * u(k, i);
        }
        double f = u(i, i);
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, i) = f - g;
        if (i != n) {
          // Columns j are independent of each other here: their sums are formed
          // kColumnGroup at a time (one chain each, in the loop's order of k) so
          // that the additions overlap, then each column is updated.
          const double* ui = &u(1, i);
          int j = l;
          for (; j + kColumnGroup - 1 <= n; j += kColumnGroup) {
            double sums[kColumnGroup] = {};
            const double* cols[kColumnGroup];
            for (int t = 0; t < kColumnGroup; ++t) cols[t] = &u(1, j + t);
            for (int k = i - 1; k < m; ++k) {
              const double x = ui[k];
#pragma GCC unroll 8
              for (int t = 0; t < kColumnGroup; ++t) sums[t] += x * cols[t][k];
            }
            for (int t = 0; t < kColumnGroup; ++t) {
              const double ft = sums[t] / h;
              double* col = &u(1, j + t);
              for (int k = i - 1; k < m; ++k) col[k] += ft * ui[k];
            }
          }
          for (; j <= n; ++j) {
            s = 0.0;
            for (int k = i; k <= m; ++k) s += u(k, i) * u(k, j);
            f = s / h;
            for (int k = i; k <= m; ++k) u(k, j) += f * u(k, i);
          }
        }
        for (int k = i; k <= m; ++k) u(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i <= m && i != n) {
      for (int k = l; k <= n; ++k) scale += std::fabs(u(i, k));
      if (scale != 0.0) {
        for (int k = l; k <= n; ++k) {
          u(i, k) /= scale;
          s += u(i, k) * u(i, k);
        }
        const double f = u(i, l);
        g = -sign_of(std::sqrt(s), f);
        const double h = f * g - s;
        u(i, l) = f - g;
        for (int k = l; k <= n; ++k) rv1[k] = u(i, k) / h;
        if (i != m) {
          // For each row j: s_j = sum over k of u(j, k) u(i, k), then
          // u(j, k) += s_j rv1(k). Run down the columns for all rows at once
          // (the same sums, in the same order of k).
          std::vector<double>& row_sums = scratch;
          for (int j = l; j <= m; ++j) row_sums[static_cast<size_t>(j)] = 0.0;
          for (int k = l; k <= n; ++k) {
            const double uik = u(i, k);
            double* col = &u(1, k);
            for (int j = l; j <= m; ++j) row_sums[static_cast<size_t>(j)] += col[j - 1] * uik;
          }
          for (int k = l; k <= n; ++k) {
            const double r = rv1[k];
            double* col = &u(1, k);
            for (int j = l; j <= m; ++j) col[j - 1] += row_sums[static_cast<size_t>(j)] * r;
          }
        }
        for (int k = l; k <= n; ++k) u(i, k) *= scale;
      }
    }
    x = std::fmax(x, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Accumulation of the right-hand transformations.
  for (int i = n; i >= 1 && matv; --i) {
    if (i != n) {
      if (g != 0.0) {
        for (int j = l; j <= n; ++j) v(j, i) = (u(i, j) / u(i, l)) / g;  // two divisions avoid underflow
        std::vector<double>& ui = scratch;  // row i of u, read once per column below
        for (int k = l; k <= n; ++k) ui[static_cast<size_t>(k)] = u(i, k);
        for (int j = l; j <= n; ++j) {
          double s = 0.0;
          for (int k = l; k <= n; ++k) s += ui[static_cast<size_t>(k)] * v(k, j);
          for (int k = l; k <= n; ++k) v(k, j) += s * v(k, i);
        }
      }
      for (int j = l; j <= n; ++j) {
        v(i, j) = 0.0;
        v(j, i) = 0.0;
      }
    }
    v(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
  // Accumulation of the left-hand transformations.
  const int mn = m < n ? m : n;
  for (int i = mn; i >= 1 && matu; --i) {
    l = i + 1;
    g = w[i];
    if (i != n)
      for (int j = l; j <= n; ++j) u(i, j) = 0.0;
    if (g != 0.0) {
      if (i != mn) {
        for (int j = l; j <= n; ++j) {
          double s = 0.0;
          for (int k = l; k <= m; ++k) s += u(k, i) * u(k, j);
          const double f = (s / u(i, i)) / g;
          for (int k = i; k <= m; ++k) u(k, j) += f * u(k, i);
        }
      }
      for (int j = i; j <= m; ++j) u(j, i) /= g;
    } else {
      for (int j = i; j <= m; ++j) u(j, i) = 0.0;
    }
    u(i, i) += 1.0;
  }
  // Diagonalisation of the bidiagonal form: negligible elements are those that
  // do not change the norm estimate x when added to it.
  const double tst1 = x;
  const int budget = 30 * n;
  for (int k = n; k >= 1; --k) {
    int its = 0;
    for (;;) {
      // Test for splitting; rv1[1] is always zero, so the loop ends.
      int l1 = 0;
      bool cancel = true;
      for (l = k; l >= 1; --l) {
        l1 = l - 1;
        if (tst1 + std::fabs(rv1[l]) == tst1) {
          cancel = false;
          break;
        }
        if (tst1 + std::fabs(w[l1]) == tst1) break;
      }
      if (cancel) {
        // Cancellation of rv1[l], l > 1.
        double c = 0.0, s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (tst1 + std::fabs(f) == tst1) break;
          g = w[i];
          const double h = std::hypot(f, g);
          w[i] = h;
          c = g / h;
          s = -f / h;
          for (int j = 1; j <= m && matu; ++j) {
            const double y = u(j, l1), z = u(j, i);
            u(j, l1) = y * c + z * s;
            u(j, i) = -y * s + z * c;
          }
        }
      }
      // Test for convergence.
      double z = w[k];
      if (l == k) break;
      if (its == budget) {
        converged = false;  // keeps its estimate; the next value goes on
        break;
      }
      ++its;
      // Shift from the bottom 2 x 2 minor.
      x = w[l];
      const int k1 = k - 1;
      double y = w[k1];
      g = rv1[k1];
      double h = rv1[k];
      double f = 0.5 * (((g + z) / h) * ((g - z) / y) + y / h - h / y);
      g = std::hypot(f, 1.0);
      f = x - (z / x) * z + (h / x) * (y / (f + sign_of(g, f)) - h);
      // Next QR transformation.
      double c = 1.0, s = 1.0;
      for (int i1 = l; i1 <= k1; ++i1) {
        const int i = i1 + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = std::hypot(f, h);
        rv1[i1] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = -x * s + g * c;
        h = y * s;
        y = y * c;
        for (int j = 1; j <= n && matv; ++j) {
          const double xx = v(j, i1), zz = v(j, i);
          v(j, i1) = xx * c + zz * s;
          v(j, i) = -xx * s + zz * c;
        }
        z = std::hypot(f, h);
        w[i1] = z;
        // The rotation is arbitrary when z is zero.
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        }
        f = c * g + s * y;
        x = -s * g + c * y;
        for (int j = 1; j <= m && matu; ++j) {
          const double yy = u(j, i1), zz = u(j, i);
          u(j, i1) = yy * c + zz * s;
          u(j, i) = -yy * s + zz * c;
        }
      }
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
    // A negative value is made positive with its right vector.
    if (w[k] < 0.0) {
      w[k] = -w[k];
      for (int j = 1; j <= n && matv; ++j) v(j, k) = -v(j, k);
    }
  }
  return converged;
}

// W (r x c, by columns with leading dimension ld) from A (m x n, by rows): A
// itself, or its transpose (conjugated for complex elements when conj).
template <class T>
void LoadWorking(const T* a, int n, bool transposed, int r, int c, T* w, int ld, T (*conj)(T)) {
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j)
      w[static_cast<size_t>(j) * ld + i] = transposed ? conj(a[static_cast<long>(j) * n + i]) : a[static_cast<long>(i) * n + j];
}

// The leading rows x cols block of a matrix stored by columns (leading
// dimension ld), stored by rows into to.
template <class T>
void StoreByRows(const std::vector<T>& from, int ld, int rows, int cols, T* to) {
  for (int i = 0; i < rows; ++i)
    for (int k = 0; k < cols; ++k) to[static_cast<long>(i) * cols + k] = from[static_cast<size_t>(k) * ld + i];
}

// Complete bubble sort of w[1 ... c] into descending order; equal values stay
// in place. Each exchange moves the matching columns of both vector sets.
// A set that is not wanted is left unsorted (move_u, move_v false).
void SortDescending(std::vector<double>& w, int c, std::vector<double>& uw, int ldu, std::vector<double>& vw, int ldv,
                    bool move_u = true, bool move_v = true) {
  for (int pass = 0; pass < c; ++pass) {
    bool moved = false;
    for (int j = 0; j + 1 < c; ++j) {
      if (w[static_cast<size_t>(j) + 2] > w[static_cast<size_t>(j) + 1]) {
        std::swap(w[static_cast<size_t>(j) + 1], w[static_cast<size_t>(j) + 2]);
        if (move_u)
          std::swap_ranges(uw.begin() + static_cast<long>(j) * ldu, uw.begin() + static_cast<long>(j + 1) * ldu,
                           uw.begin() + static_cast<long>(j + 1) * ldu);
        if (move_v)
          std::swap_ranges(vw.begin() + static_cast<long>(j) * ldv, vw.begin() + static_cast<long>(j + 1) * ldv,
                           vw.begin() + static_cast<long>(j + 1) * ldv);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

double Same(double x) { return x; }

}  // namespace

KernelStatus Mat_SVD(const double* a, int m, int n, double* sigma, double* U, double* V, bool* converged) {
  if (m <= 0 || n <= 0) return KERNEL_ZERO_SIZE;
  const bool transposed = m > n;
  const int r = transposed ? n : m, c = transposed ? m : n;  // W is r x c, r <= c
  if (c > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  const size_t order = static_cast<size_t>(c);
  // The working matrix's left vectors give A's U unless A was transposed.
  const bool want_left = transposed ? V != nullptr : U != nullptr;
  const bool want_right = transposed ? U != nullptr : V != nullptr;
  // Both vector sets are kept by columns, order x order; the right set only
  // when it is wanted (the values alone never read it).
  std::vector<double> uw(order * order, 0.0), vw(want_right ? order * order : 0, 0.0), w(order + 1, 0.0);
  double rv1[KERNEL_WORK_MAX + 1];
  LoadWorking(a, n, transposed, r, c, uw.data(), c, Same);
  const bool ok = golub_reinsch(Grid{uw.data(), c}, r, c, w.data(), Grid{vw.data(), c}, rv1, want_left, want_right);
  if (converged) *converged = ok;
  SortDescending(w, c, uw, c, vw, c, want_left, want_right);
  for (int k = 0; k < r; ++k) sigma[k] = w[static_cast<size_t>(k) + 1];
  // A = W' = V_W S U_W' when transposed: U is V_W (m x m), V the leading n x n
  // block of U_W; otherwise U is the leading m x m block of U_W and V is V_W.
  const std::vector<double>& left = transposed ? vw : uw;
  const std::vector<double>& right = transposed ? uw : vw;
  if (U) StoreByRows(left, c, m, m, U);
  if (V) StoreByRows(right, c, n, n, V);
  return KERNEL_OK;
}

namespace {

struct CGrid {
  CplxElem* p;
  int ld;
  CplxElem& operator()(int i, int j) const { return p[static_cast<long>(j - 1) * ld + (i - 1)]; }
};

double cabs1(CplxElem z) { return std::fabs(z.re) + std::fabs(z.im); }
double cabs(CplxElem z) { return std::hypot(z.re, z.im); }
CplxElem cadd(CplxElem a, CplxElem b) { return {a.re + b.re, a.im + b.im}; }
CplxElem cconj(CplxElem a) { return {a.re, -a.im}; }
CplxElem cscale(CplxElem a, double x) { return {a.re * x, a.im * x}; }
CplxElem cneg(CplxElem a) { return {-a.re, -a.im}; }

// |z1| with the phase of z2 (z2 non-zero).
CplxElem csign(CplxElem z1, CplxElem z2) { return cscale(z2, cabs(z1) / cabs(z2)); }

// Givens rotation zeroing b against a: a becomes r, c and s out.
void rotg(double& a, double& b, double& c, double& s) {
  const double roe = std::fabs(a) > std::fabs(b) ? a : b;
  const double scale = std::fabs(a) + std::fabs(b);
  if (scale == 0.0) {
    c = 1.0;
    s = 0.0;
    a = 0.0;
    b = 0.0;
    return;
  }
  double r = scale * std::sqrt((a / scale) * (a / scale) + (b / scale) * (b / scale));
  if (roe < 0.0) r = -r;
  c = a / r;
  s = b / r;
  double z = 1.0;
  if (std::fabs(a) > std::fabs(b)) z = s;
  if (std::fabs(b) >= std::fabs(a) && c != 0.0) z = 1.0 / c;
  a = r;
  b = z;
}

// The complex decomposition of x (n x p, n >= p, 1-based) in the LINPACK
// manner: u n x n, v p x p, s the p values (real, descending). Returns 0, -1 on
// a complex division by zero, or the index of the value whose iteration budget
// (30 n steps) ran out. s has p + 1 entries, used from 1. u gets its first ncu
// columns (n for all of them, p for the thin form).
int complex_svd(CGrid x, int n, int p, CplxElem* s, CGrid u, CGrid v, int ncu) {
  std::vector<CplxElem> e(static_cast<size_t>(p) + 2), work(static_cast<size_t>(n) + 2);
  auto E = [&](int i) -> CplxElem& { return e[static_cast<size_t>(i)]; };
  auto W = [&](int i) -> CplxElem& { return work[static_cast<size_t>(i)]; };
  auto div = [](CplxElem a, CplxElem b, CplxElem* q) { return CplxDiv(a, b, q); };
  // Euclidean norm of `count` elements starting at (i, j), stepping down a
  // column (down) or along a row, scaled against overflow.
  auto nrm2 = [](auto at, int count) {
    double scale = 0.0, ssq = 1.0;
    for (int k = 0; k < count; ++k) {
      const CplxElem z = at(k);
      for (double part : {z.re, z.im}) {
        if (part == 0.0) continue;
        const double a = std::fabs(part);
        if (scale < a) {
          ssq = 1.0 + ssq * (scale / a) * (scale / a);
          scale = a;
        } else {
          ssq += (a / scale) * (a / scale);
        }
      }
    }
    return scale * std::sqrt(ssq);
  };

  const int nct = std::min(n - 1, p);
  const int nrt = std::max(0, std::min(p - 2, n));
  const int lu = std::max(nct, nrt);
  for (int l = 1; l <= lu; ++l) {
    const int lp1 = l + 1;
    if (l <= nct) {
      // The transformation of column l; its diagonal goes to s(l).
      s[l] = {nrm2([&](int k) { return x(l + k, l); }, n - l + 1), 0.0};
      if (cabs1(s[l]) != 0.0) {
        if (cabs1(x(l, l)) != 0.0) s[l] = csign(s[l], x(l, l));
        CplxElem inv;
        if (!div({1.0, 0.0}, s[l], &inv)) return -1;
        for (int i = l; i <= n; ++i) x(i, l) = CplxMul(inv, x(i, l));
        x(l, l) = cadd({1.0, 0.0}, x(l, l));
      }
      s[l] = cneg(s[l]);
    }
    for (int j = lp1; j <= p; ++j) {
      if (l <= nct && cabs1(s[l]) != 0.0) {
        CplxElem dot = {0.0, 0.0};
        for (int i = l; i <= n; ++i) dot = cadd(dot, CplxMul(cconj(x(i, l)), x(i, j)));
        CplxElem t;
        if (!div(cneg(dot), x(l, l), &t)) return -1;
        for (int i = l; i <= n; ++i) x(i, j) = cadd(x(i, j), CplxMul(t, x(i, l)));
      }
      // Row l goes to e for the row transformation.
      E(j) = cconj(x(l, j));
    }
    if (l <= nct)
      for (int i = l; i <= n; ++i) u(i, l) = x(i, l);
    if (l <= nrt) {
      // The transformation of row l; its superdiagonal goes to e(l).
      E(l) = {nrm2([&](int k) { return E(lp1 + k); }, p - l), 0.0};
      if (cabs1(E(l)) != 0.0) {
        if (cabs1(E(lp1)) != 0.0) E(l) = csign(E(l), E(lp1));
        CplxElem inv;
        if (!div({1.0, 0.0}, E(l), &inv)) return -1;
        for (int i = lp1; i <= p; ++i) E(i) = CplxMul(inv, E(i));
        E(lp1) = cadd({1.0, 0.0}, E(lp1));
      }
      E(l) = cneg(cconj(E(l)));
      if (lp1 <= n && cabs1(E(l)) != 0.0) {
        for (int i = lp1; i <= n; ++i) W(i) = {0.0, 0.0};
        for (int j = lp1; j <= p; ++j)
          for (int i = lp1; i <= n; ++i) W(i) = cadd(W(i), CplxMul(E(j), x(i, j)));
        for (int j = lp1; j <= p; ++j) {
          CplxElem q;
          if (!div(cneg(E(j)), E(lp1), &q)) return -1;
          q = cconj(q);
          for (int i = lp1; i <= n; ++i) x(i, j) = cadd(x(i, j), CplxMul(q, W(i)));
        }
      }
      for (int i = lp1; i <= p; ++i) v(i, l) = E(i);
    }
  }

  // The final bidiagonal matrix, of order m.
  int m = std::min(p, n + 1);
  const int nctp1 = nct + 1, nrtp1 = nrt + 1;
  if (nct < p) s[nctp1] = x(nctp1, nctp1);
  if (n < m) s[m] = {0.0, 0.0};
  if (nrtp1 < m) E(nrtp1) = x(nrtp1, m);
  E(m) = {0.0, 0.0};

  // U: its first ncu columns.
  for (int j = nctp1; j <= ncu; ++j) {
    for (int i = 1; i <= n; ++i) u(i, j) = {0.0, 0.0};
    u(j, j) = {1.0, 0.0};
  }
  for (int l = nct; l >= 1; --l) {
    if (cabs1(s[l]) != 0.0) {
      for (int j = l + 1; j <= ncu; ++j) {
        CplxElem dot = {0.0, 0.0};
        for (int i = l; i <= n; ++i) dot = cadd(dot, CplxMul(cconj(u(i, l)), u(i, j)));
        CplxElem t;
        if (!div(cneg(dot), u(l, l), &t)) return -1;
        for (int i = l; i <= n; ++i) u(i, j) = cadd(u(i, j), CplxMul(t, u(i, l)));
      }
      for (int i = l; i <= n; ++i) u(i, l) = cneg(u(i, l));
      u(l, l) = cadd({1.0, 0.0}, u(l, l));
      for (int i = 1; i < l; ++i) u(i, l) = {0.0, 0.0};
    } else {
      for (int i = 1; i <= n; ++i) u(i, l) = {0.0, 0.0};
      u(l, l) = {1.0, 0.0};
    }
  }
  // V.
  for (int l = p; l >= 1; --l) {
    const int lp1 = l + 1;
    if (l <= nrt && cabs1(E(l)) != 0.0) {
      for (int j = lp1; j <= p; ++j) {
        CplxElem dot = {0.0, 0.0};
        for (int i = lp1; i <= p; ++i) dot = cadd(dot, CplxMul(cconj(v(i, l)), v(i, j)));
        CplxElem t;
        if (!div(cneg(dot), v(lp1, l), &t)) return -1;
        for (int i = lp1; i <= p; ++i) v(i, j) = cadd(v(i, j), CplxMul(t, v(i, l)));
      }
    }
    for (int i = 1; i <= p; ++i) v(i, l) = {0.0, 0.0};
    v(l, l) = {1.0, 0.0};
  }

  // Make s and e real, moving the phases into U and V.
  for (int i = 1; i <= m; ++i) {
    if (cabs1(s[i]) != 0.0) {
      const CplxElem t = {cabs(s[i]), 0.0};
      CplxElem r;
      if (!div(s[i], t, &r)) return -1;
      s[i] = t;
      if (i < m && !div(E(i), r, &E(i))) return -1;
      for (int j = 1; j <= n; ++j) u(j, i) = CplxMul(r, u(j, i));
    }
    if (i == m) break;
    if (cabs1(E(i)) != 0.0) {
      const CplxElem t = {cabs(E(i)), 0.0};
      CplxElem r;
      if (!div(t, E(i), &r)) return -1;
      E(i) = t;
      s[i + 1] = CplxMul(s[i + 1], r);
      for (int j = 1; j <= p; ++j) v(j, i + 1) = CplxMul(r, v(j, i + 1));
    }
  }

  // The QR iteration on the real bidiagonal form.
  auto rot = [](auto at_x, auto at_y, int count, double c, double sn) {
    for (int k = 1; k <= count; ++k) {
      CplxElem& a = at_x(k);
      CplxElem& b = at_y(k);
      const CplxElem na = cadd(cscale(a, c), cscale(b, sn));
      b = cadd(cscale(b, c), cscale(a, -sn));
      a = na;
    }
  };
  const int mm = m;
  const int maxit = 30 * n;
  int iter = 0;
  while (m > 0) {
    if (iter >= maxit) return m;
    // Negligible elements: kase 1 when s(m) and e(l-1) are negligible and
    // l < m, 2 when s(l) is, 3 for a QR step, 4 on convergence.
    int l = 0;
    for (int ll = 1; ll <= m; ++ll) {
      l = m - ll;
      if (l == 0) break;
      const double test = cabs(s[l]) + cabs(s[l + 1]);
      if (test + cabs(E(l)) == test) {
        E(l) = {0.0, 0.0};
        break;
      }
    }
    int kase;
    if (l == m - 1) {
      kase = 4;
    } else {
      int ls = 0;
      for (int lls = l + 1; lls <= m + 1; ++lls) {
        ls = m - lls + l + 1;
        if (ls == l) break;
        double test = 0.0;
        if (ls != m) test += cabs(E(ls));
        if (ls != l + 1) test += cabs(E(ls - 1));
        if (test + cabs(s[ls]) == test) {
          s[ls] = {0.0, 0.0};
          break;
        }
      }
      if (ls == l) {
        kase = 3;
      } else if (ls == m) {
        kase = 1;
      } else {
        kase = 2;
        l = ls;
      }
    }
    ++l;
    double cs, sn;
    switch (kase) {
      case 1: {  // deflate a negligible s(m)
        double f = E(m - 1).re;
        E(m - 1) = {0.0, 0.0};
        for (int k = m - 1; k >= l; --k) {
          double t1 = s[k].re;
          rotg(t1, f, cs, sn);
          s[k] = {t1, 0.0};
          if (k != l) {
            f = -sn * E(k - 1).re;
            E(k - 1) = cscale(E(k - 1), cs);
          }
          rot([&](int i) -> CplxElem& { return v(i, k); }, [&](int i) -> CplxElem& { return v(i, m); }, p, cs, sn);
        }
        break;
      }
      case 2: {  // split at a negligible s(l)
        double f = E(l - 1).re;
        E(l - 1) = {0.0, 0.0};
        for (int k = l; k <= m; ++k) {
          double t1 = s[k].re;
          rotg(t1, f, cs, sn);
          s[k] = {t1, 0.0};
          f = -sn * E(k).re;
          E(k) = cscale(E(k), cs);
          rot([&](int i) -> CplxElem& { return u(i, k); }, [&](int i) -> CplxElem& { return u(i, l - 1); }, n, cs,
              sn);
        }
        break;
      }
      case 3: {  // one QR step, with the shift from the trailing 2 x 2 block
        const double scale = std::max({cabs(s[m]), cabs(s[m - 1]), cabs(E(m - 1)), cabs(s[l]), cabs(E(l))});
        const double sm = s[m].re / scale, smm1 = s[m - 1].re / scale, emm1 = E(m - 1).re / scale;
        const double sl = s[l].re / scale, el = E(l).re / scale;
        const double b = ((smm1 + sm) * (smm1 - sm) + emm1 * emm1) / 2.0;
        const double c = (sm * emm1) * (sm * emm1);
        double shift = 0.0;
        if (b != 0.0 || c != 0.0) {
          shift = std::sqrt(b * b + c);
          if (b < 0.0) shift = -shift;
          shift = c / (b + shift);
        }
        double f = (sl + sm) * (sl - sm) + shift;
        double g = sl * el;
        for (int k = l; k <= m - 1; ++k) {
          rotg(f, g, cs, sn);
          if (k != l) E(k - 1) = {f, 0.0};
          f = cs * s[k].re + sn * E(k).re;
          E(k) = cadd(cscale(E(k), cs), cscale(s[k], -sn));
          g = sn * s[k + 1].re;
          s[k + 1] = cscale(s[k + 1], cs);
          rot([&](int i) -> CplxElem& { return v(i, k); }, [&](int i) -> CplxElem& { return v(i, k + 1); }, p, cs,
              sn);
          rotg(f, g, cs, sn);
          s[k] = {f, 0.0};
          f = cs * E(k).re + sn * s[k + 1].re;
          s[k + 1] = cadd(cscale(E(k), -sn), cscale(s[k + 1], cs));
          g = sn * E(k + 1).re;
          E(k + 1) = cscale(E(k + 1), cs);
          if (k < n)
            rot([&](int i) -> CplxElem& { return u(i, k); }, [&](int i) -> CplxElem& { return u(i, k + 1); }, n,
                cs, sn);
        }
        E(m - 1) = {f, 0.0};
        ++iter;
        break;
      }
      default: {  // convergence: a non-negative value, moved to its place
        if (s[l].re < 0.0) {
          s[l] = cneg(s[l]);
          for (int i = 1; i <= p; ++i) v(i, l) = cneg(v(i, l));
        }
        while (l != mm && s[l].re < s[l + 1].re) {
          std::swap(s[l], s[l + 1]);
          if (l < p)
            for (int i = 1; i <= p; ++i) std::swap(v(i, l), v(i, l + 1));
          if (l < n)
            for (int i = 1; i <= n; ++i) std::swap(u(i, l), u(i, l + 1));
          ++l;
        }
        iter = 0;
        --m;
        break;
      }
    }
  }
  return 0;
}

}  // namespace

namespace {

// The complex decomposition, with all of U and V or (thin) their first
// min(m, n) columns; U and V by rows.
KernelStatus ComplexDecompose(const CplxElem* a, int m, int n, bool thin, double* sigma, CplxElem* U, CplxElem* V) {
  if (m <= 0 || n <= 0) return KERNEL_ZERO_SIZE;
  const bool transposed = m < n;
  const int r = transposed ? n : m, c = transposed ? m : n;  // W is r x c, r >= c
  if (r > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  const int ncu = thin ? c : r;  // columns of W's left vectors
  std::vector<CplxElem> x(static_cast<size_t>(r) * c), uw(static_cast<size_t>(r) * ncu), vw(static_cast<size_t>(c) * c),
      s(static_cast<size_t>(c) + 2);
  LoadWorking(a, n, transposed, r, c, x.data(), r, cconj);
  const int info = complex_svd(CGrid{x.data(), r}, r, c, s.data(), CGrid{uw.data(), r}, CGrid{vw.data(), c}, ncu);
  if (info < 0) return KERNEL_ZERO_DIVISION;
  if (info > 0) return KERNEL_NO_CONVERGENCE;
  for (int k = 0; k < c; ++k) sigma[k] = s[static_cast<size_t>(k) + 1].re;
  // A = W^H = V_W S U_W^H when transposed. The vector sets are stored by
  // columns; the results by rows.
  const int ucols = thin ? c : m, vcols = thin ? c : n;
  if (U) StoreByRows(transposed ? vw : uw, transposed ? c : r, m, ucols, U);
  if (V) StoreByRows(transposed ? uw : vw, transposed ? r : c, n, vcols, V);
  return KERNEL_OK;
}

}  // namespace

KernelStatus C_Mat_SVD(const CplxElem* a, int m, int n, double* sigma, CplxElem* U, CplxElem* V) {
  return ComplexDecompose(a, m, n, false, sigma, U, V);
}

KernelStatus Mat_SVDEconomy(const double* a, int m, int n, double* sigma, double* U, double* V, bool* converged) {
  if (m <= 0 || n <= 0) return KERNEL_ZERO_SIZE;
  const bool transposed = m < n;
  const int r = transposed ? n : m, c = transposed ? m : n;  // W is r x c, r >= c
  if (r > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  // W by columns (leading dimension r); its left vectors are r x c, right c x c.
  std::vector<double> uw(static_cast<size_t>(r) * c), vw(static_cast<size_t>(c) * c), w(static_cast<size_t>(c) + 1);
  double rv1[KERNEL_WORK_MAX + 1];
  LoadWorking(a, n, transposed, r, c, uw.data(), r, Same);
  const bool ok = golub_reinsch(Grid{uw.data(), r}, r, c, w.data(), Grid{vw.data(), c}, rv1, true, true);
  if (converged) *converged = ok;
  SortDescending(w, c, uw, r, vw, c);
  for (int k = 0; k < c; ++k) sigma[k] = w[static_cast<size_t>(k) + 1];
  // W = U_W S V_W'; A = W, or A = W' = V_W S U_W'.
  StoreByRows(transposed ? vw : uw, transposed ? c : r, m, c, U);
  StoreByRows(transposed ? uw : vw, transposed ? r : c, n, c, V);
  return KERNEL_OK;
}

KernelStatus C_Mat_SVDEconomy(const CplxElem* a, int m, int n, double* sigma, CplxElem* U, CplxElem* V) {
  return ComplexDecompose(a, m, n, true, sigma, U, V);
}
