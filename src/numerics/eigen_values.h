// Eigenvalues of a dense square matrix, without eigenvectors, over raw
// row-major arrays: the EISPACK path BALANC, ORTHES, HQR for real matrices and
// its complex twin CBAL, CORTH, COMQR. Same conventions as lu.h: element (i, j)
// of an n x n matrix is at [i * n + j]; no interpreter state, nothing printed,
// the outcome is a KernelStatus (texts in kernel_types.h).
//
// The steps are exported one by one so that the eigenvector, Schur and
// Hessenberg kernels can be assembled from the same pieces; they work in place
// and assume n <= KERNEL_WORK_MAX (the drivers Mat_EigVal and C_Mat_EigVal test
// it). Indices low and high are 0-based and inclusive.
#pragma once

#include "numerics/kernel_types.h"

// BALANC, radix 2: permutes rows and columns so that eigenvalues isolated by
// zero rows or columns move to the ends (rows/columns outside low ... high are
// then upper triangular), and scales the rows and columns of low ... high by
// powers of 2 until their off-diagonal row and column norms are close.
//   a      n x n, replaced by the balanced matrix.
//   low, high  out: the block that still needs the QR iteration.
//   scale  out, n entries: for j outside low ... high the 0-based index of the
//          row and column exchanged with j; inside, the scaling factor of j.
// A row or column whose off-diagonal norm is not finite is left unscaled (its
// scale loop would never end).
void Mat_Balanc(double* a, int n, int* low, int* high, double* scale);

// CBAL: BALANC with |re| + |im| as the element magnitude.
void C_Mat_Cbal(CplxElem* a, int n, int* low, int* high, double* scale);

// ORTHES: Householder reduction of rows and columns low ... high of the
// balanced a to upper Hessenberg form. As in EISPACK, the entries below the
// first subdiagonal are not cleared: together with ort (n entries, out) they
// hold the Householder vectors that ORTRAN would accumulate.
void Mat_Orthes(double* a, int n, int low, int high, double* ort);

// CORTH: the unitary twin of ORTHES (ort out, n entries).
void C_Mat_Corth(CplxElem* a, int n, int low, int high, CplxElem* ort);

// HQR: eigenvalues of the upper Hessenberg h by the shifted double-step QR
// iteration (Francis). h is destroyed. Eigenvalues isolated by balancing are
// read off the diagonal; a complex pair is stored with its positive imaginary
// part first. Budget: 30 * n iterations in total, with the exceptional shift
// (constants 0.75 and -0.4375) when the count for the current eigenvalue is 10
// or 20. h(l, l-1) is negligible when |h(l, l-1)| <= EPS * (|h(l-1, l-1)| +
// |h(l, l)|), a zero sum being replaced by the norm of h (sum of magnitudes on
// and above the subdiagonal).
//   lambda  out, n eigenvalues in the order the iteration finds them.
// Status: NO_CONVERGENCE when the budget is spent, OK.
KernelStatus Mat_Hqr(double* h, int n, int low, int high, CplxElem* lambda);

// COMQR: eigenvalues of the complex upper Hessenberg h by the shifted QR
// iteration with Givens rotations. h is destroyed. Budget: 100 iterations per
// eigenvalue, with the exceptional shift at 10, 20, ..., 90. h(l, l-1) is
// negligible when its real part is at most EPS times the sum of |re| + |im| of
// h(l-1, l-1) and h(l, l) (the subdiagonal is kept real).
//   zero_divisions  in/out: incremented for each complex division by (0, 0)
//          met in the shift; the division is then skipped (the quotient keeps
//          the dividend) and the iteration goes on. The caller reports them.
// Status: NO_CONVERGENCE, OK.
KernelStatus C_Mat_Comqr(CplxElem* h, int n, int low, int high, CplxElem* lambda, int* zero_divisions);

// The order of the eigenvalue results: a complete bubble sort by imaginary part,
// then one by real part, both descending and exchanging only when the later
// element is strictly greater, so the result is in descending real part with
// ties in descending imaginary part.
void Mat_EigSort(CplxElem* lambda, int n);

// Eigenvalues of the real m x n matrix a (unchanged): BALANC, ORTHES on
// low ... high, HQR, then Mat_EigSort.
//   lambda  out, n entries.
//   work    n*n doubles for the working copy, or null (then allocated here,
//           which the real-time task must avoid).
// Status, in this order: ZERO_SIZE, NOT_SQUARE, TOO_LARGE (n > KERNEL_WORK_MAX),
// NO_CONVERGENCE (also, without iterating, for an infinite or NaN element,
// whose spectrum the iteration cannot find), OK.
KernelStatus Mat_EigVal(const double* a, int m, int n, CplxElem* lambda, double* work);

// Complex twin: CBAL, CORTH, COMQR, Mat_EigSort.
//   work    n*n elements, or null.
//   zero_divisions  as for C_Mat_Comqr (set to 0 first); may be null.
KernelStatus C_Mat_EigVal(const CplxElem* a, int m, int n, CplxElem* lambda, CplxElem* work,
                          int* zero_divisions);

// What the eigenvalue wrappers do with complex storage: an operand whose
// imaginary parts are all zero goes through the real kernel (on its real part),
// any other through C_Mat_EigVal. Same statuses and work size as C_Mat_EigVal.
KernelStatus C_Mat_EigValByClass(const CplxElem* a, int m, int n, CplxElem* lambda, CplxElem* work,
                                 int* zero_divisions);
