// Definiteness tests behind the ordering operators on a Matrix: m > 0, m >= 0,
// m < 0, m <= 0 (and m > n as the test of m - n). Each needs a square real or
// complex matrix and decides by the real parts of its eigenvalues; failures go
// through the matrix reporter with the test as the user wrote it ("m(2x3) > 0").
#pragma once
#include "classes/matrix.h"

bool MatIsPositive(const Matrix* m);      // smallest real part >  0
bool MatIsPositiveSemi(const Matrix* m);  // smallest real part >= 0
bool MatIsNegative(const Matrix* m);      // largest real part  <  0
bool MatIsNegativeSemi(const Matrix* m);  // largest real part  <= 0
