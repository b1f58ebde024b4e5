// Eigenvalue kernels (balancing, Hessenberg reduction, HQR and COMQR) and the
// definiteness tests built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "classes/matrix.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "numerics/eigen_values.h"
#include "numerics/lu.h"
#include "operators/matrix_definite.h"

namespace {

using cd = std::complex<double>;
using RealMat = std::vector<double>;
using CplxMat = std::vector<CplxElem>;

cd ToStd(CplxElem z) { return {z.re, z.im}; }
CplxElem FromStd(cd z) { return {z.real(), z.imag()}; }

// Sums the absolute values of every element, not the largest column sum. For example {1, -2, 3, 0}
// gives 6. The tests multiply their relative tolerances by it so that a tolerance grows with the
// size of the matrix's entries.
double Norm1(const RealMat& a) {
  double s = 0.0;
  for (double x : a) s += std::fabs(x);
  return s;
}
double Norm1(const CplxMat& a) {
  double s = 0.0;
  for (CplxElem x : a) s += std::abs(ToStd(x));
  return s;
}

// Row-major n x n product in i-k-j order. Each a[i][k] is spread over row i of c, which is why c
// must start at zero.
RealMat MatMulSquare(const RealMat& a, const RealMat& b, int n) {
  RealMat c(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k)
      for (int j = 0; j < n; ++j) c[i * n + j] += a[i * n + k] * b[k * n + j];
  return c;
}
// The complex product sums each dot product in std::complex and converts it only once, when it is
// stored.
CplxMat MatMulSquare(const CplxMat& a, const CplxMat& b, int n) {
  CplxMat c(static_cast<size_t>(n) * n, CplxElem{0.0, 0.0});
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      cd s = 0.0;
      for (int k = 0; k < n; ++k) s += ToStd(a[i * n + k]) * ToStd(b[k * n + j]);
      c[i * n + j] = FromStd(s);
    }
  return c;
}

// S * D * S^-1 for a well-conditioned random S: a full matrix whose spectrum is
// that of the (block) diagonal D.
RealMat Similar(const RealMat& d, int n, std::mt19937& gen) {
  // S is 2 on the diagonal plus uniform noise in (-0.5, 0.5) divided by sqrt(n). The division
  // keeps the random part small next to the diagonal as n grows.
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  RealMat s(static_cast<size_t>(n) * n), inv(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s[i * n + j] = (i == j ? 2.0 : 0.0) + u(gen) / std::sqrt(n);
  // A failed inversion is only recorded as a test failure. The product below is still formed from
  // whatever inv holds.
  EXPECT_EQ(Mat_Inv(inv.data(), s.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
  return MatMulSquare(MatMulSquare(s, d, n), inv, n);
}
CplxMat Similar(const CplxMat& d, int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  CplxMat s(static_cast<size_t>(n) * n), inv(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) s[i * n + j] = {(i == j ? 2.0 : 0.0) + u(gen) / std::sqrt(n), u(gen) / std::sqrt(n)};
  EXPECT_EQ(C_Mat_Inv(inv.data(), s.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
  return MatMulSquare(MatMulSquare(s, d, n), inv, n);
}

// Runs the real driver on a row-major n x n operand and checks for KERNEL_OK. It converts the n
// eigenvalues to std::complex in the order the kernel returned them.
std::vector<cd> RealEigenvalues(const RealMat& a, int n) {
  std::vector<CplxElem> lambda(n);
  EXPECT_EQ(Mat_EigVal(a.data(), n, n, lambda.data(), nullptr), KERNEL_OK);
  std::vector<cd> r;
  for (CplxElem z : lambda) r.push_back(ToStd(z));
  return r;
}
std::vector<cd> ComplexEigenvalues(const CplxMat& a, int n) {
  std::vector<CplxElem> lambda(n);
  // Starts at -1, so the check below that it is 0 also proves the kernel wrote the counter.
  int zero_divisions = -1;
  EXPECT_EQ(C_Mat_EigVal(a.data(), n, n, lambda.data(), nullptr, &zero_divisions), KERNEL_OK);
  EXPECT_EQ(zero_divisions, 0);
  std::vector<cd> r;
  for (CplxElem z : lambda) r.push_back(ToStd(z));
  return r;
}

// The defined result order: real parts descending, ties by imaginary part descending.
void ExpectSortedOrder(const std::vector<cd>& lambda) {
  // Checks adjacent pairs only. The imaginary parts are compared only when the real parts tie
  // exactly.
  for (size_t k = 1; k < lambda.size(); ++k) {
    EXPECT_GE(lambda[k - 1].real(), lambda[k].real()) << "position " << k;
    if (lambda[k - 1].real() == lambda[k].real()) {
      EXPECT_GE(lambda[k - 1].imag(), lambda[k].imag());
    }
  }
}

// Every expected eigenvalue matched by a distinct computed one within tol.
void ExpectSameSpectrum(std::vector<cd> computed, const std::vector<cd>& expected, double tol) {
  // The match is greedy. Each expected value takes the nearest computed value left, which is then
  // erased. A repeated value such as {3, 3} therefore needs two computed entries near 3. computed
  // is taken by value, so the caller's vector is untouched.
  ASSERT_EQ(computed.size(), expected.size());
  for (cd e : expected) {
    auto best = std::min_element(computed.begin(), computed.end(),
                                 [e](cd x, cd y) { return std::abs(x - e) < std::abs(y - e); });
    EXPECT_LE(std::abs(*best - e), tol) << "expected " << e << ", nearest " << *best;
    computed.erase(best);
  }
}

// The sum is checked against the trace with an absolute tolerance of 1e-13 * scale. The product is
// checked against det with a relative tolerance of 1e-9, but |det| is floored at 1e-3. For
// example, det = 1e-6 gets the absolute tolerance 1e-12, not 1e-15.
void ExpectTraceAndDeterminant(const std::vector<cd>& lambda, cd trace, cd det, double scale) {
  cd sum = 0.0, product = 1.0;
  for (cd z : lambda) {
    sum += z;
    product *= z;
  }
  EXPECT_LE(std::abs(sum - trace), 1e-13 * scale) << "sum " << sum << " trace " << trace;
  EXPECT_LE(std::abs(product - det), 1e-9 * std::max(std::abs(det), 1e-3)) << "product " << product << " det " << det;
}

// Captures stderr and stdout around f and catches a KivoJump. It checks that a jump happened
// exactly when expect_jump says, then returns only the stderr text.
template <class F>
std::string Stderr(F f, bool expect_jump) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  bool jumped = false;
  try {
    f();
  } catch (const KivoJump&) {
    jumped = true;
  }
  // Ends the stdout capture started above. What was printed there is dropped.
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(jumped, expect_jump);
  return err;
}

// ---- known spectra ------------------------------------------------------------------------

struct KnownReal {
  // Label shown through SCOPED_TRACE when a case fails.
  const char* what;
  int n;
  RealMat a;
  std::vector<cd> expected;  // in the defined result order
  // Relative tolerance, multiplied by max(1, Norm1(a)). A value of 0 also asks for exact values in
  // exact positions.
  double tol;
};

TEST(EigenValues, RealMatricesWithKnownSpectraInTheDefinedOrder) {
  // The tridiagonal case uses the eigenvalues 2 - 2cos(k*pi/5), k = 1..4. They are listed in
  // descending order, so 2 + 2cos(pi/5) comes first.
  const double c = std::cos(M_PI / 5), s2 = std::sqrt(2.0);
  const std::vector<KnownReal> cases = {
      {"1 x 1", 1, {-7.5}, {-7.5}, 0.0},
      {"diagonal", 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, {3, 2, 1}, 0.0},
      {"upper triangular", 4, {4, 1, 2, 3, 0, -1, 5, 6, 0, 0, 2, 7, 0, 0, 0, 0.5}, {4, 2, 0.5, -1}, 0.0},
      {"lower triangular", 3, {-2, 0, 0, 7, 5, 0, 1, 3, 1}, {5, 1, -2}, 0.0},
      {"symmetric tridiagonal 2,-1", 4, {2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 2, -1, 0, 0, -1, 2},
       {2 + 2 * c, 2 + 2 * std::cos(2 * M_PI / 5), 2 - 2 * std::cos(2 * M_PI / 5), 2 - 2 * c}, 1e-14},
      {"symmetric with equal eigenvalues", 3, {2, 1, 1, 1, 2, 1, 1, 1, 2}, {4, 1, 1}, 1e-14},
      {"rotation block", 2, {0, 1, -1, 0}, {cd(0, 1), cd(0, -1)}, 1e-15},
      {"two rotation blocks", 4, {1, 2, 0, 0, -2, 1, 0, 0, 0, 0, -3, 0.5, 0, 0, -0.5, -3},
       {cd(1, 2), cd(1, -2), cd(-3, 0.5), cd(-3, -0.5)}, 1e-14},
      {"companion of (x-1)(x-2)(x-3)(x-4)", 4, {10, -35, 50, -24, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
       {4, 3, 2, 1}, 1e-12},
      {"companion of x^3 - 1", 3, {0, 0, 1, 1, 0, 0, 0, 1, 0},
       {1, cd(-0.5, std::sqrt(3) / 2), cd(-0.5, -std::sqrt(3) / 2)}, 1e-14},
      {"badly scaled", 2, {1, 1e10, 1e-10, 1}, {2, 0}, 1e-14},
      {"defective 2 x 2 (Jordan block, rotated)", 2, {3 - 0.5, 0.5, -0.5, 3 + 0.5}, {3, 3}, 1e-7},
      {"nilpotent with full pattern", 3, {1, 1, 1, -2, -2, -2, 1, 1, 1}, {0, 0, 0}, 1e-5},
      {"cyclic permutation", 3, {0, 1, 0, 0, 0, 1, 1, 0, 0},
       {1, cd(-0.5, std::sqrt(3) / 2), cd(-0.5, -std::sqrt(3) / 2)}, 1e-14},
      {"isolated eigenvalues around a block", 4, {5, 1, 2, 3, 0, 0, 2, 4, 0, -1, 0, 6, 0, 0, 0, -1},
       {5, cd(0, s2), cd(0, -s2), -1}, 1e-14},
  };
  for (const KnownReal& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<cd> lambda = RealEigenvalues(k.a, k.n);
    // The max with 1 keeps small matrices at the plain tolerance. For "badly scaled", Norm1 is
    // about 1e10, which gives 1e-14 * 1e10 = 1e-4.
    ExpectSameSpectrum(lambda, k.expected, k.tol * std::max(1.0, Norm1(k.a)));
    ExpectSortedOrder(lambda);
    if (k.tol == 0.0) {  // triangular: balancing isolates every eigenvalue exactly, in order
      for (int i = 0; i < k.n; ++i) EXPECT_EQ(lambda[i], k.expected[i]);
    }
  }
}

// k = 2, 3 and 4 give Jordan blocks of increasing size. This makes the scatter bound below looser
// with each size.
TEST(EigenValues, DefectiveMatricesFindTheMultipleEigenvalue) {
  // Jordan blocks hidden by a similarity: the computed eigenvalues scatter by
  // about EPS^(1/k) around the true one, while their sum stays exact.
  std::mt19937 gen(11);
  for (int k : {2, 3, 4}) {
    // J is k x k, with -1.5 on the diagonal and 1 on the superdiagonal.
    RealMat j(static_cast<size_t>(k) * k, 0.0);
    for (int i = 0; i < k; ++i) {
      j[i * k + i] = -1.5;
      if (i + 1 < k) j[i * k + i + 1] = 1.0;
    }
    RealMat a = Similar(j, k, gen);
    std::vector<cd> lambda = RealEigenvalues(a, k);
    SCOPED_TRACE(k);
    // The bound is 20 * EPS^(1/k). For k = 2 it is about 20 * 1.5e-8 = 3e-7, and for k = 4 about
    // 20 * 1.2e-4 = 2.4e-3.
    for (cd z : lambda) EXPECT_LE(std::abs(z - cd(-1.5, 0)), 20 * std::pow(2.2e-16, 1.0 / k));
    cd sum = 0.0;
    for (cd z : lambda) sum += z;
    // The trace of J is -1.5k, for example -4.5 when k = 3.
    EXPECT_NEAR(sum.real(), -1.5 * k, 1e-12);
    EXPECT_NEAR(sum.imag(), 0.0, 1e-12);
  }
}

TEST(EigenValues, SimilarityTransformsKeepPrescribedSpectra) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (int n : {3, 6, 10, 25}) {
    // Block diagonal: 2 x 2 rotation blocks a +- bi, a 1 x 1 block when n is odd.
    RealMat d(static_cast<size_t>(n) * n, 0.0);
    std::vector<cd> expected;
    int i = 0;
    for (; i + 1 < n; i += 2) {
      // Adding 7i moves each block's real part to within 3 of 7i, so blocks two steps apart never
      // overlap. b >= 0.5 keeps every pair off the real axis.
      const double a = u(gen) + 7.0 * i, b = 0.5 + std::fabs(u(gen));
      d[i * n + i] = a;
      d[i * n + i + 1] = b;
      d[(i + 1) * n + i] = -b;
      d[(i + 1) * n + i + 1] = a;
      expected.insert(expected.end(), {cd(a, b), cd(a, -b)});
    }
    if (i < n) {
      // The lone last diagonal entry is a real eigenvalue when n is odd.
      d[i * n + i] = u(gen);
      expected.push_back(d[i * n + i]);
    }
    RealMat a = Similar(d, n, gen);
    SCOPED_TRACE(n);
    std::vector<cd> lambda = RealEigenvalues(a, n);
    // The absolute tolerance scales with Norm1 of the transformed matrix, not of D.
    ExpectSameSpectrum(lambda, expected, 1e-12 * Norm1(a));
    ExpectSortedOrder(lambda);
    // Conjugate pairs come out exactly conjugate, the positive part first.
    for (size_t k = 0; k + 1 < lambda.size(); ++k)
      if (lambda[k].imag() > 0.0) {
        EXPECT_EQ(lambda[k + 1], std::conj(lambda[k]));
      }
  }
}

TEST(EigenValues, RandomRealMatricesSumToTheTraceAndMultiplyToTheDeterminant) {
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {1, 2, 3, 5, 8, 13, 30, 60}) {
    RealMat a(static_cast<size_t>(n) * n);
    for (double& x : a) x = u(gen);
    double trace = 0.0;
    for (int i = 0; i < n; ++i) trace += a[i * n + i];
    double det = 0.0;
    // The determinant comes from a separate kernel, so the eigenvalue product is checked
    // independently.
    ASSERT_EQ(Mat_Determ(a.data(), n, n, &det, nullptr), KERNEL_OK);
    SCOPED_TRACE(n);
    std::vector<cd> lambda = RealEigenvalues(a, n);
    ExpectTraceAndDeterminant(lambda, trace, det, Norm1(a));
    ExpectSortedOrder(lambda);
    // A real matrix has a spectrum closed under conjugation.
    for (cd z : lambda)
      EXPECT_TRUE(std::any_of(lambda.begin(), lambda.end(), [z](cd w) { return w == std::conj(z); })) << z;
  }
}

TEST(EigenValues, ComplexMatricesWithKnownAndRandomSpectra) {
  struct KnownComplex {
    const char* what;
    int n;
    CplxMat a;
    std::vector<cd> expected;
    double tol;
  };
  const std::vector<KnownComplex> cases = {
      {"1 x 1", 1, {{2, -3}}, {cd(2, -3)}, 0.0},
      {"diagonal", 3, {{1, 1}, {0, 0}, {0, 0}, {0, 0}, {1, -1}, {0, 0}, {0, 0}, {0, 0}, {-2, 5}},
       {cd(1, 1), cd(1, -1), cd(-2, 5)}, 0.0},
      {"upper triangular", 3, {{0, 2}, {1, 1}, {3, 0}, {0, 0}, {4, 0}, {0, -1}, {0, 0}, {0, 0}, {-1, -1}},
       {cd(4, 0), cd(0, 2), cd(-1, -1)}, 0.0},
      {"hermitian", 2, {{2, 0}, {0, 1}, {0, -1}, {2, 0}}, {3, 1}, 1e-15},
      {"i times a rotation", 2, {{0, 0}, {0, 1}, {0, -1}, {0, 0}}, {1, -1}, 1e-15},
      {"defective", 2, {{1, 1}, {1, 0}, {0, 0}, {1, 1}}, {cd(1, 1), cd(1, 1)}, 0.0},
      // The shifted iteration stalls on a rotated cyclic permutation (the shift
      // is 0 and QR maps it to itself): only the exceptional shift moves it.
      {"rotated cyclic permutation", 3,
       {{0, 0}, {0, 0}, {0.6, 0.8}, {0.6, 0.8}, {0, 0}, {0, 0}, {0, 0}, {0.6, 0.8}, {0, 0}},
       {cd(0.6, 0.8), cd(0.6, 0.8) * cd(-0.5, std::sqrt(3) / 2), cd(0.6, 0.8) * cd(-0.5, -std::sqrt(3) / 2)},
       1e-14},
  };
  // Same checks as in the real table, but through the complex driver, which must also report zero
  // divisions as 0.
  for (const KnownComplex& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<cd> lambda = ComplexEigenvalues(k.a, k.n);
    ExpectSameSpectrum(lambda, k.expected, k.tol * std::max(1.0, Norm1(k.a)));
    ExpectSortedOrder(lambda);
    if (k.tol == 0.0) {
      for (int i = 0; i < k.n; ++i) EXPECT_EQ(lambda[i], k.expected[i]);
    }
  }

  std::mt19937 gen(77);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n : {2, 4, 7, 16, 40}) {
    SCOPED_TRACE(n);
    CplxMat a(static_cast<size_t>(n) * n);
    for (CplxElem& x : a) x = {u(gen), u(gen)};
    cd trace = 0.0;
    for (int i = 0; i < n; ++i) trace += ToStd(a[i * n + i]);
    CplxElem det;
    ASSERT_EQ(C_Mat_Determ(a.data(), n, n, &det, nullptr), KERNEL_OK);
    std::vector<cd> lambda = ComplexEigenvalues(a, n);
    ExpectTraceAndDeterminant(lambda, trace, ToStd(det), Norm1(a));
    ExpectSortedOrder(lambda);

    // A prescribed complex spectrum behind a similarity.
    CplxMat d(static_cast<size_t>(n) * n, CplxElem{0.0, 0.0});
    std::vector<cd> expected;
    for (int i = 0; i < n; ++i) {
      // The "+ i" term spreads the prescribed eigenvalues along the real axis as the index grows.
      const cd z(3.0 * u(gen) + i, 3.0 * u(gen));
      d[i * n + i] = FromStd(z);
      expected.push_back(z);
    }
    CplxMat s = Similar(d, n, gen);
    // Only the spectrum is compared here. Sorting was already checked on the random matrix above.
    ExpectSameSpectrum(ComplexEigenvalues(s, n), expected, 1e-12 * Norm1(s));
  }
}

TEST(EigenValues, ComplexStorageWithRealValuesGoesThroughTheRealKernel) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 9;
  RealMat a(n * n);
  CplxMat c(n * n);
  for (int k = 0; k < n * n; ++k) {
    a[k] = u(gen);
    // The imaginary parts alternate between +0.0 and -0.0. The by-class driver must still see the
    // matrix as real and match the real kernel.
    c[k] = {a[k], k % 2 ? 0.0 : -0.0};
  }
  std::vector<CplxElem> real_path(n), by_class(n), complex_path(n);
  int zero_divisions = -1;
  ASSERT_EQ(Mat_EigVal(a.data(), n, n, real_path.data(), nullptr), KERNEL_OK);
  ASSERT_EQ(C_Mat_EigValByClass(c.data(), n, n, by_class.data(), nullptr, &zero_divisions), KERNEL_OK);
  EXPECT_EQ(zero_divisions, 0);
  // Equality is checked bit for bit on both parts. That holds only if the real kernel computed the
  // by-class result.
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(by_class[k].re, real_path[k].re);
    EXPECT_EQ(by_class[k].im, real_path[k].im);
  }
  // The complex kernel agrees to rounding, which is why the wrappers prefer
  // the real one: its conjugate pairs are exact.
  ASSERT_EQ(C_Mat_EigVal(c.data(), n, n, complex_path.data(), nullptr, nullptr), KERNEL_OK);
  std::vector<cd> expected;
  for (CplxElem z : real_path) expected.push_back(ToStd(z));
  std::vector<cd> computed;
  for (CplxElem z : complex_path) computed.push_back(ToStd(z));
  // The real-path values serve as the expected spectrum for the complex kernel.
  ExpectSameSpectrum(computed, expected, 1e-13 * Norm1(a));
}

// ---- the steps ------------------------------------------------------------------------------

TEST(EigenValues, BalancingScalesByPowersOfTwoAndIsolatesTriangularParts) {
  // No isolation: B = D^-1 A D exactly, D a diagonal of powers of 2.
  const int n = 3;
  // Entries span 1e-6 to 3e6, so balancing has something to even out.
  const RealMat a = {1, 1e6, 3e6, 1e-6, 2, 5, 2e-6, 4, 3};
  RealMat b = a;
  double scale[n];
  int low = -1, high = -1;
  // Balances b in place. It writes the active range low..high and one scale factor per row.
  Mat_Balanc(b.data(), n, &low, &high, scale);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, n - 1);
  double before = 0.0, after = 0.0;
  for (int i = 0; i < n; ++i) {
    int e;
    // A positive value whose frexp mantissa is exactly 0.5 is a power of two.
    EXPECT_EQ(std::frexp(scale[i], &e), 0.5) << "scale " << scale[i] << " is not a power of 2";
    for (int j = 0; j < n; ++j) {
      // Scaling by powers of two is exact in floating point, so the test can require bit equality
      // with D^-1 A D.
      EXPECT_EQ(b[i * n + j], a[i * n + j] * scale[j] / scale[i]);
      before += std::fabs(a[i * n + j]);
      after += std::fabs(b[i * n + j]);
    }
  }
  // Balancing must cut the sum of absolute values by more than a factor of 100.
  EXPECT_LT(after, before / 100);

  // An upper triangular matrix isolates down to a single row.
  RealMat t = {1, 2, 3, 0, 4, 5, 0, 0, 6};
  Mat_Balanc(t.data(), n, &low, &high, scale);
  // Triangular structure lets every row be isolated, so low meets high.
  EXPECT_EQ(low, high);

  // A zero column makes the eigenvalue a(0,0) isolated at the left end.
  RealMat z = {7, 1, 2, 0, 1, 3, 0, 4, 1};
  Mat_Balanc(z.data(), n, &low, &high, scale);
  // Column 0 is zero below the diagonal, so index 0 is removed from the left of the active range.
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);

  // Complex twin: the same factors for a matrix with the same magnitudes.
  CplxMat c(n * n);
  // The entries are purely imaginary but have the same magnitudes as a.
  for (int k = 0; k < n * n; ++k) c[k] = {0.0, a[k]};
  double cscale[n];
  C_Mat_Cbal(c.data(), n, &low, &high, cscale);
  // The t and z calls overwrote scale, so the real balancing of a is run again.
  b = a;
  Mat_Balanc(b.data(), n, &low, &high, scale);
  for (int i = 0; i < n; ++i) EXPECT_EQ(cscale[i], scale[i]);
}

TEST(EigenValues, OrthesLeavesAnUpperHessenbergMatrixWithTheSameSpectrum) {
  std::mt19937 gen(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 7;
  RealMat a(n * n);
  for (double& x : a) x = u(gen);
  RealMat h = a;
  double ort[n];
  // Reduces the whole range 0..n-1 in place. ort is its workspace.
  Mat_Orthes(h.data(), n, 0, n - 1, ort);
  // Clear the stored Householder vectors: what remains is H = Q' A Q.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j + 1 < i; ++j) h[i * n + j] = 0.0;
  // ta and th hold the traces of A and H; fa and fh hold their squared Frobenius norms.
  double ta = 0.0, th = 0.0, fa = 0.0, fh = 0.0;
  for (int i = 0; i < n; ++i) {
    ta += a[i * n + i];
    th += h[i * n + i];
    for (int j = 0; j < n; ++j) {
      fa += a[i * n + j] * a[i * n + j];
      fh += h[i * n + j] * h[i * n + j];
    }
  }
  EXPECT_NEAR(th, ta, 1e-13);  // trace and Frobenius norm are orthogonal invariants
  EXPECT_NEAR(fh, fa, 1e-12);
  // A real Hessenberg matrix goes through the same driver, so its spectrum must match A's.
  ExpectSameSpectrum(RealEigenvalues(h, n), RealEigenvalues(a, n), 1e-12);

  CplxMat c(n * n);
  for (CplxElem& x : c) x = {u(gen), u(gen)};
  CplxMat hc = c;
  CplxElem cort[n];
  // Complex counterpart. Only its spectrum is compared, not its trace or norm.
  C_Mat_Corth(hc.data(), n, 0, n - 1, cort);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j + 1 < i; ++j) hc[i * n + j] = {0.0, 0.0};
  ExpectSameSpectrum(ComplexEigenvalues(hc, n), ComplexEigenvalues(c, n), 1e-12);
}

TEST(EigenValues, SortIsDescendingByRealPartThenImaginaryPart) {
  // Includes ties on real parts 3 and 1, so the imaginary tie-break is exercised.
  std::vector<CplxElem> v = {{1, -2}, {3, 0}, {1, 2}, {-1, 0}, {3, 1}, {1, 0}};
  Mat_EigSort(v.data(), static_cast<int>(v.size()));
  const std::vector<cd> expected = {cd(3, 1), cd(3, 0), cd(1, 2), cd(1, 0), cd(1, -2), cd(-1, 0)};
  for (size_t k = 0; k < v.size(); ++k) EXPECT_EQ(ToStd(v[k]), expected[k]) << k;
}

TEST(EigenValues, StatusesOfTheDrivers) {
  // Six elements, enough for the 2 x 3 shape used for the not-square status.
  const RealMat a = {1, 2, 3, 4, 5, 6};
  CplxElem lambda[3];
  EXPECT_EQ(Mat_EigVal(a.data(), 0, 0, lambda, nullptr), KERNEL_ZERO_SIZE);
  EXPECT_EQ(Mat_EigVal(a.data(), 2, 3, lambda, nullptr), KERNEL_NOT_SQUARE);
  // The shape is refused before the operand is read.
  EXPECT_EQ(Mat_EigVal(nullptr, KERNEL_WORK_MAX + 1, KERNEL_WORK_MAX + 1, nullptr, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(C_Mat_EigVal(nullptr, KERNEL_WORK_MAX + 1, KERNEL_WORK_MAX + 1, nullptr, nullptr, nullptr),
            KERNEL_TOO_LARGE);
  // The by-class driver also checks the shape, here 3 x 2 with no data at all.
  EXPECT_EQ(C_Mat_EigValByClass(nullptr, 3, 2, nullptr, nullptr, nullptr), KERNEL_NOT_SQUARE);
  EXPECT_STREQ(KernelStatusText(KERNEL_NO_CONVERGENCE), "Solution will not converge");

  // Non-finite elements have no spectrum to converge to.
  const double nan = std::nan(""), inf = HUGE_VAL;
  // A single NaN or infinite entry in an otherwise ordinary 3 x 3 matrix.
  for (double bad : {nan, inf}) {
    const RealMat m = {1, bad, 2, 3, 1, 4, 5, 6, 1};
    EXPECT_EQ(Mat_EigVal(m.data(), 3, 3, lambda, nullptr), KERNEL_NO_CONVERGENCE) << bad;
    // The bad value sits in the real part of a complex element.
    const CplxMat c = {{1, 1}, {bad, 0}, {2, 0}, {3, 0}, {1, 0}, {4, 0}, {5, 0}, {6, 0}, {1, 0}};
    EXPECT_EQ(C_Mat_EigVal(c.data(), 3, 3, lambda, nullptr, nullptr), KERNEL_NO_CONVERGENCE) << bad;
  }
}

// ---- definiteness -------------------------------------------------------------------------

class Definiteness : public testing::Test {
 protected:
  void SetUp() override { install_constants_epsilon(); }
};

// Builds an n x n record named name and copies values row-major into its real storage. The caller
// must MatUndef it.
Matrix* RealRecord(int n, const RealMat& values, const char* name = "") {
  Matrix* m = MatDef(name, n, n);
  std::copy(values.begin(), values.end(), m->real);
  return m;
}

TEST_F(Definiteness, TheFourTestsDecideByTheExtremeRealParts) {
  struct Case {
    const char* what;
    int n;
    RealMat a;
    bool positive, positive_semi, negative, negative_semi;
  };
  // The expected flags follow the real parts of the eigenvalues. For example, {1, -5, 5, 1} has
  // eigenvalues 1 ± 5i and is positive although it is not symmetric. The zero and rotation
  // matrices have all real parts 0, so both semidefinite tests hold.
  const std::vector<Case> cases = {
      {"positive diagonal", 2, {2, 0, 0, 3}, true, true, false, false},
      {"negative definite", 2, {-2, 1, 1, -2}, false, false, true, true},
      {"indefinite", 2, {1, 2, 3, 4}, false, false, false, false},
      {"positive semidefinite", 2, {1, 1, 1, 1}, false, true, false, false},
      {"negative semidefinite", 2, {-1, 0, 0, 0}, false, false, false, true},
      {"zero", 2, {0, 0, 0, 0}, false, true, false, true},
      {"rotation: real parts 0", 2, {0, 1, -1, 0}, false, true, false, true},
      {"positive real parts, not symmetric", 2, {1, -5, 5, 1}, true, true, false, false},
      {"negative real parts, complex pair", 3, {-1, 4, 0, -4, -1, 0, 0, 0, -0.5}, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix* m = RealRecord(c.n, c.a);
    EXPECT_EQ(MatIsPositive(m), c.positive);
    EXPECT_EQ(MatIsPositiveSemi(m), c.positive_semi);
    EXPECT_EQ(MatIsNegative(m), c.negative);
    EXPECT_EQ(MatIsNegativeSemi(m), c.negative_semi);
    MatUndef(m);
  }

  // With comp[1] zero the matrix is lower triangular, so its eigenvalues are comp[0] and comp[3].
  // Their real parts are 1 and 0.5, so the matrix is positive.
  Matrix* c = C_MatDef("", 2, 2);
  c->comp[0] = {1, 5};
  c->comp[1] = {0, 0};
  c->comp[2] = {2, 0};
  c->comp[3] = {0.5, -7};
  EXPECT_TRUE(MatIsPositive(c));
  // The real parts become 1 and -0.5, so neither semidefinite test can hold.
  c->comp[3] = {-0.5, -7};
  EXPECT_FALSE(MatIsPositiveSemi(c));
  EXPECT_FALSE(MatIsNegativeSemi(c));
  MatUndef(c);
}

TEST_F(Definiteness, RefusalsNameTheTestAsWritten) {
  Matrix* wide = MatDef("w", 2, 3);
  std::fill(wide->real, wide->real + 6, 1.0);
  // Each test is paired with the error text it prints. The text uses the test's own operator
  // symbol and function name.
  const std::vector<std::pair<std::function<bool(const Matrix*)>, std::string>> tests = {
      {MatIsPositive, "\nw(2x3) > 0 : Not a square matrix in MatIsPositive().\n"},
      {MatIsPositiveSemi, "\nw(2x3) >= 0 : Not a square matrix in MatIsPositiveSemi().\n"},
      {MatIsNegative, "\nw(2x3) < 0 : Not a square matrix in MatIsNegative().\n"},
      {MatIsNegativeSemi, "\nw(2x3) <= 0 : Not a square matrix in MatIsNegativeSemi().\n"},
  };
  // Every refusal must print its message and raise a KivoJump.
  for (const auto& [test, message] : tests) EXPECT_EQ(Stderr([&] { test(wide); }, true), message);
  MatUndef(wide);

  // The class is checked before the shape; elements are never read.
  Matrix poly;
  // Only the class and the shape are set. The message shows no record name before "(2x3)".
  poly.cls = MAT_POLY;
  poly.rows = 2;
  poly.cols = 3;
  EXPECT_EQ(Stderr([&] { MatIsPositive(&poly); }, true),
            "\n(2x3) > 0 : Not a real nor complex matrix in MatIsPositive().\n");

  Matrix* empty = MatDef("e", 0, 0);
  // A 0 x 0 record is refused by its size. No eigenvalue driver is reached.
  EXPECT_EQ(Stderr([&] { MatIsNegative(empty); }, true), "\ne(0x0) < 0 : Zero-size matrix in MatIsNegative().\n");
  MatUndef(empty);

  // A NaN entry makes the eigenvalue driver fail. The message names Mat_EigVal under the test's
  // operator.
  Matrix* bad = RealRecord(2, {1, std::nan(""), 2, 1}, "b");
  EXPECT_EQ(Stderr([&] { MatIsPositive(bad); }, true),
            "\nb(2x2) > 0 : Solution will not converge in Mat_EigVal().\n");
  MatUndef(bad);
  Matrix* cbad = C_MatDef("cb", 2, 2);
  cbad->comp[0] = {1, 1};
  // An infinite real part in a complex record makes the complex driver fail. The message names
  // C_Mat_EigVal instead.
  cbad->comp[1] = {HUGE_VAL, 0};
  cbad->comp[2] = {2, 0};
  cbad->comp[3] = {1, 0};
  EXPECT_EQ(Stderr([&] { MatIsPositiveSemi(cbad); }, true),
            "\ncb(2x2) >= 0 : Solution will not converge in C_Mat_EigVal().\n");
  MatUndef(cbad);
}

}  // namespace
