// Dense kernels built on Gaussian elimination: LU factorisation with partial
// pivoting, square linear solve (left and right division), Gauss-Jordan
// inverse and determinant, each as a real kernel (Mat_) and a complex twin
// (C_Mat_).
//
// All matrices are raw row-major arrays: element (i, j) of an m x n matrix is at
// [i * n + j]. Kernels hold no interpreter state, never print, and report through
// the returned KernelStatus (texts in kernel_types.h). Operands are never
// modified. Each kernel checks its shapes in the order the matrix wrappers
// report them, so a wrapper needs only its class checks, the context text and
// the conversions between records and arrays.
//
// Pivot and permutation lists live in fixed KERNEL_WORK_MAX arrays in the
// kernel's frame. The factor buffers that LU-based kernels need are passed in as
// `work` (sizes below); a null `work` makes the kernel allocate it itself, which
// the real-time task must avoid.
#pragma once

#include "numerics/kernel_types.h"

#include <cstddef>
#include <vector>

// Number of entries of the pivot list of an m x n LU factorisation: one per
// eliminated column, min(m - 1, n) (0 for an empty or one-row matrix).
int LU_PivotCount(int m, int n);

// LU factorisation P*A = L*U by Doolittle elimination with partial pivoting.
//   a      m x n operand.
//   L      out, m x min(m,n), unit lower trapezoidal (zeros above the diagonal).
//   U      out, min(m,n) x n, upper trapezoidal.
//   pivot  out, LU_PivotCount(m, n) entries, 1-based: at step k row k was
//          exchanged with row pivot[k-1] (equal to k when nothing moved).
// Pivot rule: the first row of largest magnitude wins; ties keep the upper row.
// A column whose pivot is exactly zero is already eliminated (everything below
// it is zero) and is skipped rather than divided by zero.
// Status: ZERO_SIZE, TOO_LARGE (n > KERNEL_WORK_MAX), OK.
KernelStatus Mat_LU(const double* a, int m, int n, double* L, double* U, int* pivot);

// Complex twin: magnitudes sqrt(re^2 + im^2), divisions by Smith's method; a
// non-zero element below a zero pivot (only possible with NaNs) gives ZERO_DIVISION.
KernelStatus C_Mat_LU(const CplxElem* a, int m, int n, CplxElem* L, CplxElem* U, int* pivot);

// What `lu` does with a complex operand: one whose imaginary parts are all zero
// is factorised in real arithmetic (bit for bit Mat_LU's numbers, imaginary
// parts +0), any other by C_Mat_LU.
KernelStatus C_Mat_LUByClass(const CplxElem* a, int m, int n, CplxElem* L, CplxElem* U, int* pivot);

// P (m x m, real) of P*A = L*U: the identity with rows k and pivot[k-1]
// exchanged for k = 1, 2, ... in order.
void Mat_LUPermutation(const int* pivot, int m, int n, double* P);

// Replaces the m x cols matrix X by P' * X for the P of an m x n factorisation,
// by undoing the row exchanges in reverse order (no arithmetic, so infinities
// and NaNs in X stay where they are). With X = L this gives the first result
// of `lu`, for which A = (P'*L) * U.
void Mat_LUUnpivotRows(const int* pivot, int m, int n, double* X, int cols);
void C_Mat_LUUnpivotRows(const int* pivot, int m, int n, CplxElem* X, int cols);

// Square solve A*X = B (left division A \ B).
//   A      am x an;  B  bm x bn;  X  out, bm x bn (may not alias A or B).
//   tol    every diagonal element of U must have magnitude >= tol (and be
//          non-zero); otherwise the kernel stops with SINGULAR.
//   work   an*an elements for the LU factors, or null.
// Status, in this order: NOT_SQUARE, ROW_MISMATCH, TOO_LARGE (an > KERNEL_WORK_MAX),
// SINGULAR, OK. A non-square A is the caller's least-squares case.
KernelStatus Mat_LUSolve(double* X, const double* A, int am, int an, const double* B, int bm, int bn,
                         double tol, double* work);
KernelStatus C_Mat_LUSolve(CplxElem* X, const CplxElem* A, int am, int an, const CplxElem* B, int bm,
                           int bn, double tol, CplxElem* work);

// Right division X = B / A, computed as the transpose of A' \ B' with the same
// tolerance and the statuses of Mat_LUSolve for that system (so ROW_MISMATCH
// when B has not as many columns as A, TOO_LARGE when A has more than
// KERNEL_WORK_MAX rows).
//   B  bm x bn;  A  am x an;  X  out, bm x an.
//   work   an*an + an*bm elements, or null.
KernelStatus Mat_DivRight(double* X, const double* B, int bm, int bn, const double* A, int am, int an,
                          double tol, double* work);
KernelStatus C_Mat_DivRight(CplxElem* X, const CplxElem* B, int bm, int bn, const CplxElem* A, int am,
                            int an, double tol, CplxElem* work);

// Inverse by Gauss-Jordan elimination in place with row pivoting.
//   result   out, n x n; may be the same array as a (in-place inverse).
//   tol      a pivot whose magnitude is not above |tol| is "singular to working
//            accuracy". tol < 0 makes the call strict: the kernel stops with
//            SINGULAR_INACCURATE. Otherwise it counts a warning in *warnings
//            (the wrapper prints "Singular: result may be inaccurate" once per
//            count), replaces a pivot smaller than EPS by +-EPS (complex: (EPS, 0))
//            and goes on.
//   det      out, the determinant as a by-product (may be null).
//   warnings out, number of singular pivots met (may be null).
// A 1 x 1 operand is simply inverted, without tolerance test. An n = 0 operand
// gives OK with nothing written (det 1).
// Status, in this order: NOT_SQUARE, TOO_LARGE (n > KERNEL_WORK_MAX, after the
// 1 x 1 case), SINGULAR_INACCURATE (strict only), ZERO_DIVISION (complex only), OK.
KernelStatus Mat_Inv(double* result, const double* a, int m, int n, double tol, double* det, int* warnings);

// Complex twin, every division by Smith's method: the 1 x 1 inverse of (0, 0)
// is ZERO_DIVISION.
KernelStatus C_Mat_Inv(CplxElem* result, const CplxElem* a, int m, int n, double tol, CplxElem* det,
                       int* warnings);

// What `inv` does with a complex operand: all-zero imaginary parts are inverted
// in real arithmetic (so [0] gives an infinity, as for a real matrix), anything
// else by C_Mat_Inv.
KernelStatus C_Mat_InvByClass(CplxElem* result, const CplxElem* a, int m, int n, double tol, CplxElem* det,
                              int* warnings);

// Determinant via LU: the sign of the permutation times the product of the
// diagonal of U (taken in order, starting from U(1,1)).
//   work   n*n elements for the LU factors, or null.
// Status, in this order: ZERO_SIZE, NOT_SQUARE, TOO_LARGE (n > KERNEL_WORK_MAX), OK.
KernelStatus Mat_Determ(const double* a, int m, int n, double* det, double* work);

// Complex twin, factorising as C_Mat_LUByClass does; the product is always
// taken in complex arithmetic.
KernelStatus C_Mat_Determ(const CplxElem* a, int m, int n, CplxElem* det, CplxElem* work);

// True when every imaginary part of the count elements is zero (either sign).
bool C_Mat_IsReal(const CplxElem* a, std::size_t count);

// Determinant by cofactor expansion, for element kinds without division
// (polynomial and rational matrices): the element itself for order 1, a*d - b*c
// for order 2, the rule of Sarrus for order 3, and for larger orders expansion
// along the first column, sum over i of (-1)^i * a(i,0) * det(minor(i,0)), each
// minor evaluated the same way. O(n!) work: meant for the small orders such
// matrices have.
//   a     n x n, n >= 1 (shape and class checks are the caller's).
//   ring  supplies T Mul(const T&, const T&), T Add(const T&, const T&),
//         T Sub(const T&, const T&); T must be copyable (minors copy elements).
template <class T, class Ring>
T CofactorDeterm(const T* a, int n, const Ring& ring) {
    auto at = [a, n](int i, int j) -> const T& { return a[static_cast<std::size_t>(i) * n + j]; };
    if (n == 1) return at(0, 0);
    if (n == 2) return ring.Sub(ring.Mul(at(0, 0), at(1, 1)), ring.Mul(at(0, 1), at(1, 0)));
    if (n == 3) {
        auto term = [&](int j0, int j1, int j2) { return ring.Mul(ring.Mul(at(0, j0), at(1, j1)), at(2, j2)); };
        T plus = ring.Add(ring.Add(term(0, 1, 2), term(1, 2, 0)), term(2, 0, 1));
        T minus = ring.Add(ring.Add(term(2, 1, 0), term(0, 2, 1)), term(1, 0, 2));
        return ring.Sub(plus, minus);
    }
    std::vector<T> minor;
    minor.reserve(static_cast<std::size_t>(n - 1) * (n - 1));
    auto cofactorTerm = [&](int i) {
        minor.clear();
        for (int r = 0; r < n; ++r)
            if (r != i)
                for (int c = 1; c < n; ++c) minor.push_back(at(r, c));
        return ring.Mul(at(i, 0), CofactorDeterm(minor.data(), n - 1, ring));
    };
    T sum = cofactorTerm(0);
    for (int i = 1; i < n; ++i) sum = (i % 2) ? ring.Sub(sum, cofactorTerm(i)) : ring.Add(sum, cofactorTerm(i));
    return sum;
}
