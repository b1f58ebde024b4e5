// Property tests of the eigenvector, Schur, Hessenberg, balancing and QZ
// kernels on random real and complex matrices and pencils.
//
// Bounds held (Frobenius norms, n the order):
//   ||A V - V D||      <= 40 n EPS ||A|| ||V||     (eigenvectors)
//   ||A - U T U'||     <= 40 n EPS ||A||           (Schur and Hessenberg)
//   ||U' U - I||       <= 40 n EPS
//   ||Q' A Z - AA||    <= 40 n EPS ||A||           (QZ, the same for B)
//   ||A V - B V D||    <= 40 n EPS (||A|| + ||B|| |lambda|) ||V||, finite lambda
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "numerics/eigen_qz.h"
#include "numerics/eigen_values.h"
#include "numerics/eigen_vectors.h"
#include "numerics/kernel_types.h"

namespace {

using cd = std::complex<double>;
using CMat = std::vector<cd>;  // row-major n x n

constexpr double kFactor = 40.0;
const int kOrders[] = {1, 2, 3, 4, 7, 16, 50, 200};

CMat FromReal(const std::vector<double>& a) { return CMat(a.begin(), a.end()); }
CMat FromElems(const std::vector<CplxElem>& a) {
  CMat r;
  for (CplxElem z : a) r.emplace_back(z.re, z.im);
  return r;
}

// Plain triple-loop product of two n x n row-major matrices, in i-k-j order so the inner loop
// walks rows of b and c contiguously; at n = 200 each call costs eight million complex
// multiply-adds, which is what keeps the large orders slow.
CMat Mul(const CMat& a, const CMat& b, int n) {
  CMat c(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) {
      const cd f = a[i * n + k];
      for (int j = 0; j < n; ++j) c[i * n + j] += f * b[k * n + j];
    }
  return c;
}
// Conjugate transpose, the U' of the bounds; on real data widened by FromReal it is just the
// transpose.
CMat ConjTrans(const CMat& a, int n) {
  CMat t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[j * n + i] = std::conj(a[i * n + j]);
  return t;
}
CMat Sub(const CMat& a, const CMat& b) {
  CMat c(a.size());
  for (size_t k = 0; k < a.size(); ++k) c[k] = a[k] - b[k];
  return c;
}
// Sums the squared moduli (std::norm gives |z|^2) and takes the root, so a single element 3 + 4i
// gives 5.
double Frob(const CMat& a) {
  double s = 0.0;
  for (cd z : a) s += std::norm(z);
  return std::sqrt(s);
}
CMat Identity(int n) {
  CMat e(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) e[i * n + i] = 1.0;
  return e;
}
// Puts the eigenvalues on a diagonal so that V D scales column j of V by lambda_j, matching A v_j
// = lambda_j v_j column by column.
CMat Diag(const std::vector<CplxElem>& d) {
  const int n = static_cast<int>(d.size());
  CMat m(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) m[i * n + i] = {d[i].re, d[i].im};
  return m;
}

std::vector<double> RandomReal(int n, std::mt19937& gen) {
  std::normal_distribution<double> g;
  std::vector<double> a(static_cast<size_t>(n) * n);
  for (double& x : a) x = g(gen);
  return a;
}
// Each element draws its real part and then its imaginary part, both standard normal, so the draw
// order fixes the matrix for a given seed.
std::vector<CplxElem> RandomComplex(int n, std::mt19937& gen) {
  std::normal_distribution<double> g;
  std::vector<CplxElem> a(static_cast<size_t>(n) * n);
  for (CplxElem& x : a) x = {g(gen), g(gen)};
  return a;
}
// D A D^-1 with D = diag(2^e), e spread over +-k: the spectrum stays, the norm
// is dominated by a few huge elements unless balancing undoes the scaling.
std::vector<double> BadlyScaled(int n, int k, std::mt19937& gen) {
  // Element (i, j) is multiplied by 2^(ex[i] - ex[j]); ldexp scales by a power of two without
  // rounding, so with k = 40 an element can grow or shrink by up to 2^80 while the eigenvalues
  // stay those of the unscaled matrix.
  std::vector<double> a = RandomReal(n, gen);
  std::uniform_int_distribution<int> e(-k, k);
  std::vector<int> ex(n);
  for (int& x : ex) x = e(gen);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = std::ldexp(a[i * n + j], ex[i] - ex[j]);
  return a;
}

// The tolerance grows linearly with the order: n = 1 gives 40 EPS, n = 200 gives 8000 EPS.
double Tol(int n) { return kFactor * n * KERNEL_EPS; }

// Eigenvalues must come by descending real part, with ties broken by descending imaginary part,
// e.g. 3, then 1 + 2i, then 1 - 2i. ASSERT in a void helper leaves only the helper, so the first
// out-of-order pair ends this check while the calling test runs on.
void ExpectSorted(const std::vector<CplxElem>& lambda) {
  for (size_t k = 1; k < lambda.size(); ++k) {
    ASSERT_GE(lambda[k - 1].re, lambda[k].re) << k;
    if (lambda[k - 1].re == lambda[k].re) {
      ASSERT_GE(lambda[k - 1].im, lambda[k].im) << k;
    }
  }
}

// One whole-matrix residual against ||A|| ||V||, then, only when unit_columns is set, each column
// of V must have length 1 within Tol(n); callers with complex kernels pass false, so their column
// scaling is left unchecked.
void ExpectEigResidual(const CMat& a, const std::vector<CplxElem>& lambda, const CMat& v, int n, bool unit_columns) {
  const double r = Frob(Sub(Mul(a, v, n), Mul(v, Diag(lambda), n)));
  EXPECT_LE(r, Tol(n) * Frob(a) * Frob(v)) << "n = " << n;
  if (unit_columns)
    for (int j = 0; j < n; ++j) {
      double len = 0.0;
      for (int i = 0; i < n; ++i) len += std::norm(v[i * n + j]);
      EXPECT_NEAR(std::sqrt(len), 1.0, Tol(n)) << "column " << j;
    }
  ExpectSorted(lambda);
}

void ExpectUnitary(const CMat& u, int n) {
  EXPECT_LE(Frob(Sub(Mul(ConjTrans(u, n), u, n), Identity(n))), Tol(n)) << "n = " << n;
}

// Zeros below the diagonal offset by `band` (1: Hessenberg, 0: triangular).
// Quasi-triangular: in addition, no two consecutive subdiagonal elements above
// the iteration's negligibility level EPS * (|t(i-1,i-1)| + |t(i,i)|), which
// the iteration splits at without clearing.
void ExpectPattern(const CMat& t, int n, int band, const char* what) {
  // Only elements with j < i - band are checked, so for band 1 the scan begins at row 2. ASSERT_EQ
  // against exact zero means the kernels must store true zeros there, not merely tiny values.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i - band; ++j) ASSERT_EQ(t[i * n + j], cd(0.0)) << what << " (" << i << ", " << j << ")";
}
void ExpectQuasiTriangular(const CMat& t, int n) {
  ExpectPattern(t, n, 1, "quasi-triangular");
  // A subdiagonal counts as nonzero when it exceeds EPS times the sum of the moduli of the two
  // diagonal elements beside it.
  auto live = [&](int i) {
    return std::abs(t[i * n + i - 1]) > KERNEL_EPS * (std::abs(t[(i - 1) * n + i - 1]) + std::abs(t[i * n + i]));
  };
  // A 2 x 2 block needs one live subdiagonal; two in a row would leave a 3 x 3 block undeflated.
  // For n <= 2 the loop body never runs.
  for (int i = 1; i + 1 < n; ++i) EXPECT_FALSE(live(i) && live(i + 1)) << "consecutive subdiagonals at " << i;
}

TEST(EigenDecomp, RealEigenvectorsSolveTheProblem) {
  // Every test seeds its own generator with a fixed number, so a failure repeats on the same
  // build.
  std::mt19937 gen(11);
  for (int n : kOrders) {
    const std::vector<double> a = RandomReal(n, gen);
    // h is a working copy because Mat_Eig writes into its first argument; a stays the original for
    // the residual.
    std::vector<double> h = a, z(a.size());
    std::vector<CplxElem> lambda(n), v(a.size());
    ASSERT_EQ(Mat_Eig(h.data(), n, z.data(), lambda.data(), v.data()), KERNEL_OK) << n;
    ExpectEigResidual(FromReal(a), lambda, FromElems(v), n, true);
  }
}

TEST(EigenDecomp, BalancingKeepsBadlyScaledMatricesAccurate) {
  std::mt19937 gen(12);
  for (int n : {5, 20, 60}) {
    const std::vector<double> a = BadlyScaled(n, 40, gen);
    std::vector<double> h = a, z(a.size());
    std::vector<CplxElem> lambda(n), v(a.size());
    ASSERT_EQ(Mat_Eig(h.data(), n, z.data(), lambda.data(), v.data()), KERNEL_OK);
    // Column by column against the size of its own eigenvalue problem: the
    // whole-matrix norm would hide errors in the tiny columns.
    const CMat A = FromReal(a), V = FromElems(v);
    const CMat AV = Mul(A, V, n);
    // Each column j is held to its own problem: scale sums, row by row, the absolute terms |a_ik
    // v_kj| of A v_j, which bounds the rounding in that product without the cancellation that
    // shrinks |A v_j| itself.
    for (int j = 0; j < n; ++j) {
      double r = 0.0, scale = 0.0;
      for (int i = 0; i < n; ++i) {
        const cd lv = cd(lambda[j].re, lambda[j].im) * V[i * n + j];
        r += std::norm(AV[i * n + j] - lv);
        double row = 0.0;
        for (int k = 0; k < n; ++k) row += std::abs(A[i * n + k] * V[k * n + j]);
        scale += row * row;
      }
      // The |lambda_j| term covers the rounding of lambda_j v_j, the other side of the residual.
      EXPECT_LE(std::sqrt(r), Tol(n) * (std::sqrt(scale) + std::abs(cd(lambda[j].re, lambda[j].im))))
          << "n = " << n << " column " << j;
    }
    // Balancing alone: B = T^-1 A T exactly (powers of 2) and a smaller norm.
    std::vector<double> b = a, scale(n);
    // Mat_Balance overwrites b with the balanced matrix and returns the diagonal of T in scale.
    ASSERT_EQ(Mat_Balance(b.data(), n, scale.data()), KERNEL_OK);
    double na = 0.0, nb = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Division by scale[i] then multiplication by scale[j] is exact when both are powers of
        // two, which is why plain equality is required.
        EXPECT_EQ(b[i * n + j], a[i * n + j] / scale[i] * scale[j]);
        na += std::fabs(a[i * n + j]);
        nb += std::fabs(b[i * n + j]);
      }
    // The entrywise absolute sum must drop more than a thousandfold, which the 2^80-wide scaling
    // leaves plenty of room for.
    EXPECT_LT(nb, na / 1000.0);
  }
}

TEST(EigenDecomp, BalancingLeavesABalancedMatrixAlone) {
  // The matrix is symmetric, so every row already matches its column in size; balancing must leave
  // b equal to a and return unit scales.
  const std::vector<double> a = {4, 1, 2, 1, 3, 1, 2, 1, 5};
  std::vector<double> b = a, scale(3);
  ASSERT_EQ(Mat_Balance(b.data(), 3, scale.data()), KERNEL_OK);
  EXPECT_EQ(b, a);
  EXPECT_EQ(scale, std::vector<double>(3, 1.0));
  // Row-major c = [[1, 64i], [1/64, 2 + 2i]].
  std::vector<CplxElem> c = {{1, 0}, {0, 64}, {1.0 / 64, 0}, {2, 2}}, cb = c;
  double cs[2];
  ASSERT_EQ(C_Mat_Balance(cb.data(), 2, cs), KERNEL_OK);
  // |c12| = 64 and |c21| = 1/64 meet at 1 with T = diag(64, 1).
  EXPECT_EQ(cs[0], 64.0);
  EXPECT_EQ(cs[1], 1.0);
  // Tracing b(i, j) = c(i, j) / T(i) * T(j): 64i * 1 / 64 = i, and 1/64 * 64 / 1 = 1; the diagonal
  // is untouched, so 2 + 2i stays.
  EXPECT_EQ(cb[1].im, 1.0);
  EXPECT_EQ(cb[2].re, 1.0);
  EXPECT_EQ(cb[3].re, 2.0);
}

TEST(EigenDecomp, ComplexEigenvectorsSolveTheProblem) {
  std::mt19937 gen(13);
  for (int n : kOrders) {
    const std::vector<CplxElem> a = RandomComplex(n, gen);
    std::vector<CplxElem> h = a, lambda(n), v(a.size());
    // Starting at -1 shows that the kernel wrote the count; random matrices are expected to need
    // no zero divisions.
    int zero_divisions = -1;
    ASSERT_EQ(C_Mat_Eig(h.data(), n, lambda.data(), v.data(), &zero_divisions), KERNEL_OK) << n;
    EXPECT_EQ(zero_divisions, 0);
    ExpectEigResidual(FromElems(a), lambda, FromElems(v), n, false);
  }
}

TEST(EigenDecomp, EigenvaluesAgreeWithTheValuesOnlyKernels) {
  std::mt19937 gen(14);
  const int n = 30;
  const std::vector<double> a = RandomReal(n, gen);
  std::vector<double> h = a, z(a.size());
  std::vector<CplxElem> with(n), without(n), v(a.size());
  ASSERT_EQ(Mat_Eig(h.data(), n, z.data(), with.data(), v.data()), KERNEL_OK);
  // The values-only kernel is handed the const original a, so it cannot overwrite it; both kernels
  // sort the same way, so eigenvalues are compared index by index to an absolute 1e-10.
  ASSERT_EQ(Mat_EigVal(a.data(), n, n, without.data(), nullptr), KERNEL_OK);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(with[k].re, without[k].re, 1e-10) << k;
    EXPECT_NEAR(with[k].im, without[k].im, 1e-10) << k;
  }
}

TEST(EigenDecomp, ComplexPairsGiveConjugateUnitColumns) {
  // Eigenvalues 1 +- 2i, then 3.
  const std::vector<double> a = {1, 2, 0, -2, 1, 0, 1, 1, 3};
  std::vector<double> h = a, z(9);
  std::vector<CplxElem> lambda(3), v(9);
  ASSERT_EQ(Mat_Eig(h.data(), 3, z.data(), lambda.data(), v.data()), KERNEL_OK);
  EXPECT_NEAR(lambda[0].re, 3.0, 1e-14);
  EXPECT_NEAR(lambda[1].re, 1.0, 1e-14);
  EXPECT_NEAR(lambda[1].im, 2.0, 1e-14);
  EXPECT_NEAR(lambda[2].im, -2.0, 1e-14);
  for (int i = 0; i < 3; ++i) {
    // Exact equality: the column for 1 - 2i must be the elementwise conjugate of the column for 1
    // + 2i, to the last bit.
    EXPECT_EQ(v[i * 3 + 1].re, v[i * 3 + 2].re);
    EXPECT_EQ(v[i * 3 + 1].im, -v[i * 3 + 2].im);
  }
  ExpectEigResidual(FromReal(a), lambda, FromElems(v), 3, true);
}

TEST(EigenDecomp, SchurAndHessenbergFormsOfRealMatrices) {
  std::mt19937 gen(15);
  for (int n : kOrders) {
    const std::vector<double> a = RandomReal(n, gen);
    std::vector<double> t = a, u(a.size());
    // Mat_Schur replaces t with the quasi-triangular T and fills u with the orthogonal U such that
    // A = U T U'.
    ASSERT_EQ(Mat_Schur(t.data(), n, u.data()), KERNEL_OK) << n;
    const CMat A = FromReal(a), T = FromReal(t), U = FromReal(u);
    EXPECT_LE(Frob(Sub(A, Mul(Mul(U, T, n), ConjTrans(U, n), n))), Tol(n) * Frob(A)) << n;
    ExpectUnitary(U, n);
    ExpectQuasiTriangular(T, n);

    std::vector<double> h = a, q(a.size());
    // The Hessenberg reduction runs on a fresh copy of a, apart from the Schur call, and must meet
    // the same similarity and orthogonality bounds.
    ASSERT_EQ(Mat_Hessenberg(h.data(), n, q.data()), KERNEL_OK);
    const CMat H = FromReal(h), Q = FromReal(q);
    EXPECT_LE(Frob(Sub(A, Mul(Mul(Q, H, n), ConjTrans(Q, n), n))), Tol(n) * Frob(A)) << n;
    ExpectUnitary(Q, n);
    ExpectPattern(H, n, 1, "Hessenberg");
  }
}

TEST(EigenDecomp, SchurAndHessenbergFormsOfComplexMatrices) {
  std::mt19937 gen(16);
  for (int n : kOrders) {
    const std::vector<CplxElem> a = RandomComplex(n, gen);
    std::vector<CplxElem> t = a, u(a.size());
    int zero_divisions = -1;
    ASSERT_EQ(C_Mat_Schur(t.data(), n, u.data(), &zero_divisions), KERNEL_OK) << n;
    const CMat A = FromElems(a), T = FromElems(t), U = FromElems(u);
    EXPECT_LE(Frob(Sub(A, Mul(Mul(U, T, n), ConjTrans(U, n), n))), Tol(n) * Frob(A)) << n;
    ExpectUnitary(U, n);
    // The complex Schur form has no 2 x 2 blocks, so band 0: everything below the diagonal must be
    // zero.
    ExpectPattern(T, n, 0, "triangular");

    std::vector<CplxElem> h = a, q(a.size());
    ASSERT_EQ(C_Mat_Hessenberg(h.data(), n, q.data()), KERNEL_OK);
    const CMat H = FromElems(h), Q = FromElems(q);
    EXPECT_LE(Frob(Sub(A, Mul(Mul(Q, H, n), ConjTrans(Q, n), n))), Tol(n) * Frob(A)) << n;
    ExpectUnitary(Q, n);
    ExpectPattern(H, n, 1, "Hessenberg");
  }
}

// Columns are checked one at a time, each against its own lambda; since a finite-lambda column
// must have unit length, the ||V|| factor of the bound becomes 1.
void ExpectPencilResidual(const CMat& a, const CMat& b, const std::vector<CplxElem>& lambda, const CMat& v, int n) {
  const CMat av = Mul(a, v, n), bv = Mul(b, v, n);
  const double na = Frob(a), nb = Frob(b);
  for (int j = 0; j < n; ++j) {
    const cd l(lambda[j].re, lambda[j].im);
    // Infinite or NaN eigenvalues, which a zero beta produces, have no finite residual to test and
    // are skipped.
    if (!std::isfinite(l.real()) || !std::isfinite(l.imag())) continue;
    double r = 0.0, len = 0.0;
    for (int i = 0; i < n; ++i) {
      r += std::norm(av[i * n + j] - l * bv[i * n + j]);
      len += std::norm(v[i * n + j]);
    }
    EXPECT_NEAR(std::sqrt(len), 1.0, Tol(n)) << "column " << j;
    EXPECT_LE(std::sqrt(r), Tol(n) * (na + nb * std::abs(l))) << "n = " << n << " column " << j;
  }
}

TEST(EigenDecomp, RealQZDecomposesRandomPencils) {
  std::mt19937 gen(17);
  for (int n : kOrders) {
    const std::vector<double> a = RandomReal(n, gen), b = RandomReal(n, gen);
    // The real QZ kernel is given a work array of 3 n^2 doubles.
    std::vector<double> aa = a, bb = b, q(a.size()), z(a.size()), work(3 * a.size());
    std::vector<CplxElem> lambda(n), v(a.size());
    ASSERT_EQ(Mat_QZ(aa.data(), bb.data(), n, q.data(), z.data(), lambda.data(), v.data(), work.data()), KERNEL_OK)
        << n;
    const CMat A = FromReal(a), B = FromReal(b), Q = FromReal(q), Z = FromReal(z);
    const CMat AA = FromReal(aa), BB = FromReal(bb);
    // Q' A Z must reproduce the returned AA, and Q' B Z the returned BB; with Q and Z orthogonal,
    // this is the generalized Schur form.
    EXPECT_LE(Frob(Sub(Mul(Mul(ConjTrans(Q, n), A, n), Z, n), AA)), Tol(n) * Frob(A)) << n;
    EXPECT_LE(Frob(Sub(Mul(Mul(ConjTrans(Q, n), B, n), Z, n), BB)), Tol(n) * Frob(B)) << n;
    ExpectUnitary(Q, n);
    ExpectUnitary(Z, n);
    ExpectQuasiTriangular(AA, n);
    // AA may keep 2 x 2 blocks for complex pairs, while BB must be strictly upper triangular.
    ExpectPattern(BB, n, 0, "triangular");
    ExpectSorted(lambda);
    ExpectPencilResidual(A, B, lambda, FromElems(v), n);
  }
}

TEST(EigenDecomp, QZWithTheIdentityGivesTheStandardEigenvalues) {
  std::mt19937 gen(18);
  const int n = 12;
  const std::vector<double> a = RandomReal(n, gen);
  std::vector<double> aa = a, bb(a.size(), 0.0), q(a.size()), z(a.size());
  for (int i = 0; i < n; ++i) bb[i * n + i] = 1.0;
  std::vector<CplxElem> general(n), standard(n);
  ASSERT_EQ(Mat_QZ(aa.data(), bb.data(), n, q.data(), z.data(), general.data(), nullptr, nullptr), KERNEL_OK);
  ASSERT_EQ(Mat_EigVal(a.data(), n, n, standard.data(), nullptr), KERNEL_OK);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(general[k].re, standard[k].re, 1e-10) << k;
    EXPECT_NEAR(general[k].im, standard[k].im, 1e-10) << k;
  }
}

TEST(EigenDecomp, SingularBGivesInfiniteAndUndeterminedEigenvalues) {
  // [1,0;0,0] x = lambda [0,0;0,1] x: lambda = 0 and one infinite value.
  std::vector<double> a = {1, 0, 0, 0}, b = {0, 0, 0, 1}, q(4), z(4);
  std::vector<CplxElem> lambda(2);
  ASSERT_EQ(Mat_QZ(a.data(), b.data(), 2, q.data(), z.data(), lambda.data(), nullptr, nullptr), KERNEL_OK);
  int infinite = 0, zero = 0;
  for (CplxElem l : lambda) {
    if (std::isinf(l.re)) {
      ++infinite;
      // The infinite eigenvalue must be negative infinity with a NaN imaginary part, not +inf.
      EXPECT_LT(l.re, 0.0);  // the language's Inf is the logarithm of 0
      EXPECT_TRUE(std::isnan(l.im));
    } else if (l.re == 0.0 && l.im == 0.0) {
      ++zero;
    }
  }
  EXPECT_EQ(infinite, 1);
  EXPECT_EQ(zero, 1);
  // alpha = 0 and beta = 0: undetermined in both parts.
  const CplxElem u = Mat_QZValue(0.0, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(u.re) && std::isnan(u.im));
  // A nonzero numerator over a zero beta gives negative infinity in both parts, although both of
  // its parts are positive.
  const CplxElem w = Mat_QZValue(1.0, 2.0, 0.0);
  EXPECT_TRUE(w.re < 0 && std::isinf(w.re) && w.im < 0 && std::isinf(w.im));
}

// The eigenvectors of a complex pencil are null-space bases of A - lambda B,
// one SVD per eigenvalue: they are checked on the orders where that stays quick.
TEST(EigenDecomp, ComplexQZDecomposesRandomPencils) {
  std::mt19937 gen(19);
  for (int n : kOrders) {
    // Eigenvectors are asked for only up to n = 50; at 200 v is passed as nullptr and only the
    // decomposition and values are checked.
    const bool vectors = n <= 50;
    const std::vector<CplxElem> a = RandomComplex(n, gen), b = RandomComplex(n, gen);
    std::vector<CplxElem> aa = a, bb = b, q(a.size()), z(a.size()), lambda(n), v(a.size());
    // Starting at true means a kernel that never writes the flag does not pass as success; the
    // failure message then names vectors or values.
    bool vectors_failed = true;
    // Besides the working copies aa and bb, the kernel receives the untouched a and b, from which
    // the eigenvectors are computed.
    ASSERT_EQ(C_Mat_QZ(aa.data(), bb.data(), n, q.data(), z.data(), lambda.data(), a.data(), b.data(),
                       vectors ? v.data() : nullptr, &vectors_failed),
              KERNEL_OK)
        << n << (vectors_failed ? " vectors" : " values");
    const CMat A = FromElems(a), B = FromElems(b), Q = FromElems(q), Z = FromElems(z);
    EXPECT_LE(Frob(Sub(Mul(Mul(ConjTrans(Q, n), A, n), Z, n), FromElems(aa))), Tol(n) * Frob(A)) << n;
    EXPECT_LE(Frob(Sub(Mul(Mul(ConjTrans(Q, n), B, n), Z, n), FromElems(bb))), Tol(n) * Frob(B)) << n;
    ExpectUnitary(Q, n);
    ExpectUnitary(Z, n);
    ExpectPattern(FromElems(aa), n, 0, "triangular");
    ExpectPattern(FromElems(bb), n, 0, "triangular");
    ExpectSorted(lambda);
    if (vectors) ExpectPencilResidual(A, B, lambda, FromElems(v), n);
  }
}

TEST(EigenDecomp, ComplexPencilVectorsStopAtAZeroEigenvalue) {
  // diag(2i, 0, 1) against I: the walk stops at lambda = 0, so only two of the
  // three columns are gathered and the vectors are refused.
  const int n = 3;
  // a = diag(2i, 0, 1) against b = I, so the eigenvalues are 1, 2i and 0.
  std::vector<CplxElem> a(9, CplxElem{0, 0}), b(9, CplxElem{0, 0});
  a[0] = {0, 2};
  a[8] = {1, 0};
  for (int i = 0; i < n; ++i) b[i * n + i] = {1, 0};
  std::vector<CplxElem> aa = a, bb = b, q(9), z(9), lambda(n), v(9);
  bool vectors_failed = false;
  // The call as a whole reports no convergence, and the flag marks the vectors as the part that
  // failed.
  EXPECT_EQ(C_Mat_QZ(aa.data(), bb.data(), n, q.data(), z.data(), lambda.data(), a.data(), b.data(), v.data(),
                     &vectors_failed),
            KERNEL_NO_CONVERGENCE);
  EXPECT_TRUE(vectors_failed);
  // Without the zero eigenvalue every column is found.
  a[4] = {-1, 0};
  // aa and bb are reset because the failed call overwrote them.
  aa = a;
  bb = b;
  EXPECT_EQ(C_Mat_QZ(aa.data(), bb.data(), n, q.data(), z.data(), lambda.data(), a.data(), b.data(), v.data(),
                     &vectors_failed),
            KERNEL_OK);
  EXPECT_FALSE(vectors_failed);
  // A diagonal pencil needs no iteration, so the eigenvalues come out exactly.
  EXPECT_EQ(lambda[0].re, 1.0);
  EXPECT_EQ(lambda[1].im, 2.0);
  EXPECT_EQ(lambda[2].re, -1.0);
  ExpectPencilResidual(FromElems(a), FromElems(b), lambda, FromElems(v), n);
}

TEST(EigenDecomp, RefusalsLeaveTheWorkUndone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Row-major [[1, NaN], [0, 1]]: the NaN must make each iterative kernel report no convergence
  // rather than return a result.
  std::vector<double> a = {1, nan, 0, 1}, z(4), b = {1, 0, 0, 1}, q(4);
  std::vector<CplxElem> lambda(2), v(4);
  EXPECT_EQ(Mat_Eig(a.data(), 2, z.data(), lambda.data(), v.data()), KERNEL_NO_CONVERGENCE);
  // a is refilled before each call because the refused call may have altered it.
  a = {1, nan, 0, 1};
  EXPECT_EQ(Mat_Schur(a.data(), 2, z.data()), KERNEL_NO_CONVERGENCE);
  a = {1, nan, 0, 1};
  EXPECT_EQ(Mat_QZ(a.data(), b.data(), 2, q.data(), z.data(), lambda.data(), nullptr, nullptr), KERNEL_NO_CONVERGENCE);
  // Orders above the work-array capacity are refused before any element is read.
  const int big = KERNEL_WORK_MAX + 1;
  double scale[1];
  // Passing nullptr for every array shows that the size check comes before any pointer is used.
  EXPECT_EQ(Mat_Balance(nullptr, big, scale), KERNEL_TOO_LARGE);
  EXPECT_EQ(Mat_Hessenberg(nullptr, big, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(Mat_Schur(nullptr, big, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(Mat_Eig(nullptr, big, nullptr, nullptr, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(C_Mat_Eig(nullptr, big, nullptr, nullptr, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(Mat_QZ(nullptr, nullptr, big, nullptr, nullptr, nullptr, nullptr, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(C_Mat_QZ(nullptr, nullptr, big, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            KERNEL_TOO_LARGE);
}

TEST(EigenDecomp, CompanionMatrixRoots) {
  // s^2 - 3 s + 2 = (s - 1)(s - 2); s^3 + 1 has -1 and (1 +- sqrt(3) i) / 2.
  const double p2[] = {2, -3, 1};
  CplxElem roots[3];
  // Roots follow the descending sort order, so 2 comes before 1.
  ASSERT_EQ(Mat_CompanionEigVal(p2, 2, roots, nullptr), KERNEL_OK);
  EXPECT_NEAR(roots[0].re, 2.0, 1e-14);
  EXPECT_NEAR(roots[1].re, 1.0, 1e-14);
  // Roots of s^3 = -1 sort as 0.5 + 0.866i, then 0.5 - 0.866i (tie on the real part, larger
  // imaginary first), then -1.
  const double p3[] = {2, 0, 0, 2};  // 2 s^3 + 2: a leading coefficient other than 1
  ASSERT_EQ(Mat_CompanionEigVal(p3, 3, roots, nullptr), KERNEL_OK);
  EXPECT_NEAR(roots[0].re, 0.5, 1e-14);
  EXPECT_NEAR(roots[0].im, std::sqrt(3.0) / 2, 1e-14);
  EXPECT_NEAR(roots[2].re, -1.0, 1e-14);
  // Degree 0 has no companion matrix and is refused as zero size.
  EXPECT_EQ(Mat_CompanionEigVal(p3, 0, roots, nullptr), KERNEL_ZERO_SIZE);
  // (s - i)(s - 2): s^2 - (2 + i) s + 2i.
  const CplxElem c[] = {{0, 2}, {-2, -1}, {1, 0}};
  int zero_divisions = -1;
  ASSERT_EQ(C_Mat_CompanionEigVal(c, 2, roots, nullptr, &zero_divisions), KERNEL_OK);
  // The roots 2 and i sort by real part, so 2 comes first and i second.
  EXPECT_NEAR(roots[0].re, 2.0, 1e-14);
  EXPECT_NEAR(roots[1].im, 1.0, 1e-14);
}

}  // namespace
