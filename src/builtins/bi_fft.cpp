// Fourier transforms: fft, fft_row, fft_col and their inverses. A Matrix gives a
// Matrix, an Array an Array; the optional length is an Integer.
#include "builtins/bi_common.h"
#include "operators/matrix_fft.h"

namespace {
int fourier(bool inverse, FftForm form, int n, StackCell* a, StackCell* r) {
  if (n != 1 && n != 2) return -1;
  Symbol* m = a[0].sym;
  const int cls = bi_class(m);
  if ((cls != CLS_MATRIX && cls != CLS_ARRAY) || !m->u.obj) return -1;
  if (n == 2 && !bi_is_int(a[1].sym)) return -1;
  // A length of 0 or below is no power of two; the transform refuses it.
  const long length = n == 2 ? (a[1].sym->u.i > 0 ? a[1].sym->u.i : -1) : 0;
  Matrix* result = inverse ? MatIFFT(m->u.mat, form, length) : MatFFT(m->u.mat, form, length);
  return bi_put_matrix(r, cls, result);
}
}  // namespace

int bi_fft(int n, StackCell* a, StackCell* r) { return fourier(false, FftForm::Whole, n, a, r); }
int bi_fft_row(int n, StackCell* a, StackCell* r) { return fourier(false, FftForm::Row, n, a, r); }
int bi_fft_col(int n, StackCell* a, StackCell* r) { return fourier(false, FftForm::Col, n, a, r); }
int bi_ifft(int n, StackCell* a, StackCell* r) { return fourier(true, FftForm::Whole, n, a, r); }
int bi_ifft_row(int n, StackCell* a, StackCell* r) { return fourier(true, FftForm::Row, n, a, r); }
int bi_ifft_col(int n, StackCell* a, StackCell* r) { return fourier(true, FftForm::Col, n, a, r); }
