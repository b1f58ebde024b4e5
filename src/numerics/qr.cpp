// Householder QR with optional column pivoting (Businger-Golub), one template
// over the arithmetic policies of kernel_types.h.
//
// Householder vector of x (length k): nu = ||x||_2; if nu != 0,
// v = x / (x1 + sign(x1)*nu); then v1 = 1. Applying it to a block B:
// B <- B - (2/||v||^2) * v * (v' * B). The vectors are kept below the diagonal
// of R's working storage (v1 = 1 implicit) until Q has been accumulated.
#include "numerics/qr.h"

#include "numerics/matrix_product.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using kernel_ops::ComplexOps;

// Columns per panel of the blocked real QR; narrower matrices take the plain loop.
constexpr int kQRBlock = 24;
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

// ---- blocked real QR without pivoting ------------------------------------------------
//
// The same reflectors as QRSquareOrTall (each formed from its column exactly as
// there, so the signs and R's diagonal follow the same rules), but a panel of
// `block` columns is factored alone and its reflectors reach the columns to its
// right, and Q, together in the compact WY form H_k0 ... H_k1-1 = I - V T V'
// (Schreiber and Van Loan), as products through RealProduct. Results agree
// with the unblocked loop to rounding; block >= n is that loop's order exactly.

// V' (kb x mm, row-major) and V (mm x kb) of the panel's reflectors: rows
// k0..m-1, unit diagonal, the stored vectors below it, zeros above.
void PanelVectors(const double* w, int ld, int m, int k0, int kb, double* vt, double* v) {
    const int mm = m - k0;
    for (int j = 0; j < kb; ++j)
        for (int i = 0; i < mm; ++i) {
            const double x = i < j ? 0.0 : i == j ? 1.0 : At(w, ld, k0 + i, k0 + j);
            vt[static_cast<std::size_t>(j) * mm + i] = x;
            v[static_cast<std::size_t>(i) * kb + j] = x;
        }
}

// T (kb x kb, upper triangular) with H_0 ... H_kb-1 = I - V T V':
// T(j,j) = beta_j, T(0:j, j) = -beta_j T(0:j, 0:j) V(:, 0:j)' v_j.
void PanelTriangle(const double* vt, int mm, int kb, const double* beta, double* t) {
    std::fill(t, t + static_cast<std::size_t>(kb) * kb, 0.0);
    std::vector<double> z(static_cast<std::size_t>(kb));
    for (int j = 0; j < kb; ++j) {
        const double* vj = vt + static_cast<std::size_t>(j) * mm;
        for (int i = 0; i < j; ++i) {
            const double* vi = vt + static_cast<std::size_t>(i) * mm;
            double s = 0.0;
            for (int r = j; r < mm; ++r) s += vi[r] * vj[r];  // vj is zero above row j
            z[static_cast<std::size_t>(i)] = s;
        }
        for (int i = 0; i < j; ++i) {
            double s = 0.0;
            for (int q = i; q < j; ++q) s += t[static_cast<std::size_t>(i) * kb + q] * z[static_cast<std::size_t>(q)];
            t[static_cast<std::size_t>(i) * kb + j] = -beta[j] * s;
        }
        t[static_cast<std::size_t>(j) * kb + j] = beta[j];
    }
}

// B <- (I - V op(T) V') B for the block of b (row length ldb) at rows k0..m-1,
// columns c0..c1-1; op(T) = T' when `transposed` (that is Q' B), else T.
void ApplyBlockReflector(const double* vt, const double* v, const double* t, int mm, int kb, bool transposed,
                         double* b, int ldb, int k0, int c0, int c1, std::vector<double>& work) {
    const int width = c1 - c0;
    if (width <= 0 || mm <= 0) return;
    const std::size_t block = static_cast<std::size_t>(mm) * width, small = static_cast<std::size_t>(kb) * width;
    work.resize(block * 2 + small * 2);
    double* c = work.data();
    double* d = c + block;
    double* y = d + block;
    double* y2 = y + small;
    for (int i = 0; i < mm; ++i)
        std::copy_n(&At(b, ldb, k0 + i, c0), width, c + static_cast<std::size_t>(i) * width);
    RealProduct(vt, c, y, kb, mm, width);  // Y = V' B
    for (int i = 0; i < kb; ++i) {          // Y2 = op(T) Y, T upper triangular
        double* out = y2 + static_cast<std::size_t>(i) * width;
        std::fill(out, out + width, 0.0);
        const int q0 = transposed ? 0 : i, q1 = transposed ? i + 1 : kb;
        for (int q = q0; q < q1; ++q) {
            const double tiq = transposed ? t[static_cast<std::size_t>(q) * kb + i] : t[static_cast<std::size_t>(i) * kb + q];
            const double* yq = y + static_cast<std::size_t>(q) * width;
            for (int j = 0; j < width; ++j) out[j] += tiq * yq[j];
        }
    }
    RealProduct(v, y2, d, mm, kb, width);  // D = V Y2
    for (int i = 0; i < mm; ++i) {
        double* row = &At(b, ldb, k0 + i, c0);
        const double* di = d + static_cast<std::size_t>(i) * width;
        for (int j = 0; j < width; ++j) row[j] -= di[j];
    }
}

// Blocked QR of the leading m x n block (m >= n) of w (row length ld), in place:
// R on and above the diagonal, the reflectors below it (v1 = 1 implicit) and
// their betas in beta (n entries); Q (m x m) when not null.
KernelStatus QRBlockedReal(double* w, int m, int n, int ld, int block, double* Q, double* beta) {
    if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    block = std::max(1, std::min(block, n));
    std::vector<double> scratch(static_cast<std::size_t>(std::max(m, n)));
    std::vector<double> vt, v, t(static_cast<std::size_t>(block) * block), work;
    for (int k0 = 0; k0 < n; k0 += block) {
        const int k1 = std::min(n, k0 + block), kb = k1 - k0;
        for (int k = k0; k < k1; ++k) {
            const double x1 = At(w, ld, k, k);
            double nu2 = 0.0;
            for (int i = k; i < m; ++i) nu2 += At(w, ld, i, k) * At(w, ld, i, k);
            const double nu = std::sqrt(nu2);
            double vx = x1;
            if (nu != 0.0) {
                const double denom = x1 + RealOps::HouseSign(x1) * nu;
                for (int i = k + 1; i < m; ++i) {
                    const double xi = At(w, ld, i, k);
                    const double vi = xi / denom;
                    vx = vx + vi * xi;
                    At(w, ld, i, k) = vi;
                }
            }
            beta[k] = HouseholderBeta<RealOps>(w, ld, k, m);
            At(w, ld, k, k) = x1 - vx * beta[k];
            ApplyHouseholder<RealOps>(w, ld, k, k, m, beta[k], w, ld, k + 1, k1, scratch.data());
        }
        if (k1 == n) break;
        const int mm = m - k0;
        vt.resize(static_cast<std::size_t>(kb) * mm);
        v.resize(vt.size());
        PanelVectors(w, ld, m, k0, kb, vt.data(), v.data());
        PanelTriangle(vt.data(), mm, kb, beta + k0, t.data());
        ApplyBlockReflector(vt.data(), v.data(), t.data(), mm, kb, true, w, ld, k0, k1, n, work);
    }

    if (Q) {  // Q = (H_0 ... H_b-1)(H_b ...)...: the last panel first
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) At(Q, m, i, j) = i == j ? 1.0 : 0.0;
        for (int k0 = (n - 1) / block * block; k0 >= 0; k0 -= block) {
            const int kb = std::min(n, k0 + block) - k0, mm = m - k0;
            vt.resize(static_cast<std::size_t>(kb) * mm);
            v.resize(vt.size());
            PanelVectors(w, ld, m, k0, kb, vt.data(), v.data());
            PanelTriangle(vt.data(), mm, kb, beta + k0, t.data());
            ApplyBlockReflector(vt.data(), v.data(), t.data(), mm, kb, false, Q, m, k0, k0, m, work);
        }
    }
    return KERNEL_OK;
}

template <class Ops>
KernelStatus QR(const typename Ops::T* a, int m, int n, bool pivoting, typename Ops::T* Q, typename Ops::T* R,
                int* pivot, int* npivot, int block) {
    using T = typename Ops::T;
    if (npivot) *npivot = 0;
    if (m == 0 || n == 0) return KERNEL_ZERO_SIZE;
    if (std::min(m, n) > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    std::copy(a, a + static_cast<std::size_t>(m) * n, R);
    const int square = std::min(m, n);
    KernelStatus status;
    if constexpr (std::is_same_v<Ops, RealOps>) {
        if (!pivoting && block < square) {
            std::vector<double> beta(static_cast<std::size_t>(square));
            status = QRBlockedReal(R, m, square, n, block, Q, beta.data());
            for (int i = 1; i < m; ++i)
                for (int j = 0; j < std::min(i, square); ++j) At(R, n, i, j) = 0.0;
        } else {
            status = QRSquareOrTall<Ops>(R, m, square, n, pivoting, Q, pivot, npivot);
        }
    } else {
        status = QRSquareOrTall<Ops>(R, m, square, n, pivoting, Q, pivot, npivot);
    }
    if (status != KERNEL_OK || m >= n) return status;

    // Wide: A = [A1 A2], A1 = A(:, 1:m). A1 was factored in R's left block;
    // R2 = Q' * A2 column by column.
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
    return QR<RealOps>(a, m, n, pivoting, Q, R, pivot, npivot, kQRBlock);
}

KernelStatus Mat_QR_blocked(const double* a, int m, int n, int block, double* Q, double* R) {
    return QR<RealOps>(a, m, n, false, Q, R, nullptr, nullptr, std::max(1, block));
}

KernelStatus C_Mat_QR_piv(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                          int* pivot, int* npivot) {
    return QR<ComplexOps>(a, m, n, pivoting, Q, R, pivot, npivot, 0);
}

KernelStatus C_Mat_QR_pivByClass(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                                 int* pivot, int* npivot) {
    const std::size_t count = static_cast<std::size_t>(m) * n;
    bool real = true;
    for (std::size_t i = 0; i < count && real; ++i) real = a[i].im == 0.0;
    if (!real) return QR<ComplexOps>(a, m, n, pivoting, Q, R, pivot, npivot, 0);
    // The real kernel itself, so that the numbers are its own whichever path it takes.
    std::vector<double> ra(count), rq(static_cast<std::size_t>(m) * m), rr(count);
    for (std::size_t i = 0; i < count; ++i) ra[i] = a[i].re;
    const KernelStatus status = Mat_QR_piv(ra.data(), m, n, pivoting, rq.data(), rr.data(), pivot, npivot);
    if (status != KERNEL_OK) return status;
    for (std::size_t i = 0; i < rq.size(); ++i) Q[i] = {rq[i], 0.0};
    for (std::size_t i = 0; i < count; ++i) R[i] = {rr[i], 0.0};
    return KERNEL_OK;
}

bool Mat_LeastSquareQR(const double* a, int m, int n, const double* b, int p, double tol, double* x) {
    if (n < 1 || p < 1 || m <= n || m > KERNEL_WORK_MAX || !(tol >= 0.0)) return false;
    const std::size_t count = static_cast<std::size_t>(m) * n;
    double frob2 = 0.0;
    for (std::size_t i = 0; i < count; ++i) frob2 += a[i] * a[i];
    // The computed R is the exact factor of A + E with ||E|| below m*n*EPS*||A||_F
    // (a generous bound for Householder QR); the smallest singular value must
    // clear tol by that much, twice over, for the rank to be certain.
    const double floor = 2.0 * (tol + static_cast<double>(m) * n * KERNEL_EPS * std::sqrt(frob2));
    if (!std::isfinite(floor)) return false;

    std::vector<double> w(a, a + count), beta(static_cast<std::size_t>(n));
    QRBlockedReal(w.data(), m, n, n, kQRBlock, nullptr, beta.data());

    // 1 / ||R^-1||_F is a lower bound of sigma_min(R) = sigma_min of the factored matrix.
    std::vector<double> rinv(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = n - 1; i >= 0; --i) {
        double* xi = &At(rinv.data(), n, i, 0);
        xi[i] = 1.0;
        for (int j = i + 1; j < n; ++j) {
            const double rij = At(w.data(), n, i, j);
            const double* xj = &At(rinv.data(), n, j, 0);
            for (int q = j; q < n; ++q) xi[q] -= rij * xj[q];
        }
        const double d = At(w.data(), n, i, i);
        for (int q = i; q < n; ++q) xi[q] /= d;
    }
    double inv2 = 0.0;
    for (double v : rinv) inv2 += v * v;
    if (!(1.0 / std::sqrt(inv2) > floor)) return false;  // also a zero pivot, NaN or Inf

    // Full column rank: the pseudo-inverse is R^-1 Q1', so X = R^-1 (Q' B)(0:n-1, :).
    std::vector<double> y(b, b + static_cast<std::size_t>(m) * p), scratch(static_cast<std::size_t>(p));
    for (int k = 0; k < n; ++k) ApplyHouseholder<RealOps>(w.data(), n, k, k, m, beta[k], y.data(), p, 0, p, scratch.data());
    RealProduct(rinv.data(), y.data(), x, n, n, p);
    return true;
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

