// Balancing, Hessenberg and Schur forms, and eigenvalues with eigenvectors over
// raw row-major n x n arrays: EISPACK's ORTRAN, HQR2 and BALBAK for real
// matrices and COMQR2 and CBABK2 for complex ones, assembled with the pieces of
// eigen_values.h. Same conventions: element (i, j) at [i * n + j], no
// interpreter state, nothing printed, the outcome a KernelStatus. Every driver
// tests n against KERNEL_WORK_MAX (TOO_LARGE) and keeps its vectors in frame
// arrays; the n x n buffers are the caller's.
#pragma once

#include "numerics/kernel_types.h"

// ---- steps ----------------------------------------------------------------------

// ORTRAN: z (n x n, out) = the product of the Householder reflections ORTHES
// left in a (below the subdiagonal) and ort, so that A = z * H * z'. ort is
// overwritten.
void Mat_Ortran(const double* a, int n, int low, int high, double* ort, double* z);

// HQR2 on the Hessenberg h with the transformations z (ORTRAN's output, or the
// identity): the double-shift QR iteration, accumulating every transformation
// in z. Budget 30 * n iterations in total, exceptional shift at every non-zero
// multiple of 10. With `vectors`, the back-substitution follows and z holds
// the eigenvectors of the balanced matrix in EISPACK's real storage (a pair
// a +- ib as the columns u, v of its first member); without, h is left as the
// real Schur form (quasi-triangular up to the entries below the subdiagonal
// that the iteration leaves behind) and z as the Schur vectors.
//   lambda  out, n eigenvalues (a complex pair positive imaginary part first).
// Status: NO_CONVERGENCE, OK.
KernelStatus Mat_Hqr2(double* h, int n, int low, int high, CplxElem* lambda, double* z, bool vectors);

// BALBAK: undoes the scaling and the exchanges of Mat_Balanc on the rows of z
// (n x m).
void Mat_Balbak(int n, int low, int high, const double* scale, double* z, int m);

// COMQR2 on the Hessenberg h (CORTH's output with ort): accumulates the
// transformations of CORTH and of the iteration in z (n x n, out). Budget
// 30 * n iterations per eigenvalue, exceptional shift at every non-zero
// multiple of 10. With `vectors`, the back-substitution follows and z holds the
// eigenvectors of the balanced matrix; without, h is the triangular Schur form
// (its entries below the diagonal are scratch) and z the Schur vectors.
// zero_divisions as for C_Mat_Comqr. ort is overwritten.
KernelStatus C_Mat_Comqr2(CplxElem* h, int n, int low, int high, CplxElem* ort, CplxElem* lambda, CplxElem* z,
                          bool vectors, int* zero_divisions);

// CBABK2: the complex twin of Mat_Balbak.
void C_Mat_Cbabk2(int n, int low, int high, const double* scale, CplxElem* z, int m);

// Mat_EigSort with the columns of v (n x n) exchanged along with the values.
void Mat_EigSortVectors(CplxElem* lambda, CplxElem* v, int n);

// ---- drivers (a is overwritten with the result named) --------------------------

// Scaling loop of BALANC over the whole matrix (no isolation by permutation),
// radix 2: a becomes B = T^-1 * A * T; scale (n entries, out) is diag(T).
// Status: TOO_LARGE, OK.
KernelStatus Mat_Balance(double* a, int n, double* scale);
KernelStatus C_Mat_Balance(CplxElem* a, int n, double* scale);  // |re| + |im| magnitudes

// ORTHES on 1 ... n, ORTRAN: a becomes H (zeros below the subdiagonal), q
// (n x n, out) with A = q * H * q'. The complex twin uses CORTH and
// accumulates q as COMQR2 begins. Status: TOO_LARGE, OK.
KernelStatus Mat_Hessenberg(double* a, int n, double* q);
KernelStatus C_Mat_Hessenberg(CplxElem* a, int n, CplxElem* q);

// ORTHES, ORTRAN, HQR2 without back-substitution: a becomes T (zeros at and
// below the second subdiagonal), u (out) the Schur vectors, A = u * T * u'.
// The complex twin: CORTH, COMQR2 likewise, T upper triangular.
// Status: TOO_LARGE, NO_CONVERGENCE (also for an infinite or NaN element), OK.
KernelStatus Mat_Schur(double* a, int n, double* u);
KernelStatus C_Mat_Schur(CplxElem* a, int n, CplxElem* u, int* zero_divisions);

// BALANC, ORTHES, ORTRAN, HQR2, BALBAK: a is destroyed; z is n x n scratch;
// lambda (n) and v (n x n complex) out, sorted as Mat_EigSortVectors does,
// every column of v of Euclidean length 1 (a pair both divided by the length
// of u + iv). Status: TOO_LARGE, NO_CONVERGENCE (also for a non-finite element), OK.
KernelStatus Mat_Eig(double* a, int n, double* z, CplxElem* lambda, CplxElem* v);

// CBAL, CORTH, COMQR2, CBABK2, sorted; the vectors are not normalised.
KernelStatus C_Mat_Eig(CplxElem* a, int n, CplxElem* lambda, CplxElem* v, int* zero_divisions);

// Eigenvalues of the companion matrix of a polynomial: coef holds the m + 1
// coefficients of the powers 0 ... m, coef[m] non-zero. The m x m companion
// matrix has ones on the first superdiagonal and -coef[k] / coef[m] in its last
// row; its eigenvalues go to roots (m entries) in Mat_EigVal's order.
//   work  2 * m * m doubles (the matrix and the iteration's copy), or null
//         (then allocated).
// Status: as Mat_EigVal (ZERO_SIZE for m = 0).
KernelStatus Mat_CompanionEigVal(const double* coef, int m, CplxElem* roots, double* work);
// Complex coefficients: the complex companion matrix through
// C_Mat_EigValByClass; work 2 * m * m elements or null. ZERO_DIVISION for a
// zero coef[m].
KernelStatus C_Mat_CompanionEigVal(const CplxElem* coef, int m, CplxElem* roots, CplxElem* work,
                                   int* zero_divisions);
