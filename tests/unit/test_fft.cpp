// Radix-2 transform kernels against the direct sum, the round trip, and the
// real-input path against the complex one.
#include "numerics/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using C = std::complex<double>;

std::vector<CplxElem> RandomRow(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<CplxElem> x(static_cast<size_t>(n));
  for (auto& e : x) e = {u(gen), u(gen)};
  return x;
}

// X_k = sum_j x_j e^{-2 pi i jk/n}, in long double.
std::vector<C> DirectSum(const std::vector<CplxElem>& x) {
  const size_t n = x.size();
  std::vector<C> out(n);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (size_t j = 0; j < n; ++j) {
      const long double a = -2 * pi * static_cast<long double>((j * k) % n) / n;
      re += x[j].re * cosl(a) - x[j].im * sinl(a);
      im += x[j].re * sinl(a) + x[j].im * cosl(a);
    }
    out[k] = C(static_cast<double>(re), static_cast<double>(im));
  }
  return out;
}

double MaxAbs(const std::vector<CplxElem>& x) {
  double m = 0;
  for (auto e : x) m = std::max(m, std::abs(C(e.re, e.im)));
  return m;
}

TEST(Fft, LengthRule) {
  for (long n : {1L, 2L, 4L, 1024L, 1L << 30}) EXPECT_TRUE(Mat_FFTLengthOk(n)) << n;
  for (long n : {0L, -2L, 3L, 6L, 12L, 1023L, (1L << 30) + 1}) EXPECT_FALSE(Mat_FFTLengthOk(n)) << n;
}

void ExpectRow(const std::vector<CplxElem>& x, const std::vector<C>& want) {
  ASSERT_EQ(x.size(), want.size());
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(x[k].re, want[k].real(), 1e-15) << "element " << k;
    EXPECT_NEAR(x[k].im, want[k].imag(), 1e-15) << "element " << k;
  }
}

// Small cases worked by hand: an impulse, a constant, a shifted impulse (the
// negative exponent), and the inverse of the latter.
TEST(Fft, HandWorked) {
  std::vector<CplxElem> x = {{1, 0}, {0, 0}, {0, 0}, {0, 0}};
  Mat_FFTRow(x.data(), 4, false);
  ExpectRow(x, {1, 1, 1, 1});
  x = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
  Mat_FFTRow(x.data(), 4, false);
  ExpectRow(x, {4, 0, 0, 0});
  x = {{0, 0}, {1, 0}, {0, 0}, {0, 0}};
  Mat_FFTRow(x.data(), 4, false);
  ExpectRow(x, {1, C(0, -1), -1, C(0, 1)});
  Mat_FFTRow(x.data(), 4, true);
  ExpectRow(x, {0, 1, 0, 0});
  // A length of one is the identity both ways.
  CplxElem one = {3, -2};
  Mat_FFTRow(&one, 1, true);
  EXPECT_EQ(one.re, 3);
  EXPECT_EQ(one.im, -2);
}

// The forward transform matches the direct sum on random rows up to 1024:
// |X - X_direct| <= 4 log2(n) EPS max|X_direct| (seen: at most 0.41 of those units).
TEST(Fft, MatchesDirectSum) {
  std::mt19937 gen(7);
  for (int n = 1; n <= 1024; n *= 2) {
    auto x = RandomRow(n, gen);
    const auto want = DirectSum(x);
    Mat_FFTRow(x.data(), n, false);
    double scale = 0, err = 0;
    for (int k = 0; k < n; ++k) {
      scale = std::max(scale, std::abs(want[k]));
      err = std::max(err, std::abs(C(x[k].re, x[k].im) - want[k]));
    }
    const double bound = 4 * std::max(1.0, std::log2(n)) * 0x1p-52 * scale;
    EXPECT_LE(err, bound) << "n = " << n;
  }
}

// ifft(fft(x)) returns x for every length 1 ... 2^16:
// |x' - x| <= 8 log2(n) EPS max|x| (seen: at most 3.6 of those units).
TEST(Fft, RoundTrip) {
  std::mt19937 gen(11);
  for (int n = 1; n <= (1 << 16); n *= 2) {
    const auto x = RandomRow(n, gen);
    auto y = x;
    Mat_FFTRow(y.data(), n, false);
    Mat_FFTRow(y.data(), n, true);
    double err = 0;
    for (int k = 0; k < n; ++k) err = std::max(err, std::abs(C(y[k].re - x[k].re, y[k].im - x[k].im)));
    EXPECT_LE(err, 8 * std::max(1.0, std::log2(n)) * 0x1p-52 * MaxAbs(x)) << "n = " << n;
  }
}

// The real-input path gives the complex transform of the same row, up to
// rounding of the same order (4 log2(n) EPS max|X|; seen: at most 0.38 of those
// units), with an exactly real X_0 and X_{n/2} and exact conjugate symmetry.
TEST(Fft, RealRowEqualsComplexRow) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= 4096; n *= 2) {
    std::vector<double> x(static_cast<size_t>(n));
    for (auto& e : x) e = u(gen);
    std::vector<CplxElem> as_complex(static_cast<size_t>(n)), out(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) as_complex[k] = {x[k], 0.0};
    Mat_FFTRow(as_complex.data(), n, false);
    Mat_RealFFTRow(x.data(), n, out.data());
    double err = 0;
    for (int k = 0; k < n; ++k)
      err = std::max(err, std::abs(C(out[k].re - as_complex[k].re, out[k].im - as_complex[k].im)));
    EXPECT_LE(err, 4 * std::max(1.0, std::log2(n)) * 0x1p-52 * MaxAbs(as_complex)) << "n = " << n;
    EXPECT_EQ(out[0].im, 0.0);
    if (n > 1) {
      EXPECT_EQ(out[n / 2].im, 0.0);
    }
    for (int k = 1; k < n; ++k) {
      EXPECT_EQ(out[k].re, out[n - k].re);
      EXPECT_EQ(out[k].im, -out[n - k].im);
    }
  }
}

}  // namespace

namespace {

// Lines side by side get bit for bit what each line gets alone, forward and
// inverse, complex and real, for every count (odd ones too) and length.
TEST(Fft, LinesSideBySideEqualOneLine) {
  std::mt19937 gen(1215);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= 512; n *= 2)
    for (int count : {1, 3, 16, 32}) {
      std::vector<CplxElem> block(static_cast<size_t>(n) * count);
      std::vector<double> real(block.size());
      for (auto& e : block) e = {u(gen), u(gen)};
      for (auto& e : real) e = u(gen);
      for (bool inverse : {false, true}) {
        std::vector<CplxElem> lines = block;
        Mat_FFTLines(lines.data(), n, count, inverse);
        for (int c = 0; c < count; ++c) {
          std::vector<CplxElem> one(static_cast<size_t>(n));
          for (int j = 0; j < n; ++j) one[j] = block[static_cast<size_t>(j) * count + c];
          Mat_FFTRow(one.data(), n, inverse);
          for (int j = 0; j < n; ++j) {
            const CplxElem got = lines[static_cast<size_t>(j) * count + c];
            ASSERT_EQ(got.re, one[j].re) << "n " << n << " count " << count << " line " << c << " k " << j;
            ASSERT_EQ(got.im, one[j].im) << "n " << n << " count " << count << " line " << c << " k " << j;
          }
        }
      }
      std::vector<CplxElem> out(block.size());
      Mat_RealFFTLines(real.data(), n, count, out.data());
      for (int c = 0; c < count; ++c) {
        std::vector<double> one(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) one[j] = real[static_cast<size_t>(j) * count + c];
        std::vector<CplxElem> spectrum(static_cast<size_t>(n));
        Mat_RealFFTRow(one.data(), n, spectrum.data());
        for (int j = 0; j < n; ++j) {
          const CplxElem got = out[static_cast<size_t>(j) * count + c];
          ASSERT_EQ(got.re, spectrum[j].re) << "real n " << n << " count " << count << " line " << c << " k " << j;
          ASSERT_EQ(got.im, spectrum[j].im) << "real n " << n << " count " << count << " line " << c << " k " << j;
        }
      }
    }
}

}  // namespace
