// Record-level linear algebra on Matrix records: LU, solve, inverse, determinant.
// Each returns a fresh temporary (or a List/scalar where noted) and reports
// failures through the class error reporter.
#pragma once
#include "classes/complex.h"
#include "classes/matrix.h"

struct List;

// lu: {P'*L, U} as a List; lu_p: {L, U, P}.
void MatLU(const Matrix* a, Matrix** l, Matrix** u, Matrix** p);
Matrix* MatDivLeft(const Matrix* a, const Matrix* b, double tol);   // a \ b
Matrix* MatDivRight(const Matrix* b, const Matrix* a, double tol);  // b / a
Matrix* MatLUSolve(const Matrix* a, const Matrix* b, double tol);
Matrix* MatLeastSquare(const Matrix* a, const Matrix* b, double tol);
Matrix* MatInv(const Matrix* a, double tol);
double MatDeterm(const Matrix* a);
ComplexValue C_MatDeterm(const Matrix* a);
// Frobenius norm: the scale of the default tolerances (MatFrobNorm(A) * EPS).
double MatFrobNorm(const Matrix* a);
