// The dense matrix product over raw row-major arrays.
#pragma once
#include "core/complex_value.h"

// c = a * b for a (m x n), b (n x p), c (m x p), c not overlapping a or b. Every
// element is the plain triple loop's sum, in ascending k.
void RealProduct(const double* __restrict a, const double* __restrict b, double* __restrict c, int m, int n,
                 int p);
// The complex twin: each term as CVMul, added as CVAdd, in ascending k.
void ComplexProduct(const ComplexValue* __restrict a, const ComplexValue* __restrict b, ComplexValue* __restrict c,
                    int m, int n, int p);
