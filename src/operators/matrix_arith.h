// Matrix-level arithmetic called by the operator dispatch: sums, products,
// powers, transposes and the element-wise operations between two matrices or
// a matrix and a scalar. Every function leaves its operands alone and returns
// a new temporary record; checks fail through the matrix reporter with a
// context line that shows the operation as the user wrote it.
//
// Element kinds: real and complex kernels. Polynomial and rational kinds are
// refused with "Incorrect class matrix" until their element arithmetic exists,
// except where a function only moves elements (MatTrans).
#pragma once
#include "classes/complex.h"
#include "classes/matrix.h"

Matrix* MatAdd(const Matrix* a, const Matrix* b);
Matrix* MatSub(const Matrix* a, const Matrix* b);
Matrix* MatMul(const Matrix* a, const Matrix* b);
Matrix* MatMulElem(const Matrix* a, const Matrix* b);
Matrix* MatDivElem(const Matrix* a, const Matrix* b);

// Matrix with scalar. flag 0: m - x; flag 1: x - m.
Matrix* MatAdd_double(const Matrix* m, double x);
Matrix* MatAdd_Complex(const Matrix* m, ComplexValue c);
Matrix* MatSub_double(const Matrix* m, double x, int flag);
Matrix* MatSub_Complex(const Matrix* m, ComplexValue c, int flag);
Matrix* MatScale(const Matrix* m, double x);
Matrix* MatScaleC(const Matrix* m, ComplexValue c);

Matrix* MatNegate(const Matrix* m);
Matrix* MatTrans(const Matrix* m);
Matrix* MatConjTrans(const Matrix* m);
Matrix* MatInvElem(const Matrix* m);
Matrix* MatNotElem(const Matrix* m);
Matrix* MatIncrement(const Matrix* m);

// Integer matrix power; negative n inverts first (tolerance MatFrobNorm(m) * EPS).
Matrix* MatPow(const Matrix* m, int n);
Matrix* MatPowElem(const Matrix* m, int n);
Matrix* MatPowElemToReal(const Matrix* m, double x);
Matrix* MatPowElemToReal(const Matrix* m, ComplexValue c);  // complex exponent
Matrix* MatPowElemEach(const Matrix* a, const Matrix* b);

// op: "==", "!=", "<", "<=", ">", ">=", "&&", "||", "max", "min".
Matrix* MatCompareElem(const Matrix* a, const Matrix* b, const char* op);

// Every element exactly zero.
bool MatIsZero(const Matrix* m);
// Same element kind, same size and every element of the difference exactly 0.
bool MatEqual(const Matrix* a, const Matrix* b);
// The tolerance of the inversions reached from operators: MatFrobNorm(m) * EPS.
double MatInvTolerance(const Matrix* m);
