// Functions of a square matrix: the exponential by scaling and squaring of a
// truncated Taylor series, and the principal logarithm and square root by the
// Schur-Parlett method. Operands stay untouched; results are new temporaries;
// failures report through the matrix error reporter.
#pragma once
#include "classes/matrix.h"

// e^A, of A's element class.
Matrix* MatExp(const Matrix* a);

// f(A) by the Schur-Parlett method for a complex scalar function f: A = U T U^H
// (complex Schur form), F upper triangular from f on T's diagonal and Parlett's
// recurrence above it (a zero difference of diagonal elements replaced by
// (EPS, 0)), then U F U^H. Always complex; name is the function's for the context.
Matrix* MatFunc(const Matrix* a, ComplexValue (*f)(ComplexValue), const char* name);
// The principal logarithm and square root, complex.
Matrix* MatLog(const Matrix* a);
Matrix* MatSqrt(const Matrix* a);
