// Polynomial kernels over raw coefficient arrays in ascending powers
// (a[k] multiplies x^k). No allocation, no interpreter state.
#pragma once
#include "core/complex_value.h"

// c[0 .. na + nb] = a[0 .. na] * b[0 .. nb]; c must not overlap a or b. Each
// c[i + j] accumulates a[i] * b[j] with i ascending (outer) and j ascending
// (inner), the sums rounded in that order.
void PolyProductReal(const double* __restrict a, int na, const double* __restrict b, int nb,
                     double* __restrict c);
// The complex twin: each term as CVMul, added as CVAdd, in the same order.
void PolyProductComplex(const ComplexValue* __restrict a, int na, const ComplexValue* __restrict b, int nb,
                        ComplexValue* __restrict c);

// Horner's scheme: r = a[n]; r = r * x + a[k] for k = n - 1 down to 0. n >= 0.
double PolyHornerReal(const double* a, int n, double x);
ComplexValue PolyHornerRealAtComplex(const double* a, int n, ComplexValue z);
ComplexValue PolyHornerComplexAtReal(const ComplexValue* a, int n, double x);
ComplexValue PolyHornerComplex(const ComplexValue* a, int n, ComplexValue z);

// k-th derivative: c[i] = a[i + k] (i + 1)(i + 2)...(i + k) for i = 0 .. n - k; n >= k.
void PolyDerivativeReal(const double* a, int n, int k, double* c);
void PolyDerivativeComplex(const ComplexValue* a, int n, int k, ComplexValue* c);
// k-fold integral with zero constants: c[j] = 0 for j < k and
// c[j] = a[j - k] / (j (j - 1) ... (j - k + 1)) for j = k .. n + k.
void PolyIntegralReal(const double* a, int n, int k, double* c);
void PolyIntegralComplex(const ComplexValue* a, int n, int k, ComplexValue* c);

// The same Horner schemes at `count` points z[i] into out[i] (out may be z):
// each result is bit for bit the single-point one; four points run side by
// side so that their dependency chains overlap.
void PolyHornerRealAtComplexN(const double* a, int n, const ComplexValue* z, ComplexValue* out, long count);
void PolyHornerComplexN(const ComplexValue* a, int n, const ComplexValue* z, ComplexValue* out, long count);
