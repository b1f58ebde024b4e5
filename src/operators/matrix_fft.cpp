#include "operators/matrix_fft.h"

#include <algorithm>
#include <vector>

#include "classes/matrix_internal.h"
#include "numerics/fft.h"
#include "numerics/kernel_types.h"

namespace {

Matrix* transform(const Matrix* a, FftForm form, long length, bool inverse) {
  const char* function = inverse ? "MatIFFT()" : "MatFFT()";
  auto fail = [&](KernelStatus status, const char* text) {
    MatFail(ObjContext("%s%s(%s)", inverse ? "ifft" : "fft", form == FftForm::Col ? "_col" : "", MatCtx(a).c_str()),
            function, text ? text : KernelStatusText(status), a);
  };
  if (MatIsEmpty(a)) fail(KERNEL_ZERO_SIZE, nullptr);
  if (a->cls != MAT_REAL && a->cls != MAT_COMPLEX) fail(KERNEL_NOT_REAL_NOR_COMPLEX, nullptr);

  long n = length;
  if (n == 0) n = form == FftForm::Whole ? MatCount(a) : form == FftForm::Row ? a->cols : a->rows;
  // A single column is transformed as a column whatever the form; a length of
  // 1 then means its whole height.
  const bool by_column = form == FftForm::Col || a->cols == 1;
  if (by_column && a->cols == 1 && n == 1) n = a->rows;
  if (!Mat_FFTLengthOk(n)) fail(KERNEL_OK, "Data number must be 2^n");

  // Work on lines: the rows, or the columns taken as rows.
  const int lines = by_column ? a->cols : a->rows;
  const int line_length = by_column ? a->rows : a->cols;
  const long step = by_column ? a->cols : 1;  // distance between neighbours of a line
  const long line_step = by_column ? 1 : a->cols;
  const int width = static_cast<int>(n);
  Matrix* r = by_column ? C_MatDef("", width, lines) : C_MatDef("", lines, width);
  // A row is transformed in place in the result. Columns go through a work
  // block, kBlock of them side by side, so that they are read, transformed and
  // written along memory. The work arrays are kept between calls: repeated
  // transforms allocate nothing once the largest has run.
  constexpr int kBlock = 32;
  static thread_local std::vector<CplxElem> columns;
  static thread_local std::vector<double> real_line;
  const bool real_forward = a->cls == MAT_REAL && !inverse;
  const int kept = std::min(line_length, width);
  if (!by_column) {
    const bool contiguous = kept == width;
    if (real_forward && !contiguous && real_line.size() < static_cast<size_t>(width))
      real_line.resize(static_cast<size_t>(width));
    for (int l = 0; l < lines; ++l) {
      const long first = l * line_step;
      CplxElem* line = r->comp + static_cast<long>(l) * width;
      if (real_forward) {
        const double* source = a->real + first;
        if (!contiguous) {
          std::copy(source, source + kept, real_line.begin());
          std::fill(real_line.begin() + kept, real_line.begin() + width, 0.0);
          source = real_line.data();
        }
        Mat_RealFFTRow(source, width, line);
      } else {
        for (int k = 0; k < kept; ++k) line[k] = a->cls == MAT_REAL ? CplxElem{a->real[first + k], 0.0} : a->comp[first + k];
        std::fill(line + kept, line + width, CplxElem{0.0, 0.0});
        Mat_FFTRow(line, width, inverse);
      }
    }
    return r;
  }
  if (columns.size() < static_cast<size_t>(kBlock) * width) columns.resize(static_cast<size_t>(kBlock) * width);
  if (real_forward && real_line.size() < static_cast<size_t>(kBlock) * width)
    real_line.resize(static_cast<size_t>(kBlock) * width);
  for (int l0 = 0; l0 < lines; l0 += kBlock) {
    const int count = std::min(kBlock, lines - l0);
    // Columns l0 ... l0 + count - 1 side by side (a width x count block), padded
    // with zero rows, transformed together and copied into the result row by row.
    CplxElem* block = columns.data();
    for (int k = 0; k < width; ++k) {
      const long at = static_cast<long>(k) * step + l0;
      const size_t to = static_cast<size_t>(k) * count;
      if (real_forward) {
        if (k < kept)
          std::copy_n(a->real + at, count, real_line.begin() + static_cast<long>(to));
        else
          std::fill_n(real_line.begin() + static_cast<long>(to), count, 0.0);
      } else if (k >= kept) {
        std::fill_n(block + to, count, CplxElem{0.0, 0.0});
      } else if (a->cls == MAT_REAL) {
        for (int c = 0; c < count; ++c) block[to + c] = {a->real[at + c], 0.0};
      } else {
        std::copy_n(a->comp + at, count, block + to);
      }
    }
    if (real_forward)
      Mat_RealFFTLines(real_line.data(), width, count, block);
    else
      Mat_FFTLines(block, width, count, inverse);
    for (int k = 0; k < width; ++k)
      std::copy_n(block + static_cast<size_t>(k) * count, count, r->comp + static_cast<long>(k) * lines + l0);
  }
  return r;
}

}  // namespace

Matrix* MatFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, false); }
Matrix* MatIFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, true); }
