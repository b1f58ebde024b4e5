// Radix-2 fast Fourier transforms of one row, over raw arrays. The length must
// be a power of two (1 included); the callers check it. Same conventions as the
// other kernels: no interpreter state, nothing printed.
//
//   forward  X_k = sum_{j=0}^{n-1} x_j e^{-2 pi i jk/n}
//   inverse  x_j = (1/n) sum_{k=0}^{n-1} X_k e^{+2 pi i jk/n}
#pragma once

#include "numerics/kernel_types.h"

// True when n is 2^p for some p >= 0.
bool Mat_FFTLengthOk(long n);

// In place: the forward (inverse false) or inverse transform of x[0 .. n-1].
void Mat_FFTRow(CplxElem* x, int n, bool inverse);

// The forward transform of n real values (n a power of two): the n values are
// transformed as n/2 complex values, the two interleaved transforms separated,
// and the upper half filled in by conjugate symmetry. out has n entries.
void Mat_RealFFTRow(const double* x, int n, CplxElem* out);

// The same transforms on `count` lines stored side by side (element j of line c
// at index j*count + c, as the columns of a row-major n x count block): each line
// gets exactly the values Mat_FFTRow / Mat_RealFFTRow give it alone, while the
// work runs along memory. x and out hold n*count entries.
void Mat_FFTLines(CplxElem* x, int n, int count, bool inverse);
void Mat_RealFFTLines(const double* x, int n, int count, CplxElem* out);
