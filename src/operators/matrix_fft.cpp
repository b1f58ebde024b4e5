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
    MatSetContext("%s%s(%s)", inverse ? "ifft" : "fft", form == FftForm::Col ? "_col" : "", MatCtx(a).c_str());
    MatFail(function, text ? text : KernelStatusText(status), a);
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
  // A row is transformed in place in the result. Columns go through work lines,
  // a block of them at a time, so that their elements are read and written a
  // cache line at a time rather than one per row. The work lines are kept
  // between calls: repeated transforms allocate nothing once the largest has run.
  constexpr int kBlock = 8;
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
    // Gather columns l0 ... l0 + count - 1, row by row, padded with zeros.
    for (int k = 0; k < width; ++k)
      for (int c = 0; c < count; ++c) {
        const long at = static_cast<long>(k) * step + l0 + c;
        const size_t to = static_cast<size_t>(c) * width + k;
        if (real_forward) {
          real_line[to] = k < kept ? a->real[at] : 0.0;
        } else if (k >= kept) {
          columns[to] = {0.0, 0.0};
        } else {
          columns[to] = a->cls == MAT_REAL ? CplxElem{a->real[at], 0.0} : a->comp[at];
        }
      }
    for (int c = 0; c < count; ++c) {
      CplxElem* line = columns.data() + static_cast<size_t>(c) * width;
      if (real_forward) {
        Mat_RealFFTRow(real_line.data() + static_cast<size_t>(c) * width, width, line);
      } else {
        Mat_FFTRow(line, width, inverse);
      }
    }
    for (int k = 0; k < width; ++k)
      for (int c = 0; c < count; ++c)
        r->comp[static_cast<long>(k) * lines + l0 + c] = columns[static_cast<size_t>(c) * width + k];
  }
  return r;
}

}  // namespace

Matrix* MatFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, false); }
Matrix* MatIFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, true); }
