// Singular value decomposition A = U * S * V' over raw row-major arrays, real
// and complex. Same conventions as the other kernels: no interpreter state,
// nothing printed, results through out arrays, the outcome as a status.
#pragma once

#include "numerics/kernel_types.h"

// Real: Householder bidiagonalisation and implicitly shifted QR (the Golub-
// Reinsch scheme), on A' when A has more rows than columns, so that the working
// matrix never has more rows than columns.
//   a       m x n.
//   sigma   out, min(m, n) singular values, descending.
//   U       out, m x m; V out, n x n (either may be null when not wanted).
//   converged  out: false when some value ran out of its iteration budget and
//           kept its last estimate (the results are usable but may be inaccurate).
// Status: ZERO_SIZE, TOO_LARGE (the working matrix has more than
// KERNEL_WORK_MAX columns), OK.
KernelStatus Mat_SVD(const double* a, int m, int n, double* sigma, double* U, double* V, bool* converged);

// Complex: complex Householder reduction to a real bidiagonal form and the
// shifted QR iteration on it, on A^H when A has fewer rows than columns.
// Status: ZERO_SIZE, TOO_LARGE (the working matrix has more than
// KERNEL_WORK_MAX rows), ZERO_DIVISION, NO_CONVERGENCE, OK.
KernelStatus C_Mat_SVD(const CplxElem* a, int m, int n, double* sigma, CplxElem* U, CplxElem* V);

// The thin decompositions behind the pseudo-inverse: A = U S V' with U m x p,
// V n x p (p = min(m, n)), both row-major, sigma descending. The working matrix
// is A, or A' (A^H) when A is wide, so that it never has fewer rows than
// columns. Same statuses, with TOO_LARGE above KERNEL_WORK_MAX rows of it.
KernelStatus Mat_SVDEconomy(const double* a, int m, int n, double* sigma, double* U, double* V, bool* converged);
KernelStatus C_Mat_SVDEconomy(const CplxElem* a, int m, int n, double* sigma, CplxElem* U, CplxElem* V);
