// The discrete Fourier transform of the rows or columns of a matrix record:
// orientation, zero padding or truncation to the transform length, and the row
// kernels. The caller keeps the value class (Matrix or Array); the result is a
// new complex temporary, the operand stays untouched, and failed checks report
// through the matrix error reporter.
#pragma once
#include "classes/matrix.h"

enum class FftForm { Whole, Row, Col };  // fft / fft_row / fft_col and their inverses

// length: the transform length the user gave, or 0 for the form's default
// (Whole: the number of elements, Row: the columns, Col: the rows).
Matrix* MatFFT(const Matrix* a, FftForm form, long length);
Matrix* MatIFFT(const Matrix* a, FftForm form, long length);
