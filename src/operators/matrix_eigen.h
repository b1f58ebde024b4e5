// Record wrappers of the eigenvalue kernels: balancing, Hessenberg and Schur
// forms, eigenvalues and eigenvectors, and the generalized problem by QZ. Each
// checks its operands (zero size, squareness, element class), chooses the real
// or complex kernel and reports failures through the matrix reporter with the
// call as the user wrote it ("eig(A(2x3))"). Operands are never changed;
// results are new temporaries.
#pragma once
#include "classes/matrix.h"

// B = T^-1 * A * T with T diagonal (real).
void MatBalance(const Matrix* a, Matrix** t, Matrix** b);
// A = Q * H * Q', H upper Hessenberg.
void MatHessenberg(const Matrix* a, Matrix** q, Matrix** h);
// A = U * T * U', T quasi-upper-triangular (real) or upper triangular (complex).
void MatSchur(const Matrix* a, Matrix** u, Matrix** t);
// Eigenvalues (complex n x 1) and eigenvectors (complex n x n), sorted.
void MatEig(const Matrix* a, Matrix** values, Matrix** vectors);
Matrix* MatEigVal(const Matrix* a);
Matrix* MatEigVec(const Matrix* a);

// The generalized problem A x = lambda B x. MatQZ gives AA, BB, Q, Z with
// Q' * A * Z = AA, Q' * B * Z = BB, and the eigenvectors V.
void MatQZ(const Matrix* a, const Matrix* b, Matrix** aa, Matrix** bb, Matrix** q, Matrix** z, Matrix** v);
void MatGEig(const Matrix* a, const Matrix* b, Matrix** values, Matrix** vectors);
Matrix* MatGEigVal(const Matrix* a, const Matrix* b);
Matrix* MatGEigVec(const Matrix* a, const Matrix* b);
