// The plain case of an element read or store: a real Matrix or Array and
// Integer positions inside its bounds. Anything else (an Index, complex or
// polynomial elements, a position outside, growth) is left to the subscript
// instructions, which report or grow as they must.
#pragma once
#include <cstdint>

#include "classes/matrix.h"
#include "core/symbol.h"

// a(k), k counted through the rows; null when it is not the plain case.
inline double* plain_real_element(const Symbol* a, int32_t k) {
  if (a->cls != CLS_MATRIX && a->cls != CLS_ARRAY) return nullptr;
  Matrix* m = a->u.mat;
  if (m == nullptr || m->cls != MAT_REAL || k < 1 || k > MatCount(m)) return nullptr;
  return m->real + (k - 1);
}

// a(i, j); null when it is not the plain case.
inline double* plain_real_element(const Symbol* a, int32_t i, int32_t j) {
  if (a->cls != CLS_MATRIX && a->cls != CLS_ARRAY) return nullptr;
  Matrix* m = a->u.mat;
  if (m == nullptr || m->cls != MAT_REAL || i < 1 || j < 1 || i > m->rows || j > m->cols) return nullptr;
  return m->real + (static_cast<long>(i - 1) * m->cols + (j - 1));
}
