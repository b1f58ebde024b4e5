// The blocked matrix product against the plain triple loop: every element must
// be the same sum, term for term in ascending k, so the results agree bit for
// bit, on shapes that hit the unpacked path, whole tiles, ragged edge tiles and
// several k panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "classes/matrix.h"
#include "numerics/cpu.h"
#include "operators/matrix_arith.h"

namespace {

struct Shape {
  int m, n, p;
};

// Small, odd, tile-sized, and large enough for several k panels and column panels.
const Shape kShapes[] = {{1, 1, 1},   {3, 5, 2},     {1, 300, 1},   {300, 1, 300}, {4, 4, 4},
                         {33, 31, 37}, {64, 64, 64},  {67, 259, 45}, {130, 513, 6}, {5, 260, 530},
                         {0, 5, 3},   {3, 0, 4},     {33, 40, 1},   {6, 8, 8},     {61, 300, 17}};

// Values of mixed sign and magnitude so that rounding depends on the summation order.
double Draw(std::mt19937_64& g) {
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-20, 20);
  return std::ldexp(mant(g), expo(g));
}

Matrix* RandomReal(int rows, int cols, std::mt19937_64& g) {
  Matrix* m = MatDef("", rows, cols);
  for (long k = 0; k < MatCount(m); ++k) m->real[k] = Draw(g);
  return m;
}

Matrix* RandomComplex(int rows, int cols, std::mt19937_64& g) {
  Matrix* m = C_MatDef("", rows, cols);
  for (long k = 0; k < MatCount(m); ++k) m->comp[k] = CV(Draw(g), Draw(g));
  return m;
}

std::vector<double> NaiveReal(const Matrix* a, const Matrix* b) {
  const int m = a->rows, n = a->cols, p = b->cols;
  std::vector<double> c(static_cast<size_t>(m) * p);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a->real[static_cast<long>(i) * n + k] * b->real[static_cast<long>(k) * p + j];
      c[static_cast<size_t>(i) * p + j] = s;
    }
  return c;
}

std::vector<ComplexValue> NaiveComplex(const Matrix* a, const Matrix* b) {
  const int m = a->rows, n = a->cols, p = b->cols;
  std::vector<ComplexValue> c(static_cast<size_t>(m) * p);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < p; ++j) {
      ComplexValue s = CV(0.0, 0.0);
      for (int k = 0; k < n; ++k)
        s = CVAdd(s, CVMul(a->comp[static_cast<long>(i) * n + k], b->comp[static_cast<long>(k) * p + j]));
      c[static_cast<size_t>(i) * p + j] = s;
    }
  return c;
}

// Bit-for-bit comparison (so -0 against +0 and NaN payloads count), reporting the first difference.
template <class T>
void ExpectSameBits(const T* got, const std::vector<T>& want, const Shape& s) {
  for (size_t k = 0; k < want.size(); ++k)
    if (std::memcmp(&got[k], &want[k], sizeof(T)) != 0) {
      ADD_FAILURE() << s.m << "x" << s.n << " * " << s.n << "x" << s.p << ": element " << k << " differs";
      return;
    }
}

}  // namespace

TEST(MatMulBlocked, RealEqualsPlainTripleLoopBitForBit) {
  MatInit();
  const bool avx2 = g_use_avx2;
  // Both register tiles where the processor has AVX2, the SSE2 one everywhere.
  for (bool use_avx2 : {false, true}) {
    if (use_avx2 && !avx2) continue;
    g_use_avx2 = use_avx2;
    std::mt19937_64 g(20240611);
    for (const Shape& s : kShapes) {
      Matrix* a = RandomReal(s.m, s.n, g);
      Matrix* b = RandomReal(s.n, s.p, g);
      Matrix* c = MatMul(a, b);
      ASSERT_EQ(c->cls, MAT_REAL);
      ASSERT_EQ(c->rows, s.m);
      ASSERT_EQ(c->cols, s.p);
      ExpectSameBits(c->real, NaiveReal(a, b), s);
    }
  }
  g_use_avx2 = avx2;
}

TEST(MatMulBlocked, ComplexAndMixedEqualPlainTripleLoopBitForBit) {
  MatInit();
  std::mt19937_64 g(77);
  for (const Shape& s : kShapes) {
    Matrix* a = RandomComplex(s.m, s.n, g);
    Matrix* b = RandomComplex(s.n, s.p, g);
    Matrix* c = MatMul(a, b);
    ASSERT_EQ(c->cls, MAT_COMPLEX);
    ExpectSameBits(c->comp, NaiveComplex(a, b), s);
    // A real operand is promoted to complex first: same sums with zero imaginary parts.
    Matrix* r = RandomReal(s.n, s.p, g);
    Matrix* mixed = MatMul(a, r);
    ExpectSameBits(mixed->comp, NaiveComplex(a, MatRealToComp(r)), s);
  }
}

// Signed zeros, infinities and NaNs go through the same additions as in the plain
// loop: -0 terms keep a zero sum +0, an infinity meeting a zero gives NaN only in
// the elements whose sums contain that product.
TEST(MatMulBlocked, SpecialValuesFollowThePlainLoop) {
  MatInit();
  std::mt19937_64 g(5);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Shape& s : {Shape{5, 7, 3}, Shape{70, 300, 41}}) {
    Matrix* a = RandomReal(s.m, s.n, g);
    Matrix* b = RandomReal(s.n, s.p, g);
    for (int j = 0; j < s.n; ++j) a->real[j] = -0.0;  // first row: all terms are -0 * x
    a->real[static_cast<long>(1) * s.n + 2] = inf;
    b->real[static_cast<long>(2) * s.p + 1] = 0.0;    // inf * 0 in element (1, 1) only
    b->real[static_cast<long>(s.n - 1) * s.p] = nan;  // NaN in column 0
    Matrix* c = MatMul(a, b);
    const std::vector<double> want = NaiveReal(a, b);
    ExpectSameBits(c->real, want, s);
    EXPECT_TRUE(std::isnan(c->real[s.p + 1]));
    EXPECT_TRUE(std::isinf(c->real[static_cast<long>(s.p) + 2]));
    EXPECT_FALSE(std::signbit(c->real[1]));  // +0 + (-0) + ... stays +0
  }
}
