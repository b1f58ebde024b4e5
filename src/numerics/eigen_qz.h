// The generalized eigenproblem A x = lambda B x by the QZ method over raw
// row-major n x n arrays. Real pairs: EISPACK's QZHES, QZIT, QZVAL and QZVEC,
// extended to accumulate the left transformations as well as the right ones.
// Same conventions as eigen_values.h: no interpreter state, nothing printed,
// the outcome a KernelStatus.
#pragma once

#include "numerics/kernel_types.h"

// Generalized eigenvalue from QZVAL's alpha_r + i alpha_i and beta. For
// beta = 0: real part NaN when alpha_r = 0, else -Inf (the language's Inf, the
// logarithm of 0); imaginary part -Inf when alpha_i != 0, else NaN.
CplxElem Mat_QZValue(double alfr, double alfi, double beta);

// Real QZ. a and b (n x n) are overwritten with AA (quasi-upper-triangular,
// zeros below the first subdiagonal) and BB (upper triangular); q and z (n x n,
// out) are orthogonal with q' * A * z = AA and q' * B * z = BB.
//   lambda  out, n eigenvalues (Mat_QZValue).
//   v       out, n x n complex eigenvectors (columns of length 1), or null.
//   work    3 * n * n doubles of scratch when v is given.
// The eigenvalues (and the columns of v) are sorted as Mat_EigSort does.
// Budget: 30 * n iterations for each deflation, the ad hoc shift (0, 1, 1.1605)
// at every non-zero multiple of 10.
// Status: TOO_LARGE (n > KERNEL_WORK_MAX), NO_CONVERGENCE (also for a
// non-finite element), OK.
KernelStatus Mat_QZ(double* a, double* b, int n, double* q, double* z, CplxElem* lambda, CplxElem* v, double* work);

// Complex QZ on the same Hessenberg-triangular form, in complex arithmetic: AA
// and BB upper triangular, q and z unitary with q^H * A * z = AA and
// q^H * B * z = BB. lambda (sorted as Mat_EigSort does) from the diagonals:
// alpha / beta; beta = 0 gives (-Inf, -Inf) for alpha != 0 and (NaN, NaN) for
// alpha = 0.
//   a0, b0  the operands; with v (n x n, out) non-null the eigenvectors are
//           gathered from them as orthonormal null-space bases of A0 - lambda B0,
//           one basis per distinct finite eigenvalue.
//   vectors_failed  out: set when the gathered columns do not number n.
// Status: TOO_LARGE, NO_CONVERGENCE (the iteration, or the vectors when
// *vectors_failed), OK.
KernelStatus C_Mat_QZ(CplxElem* a, CplxElem* b, int n, CplxElem* q, CplxElem* z, CplxElem* lambda,
                      const CplxElem* a0, const CplxElem* b0, CplxElem* v, bool* vectors_failed);
