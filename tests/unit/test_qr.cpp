// Householder QR with and without column pivoting: hand-worked reflections,
// pivot order, and A*P = Q*R with unitary Q on seeded random matrices.
#include "numerics/qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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

// ---------------------------------------------------------------------------
// Least squares / pseudo-inverse through the complete orthogonal decomposition

TEST(MatLeastSquareQR, HandWorkedSystems) {
    const struct {
        const char* name;
        int m, n;
        RMat a, b, x;
    } cases[] = {
        // Normal equations [2 1; 1 2] x = [1; 1].
        {"overdetermined", 3, 2, {1, 0, 0, 1, 1, 1}, {1, 1, 0}, {1.0 / 3, 1.0 / 3}},
        // Minimum-norm solution of x1 + x2 = 2.
        {"underdetermined", 1, 2, {1, 1}, {2}, {1, 1}},
        // Rank one: A = u*sqrt(6)*v' with u = (1,1,1)/sqrt(3), v = (1,1)/sqrt(2).
        {"rank deficient", 3, 2, {1, 1, 1, 1, 1, 1}, {3, 3, 3}, {1.5, 1.5}},
        {"zero matrix", 2, 3, {0, 0, 0, 0, 0, 0}, {1, 2}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        RMat x(c.n, -9);
        double tol = 0;
        for (double v : c.a) tol += v * v;
        tol = std::sqrt(tol) * KERNEL_EPS;
        ASSERT_EQ(Mat_LeastSquareQR(x.data(), c.a.data(), c.m, c.n, c.b.data(), c.m, 1, tol), KERNEL_OK) << c.name;
        for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], c.x[i], 1e-14) << c.name << " x[" << i << "]";

        CMat ca(c.a.size()), cb(c.b.size()), cx(c.n);
        for (std::size_t i = 0; i < c.a.size(); ++i) ca[i] = {0, c.a[i]};  // i*A x = i*b has the same x
        for (std::size_t i = 0; i < c.b.size(); ++i) cb[i] = {0, c.b[i]};
        ASSERT_EQ(C_Mat_LeastSquareQR(cx.data(), ca.data(), c.m, c.n, cb.data(), c.m, 1, tol), KERNEL_OK) << c.name;
        for (int i = 0; i < c.n; ++i) {
            EXPECT_NEAR(cx[i].re, c.x[i], 1e-14) << "complex " << c.name;
            EXPECT_NEAR(cx[i].im, 0.0, 1e-14) << "complex " << c.name;
        }
    }
}

// X = pinv(A) must satisfy the four Moore-Penrose conditions.
void ExpectPenrose(const Dense& A, const Dense& X, int m, int n, const std::string& what) {
    const Dense AX = Mul(A, X, m, n, m), XA = Mul(X, A, n, m, n);
    const double tol = 1e-10 * std::max(1.0, Frob(A) * Frob(X));
    EXPECT_LE(DiffFrob(Mul(AX, A, m, m, n), A), tol * Frob(A)) << what << ": A X A = A";
    EXPECT_LE(DiffFrob(Mul(XA, X, n, n, m), X), tol * Frob(X)) << what << ": X A X = X";
    EXPECT_LE(DiffFrob(AX, ConjTranspose(AX, m, m)), tol) << what << ": A X Hermitian";
    EXPECT_LE(DiffFrob(XA, ConjTranspose(XA, n, n)), tol) << what << ": X A Hermitian";
}

TEST(MatLeastSquareQR, PseudoInverseSatisfiesPenroseConditions) {
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int shapes[][3] = {{5, 3, 3}, {3, 5, 3}, {6, 6, 6}, {7, 5, 2}, {4, 9, 1}, {8, 8, 5}};  // m, n, rank
    for (const auto& s : shapes) {
        const int m = s[0], n = s[1], k = s[2];
        const std::string what = std::to_string(m) + "x" + std::to_string(n) + " rank " + std::to_string(k);
        // A = U*V' with U m x k, V n x k: rank k exactly in exact arithmetic.
        Dense U(static_cast<std::size_t>(m) * k), Vt(static_cast<std::size_t>(k) * n);
        for (Cx& x : U) x = {u(rng), u(rng)};
        for (Cx& x : Vt) x = {u(rng), u(rng)};
        const Dense A = Mul(U, Vt, m, k, n);
        const double tol = 1e-10 * Frob(A);

        RMat ra(A.size()), I(static_cast<std::size_t>(m) * m, 0.0), rx(static_cast<std::size_t>(n) * m);
        for (std::size_t i = 0; i < A.size(); ++i) ra[i] = A[i].real();
        for (int i = 0; i < m; ++i) I[i * m + i] = 1.0;
        // The real part of a rank-k complex product has rank <= 2k; still a fine test matrix.
        ASSERT_EQ(Mat_LeastSquareQR(rx.data(), ra.data(), m, n, I.data(), m, m, tol), KERNEL_OK) << what;
        ExpectPenrose(FromReal(ra), FromReal(rx), m, n, what);

        CMat ca(A.size()), cI(I.size()), cx(rx.size());
        for (std::size_t i = 0; i < A.size(); ++i) ca[i] = {A[i].real(), A[i].imag()};
        for (std::size_t i = 0; i < I.size(); ++i) cI[i] = {I[i], 0.0};
        ASSERT_EQ(C_Mat_LeastSquareQR(cx.data(), ca.data(), m, n, cI.data(), m, m, tol), KERNEL_OK) << what;
        ExpectPenrose(A, FromCplx(cx), m, n, "complex " + what);
    }
}

TEST(MatLeastSquareQR, Status) {
    const RMat a(6, 1.0), b(3, 1.0);
    RMat x(6);
    EXPECT_EQ(Mat_LeastSquareQR(x.data(), a.data(), 2, 3, b.data(), 3, 1, 0.0), KERNEL_ROW_MISMATCH);
    EXPECT_EQ(Mat_LeastSquareQR(x.data(), a.data(), 0, 3, b.data(), 0, 1, 0.0), KERNEL_ZERO_SIZE);
    EXPECT_EQ(Mat_LeastSquareQR(x.data(), a.data(), 2, 0, b.data(), 2, 1, 0.0), KERNEL_ZERO_SIZE);
    const int big = KERNEL_WORK_MAX + 1;
    const RMat tall(static_cast<std::size_t>(big) * 2, 1.0), rhs(big, 1.0);
    RMat xt(2);
    EXPECT_EQ(Mat_LeastSquareQR(xt.data(), tall.data(), big, 2, rhs.data(), big, 1, 0.0), KERNEL_TOO_LARGE);
    const CMat ctall(static_cast<std::size_t>(big) * 2, CplxElem{1, 1}), crhs(big, CplxElem{1, 0});
    CMat cxt(2);
    EXPECT_EQ(C_Mat_LeastSquareQR(cxt.data(), ctall.data(), big, 2, crhs.data(), big, 1, 0.0), KERNEL_TOO_LARGE);
}

}  // namespace
