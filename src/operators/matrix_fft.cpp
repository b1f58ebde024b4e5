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
  std::vector<CplxElem> row(static_cast<size_t>(width));
  std::vector<double> real_row;
  const bool real_forward = a->cls == MAT_REAL && !inverse;
  if (real_forward) real_row.resize(static_cast<size_t>(width));
  const int kept = std::min(line_length, width);
  for (int l = 0; l < lines; ++l) {
    const long first = l * line_step;
    if (real_forward) {
      std::fill(real_row.begin(), real_row.end(), 0.0);
      for (int k = 0; k < kept; ++k) real_row[static_cast<size_t>(k)] = a->real[first + k * step];
      Mat_RealFFTRow(real_row.data(), width, row.data());
    } else {
      std::fill(row.begin(), row.end(), CplxElem{0.0, 0.0});
      for (int k = 0; k < kept; ++k) {
        const long at = first + k * step;
        row[static_cast<size_t>(k)] =
            a->cls == MAT_REAL ? CplxElem{a->real[at], 0.0} : CplxElem{a->comp[at].re, a->comp[at].im};
      }
      Mat_FFTRow(row.data(), width, inverse);
    }
    // Back in the operand's orientation: a column form's line is a column.
    for (int k = 0; k < width; ++k) {
      const long at = by_column ? static_cast<long>(k) * lines + l : static_cast<long>(l) * width + k;
      r->comp[at] = {row[static_cast<size_t>(k)].re, row[static_cast<size_t>(k)].im};
    }
  }
  return r;
}

}  // namespace

Matrix* MatFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, false); }
Matrix* MatIFFT(const Matrix* a, FftForm form, long length) { return transform(a, form, length, true); }
