// Pseudo-inverse, least squares, null space, rank and norms on matrix records:
// hand-worked systems, the four Moore-Penrose conditions on random matrices of
// known rank, and the reports of the failing forms.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "classes/matrix.h"
#include "numerics/kernel_types.h"
#include "operators/linear.h"
#include "operators/matrix_svd.h"

namespace {

using Cx = std::complex<double>;
using Dense = std::vector<Cx>;

// Copies values into a fresh real record in the given row-major order. The loop runs over values,
// so their count sets how many elements are written.
Matrix* Real(int rows, int cols, const std::vector<double>& values, const char* name = "") {
  Matrix* m = MatDef(name, rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->real[k] = values[k];
  return m;
}

// Builds a complex counterpart of Real, always unnamed, splitting each std::complex into the
// record's re and im fields.
Matrix* Comp(int rows, int cols, const Dense& values) {
  Matrix* m = C_MatDef("", rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->comp[k] = {values[k].real(), values[k].imag()};
  return m;
}

// Reads either class into one row-major complex vector, with zero imaginary parts for real
// records, so every check below can use one set of dense helpers.
Dense ToDense(const Matrix* m) {
  Dense d(static_cast<size_t>(MatCount(m)));
  for (size_t k = 0; k < d.size(); ++k)
    d[k] = m->cls == MAT_COMPLEX ? Cx(m->comp[k].re, m->comp[k].im) : Cx(m->real[k], 0.0);
  return d;
}

// Row-major product of an m x k matrix and a k x n matrix. For example, m = 3, k = 2, n = 1 gives
// a 3-element column.
Dense Mul(const Dense& a, const Dense& b, int m, int k, int n) {
  Dense c(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      for (int l = 0; l < k; ++l) c[i * n + j] += a[i * k + l] * b[l * n + j];
  return c;
}

// Element (i, j) of the m x n input lands at (j, i) of the n x m result, conjugated.
Dense ConjTranspose(const Dense& a, int m, int n) {
  Dense t(a.size());
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) t[j * m + i] = std::conj(a[i * n + j]);
  return t;
}

double Frob(const Dense& a) {
  double s = 0;
  for (Cx x : a) s += std::norm(x);
  return std::sqrt(s);
}

// Walks a's length, so b must be at least as long.
double DiffFrob(const Dense& a, const Dense& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += std::norm(a[i] - b[i]);
  return std::sqrt(s);
}

// Rank cutoff that scales with the matrix. For the all-zero case it is exactly 0.
double DefaultTol(const Matrix* a) { return MatFrobNorm(a) * KERNEL_EPS; }

TEST(SvdRecords, LeastSquaresHandWorked) {
  const struct {
    const char* name;
    int m, n;
    std::vector<double> a, b, x;
  } cases[] = {
      // Normal equations [2 1; 1 2] x = [1; 1].
      {"overdetermined", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 1, 0}, {1.0 / 3, 1.0 / 3}},
      // Minimum-norm solution of x1 + x2 = 2.
      {"underdetermined", 1, 2, {1, 1}, {2}, {1, 1}},
      // Rank one: the minimum-norm solution spreads evenly.
      {"rank deficient", 3, 2, {1, 1, 1, 1, 1, 1}, {3, 3, 3}, {1.5, 1.5}},
      {"zero matrix", 2, 3, {0, 0, 0, 0, 0, 0}, {1, 2}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Matrix* a = Real(c.m, c.n, c.a);
    Matrix* b = Real(c.m, 1, c.b);
    // Overdetermined case: A^T A = [2 1; 1 2] and A^T b = [1; 1] give 1/3 each. Rank-deficient
    // case: x1 + x2 = 3 with minimum norm gives 1.5 each.
    Matrix* x = MatDivLeft(a, b, DefaultTol(a));
    ASSERT_EQ(x->rows, c.n) << c.name;
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x->real[i], c.x[i], 1e-14) << c.name << " x[" << i << "]";
    // i A x = i b has the same x, through the complex kernel.
    Dense ia, ib;
    for (double v : c.a) ia.emplace_back(0, v);
    for (double v : c.b) ib.emplace_back(0, v);
    Matrix* ca = Comp(c.m, c.n, ia);
    Matrix* cb = Comp(c.m, 1, ib);
    // Multiplying by i leaves every modulus unchanged, so this tolerance equals the real one.
    Matrix* cx = MatDivLeft(ca, cb, DefaultTol(ca));
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(cx->comp[i].re, c.x[i], 1e-14) << "complex " << c.name;
      EXPECT_NEAR(cx->comp[i].im, 0.0, 1e-14) << "complex " << c.name;
    }
    // The results x and cx are records too and are freed with the inputs.
    for (Matrix* m : {a, b, x, ca, cb, cx}) MatUndef(m);
  }
}

// X = pinv(A) satisfies the four Moore-Penrose conditions; rank and kernel
// agree with the rank the matrix was built with.
void ExpectPenrose(const Dense& A, const Dense& X, int m, int n, const std::string& what) {
  // AX is m x m and XA is n x n, the shapes the Hermitian checks need.
  const Dense AX = Mul(A, X, m, n, m), XA = Mul(X, A, n, m, n);
  // Relative to the norms' product, with a floor of 1 so tiny matrices are not held to an absolute
  // bound below rounding.
  const double tol = 1e-10 * std::max(1.0, Frob(A) * Frob(X));
  EXPECT_LE(DiffFrob(Mul(AX, A, m, m, n), A), tol * Frob(A)) << what << ": A X A = A";
  EXPECT_LE(DiffFrob(Mul(XA, X, n, n, m), X), tol * Frob(X)) << what << ": X A X = X";
  EXPECT_LE(DiffFrob(AX, ConjTranspose(AX, m, m)), tol) << what << ": A X Hermitian";
  EXPECT_LE(DiffFrob(XA, ConjTranspose(XA, n, n)), tol) << what << ": X A Hermitian";
}

TEST(SvdRecords, PseudoInverseRankKernelOnKnownRank) {
  std::mt19937_64 rng(1234);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Each triple is rows, columns and the built rank k, with k never above min(m, n).
  const int shapes[][3] = {{5, 3, 3}, {3, 5, 3}, {6, 6, 6}, {7, 5, 2}, {4, 9, 1}, {8, 8, 5}, {30, 20, 7}};
  for (const auto& s : shapes)
    for (bool complex : {false, true}) {
      const int m = s[0], n = s[1], k = s[2];
      const std::string what =
          std::string(complex ? "complex " : "real ") + std::to_string(m) + "x" + std::to_string(n) + " rank " +
          std::to_string(k);
      // A = U*V' with U m x k, V n x k: rank k.
      Dense U(static_cast<size_t>(m) * k), Vt(static_cast<size_t>(k) * n);
      // Real runs put 0.0 in the imaginary part and skip drawing it, so they consume a different
      // stream from complex runs.
      for (Cx& x : U) x = {u(rng), complex ? u(rng) : 0.0};
      for (Cx& x : Vt) x = {u(rng), complex ? u(rng) : 0.0};
      const Dense A = Mul(U, Vt, m, k, n);
      Matrix* a = Comp(m, n, A);
      // The matrix is built complex, then copied into a real record, which is exact because every
      // imaginary part is zero.
      if (!complex) {
        Matrix* r = MatDef("", m, n);
        for (long i = 0; i < MatCount(a); ++i) r->real[i] = a->comp[i].re;
        MatUndef(a);
        a = r;
      }
      const double tol = 1e-10 * Frob(A);
      Matrix* x = MatPseudoInv(a, tol);
      ASSERT_EQ(x->rows, n);
      ASSERT_EQ(x->cols, m);
      ExpectPenrose(A, ToDense(x), m, n, what);
      EXPECT_EQ(MatRank(a, tol), k) << what;
      Matrix* z = MatKernel(a, tol);
      // Only the 6x6 rank-6 case gives k == max(m, n), and there the kernel is 0 rows. A
      // full-column-rank 5x3 instead expects 3 rows and 0 columns.
      if (k == std::max(m, n)) {
        EXPECT_EQ(z->rows, 0) << what;
      } else {
        ASSERT_EQ(z->rows, n) << what;
        EXPECT_EQ(z->cols, n - k) << what;
        // A Z = 0 and Z has orthonormal columns.
        const Dense az = Mul(A, ToDense(z), m, n, z->cols);
        EXPECT_LE(Frob(az), 1e-10 * Frob(A)) << what << ": A Z";
        // Z^H Z is compared with the identity by modulus, entry by entry.
        const Dense zz = Mul(ConjTranspose(ToDense(z), n, z->cols), ToDense(z), z->cols, n, z->cols);
        for (int i = 0; i < z->cols; ++i)
          for (int j = 0; j < z->cols; ++j) EXPECT_NEAR(std::abs(zz[i * z->cols + j]), i == j ? 1.0 : 0.0, 1e-12);
      }
      for (Matrix* mm : {a, x, z}) MatUndef(mm);
    }
}

TEST(SvdRecords, Norms) {
  Matrix* a = Real(2, 2, {1, -2, 3, 4}, "A");
  // Column sums are |1| + |3| = 4 and |-2| + |4| = 6, so the 1-norm is the larger one.
  EXPECT_DOUBLE_EQ(MatNorm(a, 1), 6.0);
  // A tolerance of 0.0 requires the matrix 2-norm to be the largest singular value bit for bit.
  EXPECT_NEAR(MatNorm(a, 2), MatMaxSingVal(a), 0.0);
  Matrix* v = Real(1, 3, {3, -4, 12});
  // For a vector, index p gives the p-norm of its elements: 3 + 4 + 12 = 19 and sqrt(9 + 16 + 144)
  // = 13.
  EXPECT_DOUBLE_EQ(MatNorm(v, 1), 19.0);
  EXPECT_DOUBLE_EQ(MatNorm(v, 2), 13.0);
  EXPECT_NEAR(MatNorm(v, 3), std::cbrt(27.0 + 64.0 + 1728.0), 1e-12);
  // Large elements do not overflow the sum of powers.
  Matrix* big = Real(2, 1, {3e200, 4e200});
  // Squaring 3e200 exceeds the double range, so a direct sum of squares would give infinity
  // instead of 5e200.
  EXPECT_NEAR(MatNorm(big, 2) / 5e200, 1.0, 1e-15);
  // Matrices take only index 1 or 2, while vectors take any positive integer, so 3 fails for A but
  // 0 fails for v.
  EXPECT_EQ(StderrOfJump([&] { MatNorm(a, 3); }), "\nnorm(A(2x2), 3) : Index must be 1 or 2 for matrix in MatNorm().\n");
  EXPECT_EQ(StderrOfJump([&] { MatNorm(v, 0); }),
            "\nnorm((1x3), 0) : Index must be a positive integer in MatNorm().\n");
  for (Matrix* m : {a, v, big}) MatUndef(m);
}

TEST(SvdRecords, Reports) {
  Matrix* e = MatDef("E", 0, 3);
  // The same 0x3 record is refused by each entry, and each report names its own routine.
  EXPECT_EQ(StderrOfJump([&] { MatSVD(e, SvdEntry::Svd, true, true); }),
            "\nsvd(E(0x3)) : Zero-size matrix in MatSVD().\n");
  EXPECT_EQ(StderrOfJump([&] { MatSVD(e, SvdEntry::SingVal, false, false); }),
            "\nsingval(E(0x3)) : Zero-size matrix in MatSingVal().\n");
  EXPECT_EQ(StderrOfJump([&] { MatMinSingVal(e); }), "\nminsing(E(0x3)) : Zero-size matrix in MatMinSingVal().\n");
  EXPECT_EQ(StderrOfJump([&] { MatPseudoInv(e, 0.5); }),
            "\npseudoinv(E(0x3), 0.5) : Zero-size matrix in MatPseudoInv().\n");
  EXPECT_EQ(StderrOfJump([&] { MatKernel(e, 0.5); }), "\nkernel(E(0x3), 0.5) : Zero-size matrix in MatKernel().\n");
  Matrix* wide = MatDef("W", 1, 1025);
  for (long k = 0; k < MatCount(wide); ++k) wide->real[k] = 1.0;
  // With 1025 columns the kernel's size status surfaces, and the report names Mat_SVD rather than
  // MatSVD.
  EXPECT_EQ(StderrOfJump([&] { MatSVD(wide, SvdEntry::Svd, true, true); }),
            "\nsvd(W(1x1025)) : Matrix is too large for real-time in Mat_SVD().\n");
  Matrix* b = MatDef("B", 2, 1);
  Matrix* a = MatDef("A", 3, 2);
  // A has 3 rows but B has 2, so the row check fails before any element is read.
  EXPECT_EQ(StderrOfJump([&] { MatDivLeft(a, b, 0.0); }),
            "\nA(3x2) * B(2x1) : Row number is not same in MatLeastSquare().\n");
  for (Matrix* m : {e, wide, a, b}) MatUndef(m);
}

}  // namespace
