// Householder QR with optional column pivoting (Businger-Golub), one template
// over the arithmetic policies of kernel_types.h.
//
// Householder vector of x (length k): nu = ||x||_2; if nu != 0,
// v = x / (x1 + sign(x1)*nu); then v1 = 1. Applying it to a block B:
// B <- B - (2/||v||^2) * v * (v' * B). The vectors are kept below the diagonal
// of R's working storage (v1 = 1 implicit) until Q has been accumulated.
#include "numerics/qr.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using kernel_ops::ComplexOps;
using kernel_ops::RealInComplexOps;
using kernel_ops::RealOps;

// Element (i, j) of a matrix stored with row length ld.
template <class T>
T& At(T* a, int ld, int i, int j) {
    return a[static_cast<std::size_t>(i) * ld + j];
}

// H = I - beta*v*v' applied from the left to rows k..m-1, columns c0..c1-1 of
// b (row length ldb); v(0) = 1 and v(1..) are rows k+1..m-1 of column vk of
// the array vs (row length ldv). The sums v'*b of all columns are gathered in
// one pass down the rows (s, c1 - c0 entries of scratch), each in the same
// order as column by column, so that the rows are read as they are stored.
template <class Ops>
void ApplyHouseholder(const typename Ops::T* vs, int ldv, int vk, int k, int m, double beta,
                      typename Ops::T* b, int ldb, int c0, int c1, typename Ops::T* s) {
    const int width = c1 - c0;
    if (width <= 0) return;
    for (int j = 0; j < width; ++j) s[j] = At(b, ldb, k, c0 + j);
    for (int i = k + 1; i < m; ++i) {
        const auto vi = Ops::Conj(At(vs, ldv, i, vk));
        const auto* row = &At(b, ldb, i, c0);
        for (int j = 0; j < width; ++j) s[j] = Ops::Add(s[j], Ops::Mul(vi, row[j]));
    }
    for (int j = 0; j < width; ++j) {
        s[j] = Ops::Scale(s[j], beta);
        At(b, ldb, k, c0 + j) = Ops::Sub(At(b, ldb, k, c0 + j), s[j]);
    }
    for (int i = k + 1; i < m; ++i) {
        const auto vi = At(vs, ldv, i, vk);
        auto* row = &At(b, ldb, i, c0);
        for (int j = 0; j < width; ++j) row[j] = Ops::Sub(row[j], Ops::Mul(vi, s[j]));
    }
}

// 2 / ||v||^2 for the vector stored in column k below row k (v1 = 1).
template <class Ops>
double HouseholderBeta(const typename Ops::T* vs, int ldv, int k, int m) {
    double nrm2 = 1.0;
    for (int i = k + 1; i < m; ++i) nrm2 += Ops::Abs2(At(vs, ldv, i, k));
    return 2.0 / nrm2;
}

// QR of the leading m x n block (m >= n) of w (row length ld), in place: R on
// and above the diagonal, Householder vectors below it. Writes Q (m x m).
template <class Ops>
KernelStatus QRSquareOrTall(typename Ops::T* w, int m, int n, int ld, bool pivoting, typename Ops::T* Q,
                            int* pivot, int* npivot) {
    using T = typename Ops::T;
    if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    double c[KERNEL_WORK_MAX];  // remaining squared column norms
    std::vector<T> scratch(static_cast<std::size_t>(std::max(m, n)));
    for (int j = 0; j < n; ++j) {
        c[j] = 0.0;
        for (int i = 0; i < m; ++i) c[j] += Ops::Abs2(At(w, ld, i, j));
    }
    int p = 0;
    for (int j = 1; j < n; ++j)
        if (c[j] > c[p]) p = j;

    int steps = 0;
    for (int k = 0;; ++k) {
        if (pivoting) {
            pivot[k] = p + 1;
            if (p != k) {
                for (int i = 0; i < m; ++i) std::swap(At(w, ld, i, k), At(w, ld, i, p));
                std::swap(c[k], c[p]);
            }
        }
        ++steps;

        // Householder vector of x = w(k:m-1, k), stored in place below the
        // diagonal; v'x is gathered before x is overwritten so that R(k,k)
        // is the reflection's own result.
        const T x1 = At(w, ld, k, k);
        double nu2 = 0.0;
        for (int i = k; i < m; ++i) nu2 += Ops::Abs2(At(w, ld, i, k));
        const double nu = std::sqrt(nu2);
        T vx = x1;
        if (nu != 0.0) {
            const T denom = Ops::Add(x1, Ops::Scale(Ops::HouseSign(x1), nu));
            for (int i = k + 1; i < m; ++i) {
                const T xi = At(w, ld, i, k);
                T vi;
                Ops::Div(xi, denom, &vi);  // |denom| >= nu > 0
                vx = Ops::Add(vx, Ops::Mul(Ops::Conj(vi), xi));
                At(w, ld, i, k) = vi;
            }
        }  // nu == 0: x is zero, so v = (1, 0, ..., 0) is already in place
        const double beta = HouseholderBeta<Ops>(w, ld, k, m);
        At(w, ld, k, k) = Ops::Sub(x1, Ops::Scale(vx, beta));
        ApplyHouseholder<Ops>(w, ld, k, k, m, beta, w, ld, k + 1, n, scratch.data());
        if (k == m - 1) break;

        for (int j = k + 1; j < n; ++j) c[j] -= Ops::Abs2(At(w, ld, k, j));
        if (k + 1 >= n) break;
        p = k + 1;
        for (int j = k + 2; j < n; ++j)
            if (c[j] > c[p]) p = j;
        if (pivoting && c[p] == 0.0) break;
    }
    if (npivot) *npivot = pivoting ? steps : 0;

    // Q = H1 H2 ... Hn: accumulate from the last reflection on.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) At(Q, m, i, j) = (i == j) ? Ops::One() : Ops::Zero();
    for (int j = n - 1; j >= 0; --j) {
        const double beta = HouseholderBeta<Ops>(w, ld, j, m);
        ApplyHouseholder<Ops>(w, ld, j, j, m, beta, Q, m, j, m, scratch.data());
    }

    for (int i = 1; i < m; ++i)
        for (int j = 0; j < std::min(i, n); ++j) At(w, ld, i, j) = Ops::Zero();
    return KERNEL_OK;
}

template <class Ops>
KernelStatus QR(const typename Ops::T* a, int m, int n, bool pivoting, typename Ops::T* Q, typename Ops::T* R,
                int* pivot, int* npivot) {
    using T = typename Ops::T;
    if (npivot) *npivot = 0;
    if (m == 0 || n == 0) return KERNEL_ZERO_SIZE;
    if (std::min(m, n) > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    std::copy(a, a + static_cast<std::size_t>(m) * n, R);
    if (m >= n) return QRSquareOrTall<Ops>(R, m, n, n, pivoting, Q, pivot, npivot);

    // Wide: A = [A1 A2], A1 = A(:, 1:m). Factor A1 in R's left block, then
    // R2 = Q' * A2 column by column.
    if (KernelStatus s = QRSquareOrTall<Ops>(R, m, m, n, pivoting, Q, pivot, npivot); s != KERNEL_OK) return s;
    T col[KERNEL_WORK_MAX];
    for (int j = m; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            T s = Ops::Zero();
            for (int t = 0; t < m; ++t) s = Ops::Add(s, Ops::Mul(Ops::Conj(At(Q, m, t, i)), At(R, n, t, j)));
            col[i] = s;
        }
        for (int i = 0; i < m; ++i) At(R, n, i, j) = col[i];
    }
    return KERNEL_OK;
}


}  // namespace

KernelStatus Mat_QR_piv(const double* a, int m, int n, bool pivoting, double* Q, double* R, int* pivot,
                        int* npivot) {
    return QR<RealOps>(a, m, n, pivoting, Q, R, pivot, npivot);
}

KernelStatus C_Mat_QR_piv(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                          int* pivot, int* npivot) {
    return QR<ComplexOps>(a, m, n, pivoting, Q, R, pivot, npivot);
}

KernelStatus C_Mat_QR_pivByClass(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                                 int* pivot, int* npivot) {
    bool real = true;
    for (std::size_t i = 0, count = static_cast<std::size_t>(m) * n; i < count && real; ++i) real = a[i].im == 0.0;
    if (real) return QR<RealInComplexOps>(a, m, n, pivoting, Q, R, pivot, npivot);
    return QR<ComplexOps>(a, m, n, pivoting, Q, R, pivot, npivot);
}

void Mat_QRPermutation(const int* pivot, int npivot, int n, double* P) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) At(P, n, i, j) = (i == j) ? 1.0 : 0.0;
    for (int k = 0; k < npivot; ++k) {
        const int p = pivot[k] - 1;
        if (p != k)
            for (int i = 0; i < n; ++i) std::swap(At(P, n, i, k), At(P, n, i, p));
    }
}

