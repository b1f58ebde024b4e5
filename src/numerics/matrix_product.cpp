#include "numerics/matrix_product.h"

#include <algorithm>
#include <immintrin.h>
#include <memory>
#include <vector>

#include "numerics/cpu.h"

namespace {

// ---- the matrix product ----------------------------------------------------------
//
// Every element of C = A*B is the sum s = 0, s += a(i,k)*b(k,j) for k = 1 ... n in
// this order, with no other rounding: the blocked kernels below only change which
// elements are worked on together, never the order of one element's sum. A block of
// k values starts from the partial sums the previous blocks left in C (or from
// +0.0 for the first one), so the sequence of additions per element is that of the
// plain triple loop.
//
// Layout (A is m x n, B is n x p, all row-major): B is copied one panel of
// kProdKC rows at a time into slivers of NR columns, contiguous along k; A
// into slivers of MR rows, interleaved along k. The micro-kernel then keeps an
// MR x NR tile of C in registers for the whole panel, and its inner loops
// over the tile's columns are what the compiler turns into vector instructions.
// Products too small to pay for the copies run the plain i-k-j loop, which adds in
// the same order.

// The tile is 4 x 6 (12 SSE2 accumulators), or 6 x 8 (12 AVX2 accumulators) on
// processors that have AVX2. Either way each multiplication and each addition is
// rounded on its own (no fused multiply-add), so the results are the same.
constexpr int kProdKC = 256;   // k values per panel: a sliver of B stays in L1
constexpr int kProdNC = 504;   // columns of B per panel (whole slivers of 6 or 8): the packed panel stays in L2
constexpr long kProdSmall = 32L * 32 * 32;  // m*n*p below which nothing is packed

// c(MR x NR, row stride ldc) = (first ? 0 : c) + ap * bp over kc values of k, each
// element summed in ascending k. ap: kc groups of MR values; bp: kc groups of NR.
template <int MR, int NR>
[[gnu::always_inline]] inline void RealTile(int kc, const double* __restrict ap, const double* __restrict bp,
                                            double* __restrict c, long ldc, bool first) {
  double acc[MR][NR];
  for (int r = 0; r < MR; ++r)
    for (int q = 0; q < NR; ++q) acc[r][q] = first ? 0.0 : c[r * ldc + q];
  for (int k = 0; k < kc; ++k) {
    const double* bk = bp + static_cast<long>(k) * NR;
    for (int r = 0; r < MR; ++r) {
      const double x = ap[static_cast<long>(k) * MR + r];
      for (int q = 0; q < NR; ++q) acc[r][q] += x * bk[q];
    }
  }
  for (int r = 0; r < MR; ++r)
    for (int q = 0; q < NR; ++q) c[r * ldc + q] = acc[r][q];
}

void RealTileSse2(int kc, const double* __restrict ap, const double* __restrict bp, double* __restrict c, long ldc,
                  bool first) {
  RealTile<4, 6>(kc, ap, bp, c, ldc, first);
}

// The 6 x 8 tile in AVX2 registers: two 4-wide accumulators per row. No "fma"
// target and no fused intrinsics: each product is rounded before it is added.
__attribute__((target("avx2"))) void RealTileAvx2(int kc, const double* __restrict ap,
                                                  const double* __restrict bp, double* __restrict c, long ldc,
                                                  bool first) {
  constexpr int MR = 6;
  __m256d lo[MR], hi[MR];
#pragma GCC unroll 6
  for (int r = 0; r < MR; ++r) {
    lo[r] = first ? _mm256_setzero_pd() : _mm256_loadu_pd(c + r * ldc);
    hi[r] = first ? _mm256_setzero_pd() : _mm256_loadu_pd(c + r * ldc + 4);
  }
  for (int k = 0; k < kc; ++k) {
    const __m256d b0 = _mm256_loadu_pd(bp + static_cast<long>(k) * 8);
    const __m256d b1 = _mm256_loadu_pd(bp + static_cast<long>(k) * 8 + 4);
    const double* ak = ap + static_cast<long>(k) * MR;
#pragma GCC unroll 6
    for (int r = 0; r < MR; ++r) {
      const __m256d x = _mm256_broadcast_sd(ak + r);
      lo[r] = _mm256_add_pd(lo[r], _mm256_mul_pd(x, b0));
      hi[r] = _mm256_add_pd(hi[r], _mm256_mul_pd(x, b1));
    }
  }
#pragma GCC unroll 6
  for (int r = 0; r < MR; ++r) {
    _mm256_storeu_pd(c + r * ldc, lo[r]);
    _mm256_storeu_pd(c + r * ldc + 4, hi[r]);
  }
}

using RealTileFn = void (*)(int, const double*, const double*, double*, long, bool);

// The packed product with an MR x NR tile.
template <int MR, int NR>
void PackedRealProduct(const double* __restrict a, const double* __restrict b, double* __restrict c, int m, int n,
                       int p, RealTileFn tile) {
  static_assert(kProdNC % NR == 0, "a panel holds whole slivers");
  // Sized to the panel actually used and left uninitialised: a product with a
  // short k or a narrow B (the blocked factorisations make many) must not pay for
  // clearing, or faulting in, a full-size panel.
  const std::size_t kc_max = static_cast<std::size_t>(std::min<long>(kProdKC, n));
  const std::size_t nc_max = static_cast<std::size_t>(std::min<long>(kProdNC, p)) + NR;
  std::unique_ptr<double[]> bpack(new double[kc_max * nc_max]);
  double apack[kProdKC * MR];
  double edge[MR * NR];
  // Panel starts are wide: the last step past a dimension near the Integer limit must not wrap.
  for (long jc = 0; jc < p; jc += kProdNC) {
    const int nc = static_cast<int>(std::min<long>(kProdNC, p - jc));
    for (long k0 = 0; k0 < n; k0 += kProdKC) {
      const int kc = static_cast<int>(std::min<long>(kProdKC, n - k0));
      const bool first = k0 == 0;
      // Slivers of B, the last one padded with zeros (its extra columns are never stored).
      for (int jr = 0; jr < nc; jr += NR) {
        double* dst = bpack.get() + static_cast<long>(jr) * kc;
        const int w = std::min(NR, nc - jr);
        for (int k = 0; k < kc; ++k) {
          const double* src = b + (k0 + k) * p + jc + jr;
          for (int q = 0; q < NR; ++q) dst[k * NR + q] = q < w ? src[q] : 0.0;
        }
      }
      for (long ir = 0; ir < m; ir += MR) {
        const int h = static_cast<int>(std::min<long>(MR, m - ir));
        for (int k = 0; k < kc; ++k)
          for (int r = 0; r < MR; ++r) apack[k * MR + r] = r < h ? a[(ir + r) * n + k0 + k] : 0.0;
        for (int jr = 0; jr < nc; jr += NR) {
          const int w = std::min(NR, nc - jr);
          const double* bp = bpack.get() + static_cast<long>(jr) * kc;
          double* ct = c + ir * p + jc + jr;
          if (h == MR && w == NR) {
            tile(kc, apack, bp, ct, p, first);
            continue;
          }
          // A partial tile goes through a full-size copy; padding rows and columns are dropped.
          for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) edge[r * NR + q] = ct[static_cast<long>(r) * p + q];
          tile(kc, apack, bp, edge, NR, first);
          for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) ct[static_cast<long>(r) * p + q] = edge[r * NR + q];
        }
      }
    }
  }
}


}  // namespace

void RealProduct(const double* __restrict a, const double* __restrict b, double* __restrict c, int m, int n,
                 int p) {
  const long total = static_cast<long>(m) * p;
  if (p == 1 && static_cast<long>(m) * n < kProdSmall) {
    // A column: each element is the plain loop's sum, in the same order.
    for (int r = 0; r < m; ++r) {
      const double* __restrict ar = a + static_cast<long>(r) * n;
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += ar[k] * b[k];
      c[r] = s;
    }
    return;
  }
  if (n == 0 || static_cast<long>(m) * n * p < kProdSmall) {
    std::fill(c, c + total, 0.0);
    for (int i = 0; i < m; ++i) {
      double* __restrict ci = c + static_cast<long>(i) * p;
      for (int k = 0; k < n; ++k) {
        const double x = a[static_cast<long>(i) * n + k];
        const double* __restrict bk = b + static_cast<long>(k) * p;
        for (int j = 0; j < p; ++j) ci[j] += x * bk[j];
      }
    }
    return;
  }
  if (g_use_avx2)
    PackedRealProduct<6, 8>(a, b, c, m, n, p, RealTileAvx2);
  else
    PackedRealProduct<4, 6>(a, b, c, m, n, p, RealTileSse2);
}

namespace {

// Complex twin. Each term is CVMul's (ar*br - ai*bi, ar*bi + br*ai), added to the
// running sum as CVAdd does, in ascending k. B's slivers hold the real and the
// imaginary parts of kCProdNR columns in two separate runs so that the tile's
// columns vectorise; the tile is kCProdMR rows.
constexpr int kCProdMR = 2;
constexpr int kCProdNR = 4;

inline void ComplexTile(int kc, const double* __restrict ap, const double* __restrict bp,
                        ComplexValue* __restrict c, long ldc, bool first) {
  double re[kCProdMR][kCProdNR], im[kCProdMR][kCProdNR];
  for (int r = 0; r < kCProdMR; ++r)
    for (int q = 0; q < kCProdNR; ++q) {
      re[r][q] = first ? 0.0 : c[r * ldc + q].re;
      im[r][q] = first ? 0.0 : c[r * ldc + q].im;
    }
  for (int k = 0; k < kc; ++k) {
    const double* bre = bp + static_cast<long>(k) * 2 * kCProdNR;
    const double* bim = bre + kCProdNR;
    for (int r = 0; r < kCProdMR; ++r) {
      const double ar = ap[(static_cast<long>(k) * kCProdMR + r) * 2];
      const double ai = ap[(static_cast<long>(k) * kCProdMR + r) * 2 + 1];
      for (int q = 0; q < kCProdNR; ++q) {
        re[r][q] += ar * bre[q] - ai * bim[q];
        im[r][q] += ar * bim[q] + bre[q] * ai;
      }
    }
  }
  for (int r = 0; r < kCProdMR; ++r)
    for (int q = 0; q < kCProdNR; ++q) c[r * ldc + q] = ComplexValue{re[r][q], im[r][q]};
}

}  // namespace

void ComplexProduct(const ComplexValue* __restrict a, const ComplexValue* __restrict b, ComplexValue* __restrict c,
                    int m, int n, int p) {
  const long total = static_cast<long>(m) * p;
  if (n == 0 || static_cast<long>(m) * n * p < kProdSmall) {
    std::fill(c, c + total, ComplexValue{0.0, 0.0});
    for (int i = 0; i < m; ++i) {
      ComplexValue* __restrict ci = c + static_cast<long>(i) * p;
      for (int k = 0; k < n; ++k) {
        const double ar = a[static_cast<long>(i) * n + k].re, ai = a[static_cast<long>(i) * n + k].im;
        const ComplexValue* __restrict bk = b + static_cast<long>(k) * p;
        for (int j = 0; j < p; ++j) {
          ci[j].re += ar * bk[j].re - ai * bk[j].im;
          ci[j].im += ar * bk[j].im + bk[j].re * ai;
        }
      }
    }
    return;
  }
  const std::size_t kc_max = static_cast<std::size_t>(std::min<long>(kProdKC, n));
  const std::size_t nc_max = static_cast<std::size_t>(std::min<long>(kProdNC, p)) + kCProdNR;
  std::unique_ptr<double[]> bpack(new double[kc_max * 2 * nc_max]);  // as in the real product
  double apack[kProdKC * kCProdMR * 2];
  ComplexValue edge[kCProdMR * kCProdNR];
  // Panel starts are wide: the last step past a dimension near the Integer limit must not wrap.
  for (long jc = 0; jc < p; jc += kProdNC) {
    const int nc = static_cast<int>(std::min<long>(kProdNC, p - jc));
    for (long k0 = 0; k0 < n; k0 += kProdKC) {
      const int kc = static_cast<int>(std::min<long>(kProdKC, n - k0));
      const bool first = k0 == 0;
      for (int jr = 0; jr < nc; jr += kCProdNR) {
        double* dst = bpack.get() + static_cast<long>(jr) * 2 * kc;
        const int w = std::min(kCProdNR, nc - jr);
        for (int k = 0; k < kc; ++k) {
          const ComplexValue* src = b + (k0 + k) * p + jc + jr;
          for (int q = 0; q < kCProdNR; ++q) {
            dst[k * 2 * kCProdNR + q] = q < w ? src[q].re : 0.0;
            dst[k * 2 * kCProdNR + kCProdNR + q] = q < w ? src[q].im : 0.0;
          }
        }
      }
      for (long ir = 0; ir < m; ir += kCProdMR) {
        const int h = static_cast<int>(std::min<long>(kCProdMR, m - ir));
        for (int k = 0; k < kc; ++k)
          for (int r = 0; r < kCProdMR; ++r) {
            const ComplexValue v = r < h ? a[(ir + r) * n + k0 + k] : ComplexValue{0.0, 0.0};
            apack[(k * kCProdMR + r) * 2] = v.re;
            apack[(k * kCProdMR + r) * 2 + 1] = v.im;
          }
        for (int jr = 0; jr < nc; jr += kCProdNR) {
          const int w = std::min(kCProdNR, nc - jr);
          const double* bp = bpack.get() + static_cast<long>(jr) * 2 * kc;
          ComplexValue* ct = c + ir * p + jc + jr;
          if (h == kCProdMR && w == kCProdNR) {
            ComplexTile(kc, apack, bp, ct, p, first);
            continue;
          }
          for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) edge[r * kCProdNR + q] = ct[static_cast<long>(r) * p + q];
          ComplexTile(kc, apack, bp, edge, kCProdNR, first);
          for (int r = 0; r < h; ++r)
            for (int q = 0; q < w; ++q) ct[static_cast<long>(r) * p + q] = edge[r * kCProdNR + q];
        }
      }
    }
  }
}
