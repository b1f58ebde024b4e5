// Householder QR factorisation with optional column pivoting, A*P = Q*R, over
// raw row-major arrays (real and complex). Same conventions as lu.h: no
// interpreter state, results through out arrays, outcome as a KernelStatus.
#pragma once

#include "numerics/kernel_types.h"

// Householder QR of A (m x n), with column pivoting when `pivoting`.
//   Q       out, m x m orthogonal (unitary for the complex twin).
//   R       out, m x n upper trapezoidal (zeros below the diagonal).
//   pivot   out, 1-based column chosen at each elimination step (up to
//           min(m, n) entries, KERNEL_WORK_MAX suffices); may be null without
//           pivoting.
//   npivot  out, number of pivot entries written (0 without pivoting); may be null.
// Pivoting takes the first column of largest remaining squared norm; the norms
// are downdated, not recomputed, and elimination stops once the largest
// remaining one is zero. A wide A (m < n) factors its leading m x m block and
// completes R with Q' * (the other columns), so pivoting reorders only the
// first m columns.
// Status: ZERO_SIZE, TOO_LARGE (min(m, n) > KERNEL_WORK_MAX), OK.
KernelStatus Mat_QR_piv(const double* a, int m, int n, bool pivoting, double* Q, double* R, int* pivot,
                        int* npivot);

// Complex twin: conjugate transposes throughout; the Householder sign of a
// complex leading element x1 is its phase x1/|x1| (-1 for x1 = 0).
KernelStatus C_Mat_QR_piv(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                          int* pivot, int* npivot);

// What `qr` does with a complex operand: all-zero imaginary parts are
// factorised in real arithmetic (Mat_QR_piv's numbers), anything else by C_Mat_QR_piv.
KernelStatus C_Mat_QR_pivByClass(const CplxElem* a, int m, int n, bool pivoting, CplxElem* Q, CplxElem* R,
                                 int* pivot, int* npivot);

// P (n x n, real): the identity with columns k and pivot[k-1] exchanged for
// k = 1 ... npivot, in order.
void Mat_QRPermutation(const int* pivot, int npivot, int n, double* P);

// Minimum-norm least-squares solution X (an x bn) of A*X = B (A am x an, B
// bm x bn), i.e. pinv(A)*B, by a complete orthogonal decomposition: pivoted
// QR, numerical rank r = the number of leading |R(k,k)| > tol, then a QR of
// the leading r rows of R transposed. Rank 0 gives X = 0. A stand-in for the
// SVD-based pseudo-inverse behind `\` and `/` with non-square operands: equal
// to it when both see the same rank (always for full-rank A), it may count the
// rank differently for nearly rank-deficient A. With B = I(am) it gives pinv(A).
// Allocates its factors on the heap.
// Status, in this order: ROW_MISMATCH, ZERO_SIZE, TOO_LARGE (max(am, an) >
// KERNEL_WORK_MAX, the limit of the SVD kernels), OK.
KernelStatus Mat_LeastSquareQR(double* X, const double* A, int am, int an, const double* B, int bm, int bn,
                               double tol);
KernelStatus C_Mat_LeastSquareQR(CplxElem* X, const CplxElem* A, int am, int an, const CplxElem* B, int bm,
                                 int bn, double tol);
