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

// Mat_QR_piv without pivoting, its leading square part factored in panels of
// `block` columns (compact WY updates through the matrix product); block >= min(m, n)
// is the plain column-by-column loop. Mat_QR_piv itself takes panels for wide
// enough matrices; the two agree to rounding.
KernelStatus Mat_QR_blocked(const double* a, int m, int n, int block, double* Q, double* R);

// Least squares X = pinv(A) * B for a real A (m x n, n < m <= KERNEL_WORK_MAX)
// and B (m x p), through a Householder QR, when the QR shows every singular value
// of A above tol (tol >= 0) with room to spare for its own rounding: then the
// pseudo-inverse is R^-1 Q' and no singular value decomposition is needed. X is
// n x p. Returns false, X untouched, when the rank cannot be shown full that
// way (the caller then takes the pseudo-inverse itself).
bool Mat_LeastSquareQR(const double* a, int m, int n, const double* b, int p, double tol, double* x);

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
