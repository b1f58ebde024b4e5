// Householder QR with and without column pivoting: hand-worked reflections,
// pivot order, and A*P = Q*R with unitary Q on seeded random matrices.
#include "numerics/qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using RMat = std::vector<double>;
using CMat = std::vector<CplxElem>;
using Cx = std::complex<double>;
using Dense = std::vector<Cx>;  // checks run in std::complex, exact on real data

Dense FromReal(const RMat& a) { return Dense(a.begin(), a.end()); }

Dense FromCplx(const CMat& a) {
    Dense d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = {a[i].re, a[i].im};
    return d;
}

Dense Mul(const Dense& a, const Dense& b, int m, int k, int n) {
    Dense c(static_cast<std::size_t>(m) * n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            Cx s = 0.0;
            for (int t = 0; t < k; ++t) s += a[i * k + t] * b[t * n + j];
            c[i * n + j] = s;
        }
    return c;
}

Dense ConjTranspose(const Dense& a, int m, int n) {
    Dense t(a.size());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) t[j * m + i] = std::conj(a[i * n + j]);
    return t;
}

double Frob(const Dense& a) {
    double s = 0.0;
    for (Cx x : a) s += std::norm(x);
    return std::sqrt(s);
}

double DiffFrob(const Dense& a, const Dense& b) {
    Dense d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
    return Frob(d);
}

Dense Eye(int n) {
    Dense e(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) e[i * n + i] = 1.0;
    return e;
}

// Checks A*P = Q*R, Q'Q = I, and exact zeros below R's diagonal.
void ExpectValidQR(const Dense& A, const Dense& Q, const Dense& R, const RMat& P, int m, int n,
                   const std::string& what) {
    const double tol = 16.0 * (m + n) * KERNEL_EPS * std::max(1.0, Frob(A));
    EXPECT_LE(DiffFrob(Mul(ConjTranspose(Q, m, m), Q, m, m, m), Eye(m)), 16.0 * m * KERNEL_EPS) << what;
    EXPECT_LE(DiffFrob(Mul(A, FromReal(P), m, n, n), Mul(Q, R, m, m, n)), tol) << what;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < std::min(i, n); ++j) EXPECT_EQ(R[i * n + j], Cx(0.0)) << what << " R(" << i << "," << j << ")";
}

TEST(MatQR, HandWorkedReflections) {
    const struct {
        const char* name;
        RMat a;  // 2 x 1
        RMat Q;
        double r;
    } cases[] = {
        // x = (3, 4): nu = 5, v = (1, 0.5), 2/||v||^2 = 1.6.
        {"positive x1", {3, 4}, {-0.6, -0.8, -0.8, 0.6}, -5},
        // x1 <= 0 takes sign -1: v = (1, -0.5).
        {"negative x1", {-3, 4}, {-0.6, 0.8, 0.8, 0.6}, 5},
        // Zero column: v = e1, the reflection only flips the first row.
        {"zero column", {0, 0}, {-1, 0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        RMat Q(4), R(2);
        ASSERT_EQ(Mat_QR_piv(c.a.data(), 2, 1, false, Q.data(), R.data(), nullptr, nullptr), KERNEL_OK) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(Q[i], c.Q[i], 1e-15) << c.name << " Q[" << i << "]";
        EXPECT_NEAR(R[0], c.r, 1e-15) << c.name;
        EXPECT_EQ(R[1], 0.0) << c.name;
    }
}

TEST(MatQR, PivotOrderAndPermutation) {
    // [1 3; 2 4]: the second column has the larger norm and goes first.
    {
        const RMat a = {1, 3, 2, 4};
        RMat Q(4), R(4), P(4);
        int pivot[KERNEL_WORK_MAX], np = -1;
        ASSERT_EQ(Mat_QR_piv(a.data(), 2, 2, true, Q.data(), R.data(), pivot, &np), KERNEL_OK);
        ASSERT_EQ(np, 2);
        EXPECT_EQ(pivot[0], 2);
        EXPECT_EQ(pivot[1], 2);
        Mat_QRPermutation(pivot, np, 2, P.data());
        EXPECT_EQ(P, (RMat{0, 1, 1, 0}));
        EXPECT_NEAR(std::fabs(R[0]), 5.0, 1e-15);  // norm of (3, 4)
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, 2, 2, "2x2 pivoted");
    }
    // 2x4: pivoting only among the first two columns even though column 4 is largest.
    {
        const RMat a = {1, 2, 0, 9, 1, 3, 0, 9};
        RMat Q(4), R(8), P(16);
        int pivot[KERNEL_WORK_MAX], np = -1;
        ASSERT_EQ(Mat_QR_piv(a.data(), 2, 4, true, Q.data(), R.data(), pivot, &np), KERNEL_OK);
        ASSERT_LE(np, 2);
        EXPECT_EQ(pivot[0], 2);
        Mat_QRPermutation(pivot, np, 4, P.data());
        EXPECT_EQ(P[2 * 4 + 2], 1.0);
        EXPECT_EQ(P[3 * 4 + 3], 1.0);
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, 2, 4, "2x4 pivoted");
    }
    // 3x2 without pivoting: Q 3x3, R's last row zero.
    {
        const RMat a = {1, 2, 3, 4, 5, 6};
        RMat Q(9), R(6), P(4);
        int np = -1;
        ASSERT_EQ(Mat_QR_piv(a.data(), 3, 2, false, Q.data(), R.data(), nullptr, &np), KERNEL_OK);
        EXPECT_EQ(np, 0);
        EXPECT_EQ(R[4], 0.0);
        EXPECT_EQ(R[5], 0.0);
        Mat_QRPermutation(nullptr, 0, 2, P.data());
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, 3, 2, "3x2");
    }
    // Equal norms: the first column wins. Once no norm remains (exactly zero
    // here) elimination stops, recording one pivot.
    {
        const RMat a = {1, 1, 0, 0, 0, 0};
        RMat Q(9), R(6), P(4);
        int pivot[KERNEL_WORK_MAX], np = -1;
        ASSERT_EQ(Mat_QR_piv(a.data(), 3, 2, true, Q.data(), R.data(), pivot, &np), KERNEL_OK);
        EXPECT_EQ(np, 1);
        EXPECT_EQ(pivot[0], 1);
        EXPECT_EQ(R, (RMat{-1, -1, 0, 0, 0, 0}));
        Mat_QRPermutation(pivot, np, 2, P.data());
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, 3, 2, "tie, rank one");
    }
    // Rank one: elimination stops when no norm remains; the factorisation still holds.
    {
        const RMat a = {1, 2, 2, 4, 3, 6};
        RMat Q(9), R(6), P(4);
        int pivot[KERNEL_WORK_MAX], np = -1;
        ASSERT_EQ(Mat_QR_piv(a.data(), 3, 2, true, Q.data(), R.data(), pivot, &np), KERNEL_OK);
        EXPECT_EQ(pivot[0], 2);
        Mat_QRPermutation(pivot, np, 2, P.data());
        EXPECT_LE(std::fabs(R[3]), 1e-14);
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, 3, 2, "rank one");
    }
}

TEST(MatQR, RandomShapesRealAndComplex) {
    std::mt19937_64 rng(8675309);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int shapes[][2] = {{1, 1}, {1, 3}, {3, 1}, {4, 4}, {7, 3}, {3, 7}, {20, 20}, {30, 8}};
    for (const auto& s : shapes) {
        const int m = s[0], n = s[1];
        for (bool pivoting : {false, true}) {
            const std::string what = std::to_string(m) + "x" + std::to_string(n) + (pivoting ? " pivoted" : "");
            RMat a(static_cast<std::size_t>(m) * n);
            for (double& x : a) x = u(rng);
            RMat Q(static_cast<std::size_t>(m) * m), R(a.size()), P(static_cast<std::size_t>(n) * n);
            int pivot[KERNEL_WORK_MAX], np = 0;
            ASSERT_EQ(Mat_QR_piv(a.data(), m, n, pivoting, Q.data(), R.data(), pivot, &np), KERNEL_OK) << what;
            Mat_QRPermutation(pivot, np, n, P.data());
            ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, m, n, what);
            if (pivoting) {  // column pivoting makes |R(k,k)| non-increasing
                for (int k = 1; k < np; ++k)
                    EXPECT_LE(std::fabs(R[k * n + k]), std::fabs(R[(k - 1) * n + k - 1]) * (1 + 1e-12)) << what;
            }

            CMat ca(a.size());
            for (CplxElem& x : ca) x = {u(rng), u(rng)};
            CMat CQ(Q.size()), CR(R.size());
            ASSERT_EQ(C_Mat_QR_piv(ca.data(), m, n, pivoting, CQ.data(), CR.data(), pivot, &np), KERNEL_OK) << what;
            Mat_QRPermutation(pivot, np, n, P.data());
            ExpectValidQR(FromCplx(ca), FromCplx(CQ), FromCplx(CR), P, m, n, "complex " + what);

            // Real-valued complex storage by class: the real kernel's numbers.
            CMat ra(a.size());
            for (std::size_t i = 0; i < a.size(); ++i) ra[i] = {a[i], 0.0};
            ASSERT_EQ(C_Mat_QR_pivByClass(ra.data(), m, n, pivoting, CQ.data(), CR.data(), pivot, &np), KERNEL_OK);
            ASSERT_EQ(Mat_QR_piv(a.data(), m, n, pivoting, Q.data(), R.data(), pivot, &np), KERNEL_OK);
            for (std::size_t i = 0; i < Q.size(); ++i) EXPECT_EQ(CQ[i].re, Q[i]) << what;
            for (std::size_t i = 0; i < R.size(); ++i) EXPECT_EQ(CR[i].re, R[i]) << what;
        }
    }
}

TEST(MatQR, Status) {
    double Q[4], R[4];
    CplxElem CQ[4], CR[4];
    const double one = 1;
    const CplxElem cone{1, 1};
    EXPECT_EQ(Mat_QR_piv(&one, 0, 2, true, Q, R, nullptr, nullptr), KERNEL_ZERO_SIZE);
    EXPECT_EQ(C_Mat_QR_piv(&cone, 2, 0, false, CQ, CR, nullptr, nullptr), KERNEL_ZERO_SIZE);

    const int big = KERNEL_WORK_MAX + 1;
    RMat A(static_cast<std::size_t>(big) * big, 1.0), BQ(A.size()), BR(A.size());
    int pivot[KERNEL_WORK_MAX];
    EXPECT_EQ(Mat_QR_piv(A.data(), big, big, true, BQ.data(), BR.data(), pivot, nullptr), KERNEL_TOO_LARGE);
    // Only the order of the square part is limited: 2 x 1025 factors.
    RMat W(2 * static_cast<std::size_t>(big), 0.5), WQ(4), WR(W.size());
    int np = 0;
    ASSERT_EQ(Mat_QR_piv(W.data(), 2, big, true, WQ.data(), WR.data(), pivot, &np), KERNEL_OK);
    EXPECT_NEAR(std::fabs(WR[0]), std::sqrt(0.5), 1e-15);  // |R(1,1)| = norm of the first column
    EXPECT_NEAR(std::fabs(WR[big]), 0.0, 1e-15);  // rank one
}


}  // namespace

namespace {

// The panelled factorisation against the plain loop (block >= min(m, n)): the
// same reflectors, so Q and R agree element by element to rounding, on sizes
// that are and are not multiples of the panel width, tall, square and wide.
TEST(MatQR, BlockedAgreesWithColumnLoop) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> size(1, 200);
    std::vector<std::array<int, 2>> shapes = {{1, 1}, {5, 5}, {24, 24}, {25, 24}, {49, 48}, {200, 200}, {3, 60}};
    for (int t = 0; t < 10; ++t) shapes.push_back({size(rng), size(rng)});
    for (const auto& [m, n] : shapes) {
        RMat a(static_cast<std::size_t>(m) * n);
        for (double& x : a) x = u(rng);
        RMat Q0(static_cast<std::size_t>(m) * m), R0(a.size());
        ASSERT_EQ(Mat_QR_blocked(a.data(), m, n, KERNEL_WORK_MAX, Q0.data(), R0.data()), KERNEL_OK);
        const double tol = 64.0 * (m + n) * KERNEL_EPS * std::max(1.0, Frob(FromReal(a)));
        for (int block : {1, 3, 7, 24}) {
            const std::string what = std::to_string(m) + "x" + std::to_string(n) + " block " + std::to_string(block);
            RMat Q(Q0.size()), R(R0.size());
            ASSERT_EQ(Mat_QR_blocked(a.data(), m, n, block, Q.data(), R.data()), KERNEL_OK) << what;
            double dq = 0.0, dr = 0.0;
            for (std::size_t i = 0; i < Q.size(); ++i) dq = std::max(dq, std::fabs(Q[i] - Q0[i]));
            for (std::size_t i = 0; i < R.size(); ++i) dr = std::max(dr, std::fabs(R[i] - R0[i]));
            EXPECT_LE(dq, tol) << what;
            EXPECT_LE(dr, tol) << what;
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < std::min(i, n); ++j) ASSERT_EQ(R[i * n + j], 0.0) << what;
        }
        // What qr itself returns (panels from the default width on) is a valid factorisation.
        RMat Q(Q0.size()), R(R0.size()), P(static_cast<std::size_t>(n) * n);
        ASSERT_EQ(Mat_QR_piv(a.data(), m, n, false, Q.data(), R.data(), nullptr, nullptr), KERNEL_OK);
        Mat_QRPermutation(nullptr, 0, n, P.data());
        ExpectValidQR(FromReal(a), FromReal(Q), FromReal(R), P, m, n, "qr " + std::to_string(m) + "x" + std::to_string(n));
    }
}

}  // namespace

#include "numerics/svd.h"

namespace {

// pinv(A) * B from the thin singular value decomposition, all values counted.
RMat PinvTimes(const RMat& a, int m, int n, const RMat& b, int p) {
    RMat sigma(static_cast<std::size_t>(n)), U(static_cast<std::size_t>(m) * n), V(static_cast<std::size_t>(n) * n);
    bool converged = false;
    EXPECT_EQ(Mat_SVDEconomy(a.data(), m, n, sigma.data(), U.data(), V.data(), &converged), KERNEL_OK);
    RMat x(static_cast<std::size_t>(n) * p, 0.0);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < p; ++j) {
            double s = 0.0;
            for (int i = 0; i < m; ++i) s += U[i * n + k] * b[i * p + j];
            for (int i = 0; i < n; ++i) x[i * p + j] += V[i * n + k] * s / sigma[k];
        }
    return x;
}

// Least squares through the QR: the pseudo-inverse's result when the rank is
// full, and a refusal (the pseudo-inverse decides) whenever it is not shown so.
TEST(MatQR, LeastSquareMatchesPseudoInverse) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int shapes[][3] = {{2, 1, 1}, {9, 4, 2}, {30, 29, 1}, {60, 24, 3}, {200, 73, 1}, {150, 149, 2}};
    for (const auto& s : shapes) {
        const int m = s[0], n = s[1], p = s[2];
        const std::string what = std::to_string(m) + "x" + std::to_string(n);
        RMat a(static_cast<std::size_t>(m) * n), b(static_cast<std::size_t>(m) * p), x(static_cast<std::size_t>(n) * p);
        for (double& v : a) v = u(rng);
        for (double& v : b) v = u(rng);
        const double frob = std::sqrt(std::inner_product(a.begin(), a.end(), a.begin(), 0.0));
        ASSERT_TRUE(Mat_LeastSquareQR(a.data(), m, n, b.data(), p, frob * KERNEL_EPS, x.data())) << what;
        const RMat ref = PinvTimes(a, m, n, b, p);
        double scale = 0.0, diff = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            scale = std::max(scale, std::fabs(ref[i]));
            diff = std::max(diff, std::fabs(x[i] - ref[i]));
        }
        EXPECT_LE(diff, 1e-9 * std::max(1.0, scale)) << what;
    }

    // Not shown full: known rank below n, a zero column, a tolerance above the
    // smallest singular value, a NaN, a wide or square A. x must stay untouched.
    const int m = 40, n = 12;
    RMat left(static_cast<std::size_t>(m) * 5), right(5 * static_cast<std::size_t>(n));
    for (double& v : left) v = u(rng);
    for (double& v : right) v = u(rng);
    RMat lowrank(static_cast<std::size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < 5; ++k) lowrank[i * n + j] += left[i * 5 + k] * right[k * n + j];
    RMat full(lowrank.size());
    for (double& v : full) v = u(rng);
    RMat zerocol = full, withnan = full;
    for (int i = 0; i < m; ++i) zerocol[i * n + 7] = 0.0;
    withnan[17] = std::nan("");
    RMat sigma(n);
    bool converged = false;
    ASSERT_EQ(Mat_SVD(full.data(), m, n, sigma.data(), nullptr, nullptr, &converged), KERNEL_OK);
    RMat b(m, 1.0);
    struct Case { const char* what; const RMat* a; int m, n; double tol; };
    const Case refused[] = {
        {"rank 5", &lowrank, m, n, 1e-12},
        {"zero column", &zerocol, m, n, 0.0},
        {"tol above sigma_min", &full, m, n, sigma[n - 1] * 1.01},
        {"NaN", &withnan, m, n, 0.0},
        {"negative tol", &full, m, n, -1.0},
        {"square", &full, n, n, 0.0},
        {"wide", &full, n - 1, n, 0.0},
    };
    for (const Case& c : refused) {
        RMat x(static_cast<std::size_t>(c.n), -7.0);
        EXPECT_FALSE(Mat_LeastSquareQR(c.a->data(), c.m, c.n, b.data(), 1, c.tol, x.data())) << c.what;
        EXPECT_EQ(x, RMat(static_cast<std::size_t>(c.n), -7.0)) << c.what;
    }
}

}  // namespace
