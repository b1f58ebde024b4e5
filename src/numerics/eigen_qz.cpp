// QZHES, QZIT, QZVAL and QZVEC translated to 0-based row-major arrays, with
// every left transformation also applied to an accumulator (q' at the end).
#include "numerics/eigen_qz.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "numerics/eigen_values.h"
#include "numerics/eigen_vectors.h"

namespace {

// Row-major offset of element (i, j) in an n-column matrix. Idx(n, 0, n) equals n * n, which is
// used as the element count and as the end of whole-matrix ranges.
inline std::size_t Idx(int i, int j, int n) { return static_cast<std::size_t>(i) * n + j; }
// Returns |a| carrying the sign of b, with b == 0 counted as positive. For example, SignOf(3,
// -0.5) is -3 and SignOf(-3, 0) is 3.
inline double SignOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The 2- and 3-element reflectors of QZHES/QZIT/QZVAL: I + v w' in the
// factored form (u2, u3, v1, v2, v3) the published routines use.
struct Reflector {
  // v holds the reflector vector. u2 = v2 / v1 and u3 = v3 / v1 give the other factor with an
  // implicit leading 1, so applying the reflector costs one dot product t = x + u2 y + u3 w
  // followed by x += t v1, y += t v2, w += t v3.
  double u2 = 0.0, u3 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
};

// Reflector taking (a1, a2) to a multiple of e1; s = |a1| + |a2| must be non-zero.
Reflector Reflect2(double a1, double a2) {
  // Dividing by s before the square root keeps it from overflowing or underflowing. Giving r the
  // sign of u1 avoids cancellation in u1 + r. Worked case (3, 4): s = 7, r = 5/7, v1 = -1.6, v2 =
  // -0.8, u2 = 0.5. Applied to (3, 4), t = 5, so the pair maps to (-5, 0).
  const double s = std::fabs(a1) + std::fabs(a2);
  const double u1 = a1 / s, u2 = a2 / s;
  const double r = SignOf(std::sqrt(u1 * u1 + u2 * u2), u1);
  Reflector h;
  h.v1 = -(u1 + r) / r;
  h.v2 = -u2 / r;
  h.u2 = h.v2 / h.v1;
  return h;
}

// Three-element form of Reflect2. Callers check that the sum of magnitudes is non-zero before
// calling, because s divides.
Reflector Reflect3(double a1, double a2, double a3) {
  const double s = std::fabs(a1) + std::fabs(a2) + std::fabs(a3);
  const double u1 = a1 / s, u2 = a2 / s, u3 = a3 / s;
  const double r = SignOf(std::sqrt(u1 * u1 + u2 * u2 + u3 * u3), u1);
  Reflector h;
  h.v1 = -(u1 + r) / r;
  h.v2 = -u2 / r;
  h.v3 = -u3 / r;
  h.u2 = h.v2 / h.v1;
  h.u3 = h.v3 / h.v1;
  return h;
}

// Rows r1, r2 (and r3) of the n-column matrix m, columns j0 ... j1.
void Rows2(double* m, int n, int r1, int r2, int j0, int j1, const Reflector& h) {
  // Applies the reflector from the left to rows r1 and r2. Callers pass j0 as the first column
  // where those rows can be non-zero, so columns to its left, already zero, are not touched.
  double* x = m + Idx(r1, 0, n);
  double* y = m + Idx(r2, 0, n);
  for (int j = j0; j <= j1; ++j) {
    const double t = x[j] + h.u2 * y[j];
    x[j] += t * h.v1;
    y[j] += t * h.v2;
  }
}
// Left application to three rows, using the same dot-product-then-update scheme as Rows2.
void Rows3(double* m, int n, int r1, int r2, int r3, int j0, int j1, const Reflector& h) {
  double* x = m + Idx(r1, 0, n);
  double* y = m + Idx(r2, 0, n);
  double* w = m + Idx(r3, 0, n);
  for (int j = j0; j <= j1; ++j) {
    const double t = x[j] + h.u2 * y[j] + h.u3 * w[j];
    x[j] += t * h.v1;
    y[j] += t * h.v2;
    w[j] += t * h.v3;
  }
}
// Columns c1, c2 (and c3), rows i0 ... i1.
void Cols2(double* m, int n, int c1, int c2, int i0, int i1, const Reflector& h) {
  // Applies the reflector from the right to columns c1 and c2. Callers list the column they keep
  // first (for example l1, l), so a reflector built from (row[c1], row[c2]) zeroes the c2 entry of
  // that row.
  for (int i = i0; i <= i1; ++i) {
    double* row = m + Idx(i, 0, n);
    const double t = row[c1] + h.u2 * row[c2];
    row[c1] += t * h.v1;
    row[c2] += t * h.v2;
  }
}
// Right application to three columns. The first column listed is the one whose entry in the
// generating row survives.
void Cols3(double* m, int n, int c1, int c2, int c3, int i0, int i1, const Reflector& h) {
  for (int i = i0; i <= i1; ++i) {
    double* row = m + Idx(i, 0, n);
    const double t = row[c1] + h.u2 * row[c2] + h.u3 * row[c3];
    row[c1] += t * h.v1;
    row[c2] += t * h.v2;
    row[c3] += t * h.v3;
  }
}

// Fills the whole n x n range with zeros, then sets the diagonal.
void SetIdentity(double* m, int n) {
  std::fill(m, m + Idx(n, 0, n), 0.0);
  for (int i = 0; i < n; ++i) m[Idx(i, i, n)] = 1.0;
}

// QZHES. l accumulates the left transformations (l * A * z = AA).
void Qzhes(double* am, double* bm, int n, double* lm, double* zm) {
  // Element accessors returning references, so the code can both read and assign A(i, j) and B(i,
  // j).
  auto A = [am, n](int i, int j) -> double& { return am[Idx(i, j, n)]; };
  auto B = [bm, n](int i, int j) -> double& { return bm[Idx(i, j, n)]; };
  // z and l start as the identity, so after every transformation they hold the accumulated
  // products.
  SetIdentity(zm, n);
  SetIdentity(lm, n);
  if (n <= 1) return;
  // B to upper triangular form by Householder reflections from the left.
  for (int l = 0; l < n - 1; ++l) {
    // s first sums the magnitudes below the diagonal. If that is zero, the column is already
    // reduced. Otherwise the diagonal is added and s scales the column to avoid overflow.
    double s = 0.0;
    for (int i = l + 1; i < n; ++i) s += std::fabs(B(i, l));
    if (s == 0.0) continue;
    s += std::fabs(B(l, l));
    double r = 0.0;
    for (int i = l; i < n; ++i) {
      B(i, l) /= s;
      r += B(i, l) * B(i, l);
    }
    // After this step, B(l .. n-1, l) holds the Householder vector u = x + r e1. rho = r * u_l
    // equals u'u / 2, so the reflection is I - u u' / rho.
    r = SignOf(std::sqrt(r), B(l, l));
    B(l, l) += r;
    const double rho = r * B(l, l);
    // Replaces m with (I - u u'/rho) m for columns j0 .. n-1. Only rows l .. n-1 change.
    auto apply = [&](double* m, int j0) {
      for (int j = j0; j < n; ++j) {
        double t = 0.0;
        for (int i = l; i < n; ++i) t += B(i, l) * m[Idx(i, j, n)];
        t = -t / rho;
        for (int i = l; i < n; ++i) m[Idx(i, j, n)] += t * B(i, l);
      }
    };
    // In B only the columns right of l are updated, because column l is written directly below. A
    // and l take the reflection across all their columns.
    apply(bm, l + 1);
    apply(am, 0);
    apply(lm, 0);
    // The reflected column becomes -r e1 in scaled units, and multiplying by s restores its scale.
    // Example: column (3, 4) gives s = 7 and r = 5/7, so the new diagonal is -5.
    B(l, l) = -s * r;
    for (int i = l + 1; i < n; ++i) B(i, l) = 0.0;
  }
  // A to upper Hessenberg form by 2 x 2 reflections, B kept triangular.
  for (int k = 0; k < n - 2; ++k) {
    // Within column k the loop runs from the bottom up. Each left reflection on rows l, l1 zeroes
    // A(l1, k) and creates fill at B(l1, l), which a right reflection on columns l1, l then
    // removes. Those column operations leave column k of A untouched because k < l.
    for (int l = n - 2; l >= k + 1; --l) {
      const int l1 = l + 1;
      if (std::fabs(A(l, k)) + std::fabs(A(l1, k)) == 0.0) continue;
      Reflector h = Reflect2(A(l, k), A(l1, k));
      // Rows l and l1 are already zero left of column k, and B's rows are zero left of column l.
      // That is why the column ranges start at k and at l.
      Rows2(am, n, l, l1, k, n - 1, h);
      A(l1, k) = 0.0;
      Rows2(bm, n, l, l1, l, n - 1, h);
      Rows2(lm, n, l, l1, 0, n - 1, h);
      if (std::fabs(B(l1, l1)) + std::fabs(B(l1, l)) == 0.0) continue;
      h = Reflect2(B(l1, l1), B(l1, l));
      // Rows below l1 are zero in B's columns l and l1, so the right reflection on B stops at row
      // l1. A and z take it over all their rows.
      Cols2(bm, n, l1, l, 0, l1, h);
      B(l1, l) = 0.0;
      Cols2(am, n, l1, l, 0, n - 1, h);
      Cols2(zm, n, l1, l, 0, n - 1, h);
    }
  }
}

// QZIT with full updates (the whole of AA and BB is kept). Returns false when
// a deflation takes more than 30 * n iterations.
bool Qzit(double* am, double* bm, int n, double* lm, double* zm, double* epsb_out) {
  auto A = [am, n](int i, int j) -> double& { return am[Idx(i, j, n)]; };
  auto B = [bm, n](int i, int j) -> double& { return bm[Idx(i, j, n)]; };
  // anorm and bnorm are the largest absolute row sums over the Hessenberg part of A and the
  // triangular part of B. A zero norm is replaced by 1 so that the thresholds stay positive.
  double anorm = 0.0, bnorm = 0.0;
  for (int i = 0; i < n; ++i) {
    double ani = i != 0 ? std::fabs(A(i, i - 1)) : 0.0, bni = 0.0;
    for (int j = i; j < n; ++j) {
      ani += std::fabs(A(i, j));
      bni += std::fabs(B(i, j));
    }
    anorm = std::max(anorm, ani);
    bnorm = std::max(bnorm, bni);
  }
  if (anorm == 0.0) anorm = 1.0;
  if (bnorm == 0.0) bnorm = 1.0;
  // epsa and epsb decide when an element is negligible. epsb is also handed out so that QZVAL and
  // QZVEC use the same threshold.
  const double epsa = KERNEL_EPS * anorm, epsb = KERNEL_EPS * bnorm;
  *epsb_out = epsb;

  // en is the bottom row of the active block. Each pass of the outer loop ends with en lowered
  // past a split-off block.
  int en = n - 1;
  while (en > 1) {  // blocks of order 1 and 2 are left to QZVAL
    // its counts iterations since the last deflation and drives the ad hoc shift every tenth one.
    // itn allows 30 * n iterations per deflation.
    int its = 0;
    int itn = 30 * n;
    const int na = en - 1, enm2 = na - 1;
    bool deflated = false;
    while (!deflated) {
      // 2 selects a double-shift sweep with 3-element reflectors. 1 selects a single-shift sweep
      // with 2-element reflectors.
      int ish = 2;
      // Convergence or reducibility.
      int l = en;
      // Scans upward for a negligible subdiagonal entry. l becomes the top of the unreduced block
      // that ends at en, with l == 0 when none is found.
      for (; l > 0; --l)
        if (std::fabs(A(l, l - 1)) <= epsa) break;
      if (l > 0) A(l, l - 1) = 0.0;
      // l == en leaves a 1 x 1 block and l == na leaves a 2 x 2 block. Either way en drops to l -
      // 1, and the iteration counts restart for the next block.
      if (l > 0 && l >= na) {  // a 1 x 1 or 2 x 2 block split off
        en = l - 1;
        deflated = true;
        break;
      }
      // ld keeps the top of the block. The single-shift search for a later starting row does not
      // look above it.
      int ld = l;
      double a1 = 0.0, a2 = 0.0, a3 = 0.0, sh = 0.0;
      double a11 = 0.0, a21 = 0.0;
      // Small top of B: a rotation moves the zero down and splits the block.
      bool restart = false;
      // Runs while B(l, l) is negligible. That entry is set to zero and a row reflection zeroes
      // A(l1, l). Since B(l, l) and B(l1, l) are both zero, B stays triangular. Row l then splits
      // off as an infinite eigenvalue, and the block top moves down one row.
      for (;;) {
        const int l1 = l + 1;
        const double b11 = B(l, l);
        if (std::fabs(b11) > epsb) {
          a11 = A(l, l) / b11;
          a21 = A(l1, l) / b11;
          break;
        }
        B(l, l) = 0.0;
        const Reflector h = Reflect2(A(l, l), A(l1, l));
        Rows2(am, n, l, l1, l, n - 1, h);
        Rows2(bm, n, l, l1, l, n - 1, h);
        Rows2(lm, n, l, l1, 0, n - 1, h);
        if (l != 0) A(l, l - 1) = -A(l, l - 1);
        A(l1, l) = 0.0;  // what label 90 does for the new lm1 = l
        l = l1;
        ld = l;
        // When the moving top reaches na, at most a 2 x 2 block is left. It is deflated, and the
        // outer search starts again.
        if (l >= na) {
          en = l - 1;
          deflated = true;
          restart = true;
          break;
        }
      }
      if (restart) break;

      // Only reached after any deflation in the current pass, so the iteration limit is checked
      // once per actual sweep.
      if (itn == 0) return false;
      if (its != 0 && its % 10 == 0) {  // ad hoc shift
        a1 = 0.0;
        a2 = 1.0;
        a3 = 1.1605;
      } else {
        // Diagonal entries of B smaller than epsb are replaced by +epsb before dividing, which
        // prevents division by zero at the cost of dropping their sign.
        double b22 = B(l + 1, l + 1);
        if (std::fabs(b22) < epsb) b22 = epsb;
        double b33 = B(na, na);
        if (std::fabs(b33) < epsb) b33 = epsb;
        double b44 = B(en, en);
        if (std::fabs(b44) < epsb) b44 = epsb;
        // These are the trailing 2 x 2 entries of A scaled by B's diagonal. The real roots of the
        // quadratic are -t ± sqrt(r), so r >= 0 means real roots and a single shift.
        const double a33 = A(na, na) / b33, a34 = A(na, en) / b44;
        const double a43 = A(en, na) / b33, a44 = A(en, en) / b44;
        const double b34 = B(na, en) / b44;
        const double t = 0.5 * (a43 * b34 - a33 - a44);
        double r = t * t + a34 * a43 - a33 * a44;
        if (r >= 0.0) {  // single shift
          ish = 1;
          r = std::sqrt(r);
          sh = -t + r;
          const double s = -t - r;
          // Keeps the root nearer a44. Example: t = -3, r = 1 gives roots 4 and 2; with a44 = 2.1
          // the shift is 2.
          if (std::fabs(s - a44) < std::fabs(sh - a44)) sh = s;
          // Two consecutive small subdiagonal elements of A.
          int m = enm2;
          bool again = false;
          for (; m > ld; --m) {
            double tt = A(m, m);
            if (std::fabs(B(m, m)) > epsb) tt -= sh * B(m, m);
            if (std::fabs(A(m, m - 1)) <= std::fabs(tt / A(m + 1, m)) * epsa) {
              again = true;
              break;
            }
          }
          if (again && std::fabs(B(m, m)) > epsb) {
            // The sweep starts at m, below the small pair.
            l = m;
            a11 = A(l, l) / B(l, l);
            a21 = A(l + 1, l) / B(l, l);
          } else {
            // (A negligible B(m, m) there: the sweep starts at the top of the block.)
            l = ld;
          }
          // a1 and a2 form the first column of (A - sh B), scaled by B(l, l). This is the vector
          // the single-shift sweep starts from.
          a1 = a11 - sh;
          a2 = a21;
          if (l != ld) A(l, l - 1) = -A(l, l - 1);
        } else {  // double shift
          // This branch is reached only with l < na, so the block has order 3 or more and row l +
          // 2 exists. a1, a2 and a3 are the scaled first column of the product of the two shifted
          // pencils in the implicit double shift.
          const double a12 = A(l, l + 1) / b22, a22 = A(l + 1, l + 1) / b22, b12 = B(l, l + 1) / b22;
          a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
          a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
          a3 = A(l + 2, l + 1) / b22;
        }
      }
      // Both counters advance only after a shift has been chosen, so deflations found above do not
      // use up the limit.
      ++its;
      --itn;

      // The QZ sweep.
      for (int k = l; k <= na; ++k) {
        // notlast selects a 3-element reflector when rows k + 2 exist in the block and the sweep
        // is double. Column operations stop at row ll, below which columns k .. k + 2 of A and B
        // are zero.
        const bool notlast = k != na && ish == 2;
        const int k1 = k + 1, k2 = k + 2;
        // At k == l the reflector comes from the shift vector and rows start at column l. After
        // that it comes from the bulge in column k - 1.
        const int km1 = std::max(k - 1, l);
        const int ll = std::min(en, k1 + ish);
        if (!notlast) {
          if (k != l) {
            a1 = A(k, km1);
            a2 = A(k1, km1);
          }
          if (std::fabs(a1) + std::fabs(a2) == 0.0) break;  // back to the convergence test
          const Reflector h = Reflect2(a1, a2);
          Rows2(am, n, k, k1, km1, n - 1, h);
          Rows2(bm, n, k, k1, km1, n - 1, h);
          Rows2(lm, n, k, k1, 0, n - 1, h);
          // The annihilated entry is stored as exact zero instead of the rounding residue the
          // reflection leaves.
          if (k != l) A(k1, km1) = 0.0;
        } else {
          if (k != l) {
            a1 = A(k, km1);
            a2 = A(k1, km1);
            a3 = A(k2, km1);
          }
          // With nothing to reflect, this k is skipped entirely, including the clean-up of B
          // below.
          if (std::fabs(a1) + std::fabs(a2) + std::fabs(a3) == 0.0) continue;
          Reflector h = Reflect3(a1, a2, a3);
          Rows3(am, n, k, k1, k2, km1, n - 1, h);
          Rows3(bm, n, k, k1, k2, km1, n - 1, h);
          Rows3(lm, n, k, k1, k2, 0, n - 1, h);
          if (k != l) {
            A(k1, km1) = 0.0;
            A(k2, km1) = 0.0;
          }
          // Zero b(k+2, k+1) and b(k+2, k).
          if (std::fabs(B(k2, k2)) + std::fabs(B(k2, k1)) + std::fabs(B(k2, k)) != 0.0) {
            // This reflector comes from row k2 of B, taken in the order k2, k1, k. It zeroes B(k2,
            // k1) and B(k2, k), restoring the triangle the left reflector spoiled.
            h = Reflect3(B(k2, k2), B(k2, k1), B(k2, k));
            Cols3(am, n, k2, k1, k, 0, ll, h);
            Cols3(bm, n, k2, k1, k, 0, ll, h);
            B(k2, k) = 0.0;
            B(k2, k1) = 0.0;
            Cols3(zm, n, k2, k1, k, 0, n - 1, h);
          }
        }
        // Zero b(k+1, k).
        if (std::fabs(B(k1, k1)) + std::fabs(B(k1, k)) == 0.0) continue;
        // A right reflector on columns k1, k removes the remaining fill B(k1, k).
        const Reflector h = Reflect2(B(k1, k1), B(k1, k));
        Cols2(am, n, k1, k, 0, ll, h);
        Cols2(bm, n, k1, k, 0, ll, h);
        B(k1, k) = 0.0;
        Cols2(zm, n, k1, k, 0, n - 1, h);
      }
    }
  }
  // Reached when en <= 1. All blocks left are 1 x 1 or 2 x 2, and QZVAL finishes them.
  return true;
}

// QZVAL: standardises the 2 x 2 blocks with real eigenvalues and computes
// alpha_r, alpha_i, beta.
void Qzval(double* am, double* bm, int n, double* lm, double* zm, double epsb, double* alfr, double* alfi,
           double* beta) {
  auto A = [am, n](int i, int j) -> double& { return am[Idx(i, j, n)]; };
  auto B = [bm, n](int i, int j) -> double& { return bm[Idx(i, j, n)]; };
  // isw == 2 marks the current en as the lower row of a 2 x 2 block that has already been handled,
  // so it is skipped.
  int isw = 1;
  for (int en = n - 1; en >= 0; --en) {
    const int na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    // Negating alpha together with B makes beta non-negative without changing the ratio. Example:
    // A = 3, B = -2 gives alfr = -3 and beta = 2, so the eigenvalue is still -1.5.
    if (en == 0 || A(en, na) == 0.0) {  // 1 x 1 block
      alfr[en] = B(en, en) < 0.0 ? -A(en, en) : A(en, en);
      beta[en] = std::fabs(B(en, en));
      alfi[en] = 0.0;
      continue;
    }
    // 2 x 2 block.
    double an = 0.0, bn = 0.0, e = 0.0, a1 = 0.0, a2 = 0.0;
    double a11 = 0, a12 = 0, a21 = 0, a22 = 0, b11 = 0, b12 = 0, b22 = 0;
    // kApplyZ applies a right reflector built from (a1, a2) and then, unless bn == 0, a left one.
    // kChooseQFromA applies only a left reflector from A's column na. kComplex stores the values
    // and leaves the 2 x 2 block untouched.
    enum { kApplyZ, kChooseQFromA, kComplex } path;
    if (std::fabs(B(na, na)) <= epsb) {
      path = kChooseQFromA;
    } else if (std::fabs(B(en, en)) <= epsb) {
      a1 = A(en, en);
      a2 = A(en, na);
      bn = 0.0;
      path = kApplyZ;
    } else {
      // an and bn scale the block to unit size. e starts as the diagonal ratio of smaller
      // magnitude, and the quadratic in c and d gives the correction, so the eigenvalues are e + c
      // ± sqrt(d).
      an = std::fabs(A(na, na)) + std::fabs(A(na, en)) + std::fabs(A(en, na)) + std::fabs(A(en, en));
      bn = std::fabs(B(na, na)) + std::fabs(B(na, en)) + std::fabs(B(en, en));
      a11 = A(na, na) / an;
      a12 = A(na, en) / an;
      a21 = A(en, na) / an;
      a22 = A(en, en) / an;
      b11 = B(na, na) / bn;
      b12 = B(na, en) / bn;
      b22 = B(en, en) / bn;
      e = a11 / b11;
      const double ei = a22 / b22;
      const double s = a21 / (b11 * b22);
      double t = (a22 - e * b22) / b22;
      if (std::fabs(e) > std::fabs(ei)) {
        e = ei;
        t = (a11 - e * b11) / b11;
      }
      const double c = 0.5 * (t - s * b12);
      const double d = c * c + s * (a12 - e * b12);
      // The real root of larger magnitude makes A - e B singular. The row of larger magnitude is
      // then used as the reflector source, because its null direction is the more accurate of the
      // two.
      if (d >= 0.0) {  // two real roots: zero both a(en, na) and b(en, na)
        e += c + SignOf(std::sqrt(d), c);
        a11 -= e * b11;
        a12 -= e * b12;
        a22 -= e * b22;
        if (std::fabs(a11) + std::fabs(a12) >= std::fabs(a21) + std::fabs(a22)) {
          a1 = a12;
          a2 = a11;
        } else {
          a1 = a22;
          a2 = a21;
        }
        path = kApplyZ;
      } else {
        // Two complex roots: the diagonal the transformations would give.
        e += c;
        const double ei2 = std::sqrt(-d);
        const double a11r = a11 - e * b11, a11i = ei2 * b11;
        const double a12r = a12 - e * b12, a12i = ei2 * b12;
        const double a22r = a22 - e * b22, a22i = ei2 * b22;
        double c1, c1i, c2, c2i;
        if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i) >=
            std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
          c1 = a12r;
          c1i = a12i;
          c2 = -a11r;
          c2i = -a11i;
        } else {
          c1 = a22r;
          c1i = a22i;
          c2 = -a21;
          c2i = 0.0;
        }
        double cz = std::sqrt(c1 * c1 + c1i * c1i), szr = 1.0, szi = 0.0;
        if (cz != 0.0) {
          szr = (c1 * c2 + c1i * c2i) / cz;
          szi = (c1 * c2i - c1i * c2) / cz;
          const double r = std::sqrt(cz * cz + szr * szr + szi * szi);
          cz /= r;
          szr /= r;
          szi /= r;
        }
        // Depending on whether an is below (|e| + ei2) * bn, the left rotation is taken from the
        // rotated first column of the block of A or of B.
        if (an < (std::fabs(e) + ei2) * bn) {
          c1 = cz * a11 + szr * a12;
          c1i = szi * a12;
          c2 = cz * a21 + szr * a22;
          c2i = szi * a22;
        } else {
          c1 = cz * b11 + szr * b12;
          c1i = szi * b12;
          c2 = szr * b22;
          c2i = szi * b22;
        }
        double cq = std::sqrt(c1 * c1 + c1i * c1i), sqr = 1.0, sqi = 0.0;
        if (cq != 0.0) {
          sqr = (c1 * c2 + c1i * c2i) / cq;
          sqi = (c1 * c2i - c1i * c2) / cq;
          const double r = std::sqrt(cq * cq + sqr * sqr + sqi * sqi);
          cq /= r;
          sqr /= r;
          sqi /= r;
        }
        const double ssr = sqr * szr + sqi * szi, ssi = sqr * szi - sqi * szr;
        // Pass 1 gives the top-left and pass 2 the bottom-right diagonal entries, tr + i ti of A
        // and dr + i di of B. Multiplying by conj(d) / |d| keeps beta real and non-negative, and
        // alpha / beta still equals (an / bn)(t / d).
        for (int pass = 1; pass <= 2; ++pass) {
          double tr, ti, dr, di;
          if (pass == 1) {
            tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
            ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
            dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
            di = cq * szi * b12 + ssi * b22;
          } else {
            tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
            ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
            dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
            di = -ssi * b11 - sqi * cz * b12;
          }
          const double t = ti * dr - tr * di;
          // The value with negative imaginary part goes to row en, and the one with positive
          // imaginary part to row na.
          const int j = t < 0.0 ? en : na;
          const double r = std::sqrt(dr * dr + di * di);
          beta[j] = bn * r;
          alfr[j] = an * (tr * dr + ti * di) / r;
          alfi[j] = an * t / r;
        }
        path = kComplex;
      }
    }
    if (path != kComplex) {
      bool chooseQ = true;
      if (path == kApplyZ) {
        if (std::fabs(a1) + std::fabs(a2) != 0.0) {
          const Reflector h = Reflect2(a1, a2);
          Cols2(am, n, en, na, 0, en, h);
          Cols2(bm, n, en, na, 0, en, h);
          Cols2(zm, n, en, na, 0, n - 1, h);
        }
        // bn == 0 marks the negligible B(en, en) case, which needs no left reflector. Otherwise
        // the left reflector comes from column na of A or of B, chosen by the same test as in the
        // complex case.
        if (bn == 0.0) {
          chooseQ = false;
        } else if (an < std::fabs(e) * bn) {
          a1 = A(na, na);
          a2 = A(en, na);
        } else {
          a1 = B(na, na);
          a2 = B(en, na);
        }
      } else {
        a1 = A(na, na);
        a2 = A(en, na);
      }
      if (chooseQ && std::fabs(a1) + std::fabs(a2) != 0.0) {
        const Reflector h = Reflect2(a1, a2);
        Rows2(am, n, na, en, na, n - 1, h);
        Rows2(bm, n, na, en, na, n - 1, h);
        Rows2(lm, n, na, en, 0, n - 1, h);
      }
      // The 2 x 2 block is now triangular. Both entries are stored as exact zeros, and the two
      // eigenvalues get signs as in the 1 x 1 case.
      A(en, na) = 0.0;
      B(en, na) = 0.0;
      alfr[na] = B(na, na) < 0.0 ? -A(na, na) : A(na, na);
      alfr[en] = B(en, en) < 0.0 ? -A(en, en) : A(en, en);
      beta[na] = std::fabs(B(na, na));
      beta[en] = std::fabs(B(en, en));
      alfi[na] = alfi[en] = 0.0;
    }
    // Marks na for skipping on the next step down.
    isw = 2;
  }
}

// QZVEC: back-substitution in the quasi-triangular pencil; bm is destroyed
// (its upper triangle receives the vectors) and zm becomes the eigenvectors.
void Qzvec(const double* am, double* bm, int n, double* zm, double epsb, const double* alfr, const double* alfi,
           const double* beta, double* work) {
  auto A = [am, n](int i, int j) { return am[Idx(i, j, n)]; };
  auto B = [bm, n](int i, int j) -> double& { return bm[Idx(i, j, n)]; };
  // In the outer loop, isw == 2 skips the partner row of a complex pair. In the inner loops it
  // marks that zz and s (with z1 and r in the complex case) hold the lower row of a 2 x 2 diagonal
  // block waiting to be solved together with the row above.
  int isw = 1;
  for (int en = n - 1; en >= 0; --en) {
    const int na = en - 1;
    if (isw == 2) {
      isw = 1;
      continue;
    }
    // A real eigenvalue's vector solves (beta A - alpha B) x = 0 from the bottom up with x(en) =
    // 1. Each solution component is stored in column en of B above row en, where B's own entries
    // are no longer read.
    if (alfi[en] == 0.0) {  // real vector
      int m = en;
      B(en, en) = 1.0;
      if (na < 0) continue;
      const double alfm = alfr[m], betm = beta[m];
      double zz = 0.0, s = 0.0;
      for (int i = na; i >= 0; --i) {
        const double w = betm * A(i, i) - alfm * B(i, i);
        double r = 0.0;
        // r is row i of the pencil times the components already solved, in columns m .. en.
        for (int j = m; j <= en; ++j) r += (betm * A(i, j) - alfm * B(i, j)) * B(j, en);
        // A non-zero subdiagonal means row i is the lower row of a 2 x 2 block. Its diagonal term
        // and residual are saved, and it is solved with row i - 1.
        if (i != 0 && isw != 2 && betm * A(i, i - 1) != 0.0) {
          zz = w;
          s = r;
          isw = 3 - isw;
          continue;
        }
        m = i;
        if (isw != 2) {
          // A zero pivot is replaced by epsb. Repeated eigenvalues then give a large finite
          // component instead of a division by zero.
          B(i, en) = -r / (w != 0.0 ? w : epsb);
          continue;
        }
        // The two unknowns solve [w x; y zz] [t; t2] = [-r; -s]. t comes from Cramer's rule with
        // determinant q, and t2 from whichever equation has the larger pivot.
        const double x = betm * A(i, i + 1) - alfm * B(i, i + 1);
        const double y = betm * A(i + 1, i);
        const double q = w * zz - x * y;
        const double t = (x * s - zz * r) / q;
        B(i, en) = t;
        B(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
        isw = 3 - isw;
      }
      continue;
    }
    // Complex vector in columns na (real part) and en (imaginary part).
    int m = na;
    // A complex pair uses alfr, alfi and beta of row na. The vector's real part goes in column na
    // of B and its imaginary part in column en.
    const double almr = alfr[m], almi = alfi[m], betm = beta[m];
    {
      // The last component is set to 1, and the one above it is chosen to satisfy row en of the
      // pencil.
      const double y = betm * A(en, na);
      B(na, na) = -almi * B(en, en) / y;
      B(na, en) = (almr * B(en, en) - betm * A(en, en)) / y;
      B(en, na) = 0.0;
      B(en, en) = 1.0;
    }
    double zz = 0.0, z1 = 0.0, r = 0.0, s = 0.0;
    // w + i w1 is the complex diagonal pivot of row i. ra + i sa is the row's product with the
    // components already solved.
    for (int i = na - 1; i >= 0; --i) {
      const double w = betm * A(i, i) - almr * B(i, i);
      const double w1 = -almi * B(i, i);
      double ra = 0.0, sa = 0.0;
      for (int j = m; j <= en; ++j) {
        const double x = betm * A(i, j) - almr * B(i, j);
        const double x1 = -almi * B(i, j);
        ra += x * B(j, na) - x1 * B(j, en);
        sa += x * B(j, en) + x1 * B(j, na);
      }
      if (i != 0 && isw != 2 && betm * A(i, i - 1) != 0.0) {
        zz = w;
        z1 = w1;
        r = ra;
        s = sa;
        isw = 2;
        continue;
      }
      m = i;
      // Complex division (tr + i ti) / (dr + i di) that divides by the larger part first to avoid
      // overflow. A zero divisor becomes epsb. Example: 1 / (2i) gives t1 = 0 and t2 = -0.5.
      auto divide = [epsb](double tr, double ti, double dr, double di, double* t1, double* t2) {
        if (dr == 0.0 && di == 0.0) dr = epsb;
        if (std::fabs(di) > std::fabs(dr)) {
          const double rr = dr / di, d = dr * rr + di;
          *t1 = (tr * rr + ti) / d;
          *t2 = (ti * rr - tr) / d;
        } else {
          const double rr = di / dr, d = dr + di * rr;
          *t1 = (tr + ti * rr) / d;
          *t2 = (ti - tr * rr) / d;
        }
      };
      double t1, t2;
      if (isw != 2) {  // complex 1 x 1 block
        divide(-ra, -sa, w, w1, &t1, &t2);
      } else {  // complex 2 x 2 block
        const double x = betm * A(i, i + 1) - almr * B(i, i + 1);
        const double x1 = -almi * B(i, i + 1);
        const double y = betm * A(i + 1, i);
        const double tr = y * ra - w * r + w1 * s;
        const double ti = y * sa - w * s - w1 * r;
        const double dr = w * zz - w1 * z1 - x * y;
        const double di = w * z1 + w1 * zz - x1 * y;
        divide(tr, ti, dr, di, &t1, &t2);
        B(i + 1, na) = t1;
        B(i + 1, en) = t2;
        isw = 1;
        // The upper unknown is back-substituted through y when |y| dominates the row's pivot.
        // Otherwise it is obtained with a complex division by the pivot.
        if (std::fabs(y) > std::fabs(w) + std::fabs(w1)) {
          t1 = (-r - zz * B(i + 1, na) + z1 * B(i + 1, en)) / y;
          t2 = (-s - zz * B(i + 1, en) - z1 * B(i + 1, na)) / y;
        } else {
          divide(-ra - x * B(i + 1, na) + x1 * B(i + 1, en), -sa - x * B(i + 1, en) - x1 * B(i + 1, na), w, w1,
                 &t1, &t2);
        }
      }
      B(i, na) = t1;
      B(i, en) = t2;
    }
    isw = 2;
  }
  // Back to the original coordinates: z * (upper triangle of b).
  for (int i = 0; i < n; ++i) {
    const double* zr = zm + Idx(i, 0, n);
    double* out = work + Idx(i, 0, n);
    for (int j = 0; j < n; ++j) out[j] = 0.0;
    for (int k = 0; k < n; ++k) {
      const double f = zr[k];
      const double* brow = bm + Idx(k, 0, n);
      for (int j = k; j < n; ++j) out[j] += f * brow[j];
    }
  }
  std::copy(work, work + Idx(n, 0, n), zm);
}

// Returns false on the first NaN or infinity among count elements.
template <class T>
bool AllFinite(const T* a, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(a[k])) return false;
  return true;
}

}  // namespace

// Returns alpha / beta. When beta == 0, a non-zero alpha part becomes -infinity and a zero one
// becomes NaN. Examples: (2, 0, 0) gives (-inf, NaN), and (0, 0, 0) gives (NaN, NaN).
CplxElem Mat_QZValue(double alfr, double alfi, double beta) {
  if (beta != 0.0) return {alfr / beta, alfi / beta};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = -std::numeric_limits<double>::infinity();
  return {alfr == 0.0 ? nan : inf, alfi != 0.0 ? inf : nan};
}

// a and b are overwritten with AA and BB, q receives Q with q' A z = AA, and z receives Z. With v
// given, work must hold 3 n * n doubles. Non-finite input returns KERNEL_NO_CONVERGENCE before any
// reduction.
KernelStatus Mat_QZ(double* a, double* b, int n, double* q, double* z, CplxElem* lambda, CplxElem* v, double* work) {
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  const std::size_t count = Idx(n, 0, n);
  if (!AllFinite(a, count) || !AllFinite(b, count)) return KERNEL_NO_CONVERGENCE;
  // These stack arrays are sized by KERNEL_WORK_MAX, which is why larger n is refused first.
  double alfr[KERNEL_WORK_MAX], alfi[KERNEL_WORK_MAX], beta[KERNEL_WORK_MAX];
  Qzhes(a, b, n, q, z);
  double epsb = 0.0;
  if (!Qzit(a, b, n, q, z, &epsb)) return KERNEL_NO_CONVERGENCE;
  Qzval(a, b, n, q, z, epsb, alfr, alfi, beta);
  // The second member of a complex pair is taken as the conjugate of the
  // first: QZVAL computes the two separately, and real parts differing in the
  // last bit would let rounding decide their order in the sort.
  for (int i = 0; i < n; ++i) {
    // Element i is treated as the second member of a pair when it and i - 1 are finite complex
    // values and i - 1 is not already the conjugate partner of i - 2.
    lambda[i] = Mat_QZValue(alfr[i], alfi[i], beta[i]);
    if (i > 0 && alfi[i] != 0.0 && alfi[i - 1] != 0.0 && beta[i] != 0.0 && beta[i - 1] != 0.0 &&
        (i < 2 || alfi[i - 2] == 0.0 || lambda[i - 2].im != -lambda[i - 1].im || lambda[i - 2].re != lambda[i - 1].re))
      lambda[i] = {lambda[i - 1].re, -lambda[i - 1].im};
  }
  // q held the left transformations L with L * A * z = AA: q = L'.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) std::swap(q[Idx(i, j, n)], q[Idx(j, i, n)]);

  if (v) {
    // QZVEC works on copies: AA and BB stay the decomposition.
    double* bb = work;
    double* zc = work + count;
    std::copy(b, b + count, bb);
    std::copy(z, z + count, zc);
    Qzvec(a, bb, n, zc, epsb, alfr, alfi, beta, work + 2 * count);
    for (int j = 0; j < n; ++j) {
      // For a complex pair, columns j and j + 1 are the real and imaginary parts. They are scaled
      // together so the complex vector has unit 2-norm, and then written out as conjugate vectors.
      const bool pair = alfi[j] != 0.0 && j + 1 < n;
      double len = 0.0;
      for (int i = 0; i < n; ++i) {
        len += zc[Idx(i, j, n)] * zc[Idx(i, j, n)];
        if (pair) len += zc[Idx(i, j + 1, n)] * zc[Idx(i, j + 1, n)];
      }
      len = std::sqrt(len);
      // A zero column is left unscaled instead of dividing by zero.
      const double f = len != 0.0 ? 1.0 / len : 1.0;
      for (int i = 0; i < n; ++i) {
        const double re = zc[Idx(i, j, n)] * f;
        if (!pair) {
          v[Idx(i, j, n)] = {re, 0.0};
          continue;
        }
        const double im = zc[Idx(i, j + 1, n)] * f;
        v[Idx(i, j, n)] = {re, im};
        v[Idx(i, j + 1, n)] = {re, -im};
      }
      if (pair) ++j;
    }
    // Eigenvalues and their vectors are sorted together, so the columns keep matching their
    // values.
    Mat_EigSortVectors(lambda, v, n);
  } else {
    Mat_EigSort(lambda, n);
  }
  // AA quasi-triangular, BB triangular: clear what the iteration left below.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      // In a, the subdiagonal (j == i - 1) is kept because it carries the 2 x 2 blocks of complex
      // pairs. b is cleared below the diagonal entirely.
      if (j < i - 1) a[Idx(i, j, n)] = 0.0;
      b[Idx(i, j, n)] = 0.0;
    }
  return KERNEL_OK;
}

// ---- complex QZ -------------------------------------------------------------------

namespace {

using cplx = std::complex<double>;

// Rotation [c s; -conj(s) c] with real c. The default is the identity.
struct Rot {
  double c = 1.0;
  cplx s = 0.0;
};

// [c s; -conj(s) c] * [f; g] = [r; 0], c real.
Rot MakeRot(cplx f, cplx g) {
  // g == 0 returns the identity, and f == 0 gives c = 0 and r = |g|. Example f = 3, g = 4: c = 0.6
  // and s = 0.8, so (3, 4) becomes (5, 0). hypot avoids overflow in the norm.
  Rot r;
  const double af = std::abs(f), ag = std::abs(g);
  if (ag == 0.0) return r;
  if (af == 0.0) {
    r.c = 0.0;
    r.s = std::conj(g) / ag;
    return r;
  }
  const double t = std::hypot(af, ag);
  r.c = af / t;
  r.s = (f / af) * std::conj(g) / t;
  return r;
}

// Rows p, p+1 of the n-column matrix m, columns j0 ... n-1.
void RotRows(cplx* m, int n, int p, int j0, const Rot& r) {
  // The two rows are adjacent, so row p + 1 starts n elements after row p.
  cplx* x = m + Idx(p, 0, n);
  cplx* y = x + n;
  for (int j = j0; j < n; ++j) {
    const cplx a = x[j], b = y[j];
    x[j] = r.c * a + r.s * b;
    y[j] = -std::conj(r.s) * a + r.c * b;
  }
}

// [col p, col p+1] <- [col p, col p+1] * [c s; -conj(s) c], rows 0 ... i1.
void RotCols(cplx* m, int n, int p, int i1, const Rot& r) {
  for (int i = 0; i <= i1; ++i) {
    cplx* row = m + Idx(i, 0, n);
    const cplx a = row[p], b = row[p + 1];
    row[p] = r.c * a - std::conj(r.s) * b;
    row[p + 1] = r.s * a + r.c * b;
  }
}

// The right rotation that zeroes u in the row [u, w] of columns p, p+1.
Rot RightRot(cplx u, cplx w) {
  // The arguments go to MakeRot as (w, u), so MakeRot's zeroing equation, -conj(s) w + c u = 0,
  // becomes the new column p entry.
  const Rot g = MakeRot(w, u);
  return g;  // [u w] * [c s; -conj(s) c] = [c u - conj(s) w, s u + c w]: the first is 0
}

// Complex overload of the identity fill.
void SetIdentity(cplx* m, int n) {
  std::fill(m, m + Idx(n, 0, n), cplx(0.0));
  for (int i = 0; i < n; ++i) m[Idx(i, i, n)] = 1.0;
}

// Hessenberg-triangular form by Givens rotations; l accumulates the left ones.
void ComplexHessTri(cplx* A, cplx* B, int n, cplx* L, cplx* Z) {
  // First, left rotations from the bottom of each column make B upper triangular. Then each left
  // rotation zeroing A(i, j) creates B(i, i - 1), and a right rotation on columns i - 1, i removes
  // it.
  SetIdentity(L, n);
  SetIdentity(Z, n);
  for (int j = 0; j < n - 1; ++j)
    for (int i = n - 1; i > j; --i) {
      const Rot r = MakeRot(B[Idx(i - 1, j, n)], B[Idx(i, j, n)]);
      RotRows(B, n, i - 1, j, r);
      RotRows(A, n, i - 1, 0, r);
      RotRows(L, n, i - 1, 0, r);
      B[Idx(i, j, n)] = 0.0;
    }
  for (int j = 0; j + 2 < n; ++j)
    for (int i = n - 1; i >= j + 2; --i) {
      const Rot r = MakeRot(A[Idx(i - 1, j, n)], A[Idx(i, j, n)]);
      RotRows(A, n, i - 1, j, r);
      RotRows(B, n, i - 1, i - 1, r);
      RotRows(L, n, i - 1, 0, r);
      A[Idx(i, j, n)] = 0.0;
      const Rot c = RightRot(B[Idx(i, i - 1, n)], B[Idx(i, i, n)]);
      RotCols(B, n, i - 1, i, c);
      RotCols(A, n, i - 1, n - 1, c);
      RotCols(Z, n, i - 1, n - 1, c);
      B[Idx(i, i - 1, n)] = 0.0;
    }
}

// 1-norm (largest absolute column sum). A zero matrix gives 1 so that thresholds built from it
// stay positive.
double ColumnSumNorm(const cplx* M, int n) {
  double norm = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::abs(M[Idx(i, j, n)]);
    norm = std::max(norm, s);
  }
  return norm == 0.0 ? 1.0 : norm;
}

// Single-shift complex QZ on rows 0 .. ihi. It returns false when one active block takes 30 * n
// passes.
bool ComplexQzIterate(cplx* A, cplx* B, int n, cplx* L, cplx* Z, double epsa, double epsb) {
  auto a = [A, n](int i, int j) -> cplx& { return A[Idx(i, j, n)]; };
  auto b = [B, n](int i, int j) -> cplx& { return B[Idx(i, j, n)]; };
  int ihi = n - 1;
  // Passes are counted per active block (ilo, ihi) and reset whenever the block changes.
  int last_ilo = -1, last_ihi = -1, passes = 0;
  while (ihi > 0) {
    // Negligible subdiagonal elements of A, judged against the diagonal
    // magnitudes taken as at least 1.
    int ilo = ihi;
    for (; ilo > 0; --ilo) {
      // Example: diagonal entries of 0.001 and 0.002 both count as 1, so the threshold is 2 epsa.
      const double m1 = std::max(1.0, std::abs(a(ilo - 1, ilo - 1))), m2 = std::max(1.0, std::abs(a(ilo, ilo)));
      if (std::abs(a(ilo, ilo - 1)) <= epsa * (m1 + m2)) {
        a(ilo, ilo - 1) = 0.0;
        break;
      }
    }
    // A 1 x 1 block has converged, so the bottom moves up one row.
    if (ilo == ihi) {
      --ihi;
      continue;
    }
    if (ilo != last_ilo || ihi != last_ihi) {
      last_ilo = ilo;
      last_ihi = ihi;
      passes = 0;
    }
    // A right rotation on columns ihi - 1, ihi zeroes A(ihi, ihi - 1). Since B(ihi, ihi) is zero,
    // row ihi of B stays zero, and the bottom deflates as an infinite eigenvalue.
    if (std::abs(b(ihi, ihi)) <= epsb) {  // an infinite eigenvalue at the bottom
      b(ihi, ihi) = 0.0;
      const Rot c = RightRot(a(ihi, ihi - 1), a(ihi, ihi));
      RotCols(A, n, ihi - 1, ihi, c);
      RotCols(B, n, ihi - 1, ihi, c);
      RotCols(Z, n, ihi - 1, n - 1, c);
      a(ihi, ihi - 1) = 0.0;
      b(ihi, ihi - 1) = 0.0;
      --ihi;
      continue;
    }
    // A left rotation zeroes A(ilo + 1, ilo) while B(ilo + 1, ilo) stays zero. The next search
    // then splits the block at ilo + 1.
    if (std::abs(b(ilo, ilo)) <= epsb) {  // and at the top
      b(ilo, ilo) = 0.0;
      const Rot r = MakeRot(a(ilo, ilo), a(ilo + 1, ilo));
      RotRows(A, n, ilo, ilo, r);
      RotRows(B, n, ilo, ilo, r);
      RotRows(L, n, ilo, 0, r);
      a(ilo + 1, ilo) = 0.0;
      b(ilo + 1, ilo) = 0.0;
      continue;
    }
    if (passes == 30 * n) return false;
    ++passes;

    // Shift: the eigenvalue of the trailing 2 x 2 of B^-1 A nearer
    // a(ihi, ihi) / b(ihi, ihi); an ad hoc one every tenth pass.
    const cplx bottom = a(ihi, ihi) / b(ihi, ihi);
    cplx shift = bottom;
    if (passes % 10 == 0) {
      // The ad hoc shift moves the bottom ratio by a real amount, |a(ihi, ihi - 1) / b(ihi, ihi)|.
      shift = bottom + std::abs(a(ihi, ihi - 1) / b(ihi, ihi));
    } else if (std::abs(b(ihi - 1, ihi - 1)) > epsb) {
      const cplx b11 = b(ihi - 1, ihi - 1), b12 = b(ihi - 1, ihi), b22 = b(ihi, ihi);
      // i11, i12 and i22 are the inverse of the upper-triangular trailing 2 x 2 of B. m is that
      // inverse times A's trailing 2 x 2, and half ± root are the roots of its characteristic
      // polynomial. When b(ihi - 1, ihi - 1) is negligible the shift stays at the bottom ratio.
      const cplx i11 = 1.0 / b11, i12 = -b12 / (b11 * b22), i22 = 1.0 / b22;
      const cplx m11 = i11 * a(ihi - 1, ihi - 1) + i12 * a(ihi, ihi - 1);
      const cplx m12 = i11 * a(ihi - 1, ihi) + i12 * a(ihi, ihi);
      const cplx m21 = i22 * a(ihi, ihi - 1);
      const cplx m22 = i22 * a(ihi, ihi);
      const cplx half = 0.5 * (m11 + m22);
      const cplx root = std::sqrt(half * half - (m11 * m22 - m12 * m21));
      const cplx e1 = half + root, e2 = half - root;
      shift = std::abs(e1 - m22) <= std::abs(e2 - m22) ? e1 : e2;
    }

    // The sweep starts from the first column of A - shift B. Later steps chase the bulge at (k +
    // 1, k - 1).
    cplx f = a(ilo, ilo) - shift * b(ilo, ilo), g = a(ilo + 1, ilo);
    for (int k = ilo; k < ihi; ++k) {
      if (k > ilo) {
        f = a(k, k - 1);
        g = a(k + 1, k - 1);
      }
      const Rot r = MakeRot(f, g);
      RotRows(A, n, k, k > ilo ? k - 1 : ilo, r);
      RotRows(B, n, k, k, r);
      RotRows(L, n, k, 0, r);
      if (k > ilo) a(k + 1, k - 1) = 0.0;
      const Rot c = RightRot(b(k + 1, k), b(k + 1, k + 1));
      // A's rows stop at k + 2 (at most ihi), because below that columns k and k + 1 are zero in
      // the Hessenberg form with the bulge. B's rows stop at k + 1.
      RotCols(A, n, k, std::min(k + 2, ihi), c);
      RotCols(B, n, k, k + 1, c);
      RotCols(Z, n, k, n - 1, c);
      b(k + 1, k) = 0.0;
    }
  }
  return true;
}

// Orthonormal basis of the null space of the n x n matrix m (destroyed): the
// right singular vectors, by one-sided Jacobi, whose singular values are not
// above tol. v is n x n scratch; the basis columns are appended to out
// (column `*count` onwards) while they fit in n columns; the number found is
// returned (-1 for a non-finite matrix).
int NullSpace(cplx* m, int n, double tol, cplx* v, cplx* out, int* count) {
  // Any NaN or infinity returns -1 before any work is done.
  for (std::size_t k = 0; k < Idx(n, 0, n); ++k)
    if (!std::isfinite(m[k].real()) || !std::isfinite(m[k].imag())) return -1;
  SetIdentity(v, n);
  // Cyclic one-sided Jacobi. Each rotation makes columns p and q of m orthogonal, and v
  // accumulates the rotations so that m = m_input * v. At most 60 sweeps are run, stopping early
  // after a sweep with no rotation.
  for (int sweep = 0; sweep < 60; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < n - 1; ++p)
      for (int q = p + 1; q < n; ++q) {
        double alpha = 0.0, beta = 0.0;
        cplx gamma = 0.0;
        for (int i = 0; i < n; ++i) {
          const cplx up = m[Idx(i, p, n)], uq = m[Idx(i, q, n)];
          alpha += std::norm(up);
          beta += std::norm(uq);
          gamma += std::conj(up) * uq;
        }
        const double ag = std::abs(gamma);
        // Pairs already orthogonal to working precision relative to their lengths are skipped.
        if (ag == 0.0 || ag <= KERNEL_EPS * std::sqrt(alpha * beta)) continue;
        rotated = true;
        // e is the unit phase that makes the inner product real. zeta and t give the tangent of
        // the smaller rotation angle for the 2 x 2 Gram matrix [alpha ag; ag beta].
        const cplx e = std::conj(gamma / ag);
        const double zeta = (beta - alpha) / (2.0 * ag);
        const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        for (cplx* w : {m, v})
          for (int i = 0; i < n; ++i) {
            const cplx up = w[Idx(i, p, n)], uq = w[Idx(i, q, n)] * e;
            w[Idx(i, p, n)] = c * up - s * uq;
            w[Idx(i, q, n)] = s * up + c * uq;
          }
      }
    if (!rotated) break;
  }
  int found = 0;
  // After convergence the column norms of m are the singular values. The matching columns of v
  // with norm <= tol form the basis.
  for (int j = 0; j < n; ++j) {
    double sigma = 0.0;
    for (int i = 0; i < n; ++i) sigma += std::norm(m[Idx(i, j, n)]);
    if (std::sqrt(sigma) > tol) continue;
    // Columns are copied only while fewer than n have been gathered, but the count keeps growing.
    // A caller therefore sees more than n as a total above n.
    if (*count < n)
      for (int i = 0; i < n; ++i) out[Idx(i, *count, n)] = v[Idx(i, j, n)];
    ++*count;
    ++found;
  }
  return found;
}

}  // namespace

// Complex counterpart of Mat_QZ. ae and be become triangular, qe receives Q = L^H, and ze receives
// Z. The CplxElem arrays are accessed as std::complex<double>. Vectors come from null spaces of
// the original pencil a0e, b0e, not from back-substitution.
KernelStatus C_Mat_QZ(CplxElem* ae, CplxElem* be, int n, CplxElem* qe, CplxElem* ze, CplxElem* lambda,
                      const CplxElem* a0e, const CplxElem* b0e, CplxElem* ve, bool* vectors_failed) {
  if (vectors_failed) *vectors_failed = false;
  if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
  auto* A = reinterpret_cast<cplx*>(ae);
  auto* B = reinterpret_cast<cplx*>(be);
  auto* L = reinterpret_cast<cplx*>(qe);
  auto* Z = reinterpret_cast<cplx*>(ze);
  const std::size_t count = Idx(n, 0, n);
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(A[k].real()) || !std::isfinite(A[k].imag()) || !std::isfinite(B[k].real()) ||
        !std::isfinite(B[k].imag()))
      return KERNEL_NO_CONVERGENCE;
  ComplexHessTri(A, B, n, L, Z);
  // Both thresholds come from the 1-norms of the reduced matrices.
  const double epsa = KERNEL_EPS * ColumnSumNorm(A, n), epsb = KERNEL_EPS * ColumnSumNorm(B, n);
  if (!ComplexQzIterate(A, B, n, L, Z, epsa, epsb)) return KERNEL_NO_CONVERGENCE;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = -std::numeric_limits<double>::infinity();
  for (int j = 0; j < n; ++j) {
    const cplx alpha = A[Idx(j, j, n)], beta = B[Idx(j, j, n)];
    // A zero beta gives (-inf, -inf) when alpha is non-zero and (NaN, NaN) otherwise.
    if (beta == 0.0)
      lambda[j] = alpha != 0.0 ? CplxElem{inf, inf} : CplxElem{nan, nan};
    else
      CplxDiv({alpha.real(), alpha.imag()}, {beta.real(), beta.imag()}, &lambda[j]);
  }
  Mat_EigSort(lambda, n);
  // q = L^H.
  for (int i = 0; i < n; ++i) {
    L[Idx(i, i, n)] = std::conj(L[Idx(i, i, n)]);
    for (int j = i + 1; j < n; ++j) {
      const cplx t = L[Idx(i, j, n)];
      L[Idx(i, j, n)] = std::conj(L[Idx(j, i, n)]);
      L[Idx(j, i, n)] = std::conj(t);
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      A[Idx(i, j, n)] = 0.0;
      B[Idx(i, j, n)] = 0.0;
    }
  if (!ve) return KERNEL_OK;

  // Null-space bases of A0 - lambda B0, one per distinct eigenvalue.
  auto* V = reinterpret_cast<cplx*>(ve);
  // Columns the search does not fill stay zero.
  std::fill(V, V + count, cplx(0.0));
  std::vector<cplx> m(count), scratch(count);
  const auto* A0 = reinterpret_cast<const cplx*>(a0e);
  const auto* B0 = reinterpret_cast<const cplx*>(b0e);
  // The rank decision uses the backward error of a computed eigenvalue,
  // n EPS (||A0|| + |lambda| ||B0||), not bare EPS ||B||: A0 - lambda B0 is
  // only that close to singular, and the bare tolerance refuses the vectors of
  // most random pencils from order 5 on.
  const double a0norm = ColumnSumNorm(A0, n), b0norm = ColumnSumNorm(B0, n);
  // gathered counts basis vectors over all eigenvalues. The vectors count as found only when it
  // equals n exactly.
  int gathered = 0;
  cplx prev = 0.0;
  for (int k = 0; k < n; ++k) {
    const cplx lam(lambda[k].re, lambda[k].im);
    // The search ends at the first eigenvalue of magnitude <= epsb. An infinite or NaN eigenvalue
    // makes m non-finite, so NullSpace returns -1 and the loop also ends.
    if (std::abs(lam) <= epsb) break;
    // An eigenvalue within epsb of the previous one is skipped, because that eigenvalue's null
    // space already supplies its vectors. prev starts at 0, but eigenvalues that small have
    // already ended the loop.
    if (std::abs(lam - prev) <= epsb) continue;
    prev = lam;
    for (std::size_t e = 0; e < count; ++e) m[e] = A0[e] - lam * B0[e];
    // The tolerance never falls below epsb.
    const double tol = std::max(epsb, n * KERNEL_EPS * (a0norm + std::abs(lam) * b0norm));
    if (NullSpace(m.data(), n, tol, scratch.data(), V, &gathered) < 0) break;
  }
  // Too few or too many basis vectors both report failure. V may then hold a partial basis.
  if (gathered != n) {
    if (vectors_failed) *vectors_failed = true;
    return KERNEL_NO_CONVERGENCE;
  }
  return KERNEL_OK;
}
