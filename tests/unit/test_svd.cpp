// Singular value decomposition kernels: residual, orthogonality and order on
// random real and complex matrices of many shapes, rank-deficient and badly
// scaled ones, and the status rules.
#include "numerics/svd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using C = std::complex<double>;
constexpr double kEps = 0x1p-52;

struct Shape {
  int m, n;
};
const Shape kShapes[] = {{1, 1}, {1, 3}, {3, 1}, {2, 2}, {5, 3}, {3, 5}, {10, 10}, {40, 25}, {25, 40}, {200, 200}};

// A random m x n matrix of rank at most `rank` (rank < 0: full), with entries
// scaled by 10^(spread * (uniform - 0.5)) column by column when spread > 0.
std::vector<C> RandomMatrix(int m, int n, int rank, bool complex, double spread, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  auto draw = [&] { return complex ? C(u(gen), u(gen)) : C(u(gen), 0.0); };
  std::vector<C> a(static_cast<size_t>(m) * n);
  if (rank < 0) {
    for (auto& e : a) e = draw();
  } else {
    std::vector<C> x(static_cast<size_t>(m) * rank), y(static_cast<size_t>(rank) * n);
    for (auto& e : x) e = draw();
    for (auto& e : y) e = draw();
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < rank; ++k) a[i * n + j] += x[i * rank + k] * y[k * n + j];
  }
  if (spread > 0)
    for (int j = 0; j < n; ++j) {
      const double s = std::pow(10.0, spread * (0.5 * u(gen)));
      for (int i = 0; i < m; ++i) a[i * n + j] *= s;
    }
  return a;
}

double Norm1(const std::vector<C>& a) {
  double s = 0;
  for (auto e : a) s = std::max(s, std::abs(e));
  return s;
}

// Checks A = U S V^H, U and V unitary, sigma descending and non-negative.
void CheckDecomposition(const std::vector<C>& a, int m, int n, const std::vector<double>& sigma,
                        const std::vector<C>& U, const std::vector<C>& V, const char* what) {
  const int p = std::min(m, n);
  const int order = std::max(m, n);
  const double scale = std::max(Norm1(a), 1e-300);
  double resid = 0;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      C s = 0;
      for (int k = 0; k < p; ++k) s += U[i * m + k] * sigma[k] * std::conj(V[j * n + k]);
      resid = std::max(resid, std::abs(s - a[i * n + j]));
    }
  // Bound: 20 max(m, n) EPS relative to the largest element.
  EXPECT_LE(resid, 20.0 * order * kEps * scale) << what << " residual, " << m << "x" << n;
  auto unitary = [&](const std::vector<C>& Q, int q, const char* name) {
    double dev = 0;
    for (int i = 0; i < q; ++i)
      for (int j = 0; j < q; ++j) {
        C s = 0;
        for (int k = 0; k < q; ++k) s += std::conj(Q[k * q + i]) * Q[k * q + j];
        dev = std::max(dev, std::abs(s - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LE(dev, 20.0 * order * kEps) << what << " " << name << " not orthonormal, " << m << "x" << n;
  };
  unitary(U, m, "U");
  unitary(V, n, "V");
  for (int k = 0; k < p; ++k) {
    EXPECT_GE(sigma[k], 0.0) << what;
    if (k > 0) {
      EXPECT_GE(sigma[k - 1], sigma[k]) << what << " order";
    }
  }
}

TEST(Svd, RealRandomShapes) {
  std::mt19937 gen(5);
  for (const Shape s : kShapes)
    for (int rank : {-1, 1})
      for (double spread : {0.0, 8.0}) {
        const auto a = RandomMatrix(s.m, s.n, rank, false, spread, gen);
        std::vector<double> ar(a.size()), sigma(std::min(s.m, s.n)), U(s.m * s.m), V(s.n * s.n);
        for (size_t k = 0; k < a.size(); ++k) ar[k] = a[k].real();
        bool converged = false;
        ASSERT_EQ(Mat_SVD(ar.data(), s.m, s.n, sigma.data(), U.data(), V.data(), &converged), KERNEL_OK);
        EXPECT_TRUE(converged);
        std::vector<C> Uc(U.begin(), U.end()), Vc(V.begin(), V.end());
        CheckDecomposition(a, s.m, s.n, sigma, Uc, Vc, "real");
        // The values alone are the same numbers.
        std::vector<double> alone(sigma.size());
        ASSERT_EQ(Mat_SVD(ar.data(), s.m, s.n, alone.data(), nullptr, nullptr, &converged), KERNEL_OK);
        EXPECT_EQ(alone, sigma) << s.m << "x" << s.n;
        if (rank == 1 && std::min(s.m, s.n) > 1) {
          EXPECT_LE(sigma[1], 50.0 * std::max(s.m, s.n) * kEps * sigma[0]);
        }
      }
}

TEST(Svd, ComplexRandomShapes) {
  std::mt19937 gen(9);
  for (const Shape s : kShapes)
    for (int rank : {-1, 1})
      for (double spread : {0.0, 8.0}) {
        const auto a = RandomMatrix(s.m, s.n, rank, true, spread, gen);
        std::vector<CplxElem> ac(a.size()), U(s.m * s.m), V(s.n * s.n);
        std::vector<double> sigma(std::min(s.m, s.n));
        for (size_t k = 0; k < a.size(); ++k) ac[k] = {a[k].real(), a[k].imag()};
        ASSERT_EQ(C_Mat_SVD(ac.data(), s.m, s.n, sigma.data(), U.data(), V.data()), KERNEL_OK);
        std::vector<C> Uc, Vc;
        for (auto e : U) Uc.emplace_back(e.re, e.im);
        for (auto e : V) Vc.emplace_back(e.re, e.im);
        CheckDecomposition(a, s.m, s.n, sigma, Uc, Vc, "complex");
        if (rank == 1 && std::min(s.m, s.n) > 1) {
          EXPECT_LE(sigma[1], 50.0 * std::max(s.m, s.n) * kEps * sigma[0]);
        }
      }
}

// Known values: a diagonal, a zero matrix, a 2 x 2 with singular values 4 and 3.
TEST(Svd, KnownValues) {
  const double d[] = {3, 0, 0, 4};
  double sigma[2], U[4], V[4];
  bool converged;
  ASSERT_EQ(Mat_SVD(d, 2, 2, sigma, U, V, &converged), KERNEL_OK);
  EXPECT_DOUBLE_EQ(sigma[0], 4);
  EXPECT_DOUBLE_EQ(sigma[1], 3);
  const double zero[6] = {};
  double zs[2], ZU[9], ZV[4];
  ASSERT_EQ(Mat_SVD(zero, 3, 2, zs, ZU, ZV, &converged), KERNEL_OK);
  EXPECT_EQ(zs[0], 0.0);
  EXPECT_EQ(zs[1], 0.0);
  const CplxElem cz[4] = {};
  CplxElem CU[4], CV[4];
  ASSERT_EQ(C_Mat_SVD(cz, 2, 2, zs, CU, CV), KERNEL_OK);
  EXPECT_EQ(zs[0], 0.0);
}

TEST(Svd, Statuses) {
  double sigma[1];
  bool converged;
  EXPECT_EQ(Mat_SVD(nullptr, 0, 3, sigma, nullptr, nullptr, &converged), KERNEL_ZERO_SIZE);
  EXPECT_EQ(C_Mat_SVD(nullptr, 2, 0, sigma, nullptr, nullptr), KERNEL_ZERO_SIZE);
  // The real kernel counts the columns of the working matrix (the longer side),
  // the complex one its rows (the longer side too).
  std::vector<double> wide(1025, 1.0), tall(1025, 1.0);
  EXPECT_EQ(Mat_SVD(wide.data(), 1, 1025, sigma, nullptr, nullptr, &converged), KERNEL_TOO_LARGE);
  EXPECT_EQ(Mat_SVD(tall.data(), 1025, 1, sigma, nullptr, nullptr, &converged), KERNEL_TOO_LARGE);
  std::vector<CplxElem> cw(1025, CplxElem{1.0, 0.0});
  EXPECT_EQ(C_Mat_SVD(cw.data(), 1, 1025, sigma, nullptr, nullptr), KERNEL_TOO_LARGE);
  EXPECT_EQ(C_Mat_SVD(cw.data(), 1025, 1, sigma, nullptr, nullptr), KERNEL_TOO_LARGE);
}

}  // namespace

namespace {

// One vector set alone is the same numbers as with both, on shapes up to 200
// (wide enough for the column reflections to take several columns per pass).
TEST(Svd, OneVectorSetAlone) {
  std::mt19937 gen(1215);
  const Shape shapes[] = {{9, 9}, {17, 40}, {60, 23}, {200, 131}, {120, 200}};
  for (const Shape s : shapes) {
    const auto a = RandomMatrix(s.m, s.n, -1, false, 0.0, gen);
    std::vector<double> ar(a.size()), sigma(std::min(s.m, s.n)), U(s.m * s.m), V(s.n * s.n);
    for (size_t k = 0; k < a.size(); ++k) ar[k] = a[k].real();
    bool converged = false;
    ASSERT_EQ(Mat_SVD(ar.data(), s.m, s.n, sigma.data(), U.data(), V.data(), &converged), KERNEL_OK);
    std::vector<C> Uc(U.begin(), U.end()), Vc(V.begin(), V.end());
    CheckDecomposition(a, s.m, s.n, sigma, Uc, Vc, "real");
    std::vector<double> sigma1(sigma.size()), only(std::max(U.size(), V.size()));
    ASSERT_EQ(Mat_SVD(ar.data(), s.m, s.n, sigma1.data(), only.data(), nullptr, &converged), KERNEL_OK);
    EXPECT_EQ(sigma1, sigma) << s.m << "x" << s.n;
    EXPECT_TRUE(std::equal(U.begin(), U.end(), only.begin())) << "U alone " << s.m << "x" << s.n;
    ASSERT_EQ(Mat_SVD(ar.data(), s.m, s.n, sigma1.data(), nullptr, only.data(), &converged), KERNEL_OK);
    EXPECT_EQ(sigma1, sigma) << s.m << "x" << s.n;
    EXPECT_TRUE(std::equal(V.begin(), V.end(), only.begin())) << "V alone " << s.m << "x" << s.n;
  }
}

}  // namespace
