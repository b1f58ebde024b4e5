// Functions of a square matrix: the exponential by scaling and squaring of a
// truncated Taylor series, and the principal logarithm and square root by the
// Schur-Parlett method. Operands stay untouched; results are new temporaries;
// failures report through the matrix error reporter.
#pragma once
#include "classes/matrix.h"

// e^A, of A's element class.
Matrix* MatExp(const Matrix* a);
