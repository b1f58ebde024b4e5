// LU factorisation, square solve, Gauss-Jordan inverse and determinant over raw
// row-major arrays. One template per algorithm, instantiated with an arithmetic
// policy for real elements, complex elements, and complex storage whose
// imaginary parts are all zero (handled in real arithmetic so that it matches
// the real kernel bit for bit).
#include "numerics/lu.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "numerics/cpu.h"

namespace {

using kernel_ops::ComplexOps;
using kernel_ops::RealInComplexOps;
using kernel_ops::RealOps;

template <class T>
void SwapRows(T* a, int cols, int r1, int r2) {
    std::swap_ranges(a + static_cast<std::size_t>(r1) * cols, a + static_cast<std::size_t>(r1 + 1) * cols,
                     a + static_cast<std::size_t>(r2) * cols);
}

inline std::size_t Idx(int i, int j, int cols) {
    return static_cast<std::size_t>(i) * cols + j;
}

// dst[j] = dst[j] - f * src[j] for j in [from, to): one row operation of the
// elimination, on two different rows, each element rounded as the plain
// expression (the real case is a loop the compiler vectorises).
template <class Ops>
inline void SubtractScaledRow(typename Ops::T* __restrict dst, const typename Ops::T* __restrict src,
                              typename Ops::T f, int from, int to) {
    for (int j = from; j < to; ++j) dst[j] = Ops::Sub(dst[j], Ops::Mul(f, src[j]));
}

// row[j] = row[j] / p for j < n, with the policy's division (false: complex
// division by zero, the row partly divided).
template <class Ops>
inline bool DivideRow(typename Ops::T* __restrict row, int n, typename Ops::T p) {
    for (int j = 0; j < n; ++j)
        if (!Ops::Div(row[j], p, &row[j])) return false;
    return true;
}

// The real row operation, four elements at a time where the processor has AVX2:
// still a multiplication rounded, then a subtraction rounded, per element.
__attribute__((target("avx2"))) void SubtractScaledRowAvx2(double* __restrict dst, const double* __restrict src,
                                                           double f, int from, int to) {
    for (int j = from; j < to; ++j) dst[j] = dst[j] - f * src[j];
}

template <>
inline void SubtractScaledRow<RealOps>(double* __restrict dst, const double* __restrict src, double f, int from,
                                       int to) {
    if (g_use_avx2 && to - from >= 16) {
        SubtractScaledRowAvx2(dst, src, f, from, to);
        return;
    }
    for (int j = from; j < to; ++j) dst[j] = dst[j] - f * src[j];
}

// sum[c] = sum[c] + f * src[c] for c < n: the substitutions' accumulation.
template <class Ops>
inline void AccumulateScaledRow(typename Ops::T* __restrict sum, const typename Ops::T* __restrict src,
                                typename Ops::T f, int n) {
    for (int c = 0; c < n; ++c) sum[c] = Ops::Add(sum[c], Ops::Mul(f, src[c]));
}

__attribute__((target("avx2"))) void AccumulateScaledRowAvx2(double* __restrict sum, const double* __restrict src,
                                                             double f, int n) {
    for (int c = 0; c < n; ++c) sum[c] = sum[c] + f * src[c];
}

template <>
inline void AccumulateScaledRow<RealOps>(double* __restrict sum, const double* __restrict src, double f, int n) {
    if (g_use_avx2 && n >= 16) {
        AccumulateScaledRowAvx2(sum, src, f, n);
        return;
    }
    for (int c = 0; c < n; ++c) sum[c] = sum[c] + f * src[c];
}

template <>
inline bool DivideRow<RealOps>(double* __restrict row, int n, double p) {
    for (int j = 0; j < n; ++j) row[j] = row[j] / p;
    return true;
}

// Compact in-place LU of the m x n array a: multipliers below the diagonal, U
// on and above it. pivot receives LU_PivotCount(m, n) 1-based entries.
// Invariant after step k: columns 0..k are eliminated below the diagonal.
template <class Ops>
KernelStatus LUFactorInPlace(typename Ops::T* a, int m, int n, int* pivot) {
    using T = typename Ops::T;
    const int steps = LU_PivotCount(m, n);
    for (int k = 0; k < steps; ++k) {
        int p = k;
        double best = Ops::Abs(a[Idx(k, k, n)]);
        for (int i = k + 1; i < m; ++i) {
            const double mag = Ops::Abs(a[Idx(i, k, n)]);
            if (mag > best) {  // strictly greater: ties keep the upper row
                best = mag;
                p = i;
            }
        }
        pivot[k] = p + 1;
        if (p != k) SwapRows(a, n, k, p);

        const T piv = a[Idx(k, k, n)];
        const bool zeroPivot = Ops::IsZero(piv);
        for (int i = k + 1; i < m; ++i) {
            T& lik = a[Idx(i, k, n)];
            // Below a zero pivot every element is zero (the pivot has the
            // largest magnitude); such a column needs no elimination, and
            // dividing would only turn exact zeros into NaNs.
            if (zeroPivot && Ops::IsZero(lik)) continue;
            if (!Ops::Div(lik, piv, &lik)) return KERNEL_ZERO_DIVISION;
            SubtractScaledRow<Ops>(a + Idx(i, 0, n), a + Idx(k, 0, n), lik, k + 1, n);
        }
    }
    return KERNEL_OK;
}

template <class Ops>
KernelStatus LUSplit(const typename Ops::T* a, int m, int n, typename Ops::T* L, typename Ops::T* U,
                     int* pivot) {
    using T = typename Ops::T;
    if (m == 0 || n == 0) return KERNEL_ZERO_SIZE;
    if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    const int r = std::min(m, n);
    // Eliminate inside whichever factor has A's shape, then split off the other.
    if (m >= n) {
        std::copy(a, a + Idx(m, 0, n), L);
        if (KernelStatus s = LUFactorInPlace<Ops>(L, m, n, pivot); s != KERNEL_OK) return s;
        for (int i = 0; i < r; ++i)
            for (int j = 0; j < n; ++j) {
                T& lij = L[Idx(i, j, n)];
                if (j >= i) {
                    U[Idx(i, j, n)] = lij;
                    lij = (j == i) ? Ops::One() : Ops::Zero();
                } else {
                    U[Idx(i, j, n)] = Ops::Zero();
                }
            }
    } else {
        std::copy(a, a + Idx(m, 0, n), U);
        if (KernelStatus s = LUFactorInPlace<Ops>(U, m, n, pivot); s != KERNEL_OK) return s;
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) {
                if (j < i) {
                    L[Idx(i, j, m)] = U[Idx(i, j, n)];
                    U[Idx(i, j, n)] = Ops::Zero();
                } else {
                    L[Idx(i, j, m)] = (j == i) ? Ops::One() : Ops::Zero();
                }
            }
    }
    return KERNEL_OK;
}

// Solves with the compact factors in lu (n x n, pivot list applied to x
// already): x holds the permuted right-hand sides on entry, the solution on
// return. Each column is y(i) = b(i) - sum_{j<i} L(i,j) y(j), then
// x(i) = (y(i) - sum_{j>i} U(i,j) x(j)) / U(i,i), sums in ascending j; the
// columns are swept together, a block of at most KERNEL_WORK_MAX at a time,
// so that the inner loops run along rows.
template <class Ops>
KernelStatus LUSubstitute(const typename Ops::T* lu, int n, typename Ops::T* x, int nrhs, double tol) {
    using T = typename Ops::T;
    if (nrhs == 0) return KERNEL_OK;
    // The unit diagonal of L is exact, so only U's diagonal is held to the
    // tolerance. A NaN magnitude fails the test too; an exactly zero diagonal
    // is singular whatever the tolerance (a zero matrix has tolerance 0).
    for (int i = n - 1; i >= 0; --i) {
        const T uii = lu[Idx(i, i, n)];
        if (!(Ops::Abs(uii) >= tol) || Ops::IsZero(uii)) return KERNEL_SINGULAR;
    }
    T sum[KERNEL_WORK_MAX];
    for (long c0 = 0; c0 < nrhs; c0 += KERNEL_WORK_MAX) {  // wide: the last step may pass the Integers
        const int width = static_cast<int>(std::min<long>(KERNEL_WORK_MAX, nrhs - c0));
        T* xc = x + c0;
        for (int i = 1; i < n; ++i) {
            std::fill(sum, sum + width, Ops::Zero());
            for (int j = 0; j < i; ++j) {
                AccumulateScaledRow<Ops>(sum, xc + Idx(j, 0, nrhs), lu[Idx(i, j, n)], width);
            }
            T* xi = xc + Idx(i, 0, nrhs);
            for (int c = 0; c < width; ++c) xi[c] = Ops::Sub(xi[c], sum[c]);
        }
        for (int i = n - 1; i >= 0; --i) {
            std::fill(sum, sum + width, Ops::Zero());
            for (int j = i + 1; j < n; ++j) {
                AccumulateScaledRow<Ops>(sum, xc + Idx(j, 0, nrhs), lu[Idx(i, j, n)], width);
            }
            const T uii = lu[Idx(i, i, n)];
            T* xi = xc + Idx(i, 0, nrhs);
            for (int c = 0; c < width; ++c)
                if (!Ops::Div(Ops::Sub(xi[c], sum[c]), uii, &xi[c])) return KERNEL_SINGULAR;
        }
    }
    return KERNEL_OK;
}

// Solves lu * x = x in place; lu holds A (n x n) on entry and is destroyed.
template <class Ops>
KernelStatus LUSolveInPlace(typename Ops::T* lu, int n, typename Ops::T* x, int nrhs, double tol) {
    int pivot[KERNEL_WORK_MAX];
    if (KernelStatus s = LUFactorInPlace<Ops>(lu, n, n, pivot); s != KERNEL_OK) return s;
    for (int k = 0; k < LU_PivotCount(n, n); ++k)
        if (pivot[k] - 1 != k) SwapRows(x, nrhs, k, pivot[k] - 1);
    return LUSubstitute<Ops>(lu, n, x, nrhs, tol);
}

template <class T>
T* WorkOrOwn(T* work, std::size_t count, std::vector<T>& own) {
    if (work) return work;
    own.resize(count);
    return own.data();
}

template <class Ops>
KernelStatus LUSolve(typename Ops::T* X, const typename Ops::T* A, int am, int an, const typename Ops::T* B,
                     int bm, int bn, double tol, typename Ops::T* work) {
    using T = typename Ops::T;
    if (am != an) return KERNEL_NOT_SQUARE;
    if (am != bm) return KERNEL_ROW_MISMATCH;
    if (an > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    std::vector<T> own;
    T* lu = WorkOrOwn(work, Idx(an, 0, an), own);
    std::copy(A, A + Idx(an, 0, an), lu);
    std::copy(B, B + Idx(bm, 0, bn), X);
    return LUSolveInPlace<Ops>(lu, an, X, bn, tol);
}

template <class T>
void Transpose(const T* a, int rows, int cols, T* out) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) out[Idx(j, i, rows)] = a[Idx(i, j, cols)];
}

// X = B / A as (A' \ B')'. Plain transposes serve the complex case too: the
// conjugated system gives exactly the conjugated solution.
template <class Ops>
KernelStatus DivRight(typename Ops::T* X, const typename Ops::T* B, int bm, int bn, const typename Ops::T* A,
                      int am, int an, double tol, typename Ops::T* work) {
    using T = typename Ops::T;
    // Shape checks of A' \ B': A' is an x am, B' is bn x bm.
    if (an != am) return KERNEL_NOT_SQUARE;
    if (an != bn) return KERNEL_ROW_MISMATCH;
    if (am > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    const int n = an;
    std::vector<T> own;
    T* lu = WorkOrOwn(work, Idx(n, 0, n) + Idx(n, 0, bm), own);
    T* y = lu + Idx(n, 0, n);
    Transpose(A, n, n, lu);
    Transpose(B, bm, bn, y);
    if (KernelStatus s = LUSolveInPlace<Ops>(lu, n, y, bm, tol); s != KERNEL_OK) return s;
    Transpose(y, n, bm, X);
    return KERNEL_OK;
}

// Gauss-Jordan inverse in place on the n x n array a (n >= 2 checked by the
// caller). Invariant after column k: the columns 0..k of a hold the inverse's
// columns for the row-permuted matrix, perm[r] the original row now at row r.
template <class Ops>
KernelStatus InvInPlace(typename Ops::T* a, int n, double tol, bool strict, typename Ops::T* detOut,
                        int* warnings) {
    using T = typename Ops::T;
    int perm[KERNEL_WORK_MAX];
    for (int i = 0; i < n; ++i) perm[i] = i;
    T det = Ops::One();

    for (int k = 0; k < n; ++k) {
        int prow = k;
        double best = 0.0;
        for (int i = k; i < n; ++i) {
            const double mag = Ops::Abs(a[Idx(i, k, n)]);
            if (mag > best) {
                best = mag;
                prow = i;
            }
        }
        T p = a[Idx(prow, k, n)];
        const double pmag = Ops::Abs(p);
        if (!(pmag > tol)) {  // NaN pivots are singular too
            if (strict) return KERNEL_SINGULAR_INACCURATE;
            if (warnings) ++*warnings;
            if (pmag < KERNEL_EPS) p = Ops::TinyPivot(p);
        }

        det = Ops::Mul(det, p);
        if (prow != k) {
            std::swap(perm[k], perm[prow]);
            SwapRows(a, n, k, prow);
            det = Ops::Neg(det);
        }

        T* rk = a + Idx(k, 0, n);
        if (!DivideRow<Ops>(rk, n, p)) return KERNEL_ZERO_DIVISION;
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            T* ri = a + Idx(i, 0, n);
            const T f = ri[k];
            if (Ops::IsZero(f)) continue;
            // Column k is skipped: it receives -f/p below.
            SubtractScaledRow<Ops>(ri, rk, f, 0, k);
            SubtractScaledRow<Ops>(ri, rk, f, k + 1, n);
            if (!Ops::Div(Ops::Neg(f), p, &ri[k])) return KERNEL_ZERO_DIVISION;
        }
        if (!Ops::Div(Ops::One(), p, &a[Idx(k, k, n)])) return KERNEL_ZERO_DIVISION;
    }

    // The result is inv(P*A); inv(A) = inv(P*A)*P moves column r to perm[r].
    for (int j = 0; j < n; ++j) {
        while (perm[j] != j) {
            const int t = perm[j];
            for (int i = 0; i < n; ++i) std::swap(a[Idx(i, j, n)], a[Idx(i, t, n)]);
            perm[j] = perm[t];
            perm[t] = t;
        }
    }
    if (detOut) *detOut = det;
    return KERNEL_OK;
}

template <class Ops>
KernelStatus Inv(typename Ops::T* result, const typename Ops::T* a, int m, int n, double tol,
                 typename Ops::T* det, int* warnings) {
    using T = typename Ops::T;
    if (m != n) return KERNEL_NOT_SQUARE;
    if (warnings) *warnings = 0;
    if (n == 0) {
        if (det) *det = Ops::One();
        return KERNEL_OK;
    }
    const bool strict = tol < 0.0;
    if (strict) tol = -tol;
    if (n == 1) {  // no tolerance test for a scalar
        const T a00 = a[0];
        if (!Ops::Div(Ops::One(), a00, &result[0])) return KERNEL_ZERO_DIVISION;
        if (det) *det = a00;
        return KERNEL_OK;
    }
    if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    if (result != a) std::memmove(result, a, Idx(n, 0, n) * sizeof(T));
    return InvInPlace<Ops>(result, n, tol, strict, det, warnings);
}

// Determinant of a square array; product taken with ProdOps starting from U(1,1).
template <class FactorOps, class ProdOps>
KernelStatus Determ(const typename FactorOps::T* a, int m, int n, typename FactorOps::T* det,
                    typename FactorOps::T* work) {
    using T = typename FactorOps::T;
    if (m == 0 || n == 0) return KERNEL_ZERO_SIZE;
    if (m != n) return KERNEL_NOT_SQUARE;
    if (n > KERNEL_WORK_MAX) return KERNEL_TOO_LARGE;
    std::vector<T> own;
    T* lu = WorkOrOwn(work, Idx(n, 0, n), own);
    std::copy(a, a + Idx(n, 0, n), lu);
    int pivot[KERNEL_WORK_MAX];
    if (KernelStatus s = LUFactorInPlace<FactorOps>(lu, n, n, pivot); s != KERNEL_OK) return s;
    T prod = lu[0];
    for (int i = 1; i < n; ++i) prod = ProdOps::Mul(prod, lu[Idx(i, i, n)]);
    bool negative = false;
    for (int k = 0; k < LU_PivotCount(n, n); ++k)
        if (pivot[k] - 1 != k) negative = !negative;
    *det = negative ? ProdOps::Neg(prod) : prod;
    return KERNEL_OK;
}

template <class T>
void UnpivotRows(const int* pivot, int m, int n, T* X, int cols) {
    for (int k = LU_PivotCount(m, n) - 1; k >= 0; --k)
        if (pivot[k] - 1 != k) SwapRows(X, cols, k, pivot[k] - 1);
}

}  // namespace

int LU_PivotCount(int m, int n) {
    return std::max(0, std::min(m - 1, n));
}

KernelStatus Mat_LU(const double* a, int m, int n, double* L, double* U, int* pivot) {
    return LUSplit<RealOps>(a, m, n, L, U, pivot);
}

KernelStatus C_Mat_LU(const CplxElem* a, int m, int n, CplxElem* L, CplxElem* U, int* pivot) {
    return LUSplit<ComplexOps>(a, m, n, L, U, pivot);
}

KernelStatus C_Mat_LUByClass(const CplxElem* a, int m, int n, CplxElem* L, CplxElem* U, int* pivot) {
    if (C_Mat_IsReal(a, Idx(m, 0, n))) return LUSplit<RealInComplexOps>(a, m, n, L, U, pivot);
    return LUSplit<ComplexOps>(a, m, n, L, U, pivot);
}

void Mat_LUPermutation(const int* pivot, int m, int n, double* P) {
    std::fill(P, P + Idx(m, 0, m), 0.0);
    for (int i = 0; i < m; ++i) P[Idx(i, i, m)] = 1.0;
    for (int k = 0; k < LU_PivotCount(m, n); ++k)
        if (pivot[k] - 1 != k) SwapRows(P, m, k, pivot[k] - 1);
}

void Mat_LUUnpivotRows(const int* pivot, int m, int n, double* X, int cols) {
    UnpivotRows(pivot, m, n, X, cols);
}

void C_Mat_LUUnpivotRows(const int* pivot, int m, int n, CplxElem* X, int cols) {
    UnpivotRows(pivot, m, n, X, cols);
}

KernelStatus Mat_LUSolve(double* X, const double* A, int am, int an, const double* B, int bm, int bn,
                         double tol, double* work) {
    return LUSolve<RealOps>(X, A, am, an, B, bm, bn, tol, work);
}

KernelStatus C_Mat_LUSolve(CplxElem* X, const CplxElem* A, int am, int an, const CplxElem* B, int bm,
                           int bn, double tol, CplxElem* work) {
    return LUSolve<ComplexOps>(X, A, am, an, B, bm, bn, tol, work);
}

KernelStatus Mat_DivRight(double* X, const double* B, int bm, int bn, const double* A, int am, int an,
                          double tol, double* work) {
    return DivRight<RealOps>(X, B, bm, bn, A, am, an, tol, work);
}

KernelStatus C_Mat_DivRight(CplxElem* X, const CplxElem* B, int bm, int bn, const CplxElem* A, int am,
                            int an, double tol, CplxElem* work) {
    return DivRight<ComplexOps>(X, B, bm, bn, A, am, an, tol, work);
}

KernelStatus Mat_Inv(double* result, const double* a, int m, int n, double tol, double* det, int* warnings) {
    return Inv<RealOps>(result, a, m, n, tol, det, warnings);
}

KernelStatus C_Mat_Inv(CplxElem* result, const CplxElem* a, int m, int n, double tol, CplxElem* det,
                       int* warnings) {
    return Inv<ComplexOps>(result, a, m, n, tol, det, warnings);
}

KernelStatus C_Mat_InvByClass(CplxElem* result, const CplxElem* a, int m, int n, double tol, CplxElem* det,
                              int* warnings) {
    if (m == n && C_Mat_IsReal(a, Idx(m, 0, n)))
        return Inv<RealInComplexOps>(result, a, m, n, tol, det, warnings);
    return Inv<ComplexOps>(result, a, m, n, tol, det, warnings);
}

KernelStatus Mat_Determ(const double* a, int m, int n, double* det, double* work) {
    return Determ<RealOps, RealOps>(a, m, n, det, work);
}

KernelStatus C_Mat_Determ(const CplxElem* a, int m, int n, CplxElem* det, CplxElem* work) {
    if (C_Mat_IsReal(a, Idx(m, 0, n))) return Determ<RealInComplexOps, ComplexOps>(a, m, n, det, work);
    return Determ<ComplexOps, ComplexOps>(a, m, n, det, work);
}

bool C_Mat_IsReal(const CplxElem* a, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (a[i].im != 0.0) return false;
    return true;
}
