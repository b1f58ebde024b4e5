// Singular values and what is built on them, over matrix records: the
// decomposition and its projections, rank, norms, null space and pseudo-inverse.
// Operands stay untouched; results are new temporaries; failed checks report
// through the matrix error reporter with the operation as the user wrote it.
#pragma once
#include "classes/matrix.h"

struct SvdParts {
  Matrix* sigma = nullptr;  // min(m, n) x 1, real, descending
  Matrix* U = nullptr;      // m x m
  Matrix* V = nullptr;      // n x n
};

// Which builtin asks: names the context and the function of the operand checks.
enum class SvdEntry { Svd, SingVal, SingLeftVec, SingRightVec, MaxSing, MinSing };

// The decomposition with the parts asked for (want_u, want_v); sigma always.
SvdParts MatSVD(const Matrix* a, SvdEntry entry, bool want_u, bool want_v);
// The m x n matrix with sigma on its leading diagonal.
Matrix* MatSingDiag(const Matrix* sigma, int m, int n);
double MatMaxSingVal(const Matrix* a);
double MatMinSingVal(const Matrix* a);

int MatRank(const Matrix* a, double tol);
// Largest column sum of magnitudes (p = 1).
double MatNorm1(const Matrix* a);
// norm(A, p) for an Integer p: the vector p-norm, or 1 and 2 for a matrix.
double MatNorm(const Matrix* a, int p);
Matrix* MatKernel(const Matrix* a, double tol);
Matrix* MatPseudoInv(const Matrix* a, double tol);
