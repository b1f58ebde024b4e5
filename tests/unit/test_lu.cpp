// LU, square solve, right division, inverse and determinant kernels: small
// hand-worked fixtures, shape/status rules, and residual properties on seeded
// random matrices.
#include "numerics/lu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/cpu.h"

namespace {

using RMat = std::vector<double>;
using CMat = std::vector<CplxElem>;

// NaN fails every ordered comparison, which the fixtures below use to drive pivot tests down their
// false branch.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// These convert between CplxElem and std::complex so that reference arithmetic can use the
// standard library instead of the kernels.
std::complex<double> ToStd(CplxElem a) { return {a.re, a.im}; }
CplxElem FromStd(std::complex<double> a) { return {a.real(), a.imag()}; }

// Reference products in plain arithmetic, independent of the kernels.
RMat MatMul(const RMat& a, const RMat& b, int m, int k, int n) {
    // A plain row-major product: a is m×k, b is k×n, and the result is m×n with entry (i, j) at
    // i*n + j. Residual checks depend on it, so it must not call the code under test.
    RMat c(static_cast<std::size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int t = 0; t < k; ++t) s += a[i * k + t] * b[t * n + j];
            c[i * n + j] = s;
        }
    return c;
}

// The complex product accumulates in std::complex and converts each finished entry back.
CMat MatMul(const CMat& a, const CMat& b, int m, int k, int n) {
    CMat c(static_cast<std::size_t>(m) * n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            std::complex<double> s = 0.0;
            for (int t = 0; t < k; ++t) s += ToStd(a[i * k + t]) * ToStd(b[t * n + j]);
            c[i * n + j] = FromStd(s);
        }
    return c;
}

// The Frobenius norm, the square root of the sum of squared entries. The tests scale their
// tolerances by it.
double Frob(const RMat& a) {
    double s = 0.0;
    for (double x : a) s += x * x;
    return std::sqrt(s);
}

double Frob(const CMat& a) {
    double s = 0.0;
    // For complex entries each square is re² + im², the squared modulus.
    for (CplxElem x : a) s += x.re * x.re + x.im * x.im;
    return std::sqrt(s);
}

// Uses a's size for both operands, so callers pass matrices of equal size.
double DiffFrob(const RMat& a, const RMat& b) {
    RMat d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
    return Frob(d);
}

double DiffFrob(const CMat& a, const CMat& b) {
    CMat d(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) d[i] = {a[i].re - b[i].re, a[i].im - b[i].im};
    return Frob(d);
}

// Row-major identity of order n, diagonal at i*n + i.
RMat Identity(int n) {
    RMat e(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) e[i * n + i] = 1.0;
    return e;
}

CMat CIdentity(int n) {
    CMat e(static_cast<std::size_t>(n) * n, CplxElem{0.0, 0.0});
    for (int i = 0; i < n; ++i) e[i * n + i] = {1.0, 0.0};
    return e;
}

// Complex storage with zero imaginary parts. It feeds the same numbers to the complex kernels so
// they can be compared bit for bit.
CMat ToComplex(const RMat& a) {
    CMat c(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) c[i] = {a[i], 0.0};
    return c;
}

// Entries are uniform in [-1, 1). The seeded generator makes each test's matrices the same on
// every run.
RMat RandomReal(std::mt19937_64& rng, int m, int n) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    RMat a(static_cast<std::size_t>(m) * n);
    for (double& x : a) x = u(rng);
    return a;
}

CMat RandomComplex(std::mt19937_64& rng, int m, int n) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    CMat a(static_cast<std::size_t>(m) * n);
    // The real and imaginary parts are drawn independently from the same distribution.
    for (CplxElem& x : a) x = {u(rng), u(rng)};
    return a;
}

// Compares with ==, so -0 and +0 count as equal and a NaN never matches. A size mismatch ends only
// this helper, not the calling test.
void ExpectExactly(const RMat& got, const RMat& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << what << " element " << i;
}

void ExpectExactly(const CMat& got, const CMat& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].re, want[i].re) << what << " element " << i << " (re)";
        EXPECT_EQ(got[i].im, want[i].im) << what << " element " << i << " (im)";
    }
}

// ---------------------------------------------------------------------------
// Message texts

TEST(KernelStatusTexts, ReportersPrintTheseTextsVerbatim) {
    // The status-to-text table that the reporters print.
    const struct {
        KernelStatus status;
        const char* text;
    } cases[] = {
        {KERNEL_TOO_LARGE, "Matrix is too large for real-time"},
        {KERNEL_NOT_SQUARE, "Not a square matrix"},
        {KERNEL_ROW_MISMATCH, "Row number is not same"},
        {KERNEL_ZERO_SIZE, "Zero-size matrix"},
        {KERNEL_SINGULAR, "Singular"},
        {KERNEL_SINGULAR_INACCURATE, "Singular: result may be inaccurate"},
        {KERNEL_ZERO_DIVISION, "Zero division"},
        {KERNEL_NOT_REAL_NOR_COMPLEX, "Not a real nor complex matrix"},
        {KERNEL_NOT_REAL, "Not a real matrix"},
        {KERNEL_NOT_COMPLEX, "Not a complex matrix"},
        {KERNEL_NOT_POLYNOMIAL, "Not a polynomial matrix"},
        {KERNEL_NOT_RATIONAL, "Not a rational matrix"},
    };
    for (const auto& c : cases) EXPECT_STREQ(KernelStatusText(c.status), c.text);
    // A value one past the last status gives the empty string.
    EXPECT_STREQ(KernelStatusText(static_cast<KernelStatus>(KERNEL_STATUS_COUNT)), "");
}

TEST(KernelComplexDivision, SmithsMethodBothBranchesAndZeroDivisor) {
    CplxElem q{};
    // (1+2i)/(3+4i) = (1+2i)(3-4i)/25 = (11+2i)/25, which is 0.44 + 0.08i.
    ASSERT_TRUE(CplxDiv({1, 2}, {3, 4}, &q));  // |c| <= |d| branch
    EXPECT_NEAR(q.re, 0.44, 1e-15);
    EXPECT_NEAR(q.im, 0.08, 1e-15);
    ASSERT_TRUE(CplxDiv({1, 2}, {4, 3}, &q));  // |c| > |d| branch: (10 + 5i) / 25
    EXPECT_NEAR(q.re, 0.4, 1e-15);
    EXPECT_NEAR(q.im, 0.2, 1e-15);
    q = {7, 7};
    // A divisor of (0, -0) is zero. The call returns false and leaves q alone.
    EXPECT_FALSE(CplxDiv({1, 2}, {0.0, -0.0}, &q));
    EXPECT_EQ(q.re, 7);  // left alone on failure
}

// ---------------------------------------------------------------------------
// LU factorisation

struct LUFixture {
    // L is m×r and U is r×n in row-major order, with r = min(m, n). The pivot list records, for
    // each step k, the 1-based row exchanged with row k.
    const char* name;
    int m, n;
    RMat a;
    std::vector<int> pivot;  // 1-based
    RMat L, U;
};

TEST(MatLU, HandWorkedFactorisations) {
    // For {1, 2; 3, 4}, |3| > |1| exchanges the rows, so l = 1/3 and u22 = 2 - 4/3. In the tie
    // case |2| = |-2| keeps row 1, so l = -1 and u22 = 3 + 1 = 4. In the tall case the column-1
    // maximum 4 sits in row 3, and after that exchange the column-2 maximum 3 sits in row 4,
    // giving multipliers 0.25 and 2/3. Across these fixtures the pivot count equals min(m - 1, n).
    const LUFixture cases[] = {
        {"2x2 with exchange", 2, 2, {1, 2, 3, 4}, {2}, {1, 0, 1.0 / 3, 1}, {3, 4, 0, 2 - (1.0 / 3) * 4}},
        {"1x1", 1, 1, {5}, {}, {1}, {5}},
        {"tie keeps upper row", 2, 2, {2, 1, -2, 3}, {1}, {1, 0, -1, 1}, {2, 1, 0, 4}},
        // m > n + 1: only n pivots are recorded.
        {"tall 4x2", 4, 2, {1, 0, 0, 2, 4, 0, 0, 3}, {3, 4}, {1, 0, 0, 1, 0.25, 0, 0, 2.0 / 3}, {4, 0, 0, 3}},
        {"wide 2x3", 2, 3, {2, 1, 1, 4, 3, 3}, {2}, {1, 0, 0.5, 1}, {4, 3, 3, 0, -0.5, -0.5}},
        // Second column vanishes below the diagonal after step 1: no division by
        // the zero pivot, the factors stay finite and exact.
        {"zero pivot column", 3, 3, {1, 1, 1, 1, 1, 2, 1, 1, 3}, {1, 2}, {1, 0, 0, 1, 1, 0, 1, 0, 1},
         {1, 1, 1, 0, 0, 1, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        const int r = std::min(c.m, c.n);
        // The -9 and -1 sentinels catch entries the kernel fails to write. The kernel must also
        // write the zeros above L's diagonal and below U's diagonal.
        RMat L(static_cast<std::size_t>(c.m) * r, -9), U(static_cast<std::size_t>(r) * c.n, -9);
        std::vector<int> pivot(KERNEL_WORK_MAX, -1);
        ASSERT_EQ(Mat_LU(c.a.data(), c.m, c.n, L.data(), U.data(), pivot.data()), KERNEL_OK) << c.name;
        ASSERT_EQ(LU_PivotCount(c.m, c.n), static_cast<int>(c.pivot.size())) << c.name;
        for (std::size_t k = 0; k < c.pivot.size(); ++k) EXPECT_EQ(pivot[k], c.pivot[k]) << c.name << " pivot " << k;
        // Only LU_PivotCount entries may be written. The entry after them must keep its sentinel.
        EXPECT_EQ(pivot[c.pivot.size()], -1) << c.name << ": wrote past the pivot list";
        ExpectExactly(L, c.L, std::string(c.name) + " L");
        ExpectExactly(U, c.U, std::string(c.name) + " U");

        // Real-valued complex storage is factorised in real arithmetic: same bits.
        CMat CL(L.size()), CU(U.size());
        std::vector<int> cpivot(KERNEL_WORK_MAX, -1);
        const CMat ca = ToComplex(c.a);
        // Only L and U are compared for the complex call. cpivot is not checked here.
        ASSERT_EQ(C_Mat_LUByClass(ca.data(), c.m, c.n, CL.data(), CU.data(), cpivot.data()), KERNEL_OK) << c.name;
        ExpectExactly(CL, ToComplex(c.L), std::string(c.name) + " complex L");
        ExpectExactly(CU, ToComplex(c.U), std::string(c.name) + " complex U");
    }
}

TEST(MatLU, PermutationMatrixAppliesOnlyRecordedExchanges) {
    // Tall 4x2 fixture above: exchanges 1<->3 then 2<->4.
    const int pivot[] = {3, 4};
    // For pivot {3, 4} the rows of the identity are exchanged 1↔3 and then 2↔4. Row i of P is
    // therefore e3, e4, e1, e2 in turn.
    RMat P(16, -1);
    Mat_LUPermutation(pivot, 4, 2, P.data());
    ExpectExactly(P, {0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}, "P");

    // A 1x1 operand has no pivots: P = [1].
    RMat P1(1, -1);
    // With m = 1 there are no exchanges, so the contents of the pivot array are never read.
    Mat_LUPermutation(pivot, 1, 1, P1.data());
    EXPECT_EQ(P1[0], 1.0);

    // Unpivoting rows of X equals P' * X; the exchanges are undone in reverse order
    // (the two exchanges here do not commute).
    const int chained[] = {2, 3};  // 1<->2 then 2<->3
    RMat Pc(9);
    Mat_LUPermutation(chained, 3, 3, Pc.data());
    RMat X = {1, 10, 2, 20, 3, 30};
    RMat PtX(6, 0.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int t = 0; t < 3; ++t) PtX[i * 2 + j] += Pc[t * 3 + i] * X[t * 2 + j];
    Mat_LUUnpivotRows(chained, 3, 3, X.data(), 2);
    ExpectExactly(X, PtX, "P' * X");
}

TEST(MatLU, RandomShapesSatisfyPAEqualsLU) {
    std::mt19937_64 rng(20240611);
    const int shapes[][2] = {{1, 1}, {1, 4}, {4, 1}, {2, 2}, {3, 5}, {5, 3}, {7, 7}, {12, 4}, {4, 12}, {25, 25}};
    for (const auto& s : shapes) {
        const int m = s[0], n = s[1], r = std::min(m, n);
        const RMat a = RandomReal(rng, m, n);
        RMat L(static_cast<std::size_t>(m) * r), U(static_cast<std::size_t>(r) * n), P(static_cast<std::size_t>(m) * m);
        // The array is sized by the kernel's work limit, so it holds every pivot for these shapes.
        int pivot[KERNEL_WORK_MAX];
        ASSERT_EQ(Mat_LU(a.data(), m, n, L.data(), U.data(), pivot), KERNEL_OK);
        Mat_LUPermutation(pivot, m, n, P.data());
        // L must have a unit diagonal and zeros above it. Partial pivoting also bounds every
        // multiplier by 1.
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < r; ++j) {
                if (j == i) {
                    EXPECT_EQ(L[i * r + j], 1.0);
                }
                if (j > i) {
                    EXPECT_EQ(L[i * r + j], 0.0);
                }
                EXPECT_LE(std::fabs(L[i * r + j]), 1.0);  // partial pivoting bounds the multipliers
            }
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < i; ++j) EXPECT_EQ(U[i * n + j], 0.0);
        const double err = DiffFrob(MatMul(P, a, m, m, n), MatMul(L, U, m, r, n));
        // The bound grows with m + n and with the size of A, because rounding accumulates along
        // each elimination.
        EXPECT_LE(err, 8.0 * (m + n) * KERNEL_EPS * Frob(a)) << m << "x" << n;

        // lu's first result P'*L times U gives A back.
        Mat_LUUnpivotRows(pivot, m, n, L.data(), r);
        EXPECT_LE(DiffFrob(a, MatMul(L, U, m, r, n)), 8.0 * (m + n) * KERNEL_EPS * Frob(a)) << m << "x" << n;
    }
}

TEST(CMatLU, HandWorkedAndRandomFactorisations) {
    // [1, i; 2i, 1]: |2i| > |1| exchanges the rows; l = 1/(2i) = -i/2, u22 = i + i/2.
    const CMat a = {{1, 0}, {0, 1}, {0, 2}, {1, 0}};
    CMat L(4), U(4);
    int pivot[KERNEL_WORK_MAX];
    ASSERT_EQ(C_Mat_LU(a.data(), 2, 2, L.data(), U.data(), pivot), KERNEL_OK);
    EXPECT_EQ(pivot[0], 2);
    ExpectExactly(L, {{1, 0}, {0, 0}, {0, -0.5}, {1, 0}}, "L");
    ExpectExactly(U, {{0, 2}, {1, 0}, {0, 0}, {0, 1.5}}, "U");

    std::mt19937_64 rng(77);
    const int shapes[][2] = {{3, 3}, {6, 2}, {2, 6}, {10, 10}};
    for (const auto& s : shapes) {
        const int m = s[0], n = s[1], r = std::min(m, n);
        const CMat ca = RandomComplex(rng, m, n);
        CMat CL(static_cast<std::size_t>(m) * r), CU(static_cast<std::size_t>(r) * n);
        // pivot is reused from the hand-worked case. Its capacity covers these shapes.
        ASSERT_EQ(C_Mat_LU(ca.data(), m, n, CL.data(), CU.data(), pivot), KERNEL_OK);
        // Complex pivoting bounds each multiplier's modulus by 1.
        for (std::size_t i = 0; i < CL.size(); ++i) EXPECT_LE(CplxAbs(CL[i]), 1.0);
        C_Mat_LUUnpivotRows(pivot, m, n, CL.data(), r);
        // Complex rounding is looser, so the bound is twice the real one.
        EXPECT_LE(DiffFrob(ca, MatMul(CL, CU, m, r, n)), 16.0 * (m + n) * KERNEL_EPS * Frob(ca)) << m << "x" << n;
    }
}

TEST(MatLU, StatusForZeroSizeTooLargeAndZeroDivision) {
    double L[4], U[4];
    CplxElem CL[4], CU[4];
    int pivot[KERNEL_WORK_MAX];
    const double one = 1.0;
    const CplxElem cone{1.0, 0.0};
    // A zero row or column count gives KERNEL_ZERO_SIZE. The single element only supplies a valid
    // pointer.
    EXPECT_EQ(Mat_LU(&one, 0, 3, L, U, pivot), KERNEL_ZERO_SIZE);
    EXPECT_EQ(Mat_LU(&one, 3, 0, L, U, pivot), KERNEL_ZERO_SIZE);
    EXPECT_EQ(C_Mat_LU(&cone, 0, 0, CL, CU, pivot), KERNEL_ZERO_SIZE);

    // The column count is what the work capacity limits.
    const int wide = KERNEL_WORK_MAX + 1;
    RMat row(wide, 1.0), Lw(1), Uw(wide);
    EXPECT_EQ(Mat_LU(row.data(), 1, wide, Lw.data(), Uw.data(), pivot), KERNEL_TOO_LARGE);
    CMat crow(wide, CplxElem{1.0, 1.0}), CLw(1), CUw(wide);
    EXPECT_EQ(C_Mat_LU(crow.data(), 1, wide, CLw.data(), CUw.data(), pivot), KERNEL_TOO_LARGE);
    RMat col(wide, 1.0), Lc(wide), Uc(1);
    // A column with KERNEL_WORK_MAX + 1 rows is accepted, because only the column count is
    // limited.
    EXPECT_EQ(Mat_LU(col.data(), wide, 1, Lc.data(), Uc.data(), pivot), KERNEL_OK);

    // A non-zero element under a zero pivot can only be a NaN (it lost the
    // magnitude comparison). Complex division by (0, 0) refuses; the real kernel
    // follows IEEE arithmetic.
    const CMat bad = {{0, 0}, {1, 0}, {NaN, 1}, {1, 0}};
    // In [0, 1; NaN+i, 1], the comparison with NaN fails, so the zero pivot stays. Dividing NaN+i
    // by 0 makes the complex kernel stop.
    EXPECT_EQ(C_Mat_LU(bad.data(), 2, 2, CL, CU, pivot), KERNEL_ZERO_DIVISION);
    const RMat rbad = {0, 1, NaN, 1};
    // The real kernel divides NaN by 0 and stores NaN as L's multiplier at index 2, row 2 column
    // 1.
    EXPECT_EQ(Mat_LU(rbad.data(), 2, 2, L, U, pivot), KERNEL_OK);
    EXPECT_TRUE(std::isnan(L[2]));
}

// ---------------------------------------------------------------------------
// Square solve and right division

TEST(MatLUSolve, HandWorkedSystems) {
    // [1 3; 2 1] X = [7 1; 4 2]: X = [1 1; 2 0], exact in binary (rows exchanged).
    const RMat A = {1, 3, 2, 1}, B = {7, 1, 4, 2};
    // [1 3; 2 1][1 1; 2 0] = [7 1; 4 2]. The rows are exchanged because |2| > |1|, and every step
    // is exact in binary.
    RMat X(4, -9);
    ASSERT_EQ(Mat_LUSolve(X.data(), A.data(), 2, 2, B.data(), 2, 2, 0.0, nullptr), KERNEL_OK);
    ExpectExactly(X, {1, 1, 2, 0}, "X");

    // Same with caller's work buffer.
    RMat work(4), X2(4);
    // A caller's buffer must give the same bits as the kernel's own storage.
    ASSERT_EQ(Mat_LUSolve(X2.data(), A.data(), 2, 2, B.data(), 2, 2, 0.0, work.data()), KERNEL_OK);
    ExpectExactly(X2, X, "X with work buffer");

    // Complex: [1 i; i 2] x = [0; 3i] has x = [1; i].
    const CMat CA = {{1, 0}, {0, 1}, {0, 1}, {2, 0}}, Cb = {{0, 0}, {0, 3}};
    CMat cx(2);
    // Complex division can round, so the comparisons are near rather than exact.
    ASSERT_EQ(C_Mat_LUSolve(cx.data(), CA.data(), 2, 2, Cb.data(), 2, 1, 0.0, nullptr), KERNEL_OK);
    EXPECT_NEAR(cx[0].re, 1, 1e-15);
    EXPECT_NEAR(cx[0].im, 0, 1e-15);
    EXPECT_NEAR(cx[1].re, 0, 1e-15);
    EXPECT_NEAR(cx[1].im, 1, 1e-15);
}

TEST(MatLUSolve, StatusCases) {
    const double d = 1e-10;
    // Each case runs through both the real and the complex kernel and expects the same status.
    const struct {
        const char* name;
        int am, an;
        RMat A;
        int bm, bn;
        double tol;
        KernelStatus want;
    } cases[] = {
        {"not square", 2, 3, {1, 2, 3, 4, 5, 6}, 2, 1, 0.0, KERNEL_NOT_SQUARE},
        {"not square before row check", 2, 3, {1, 2, 3, 4, 5, 6}, 3, 1, 0.0, KERNEL_NOT_SQUARE},
        {"row mismatch", 2, 2, {1, 0, 0, 1}, 3, 1, 0.0, KERNEL_ROW_MISMATCH},
        {"rank deficient", 2, 2, {1, 2, 2, 4}, 2, 1, 1e-15, KERNEL_SINGULAR},
        {"zero matrix, zero tolerance", 2, 2, {0, 0, 0, 0}, 2, 1, 0.0, KERNEL_SINGULAR},
        {"pivot below tolerance", 2, 2, {1, 0, 0, d}, 2, 1, 1e-9, KERNEL_SINGULAR},
        {"pivot equal to tolerance", 2, 2, {1, 0, 0, d}, 2, 1, d, KERNEL_OK},
        {"NaN on the diagonal", 2, 2, {1, 0, 0, NaN}, 2, 1, 0.0, KERNEL_SINGULAR},
        // Only U's diagonal is held to the tolerance: a large well-conditioned
        // matrix whose tolerance exceeds L's unit diagonal still solves.
        {"tolerance above one", 2, 2, {1e16, 0, 0, 1e16}, 2, 1, 3.2, KERNEL_OK},
    };
    for (const auto& c : cases) {
        // B is a bm×bn matrix of ones, so its shape alone drives the row-mismatch case.
        const RMat B(static_cast<std::size_t>(c.bm) * c.bn, 1.0);
        RMat X(B.size());
        EXPECT_EQ(Mat_LUSolve(X.data(), c.A.data(), c.am, c.an, B.data(), c.bm, c.bn, c.tol, nullptr), c.want)
            << c.name;
        const CMat CA = ToComplex(c.A), CB = ToComplex(B);
        CMat CX(CB.size());
        EXPECT_EQ(C_Mat_LUSolve(CX.data(), CA.data(), c.am, c.an, CB.data(), c.bm, c.bn, c.tol, nullptr), c.want)
            << "complex " << c.name;
    }

    // An identity matrix one past the work limit is refused by both the solve and the right
    // division, before any arithmetic.
    const int big = KERNEL_WORK_MAX + 1;
    RMat A(static_cast<std::size_t>(big) * big, 0.0), B(big, 1.0), X(big);
    for (int i = 0; i < big; ++i) A[static_cast<std::size_t>(i) * big + i] = 1.0;
    EXPECT_EQ(Mat_LUSolve(X.data(), A.data(), big, big, B.data(), big, 1, 0.0, nullptr), KERNEL_TOO_LARGE);
    EXPECT_EQ(Mat_DivRight(X.data(), B.data(), 1, big, A.data(), big, big, 0.0, nullptr), KERNEL_TOO_LARGE);
}

TEST(MatLUSolve, RandomSystemsHaveSmallResiduals) {
    std::mt19937_64 rng(4242);
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 1}, {9, 4}, {30, 2}, {64, 3}};
    for (const auto& s : sizes) {
        const int n = s[0], k = s[1];
        const RMat A = RandomReal(rng, n, n), B = RandomReal(rng, n, k);
        RMat X(B.size());
        // The tolerance is the norm of A times KERNEL_EPS, a scaled default that random matrices
        // pass.
        ASSERT_EQ(Mat_LUSolve(X.data(), A.data(), n, n, B.data(), n, k, Frob(A) * KERNEL_EPS, nullptr), KERNEL_OK);
        const double res = DiffFrob(MatMul(A, X, n, n, k), B);
        // The residual AX − B is bounded relative to the norms of both A and X.
        EXPECT_LE(res, 16.0 * n * KERNEL_EPS * Frob(A) * Frob(X)) << n << "x" << k;

        const CMat CA = RandomComplex(rng, n, n), CB = RandomComplex(rng, n, k);
        CMat CX(CB.size());
        ASSERT_EQ(C_Mat_LUSolve(CX.data(), CA.data(), n, n, CB.data(), n, k, Frob(CA) * KERNEL_EPS, nullptr),
                  KERNEL_OK);
        const double cres = DiffFrob(MatMul(CA, CX, n, n, k), CB);
        EXPECT_LE(cres, 32.0 * n * KERNEL_EPS * Frob(CA) * Frob(CX)) << "complex " << n << "x" << k;
    }
}

TEST(MatLUSolve, ManyRightHandSidesSolveEachColumnAsAlone) {
    // More columns than one work block: every column must come out bit for bit
    // as when it is solved on its own.
    std::mt19937_64 rng(2718);
    const int n = 4, k = KERNEL_WORK_MAX + 7;
    const RMat A = RandomReal(rng, n, n), B = RandomReal(rng, n, k);
    RMat X(B.size());
    ASSERT_EQ(Mat_LUSolve(X.data(), A.data(), n, n, B.data(), n, k, 0.0, nullptr), KERNEL_OK);
    // These columns sit at the start, on both sides of the first block boundary, and at the end.
    // Column c of B is read with stride k.
    for (int c : {0, 1, KERNEL_WORK_MAX - 1, KERNEL_WORK_MAX, k - 1}) {
        RMat b(n), x(n);
        for (int i = 0; i < n; ++i) b[i] = B[static_cast<std::size_t>(i) * k + c];
        ASSERT_EQ(Mat_LUSolve(x.data(), A.data(), n, n, b.data(), n, 1, 0.0, nullptr), KERNEL_OK);
        for (int i = 0; i < n; ++i) EXPECT_EQ(X[static_cast<std::size_t>(i) * k + c], x[i]) << "column " << c;
    }
    // No right-hand side: nothing to solve, so a singular A is not examined.
    const RMat sing = {1, 2, 2, 4};
    // Zero right-hand-side columns with tolerance 1 still return KERNEL_OK for a singular A.
    EXPECT_EQ(Mat_LUSolve(X.data(), sing.data(), 2, 2, B.data(), 2, 0, 1.0, nullptr), KERNEL_OK);
}

TEST(MatDivRight, SolvesXATimesEqualsBAndMatchesTransposedLeftDivision) {
    std::mt19937_64 rng(99);
    const int n = 6, p = 3;
    const RMat A = RandomReal(rng, n, n), B = RandomReal(rng, p, n);
    RMat X(static_cast<std::size_t>(p) * n);
    ASSERT_EQ(Mat_DivRight(X.data(), B.data(), p, n, A.data(), n, n, 0.0, nullptr), KERNEL_OK);
    // X A = B is checked by residual, since B / A is defined by that equation.
    EXPECT_LE(DiffFrob(MatMul(X, A, p, n, n), B), 16.0 * n * KERNEL_EPS * Frob(A) * Frob(X));

    // Same numbers as transposing by hand and dividing on the left.
    RMat At(A.size()), Bt(B.size()), Y(B.size()), Xt(X.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) At[j * n + i] = A[i * n + j];
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < n; ++j) Bt[j * p + i] = B[i * n + j];
    // At is n×n, Bt and Y are n×p, and Y transposed back must match Mat_DivRight's X bit for bit.
    ASSERT_EQ(Mat_LUSolve(Y.data(), At.data(), n, n, Bt.data(), n, p, 0.0, nullptr), KERNEL_OK);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) Xt[j * n + i] = Y[i * p + j];
    ExpectExactly(X, Xt, "B / A versus (A' \\ B')'");

    // Complex, with a caller's work buffer of an*an + an*bm elements.
    const CMat CA = RandomComplex(rng, n, n), CB = RandomComplex(rng, p, n);
    // With an = 6 and bm = p = 3, the buffer holds 36 + 18 = 54 elements.
    CMat CX(CB.size()), work(static_cast<std::size_t>(n) * n + static_cast<std::size_t>(n) * p);
    ASSERT_EQ(C_Mat_DivRight(CX.data(), CB.data(), p, n, CA.data(), n, n, 0.0, work.data()), KERNEL_OK);
    EXPECT_LE(DiffFrob(MatMul(CX, CA, p, n, n), CB), 32.0 * n * KERNEL_EPS * Frob(CA) * Frob(CX));

    // Shape rules follow from A' \ B'.
    const RMat sq = {1, 0, 0, 1}, rect = {1, 2, 3, 4, 5, 6}, b3 = {1, 2, 3};
    RMat out(6);
    // A 2x3 A is not square. A 2x2 A with a 1x3 B has mismatched sizes: B' has 3 rows against A's
    // 2.
    EXPECT_EQ(Mat_DivRight(out.data(), b3.data(), 1, 3, rect.data(), 2, 3, 0.0, nullptr), KERNEL_NOT_SQUARE);
    EXPECT_EQ(Mat_DivRight(out.data(), b3.data(), 1, 3, sq.data(), 2, 2, 0.0, nullptr), KERNEL_ROW_MISMATCH);
    const RMat sing = {1, 2, 2, 4}, b2 = {1, 1};
    // A singular A gives KERNEL_SINGULAR at tolerance 1e-12, as the left solve does.
    EXPECT_EQ(Mat_DivRight(out.data(), b2.data(), 1, 2, sing.data(), 2, 2, 1e-12, nullptr), KERNEL_SINGULAR);
}

// ---------------------------------------------------------------------------
// Inverse

TEST(MatInv, HandWorkedInverses) {
    // A tol of 0 demands exact bits. For {4, 7; 2, 6} the determinant is 24 - 14 = 10 and the
    // inverse is [6, -7; -2, 4]/10. Tenths are not exact in binary, so that case uses 1e-15. The
    // 3-cycle is an even permutation, so its determinant is 1. The diagonal case gives 2·(-4)·8 =
    // -64, and its reciprocals are exact powers of two.
    const struct {
        const char* name;
        int n;
        RMat a, inv;
        double det;
        double tol;  // 0: exact comparison
    } cases[] = {
        {"2x2", 2, {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}, 10, 1e-15},
        {"exchange", 2, {0, 1, 1, 0}, {0, 1, 1, 0}, -1, 0},
        // A cyclic permutation needs the unscrambling to chase a cycle of 3.
        {"3-cycle", 3, {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0}, 1, 0},
        {"diagonal", 3, {2, 0, 0, 0, -4, 0, 0, 0, 8}, {0.5, 0, 0, 0, -0.25, 0, 0, 0, 0.125}, -64, 0},
        {"1x1", 1, {4}, {0.25}, 4, 0},
    };
    for (const auto& c : cases) {
        RMat r(c.a.size(), -9);
        double det = 0;
        int warnings = -1;
        ASSERT_EQ(Mat_Inv(r.data(), c.a.data(), c.n, c.n, 1e-12, &det, &warnings), KERNEL_OK) << c.name;
        // warnings starts at -1, so a result of 0 shows the kernel reset it.
        EXPECT_EQ(warnings, 0) << c.name;
        if (c.tol == 0) {
            ExpectExactly(r, c.inv, c.name);
            EXPECT_EQ(det, c.det) << c.name;
        } else {
            EXPECT_LE(DiffFrob(r, c.inv), c.tol) << c.name;
            EXPECT_NEAR(det, c.det, c.tol * std::fabs(c.det)) << c.name;
        }
        // In place gives the same bits.
        RMat inplace = c.a;
        // Output and input are the same buffer. The in-place run must match the out-of-place
        // result exactly.
        ASSERT_EQ(Mat_Inv(inplace.data(), inplace.data(), c.n, c.n, 1e-12, nullptr, nullptr), KERNEL_OK);
        ExpectExactly(inplace, r, std::string(c.name) + " in place");
    }
}

TEST(MatInv, SingularPivotsWarnOrFailByTolerance) {
    // 1x1 zero: reciprocal without any test.
    {
        const double z = 0.0;
        double r = 0, det = -1;
        int warnings = -1;
        // A 1x1 operand is inverted as 1/a with no tolerance test. A zero gives +Inf, a
        // determinant of 0 and no warning.
        ASSERT_EQ(Mat_Inv(&r, &z, 1, 1, 1.0, &det, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 0);
        EXPECT_TRUE(std::isinf(r) && r > 0);
        EXPECT_EQ(det, 0.0);
    }
    // Zero 2x2: two warnings, each zero pivot replaced by EPS.
    {
        const RMat z = {0, 0, 0, 0};
        RMat r(4);
        double det = -1;
        int warnings = 0;
        // Each zero pivot is below tolerance 0 and becomes EPS. That gives 1/EPS = 0x1p52 on the
        // diagonal and a determinant of EPS² = 0x1p-104, with one warning per pivot.
        ASSERT_EQ(Mat_Inv(r.data(), z.data(), 2, 2, 0.0, &det, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 2);
        ExpectExactly(r, {0x1p52, 0, 0, 0x1p52}, "inv of zero 2x2");
        EXPECT_EQ(det, 0x1p-104);
        // A negative tolerance makes a small pivot an error instead of a warning.
        EXPECT_EQ(Mat_Inv(r.data(), z.data(), 2, 2, -1e-10, &det, &warnings), KERNEL_SINGULAR_INACCURATE);
        EXPECT_EQ(Mat_Inv(r.data(), z.data(), 2, 2, -0.0, &det, &warnings), KERNEL_OK) << "-0 is not negative";
    }
    // A tiny negative pivot becomes -EPS; one above EPS but below tolerance is kept.
    {
        const RMat a = {-1e-20, 0, 0, 1e-12};
        RMat r(4);
        double det = 0;
        int warnings = 0;
        // Both pivots are below 1e-10, so there are two warnings. Only -1e-20 has magnitude under
        // EPS and becomes -EPS, keeping its sign. 1e-12 is kept, so the determinant is -EPS ·
        // 1e-12.
        ASSERT_EQ(Mat_Inv(r.data(), a.data(), 2, 2, 1e-10, &det, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 2);
        EXPECT_EQ(r[0], -0x1p52);
        EXPECT_EQ(r[3], 1.0 / 1e-12);
        EXPECT_EQ(det, -KERNEL_EPS * 1e-12);
    }
    // Rank-deficient 3x3 under the default tolerance warns once; strict fails.
    {
        // Row 2 is twice row 1, so one pivot vanishes. The default tolerance warns once, and the
        // negative tolerance fails. The complex copy has the same structure.
        const RMat a = {1, 2, 3, 2, 4, 6, 1, 0, 1};
        RMat r(9);
        int warnings = 0;
        ASSERT_EQ(Mat_Inv(r.data(), a.data(), 3, 3, Frob(a) * KERNEL_EPS, nullptr, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(Mat_Inv(r.data(), a.data(), 3, 3, -Frob(a) * KERNEL_EPS, nullptr, &warnings),
                  KERNEL_SINGULAR_INACCURATE);
        const CMat ca = {{1, 1}, {2, 2}, {3, 3}, {2, 2}, {4, 4}, {6, 6}, {1, 0}, {0, 0}, {1, 0}};
        CMat cr(9);
        ASSERT_EQ(C_Mat_Inv(cr.data(), ca.data(), 3, 3, Frob(ca) * KERNEL_EPS, nullptr, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(C_Mat_Inv(cr.data(), ca.data(), 3, 3, -Frob(ca) * KERNEL_EPS, nullptr, &warnings),
                  KERNEL_SINGULAR_INACCURATE);
    }
}

TEST(MatInv, ShapeStatus) {
    RMat r(6);
    CMat cr(6);
    const RMat a(6, 1.0);
    const CMat ca(6, CplxElem{1, 1});
    // Either orientation of a non-square operand is refused. A 0x0 inverse is KERNEL_OK, while the
    // determinant of 0x0 is KERNEL_ZERO_SIZE.
    EXPECT_EQ(Mat_Inv(r.data(), a.data(), 2, 3, 0.0, nullptr, nullptr), KERNEL_NOT_SQUARE);
    EXPECT_EQ(C_Mat_Inv(cr.data(), ca.data(), 3, 2, 0.0, nullptr, nullptr), KERNEL_NOT_SQUARE);
    EXPECT_EQ(Mat_Inv(r.data(), a.data(), 0, 0, 0.0, nullptr, nullptr), KERNEL_OK);

    const int big = KERNEL_WORK_MAX + 1;
    RMat A(static_cast<std::size_t>(big) * big, 0.0), R(A.size());
    // The size limit applies before any tolerance handling, so a negative tolerance changes
    // nothing here.
    EXPECT_EQ(Mat_Inv(R.data(), A.data(), big, big, 0.0, nullptr, nullptr), KERNEL_TOO_LARGE);
    // Strictness does not bypass the size check.
    EXPECT_EQ(Mat_Inv(R.data(), A.data(), big, big, -1.0, nullptr, nullptr), KERNEL_TOO_LARGE);
}

TEST(MatInv, RandomInversesWithinConditionScaledTolerance) {
    std::mt19937_64 rng(31337);
    for (int n : {2, 3, 4, 7, 16, 40}) {
        const RMat A = RandomReal(rng, n, n);
        RMat R(A.size());
        double det = 0, det2 = 0;
        int warnings = -1;
        ASSERT_EQ(Mat_Inv(R.data(), A.data(), n, n, Frob(A) * KERNEL_EPS, &det, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 0);
        // Frob(A)·Frob(R) bounds the Frobenius condition number, which scales the residuals of A·R
        // and R·A.
        const double cond = Frob(A) * Frob(R);
        EXPECT_LE(DiffFrob(MatMul(A, R, n, n, n), Identity(n)), 4.0 * n * KERNEL_EPS * cond) << n;
        EXPECT_LE(DiffFrob(MatMul(R, A, n, n, n), Identity(n)), 4.0 * n * KERNEL_EPS * cond) << n;
        // The Gauss-Jordan by-product agrees with the LU determinant.
        ASSERT_EQ(Mat_Determ(A.data(), n, n, &det2, nullptr), KERNEL_OK);
        // The determinant returned by the inverse must agree with Mat_Determ within the same
        // condition-scaled bound.
        EXPECT_NEAR(det, det2, 8.0 * n * KERNEL_EPS * cond * std::fabs(det2)) << n;

        const CMat CA = RandomComplex(rng, n, n);
        CMat CR(CA.size());
        CplxElem cdet{}, cdet2{};
        ASSERT_EQ(C_Mat_Inv(CR.data(), CA.data(), n, n, Frob(CA) * KERNEL_EPS, &cdet, &warnings), KERNEL_OK);
        EXPECT_EQ(warnings, 0);
        const double ccond = Frob(CA) * Frob(CR);
        EXPECT_LE(DiffFrob(MatMul(CA, CR, n, n, n), CIdentity(n)), 8.0 * n * KERNEL_EPS * ccond) << n;
        ASSERT_EQ(C_Mat_Determ(CA.data(), n, n, &cdet2, nullptr), KERNEL_OK);
        EXPECT_LE(std::abs(ToStd(cdet) - ToStd(cdet2)), 16.0 * n * KERNEL_EPS * ccond * std::abs(ToStd(cdet2)))
            << n;
    }
}

TEST(CMatInv, HandWorkedAndZeroDivision) {
    // [1 i; -i 2]: det = 2 - 1 = 1, inverse [2 -i; i 1].
    const CMat a = {{1, 0}, {0, 1}, {0, -1}, {2, 0}};
    CMat r(4);
    CplxElem det{};
    ASSERT_EQ(C_Mat_Inv(r.data(), a.data(), 2, 2, 1e-12, &det, nullptr), KERNEL_OK);
    EXPECT_LE(DiffFrob(r, {{2, 0}, {0, -1}, {0, 1}, {1, 0}}), 1e-15);
    EXPECT_NEAR(det.re, 1, 1e-15);
    EXPECT_NEAR(det.im, 0, 1e-15);

    const CplxElem two_i{0, 2};
    CplxElem q{};
    // 1/(2i) = −0.5i, exact in binary.
    ASSERT_EQ(C_Mat_Inv(&q, &two_i, 1, 1, 0.0, &det, nullptr), KERNEL_OK);
    EXPECT_EQ(q.re, 0.0);
    EXPECT_EQ(q.im, -0.5);

    // [0]: the complex kernel refuses to divide; by class it is a real 1x1 with
    // an infinite inverse, as inv([0]).
    const CplxElem zero{0, 0};
    EXPECT_EQ(C_Mat_Inv(&q, &zero, 1, 1, 0.0, &det, nullptr), KERNEL_ZERO_DIVISION);
    // The complex kernel refuses 0. The by-class entry sees real-valued storage and inverts it as
    // a real 1x1, giving Inf.
    ASSERT_EQ(C_Mat_InvByClass(&q, &zero, 1, 1, 0.0, &det, nullptr), KERNEL_OK);
    EXPECT_TRUE(std::isinf(q.re));

    // Real-valued complex storage gives the real kernel's numbers by class.
    const RMat ra = {4, 7, 2, 6, 1, 1, 3, 3, 5};
    RMat rr(9);
    CMat cr(9);
    double rdet = 0;
    ASSERT_EQ(Mat_Inv(rr.data(), ra.data(), 3, 3, 0.0, &rdet, nullptr), KERNEL_OK);
    // Real-valued complex storage must reproduce the real inverse bit for bit, and its determinant
    // must match the real one exactly.
    ASSERT_EQ(C_Mat_InvByClass(cr.data(), ToComplex(ra).data(), 3, 3, 0.0, &det, nullptr), KERNEL_OK);
    ExpectExactly(cr, ToComplex(rr), "real-valued complex inverse");
    EXPECT_EQ(det.re, rdet);
}

// ---------------------------------------------------------------------------
// Determinant

TEST(MatDeterm, HandWorkedDeterminants) {
    // Every case must be exact. The anti-diagonal case gives −2·3 = −6. The 3-cycle is even, so
    // 2·3·4 = 24, and a single exchange gives −24. The triangular case gives 2·0.5·(−4) = −4. The
    // singular case yields an exact 0.
    const struct {
        const char* name;
        int n;
        RMat a;
        double det;
    } cases[] = {
        {"1x1", 1, {-3.5}, -3.5},
        {"anti-diagonal", 2, {0, 2, 3, 0}, -6},
        {"diagonal", 3, {2, 0, 0, 0, 3, 0, 0, 0, 4}, 24},
        {"3-cycle (even)", 3, {0, 0, 2, 3, 0, 0, 0, 4, 0}, 24},
        {"one exchange", 3, {0, 3, 0, 2, 0, 0, 0, 0, 4}, -24},
        {"singular, zero pivot column", 3, {1, 1, 1, 1, 1, 2, 1, 1, 3}, 0},
        {"triangular", 3, {2, 5, -7, 0, 0.5, 9, 0, 0, -4}, -4},
    };
    for (const auto& c : cases) {
        double det = NaN;
        ASSERT_EQ(Mat_Determ(c.a.data(), c.n, c.n, &det, nullptr), KERNEL_OK) << c.name;
        EXPECT_EQ(det, c.det) << c.name;
        // The complex kernel on real-valued input must give the same determinant and an imaginary
        // part of exactly 0.
        CplxElem cdet{NaN, NaN};
        ASSERT_EQ(C_Mat_Determ(ToComplex(c.a).data(), c.n, c.n, &cdet, nullptr), KERNEL_OK) << c.name;
        EXPECT_EQ(cdet.re, c.det) << "complex " << c.name;
        EXPECT_EQ(cdet.im, 0.0) << "complex " << c.name;
    }

    // Complex: det [1 i; i 1] = 1 - i^2 = 2; det diag(2i, 3i) = -6.
    const CMat a = {{1, 0}, {0, 1}, {0, 1}, {1, 0}};
    CplxElem det{};
    ASSERT_EQ(C_Mat_Determ(a.data(), 2, 2, &det, nullptr), KERNEL_OK);
    EXPECT_NEAR(det.re, 2, 1e-15);
    EXPECT_NEAR(det.im, 0, 1e-15);
    // diag(2i, 3i) gives 2i·3i = 6i² = −6 exactly. This call also passes a caller's work buffer.
    const CMat d = {{0, 2}, {0, 0}, {0, 0}, {0, 3}};
    CMat work(4);
    ASSERT_EQ(C_Mat_Determ(d.data(), 2, 2, &det, work.data()), KERNEL_OK);
    EXPECT_EQ(det.re, -6);
    EXPECT_EQ(det.im, 0);
}

TEST(MatDeterm, StatusOrder) {
    const RMat a(12, 1.0);
    const CMat ca(12, CplxElem{1, 1});
    double det;
    CplxElem cdet;
    const struct {
        int m, n;
        KernelStatus want;
    } cases[] = {{0, 0, KERNEL_ZERO_SIZE}, {0, 3, KERNEL_ZERO_SIZE}, {3, 0, KERNEL_ZERO_SIZE}, {2, 3, KERNEL_NOT_SQUARE},
                 {3, 2, KERNEL_NOT_SQUARE}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mat_Determ(a.data(), c.m, c.n, &det, nullptr), c.want) << c.m << "x" << c.n;
        EXPECT_EQ(C_Mat_Determ(ca.data(), c.m, c.n, &cdet, nullptr), c.want) << c.m << "x" << c.n;
    }
    const int big = KERNEL_WORK_MAX + 1;
    // An all-ones matrix one past the limit is refused for size before its singularity matters.
    RMat A(static_cast<std::size_t>(big) * big, 1.0);
    EXPECT_EQ(Mat_Determ(A.data(), big, big, &det, nullptr), KERNEL_TOO_LARGE);
}

TEST(MatDeterm, RandomPropertiesMultiplicativeAndRowExchange) {
    std::mt19937_64 rng(5150);
    for (int n : {2, 3, 6, 12}) {
        const RMat A = RandomReal(rng, n, n), B = RandomReal(rng, n, n);
        double da, db, dab;
        ASSERT_EQ(Mat_Determ(A.data(), n, n, &da, nullptr), KERNEL_OK);
        ASSERT_EQ(Mat_Determ(B.data(), n, n, &db, nullptr), KERNEL_OK);
        const RMat AB = MatMul(A, B, n, n, n);
        ASSERT_EQ(Mat_Determ(AB.data(), n, n, &dab, nullptr), KERNEL_OK);
        RMat Ainv(A.size()), Binv(B.size());
        ASSERT_EQ(Mat_Inv(Ainv.data(), A.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
        ASSERT_EQ(Mat_Inv(Binv.data(), B.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
        // The sum of both condition estimates scales the tolerance for det(AB) = det A · det B.
        const double cond = Frob(A) * Frob(Ainv) + Frob(B) * Frob(Binv);
        EXPECT_NEAR(dab, da * db, 16.0 * n * KERNEL_EPS * cond * std::fabs(da * db)) << n;

        // Exchanging two rows negates the determinant.
        RMat S = A;
        // Swapping the first n entries with the next n exchanges rows 1 and 2 of the row-major
        // matrix, which must negate the determinant.
        std::swap_ranges(S.begin(), S.begin() + n, S.begin() + n);
        double ds;
        ASSERT_EQ(Mat_Determ(S.data(), n, n, &ds, nullptr), KERNEL_OK);
        EXPECT_NEAR(ds, -da, 16.0 * n * KERNEL_EPS * cond * std::fabs(da)) << n;

        const CMat CA = RandomComplex(rng, n, n), CB = RandomComplex(rng, n, n);
        CplxElem ca, cb, cab;
        ASSERT_EQ(C_Mat_Determ(CA.data(), n, n, &ca, nullptr), KERNEL_OK);
        ASSERT_EQ(C_Mat_Determ(CB.data(), n, n, &cb, nullptr), KERNEL_OK);
        const CMat CAB = MatMul(CA, CB, n, n, n);
        ASSERT_EQ(C_Mat_Determ(CAB.data(), n, n, &cab, nullptr), KERNEL_OK);
        CMat CAinv(CA.size()), CBinv(CB.size());
        ASSERT_EQ(C_Mat_Inv(CAinv.data(), CA.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
        ASSERT_EQ(C_Mat_Inv(CBinv.data(), CB.data(), n, n, 0.0, nullptr, nullptr), KERNEL_OK);
        const double ccond = Frob(CA) * Frob(CAinv) + Frob(CB) * Frob(CBinv);
        const std::complex<double> prod = ToStd(ca) * ToStd(cb);
        EXPECT_LE(std::abs(ToStd(cab) - prod), 32.0 * n * KERNEL_EPS * ccond * std::abs(prod)) << n;
    }
}

TEST(CMatHelpers, IsRealIgnoresSignOfZero) {
    // An imaginary part of −0.0 counts as real, while 1e-300 does not.
    const CMat real = {{1, 0}, {2, -0.0}}, cplx = {{1, 0}, {2, 1e-300}};
    EXPECT_TRUE(C_Mat_IsReal(real.data(), real.size()));
    EXPECT_FALSE(C_Mat_IsReal(cplx.data(), cplx.size()));
    // Only the given count is inspected, so the first element alone is real.
    EXPECT_TRUE(C_Mat_IsReal(cplx.data(), 1));
}

// ---------------------------------------------------------------------------
// Cofactor expansion (polynomial and rational matrices)

struct IntRing {
    // The ring argument supplies the Mul, Add and Sub used with CofactorDeterm. long long
    // arithmetic keeps small integer determinants exact.
    long long Mul(long long a, long long b) const { return a * b; }
    long long Add(long long a, long long b) const { return a + b; }
    long long Sub(long long a, long long b) const { return a - b; }
};

// Dense polynomials, coefficients in ascending powers.
using Poly = std::vector<double>;
struct PolyRing {
    // Convolution of ascending coefficients: {0, 1}·{0, 1} = {0, 0, 1}. The result has size a + b
    // − 1, and trailing zeros are not trimmed.
    Poly Mul(const Poly& a, const Poly& b) const {
        Poly c(a.size() + b.size() - 1, 0.0);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
        return c;
    }
    // Pads the shorter operand with zeros, so the sum is as long as the longer one.
    Poly Add(const Poly& a, const Poly& b) const {
        Poly c(std::max(a.size(), b.size()), 0.0);
        for (std::size_t i = 0; i < a.size(); ++i) c[i] += a[i];
        for (std::size_t i = 0; i < b.size(); ++i) c[i] += b[i];
        return c;
    }
    Poly Sub(const Poly& a, const Poly& b) const {
        // Subtraction is addition of the negated coefficients.
        Poly nb(b);
        for (double& x : nb) x = -x;
        return Add(a, nb);
    }
};

TEST(CofactorDeterm, AgreesWithLUOnIntegerMatricesOfEveryOrder) {
    // {3, 8; 4, 6} gives 18 − 32 = −14. The 3x3 case expands as 6(−14 − 40) − (28 − 10) + (32 + 4)
    // = −306.
    const struct {
        int n;
        std::vector<long long> a;
        long long det;
    } cases[] = {
        {1, {-7}, -7},
        {2, {3, 8, 4, 6}, -14},
        {3, {6, 1, 1, 4, -2, 5, 2, 8, 7}, -306},
        {4, {1, 0, 2, -1, 3, 0, 0, 5, 2, 1, 4, -3, 1, 0, 5, 0}, 30},
    };
    for (const auto& c : cases) EXPECT_EQ(CofactorDeterm(c.a.data(), c.n, IntRing{}), c.det) << c.n;

    // Random small integers up to order 6: exact in both methods' reach.
    std::mt19937_64 rng(606);
    std::uniform_int_distribution<int> u(-4, 4);
    for (int n = 1; n <= 6; ++n) {
        std::vector<long long> a(static_cast<std::size_t>(n) * n);
        RMat ar(a.size());
        // Each draw is stored in the integer matrix and copied to the real one, so both methods
        // see the same entries.
        for (std::size_t i = 0; i < a.size(); ++i) ar[i] = static_cast<double>(a[i] = u(rng));
        double lu = 0;
        ASSERT_EQ(Mat_Determ(ar.data(), n, n, &lu, nullptr), KERNEL_OK);
        // llround absorbs the rounding of the LU result. Entries in −4..4 up to order 6 keep both
        // results exact integers.
        EXPECT_EQ(CofactorDeterm(a.data(), n, IntRing{}), std::llround(lu)) << n;
    }
}

TEST(CofactorDeterm, PolynomialEntries) {
    // det [x 1; 1 x] = x^2 - 1; det of x*I(4) = x^4.
    const Poly x = {0, 1}, one = {1}, zero = {0};
    const std::vector<Poly> a2 = {x, one, one, x};
    // x·x − 1·1 gives {−1, 0, 1}.
    EXPECT_EQ(CofactorDeterm(a2.data(), 2, PolyRing{}), (Poly{-1, 0, 1}));
    std::vector<Poly> a4(16, zero);
    for (int i = 0; i < 4; ++i) a4[i * 4 + i] = x;
    // Zero entries still add padded zero polynomials, so only a length of at least 5 is required
    // and each coefficient is checked.
    const Poly d4 = CofactorDeterm(a4.data(), 4, PolyRing{});
    ASSERT_GE(d4.size(), 5u);
    for (std::size_t i = 0; i < d4.size(); ++i) EXPECT_EQ(d4[i], i == 4 ? 1.0 : 0.0) << "coefficient " << i;
}

}  // namespace

// The wide row operations used where the processor has AVX2 round every product
// and difference as the baseline loops do: the same bits either way, for rows
// long enough to take them.
TEST(LuWideRows, SameBitsWithAndWithoutAvx2) {
    // g_use_avx2 starts true on a processor with AVX2, and run sets it back to true after each
    // pass.
    if (!g_use_avx2) GTEST_SKIP() << "no AVX2 on this processor";
    const int n = 53, nrhs = 37;
    std::mt19937_64 g(4242);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    RMat a(static_cast<std::size_t>(n) * n), b(static_cast<std::size_t>(n) * nrhs);
    // Entries are scaled by 2^−10 to 2^10 to spread their magnitudes, so differing rounding in
    // either path would show up in the bits.
    for (double& v : a) v = std::ldexp(d(g), static_cast<int>(g() % 21) - 10);
    for (double& v : b) v = d(g);
    struct Results {
        RMat inv, x, l, u;
        double inv_det = 0.0, det = 0.0;
    };
    auto run = [&](bool wide) {
        g_use_avx2 = wide;
        Results r;
        r.inv.resize(a.size());
        r.x.resize(b.size());
        r.l.resize(a.size());
        r.u.resize(a.size());
        int warnings = 0;
        int pivot[KERNEL_WORK_MAX];
        // A tolerance of 1e-300 lets a random matrix pass with no warnings or failures.
        EXPECT_EQ(Mat_Inv(r.inv.data(), a.data(), n, n, 1e-300, &r.inv_det, &warnings), KERNEL_OK);
        EXPECT_EQ(Mat_LUSolve(r.x.data(), a.data(), n, n, b.data(), n, nrhs, 1e-300, nullptr), KERNEL_OK);
        EXPECT_EQ(Mat_LU(a.data(), n, n, r.l.data(), r.u.data(), pivot), KERNEL_OK);
        EXPECT_EQ(Mat_Determ(a.data(), n, n, &r.det, nullptr), KERNEL_OK);
        g_use_avx2 = true;
        return r;
    };
    const Results narrow = run(false), wide = run(true);
    // memcmp compares bytes, so signed zeros and NaN payloads must match as well as values.
    auto same = [](const RMat& x, const RMat& y) { return std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0; };
    EXPECT_TRUE(same(narrow.inv, wide.inv));
    EXPECT_TRUE(same(narrow.x, wide.x));
    EXPECT_TRUE(same(narrow.l, wide.l));
    EXPECT_TRUE(same(narrow.u, wide.u));
    EXPECT_EQ(std::memcmp(&narrow.det, &wide.det, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&narrow.inv_det, &wide.inv_det, sizeof(double)), 0);
    // The solve is a solve: A * X reproduces B.
    const RMat ax = MatMul(a, wide.x, n, n, nrhs);
    // The solve is also checked on its own: A·X reproduces B within 1e-8 absolute.
    for (std::size_t k = 0; k < b.size(); ++k) EXPECT_NEAR(ax[k], b[k], 1e-8);
}
