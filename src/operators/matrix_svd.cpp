/*
 * Computes singular value decompositions of real and complex matrix records and builds rank,
 * extreme singular values, norms, null space and pseudo-inverse on them. Check and the local fail
 * lambdas refuse empty and non-numeric operands through MatFail, each with a context naming the
 * builtin. Decompose copies the operand into a flat buffer and runs Mat_SVD, or C_Mat_SVD when
 * some imaginary part is nonzero. It returns sigma as a real p x 1 matrix and U and V as new
 * square matrices of the operand's class. MatPseudoInv calls the economy kernels itself and forms
 * V Sigma+ U^H. Every returned Matrix is new, and callers release the parts they take.
 */
#include "operators/matrix_svd.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classes/matrix_internal.h"
#include "numerics/kernel_types.h"
#include "numerics/svd.h"

namespace {

// Only MAT_REAL and MAT_COMPLEX pass; every other class is refused before any kernel runs.
bool IsNumeric(const Matrix* m) { return m->cls == MAT_REAL || m->cls == MAT_COMPLEX; }

struct EntryNames {
  const char* builtin;
  const char* function;
};
// Svd and any value without a case fall to the default pair "svd" / "MatSVD()".
EntryNames Names(SvdEntry e) {
  switch (e) {
    case SvdEntry::SingVal: return {"singval", "MatSingVal()"};
    case SvdEntry::SingLeftVec: return {"singleftvec", "MatSingLeftVec()"};
    case SvdEntry::SingRightVec: return {"singrightvec", "MatSingRightVec()"};
    case SvdEntry::MaxSing: return {"maxsing", "MatMaxSingVal()"};
    case SvdEntry::MinSing: return {"minsing", "MatMinSingVal()"};
    default: return {"svd", "MatSVD()"};
  }
}

[[noreturn]] void FailSvd(const char* builtin, const char* function, const char* text, const Matrix* a) {
  MatFail(ObjContext("%s(%s)", builtin, MatCtx(a).c_str()), function, text, a);
}

// Reads comp, so callers call it only on MAT_COMPLEX operands (see the short-circuit at 56 and
// 272); it stops at the first nonzero imaginary part.
bool HasImaginary(const Matrix* a) {
  const long count = MatCount(a);
  for (long k = 0; k < count; ++k)
    if (a->comp[k].im != 0.0) return true;
  return false;
}

// The decomposition of a checked real or complex operand, without the checks.
SvdParts Decompose(const Matrix* a, bool want_u, bool want_v) {
  // p = min(m, n) is the number of singular values; a 3 x 5 operand gives p = 3, U 3 x 3 and V 5 x
  // 5.
  const int m = a->rows, n = a->cols, p = m < n ? m : n;
  SvdParts parts;
  // A complex operand whose imaginary parts are all zero takes the real kernel.
  const bool complex_values = a->cls == MAT_COMPLEX && HasImaginary(a);
  if (!complex_values) {
    // Real arithmetic; a complex operand with zero imaginary parts gets its
    // vectors back as complex.
    const long count = MatCount(a);
    std::vector<double> real(static_cast<size_t>(count)), sigma(static_cast<size_t>(p));
    for (long k = 0; k < count; ++k) real[static_cast<size_t>(k)] = a->cls == MAT_REAL ? a->real[k] : a->comp[k].re;
    // Parts not asked for stay empty and reach the kernel as null pointers.
    std::vector<double> U(want_u ? static_cast<size_t>(m) * m : 0), V(want_v ? static_cast<size_t>(n) * n : 0);
    bool converged = true;
    const KernelStatus status = Mat_SVD(real.data(), m, n, sigma.data(), want_u ? U.data() : nullptr,
                                        want_v ? V.data() : nullptr, &converged);
    // Kernel failures are reported under svd(...) whichever entry asked.
    if (status != KERNEL_OK) FailSvd("svd", "Mat_SVD()", KernelStatusText(status), a);
    if (!converged)
      MatError("Mat_SVD()", "Not converge; Solution may be inaccurate.", a, nullptr, false,
               ObjContext("svd(%s)", MatCtx(a).c_str()));
    // Copies order * order entries in storage order; a complex operand's vectors come back with
    // zero imaginary parts.
    auto make = [&](const std::vector<double>& x, int order) {
      Matrix* r = a->cls == MAT_COMPLEX ? C_MatDef("", order, order) : MatDef("", order, order);
      for (size_t k = 0; k < x.size(); ++k) {
        if (a->cls == MAT_COMPLEX) {
          r->comp[k] = {x[k], 0.0};
        } else {
          r->real[k] = x[k];
        }
      }
      return r;
    };
    // sigma is real for either operand class, since singular values are real.
    parts.sigma = MatDef("", p, 1);
    for (int k = 0; k < p; ++k) parts.sigma->real[k] = sigma[static_cast<size_t>(k)];
    if (want_u) parts.U = make(U, m);
    if (want_v) parts.V = make(V, n);
    return parts;
  }
  const long count = MatCount(a);
  // The complex kernel always receives both U and V buffers, so they are allocated at full size
  // even when not wanted.
  std::vector<CplxElem> x(static_cast<size_t>(count)), U(static_cast<size_t>(m) * m), V(static_cast<size_t>(n) * n);
  std::vector<double> sigma(static_cast<size_t>(p));
  for (long k = 0; k < count; ++k) x[static_cast<size_t>(k)] = {a->comp[k].re, a->comp[k].im};
  const KernelStatus status = C_Mat_SVD(x.data(), m, n, sigma.data(), U.data(), V.data());
  if (status != KERNEL_OK) {
    // Zero division gets its own text; other statuses use the shared status text.
    const char* text = status == KERNEL_ZERO_DIVISION ? "Zero division was found" : KernelStatusText(status);
    FailSvd("svd", "C_Mat_SVD()", text, a);
  }
  auto make = [&](const std::vector<CplxElem>& v, int order) {
    Matrix* r = C_MatDef("", order, order);
    for (size_t k = 0; k < v.size(); ++k) r->comp[k] = {v[k].re, v[k].im};
    return r;
  };
  parts.sigma = MatDef("", p, 1);
  for (int k = 0; k < p; ++k) parts.sigma->real[k] = sigma[static_cast<size_t>(k)];
  if (want_u) parts.U = make(U, m);
  if (want_v) parts.V = make(V, n);
  return parts;
}

// Emptiness is checked before class, so an empty matrix of a non-numeric class is reported as
// empty.
void Check(const Matrix* a, const char* builtin, const char* function) {
  if (MatIsEmpty(a)) FailSvd(builtin, function, KernelStatusText(KERNEL_ZERO_SIZE), a);
  if (!IsNumeric(a)) FailSvd(builtin, function, KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX), a);
}

// The number of leading singular values above tol.
int LeadingAbove(const Matrix* sigma, double tol) {
  int r = 0;
  while (r < sigma->rows && std::fabs(sigma->real[r]) > tol) ++r;
  return r;
}

// The modulus is formed directly as sqrt(re^2 + im^2).
double Magnitude(const Matrix* a, long k) {
  if (a->cls == MAT_REAL) return std::fabs(a->real[k]);
  return std::sqrt(a->comp[k].re * a->comp[k].re + a->comp[k].im * a->comp[k].im);
}

}  // namespace

// The entry only names the context and function used by Check's reports.
SvdParts MatSVD(const Matrix* a, SvdEntry entry, bool want_u, bool want_v) {
  const EntryNames names = Names(entry);
  Check(a, names.builtin, names.function);
  return Decompose(a, want_u, want_v);
}

// Zero-fills an m x n real matrix, then writes sigma at row-major index k * n + k for k below
// min(sigma rows, m, n); sigma 2 x 1 with m = 3, n = 4 fills indices 0 and 5.
Matrix* MatSingDiag(const Matrix* sigma, int m, int n) {
  Matrix* s = MatDef("", m, n);
  const long count = MatCount(s);
  for (long k = 0; k < count; ++k) s->real[k] = 0.0;
  for (int k = 0; k < sigma->rows && k < m && k < n; ++k) s->real[static_cast<long>(k) * n + k] = sigma->real[k];
  return s;
}

double MatMaxSingVal(const Matrix* a) {
  SvdParts parts = MatSVD(a, SvdEntry::MaxSing, false, false);
  // The first entry is the largest, since sigma is kept in descending order.
  const double v = parts.sigma->real[0];
  MatUndef(parts.sigma);
  return v;
}

double MatMinSingVal(const Matrix* a) {
  SvdParts parts = MatSVD(a, SvdEntry::MinSing, false, false);
  // The last of the p entries is the smallest.
  const double v = parts.sigma->real[parts.sigma->rows - 1];
  MatUndef(parts.sigma);
  return v;
}

int MatRank(const Matrix* a, double tol) {
  auto fail = [&](KernelStatus status) {
    MatFail(ObjContext("rank(%s, %G)", MatCtx(a).c_str(), tol), "MatRank()", KernelStatusText(status), a);
  };
  // Here class is checked before emptiness, the reverse of Check.
  if (!IsNumeric(a)) fail(KERNEL_NOT_REAL_NOR_COMPLEX);
  if (MatIsEmpty(a)) fail(KERNEL_ZERO_SIZE);
  // The singular values of A and A' are the same; both kernels pick their
  // working orientation themselves.
  SvdParts parts = Decompose(a, false, false);
  // A largest singular value at or below tol makes the rank zero outright.
  const int r = parts.sigma->real[0] <= tol ? 0 : LeadingAbove(parts.sigma, tol);
  MatUndef(parts.sigma);
  return r;
}

// Row-major index i * cols + j walks each column; [[1, -2], [3, 4]] gives column sums 4 and 6, so
// 6.
double MatNorm1(const Matrix* a) {
  double best = 0.0;
  for (int j = 0; j < a->cols; ++j) {
    double s = 0.0;
    for (int i = 0; i < a->rows; ++i) s += Magnitude(a, static_cast<long>(i) * a->cols + j);
    if (s > best) best = s;
  }
  return best;
}

namespace {
[[noreturn]] void NormFail(const Matrix* a, int p, const char* text) {
  MatFail(ObjContext("norm(%s, %d)", MatCtx(a).c_str(), p), "MatNorm()", text, a);
}
}  // namespace

double MatNorm(const Matrix* a, int p) {
  auto fail = [&](const char* text) { NormFail(a, p, text); };
  if (!IsNumeric(a)) fail(KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX));
  if (p < 1) fail("Index must be a positive integer");
  // For a vector, p = 1 is the plain sum of magnitudes.
  if (MatIsVector(a)) {
    const long count = MatCount(a);
    if (p == 1) {
      double s = 0.0;
      for (long k = 0; k < count; ++k) s += Magnitude(a, k);
      return s;
    }
    // Scaled by the largest magnitude so that the powers neither overflow nor
    // vanish: (sum |a_k|^p)^(1/p) = big (sum (|a_k| / big)^p)^(1/p).
    double big = 0.0;
    for (long k = 0; k < count; ++k) big = std::fmax(big, Magnitude(a, k));
    // An all-zero vector returns 0 and an infinite entry returns infinity, which avoids 0/0 and
    // inf/inf in the scaled sum.
    if (big == 0.0 || std::isinf(big)) return big;
    double s = 0.0;
    for (long k = 0; k < count; ++k) s += std::pow(Magnitude(a, k) / big, p);
    // Example: {3, 4} with p = 2 gives big 4, s = 0.5625 + 1 = 1.5625, and 4 * 1.25 = 5.
    return big * std::pow(s, 1.0 / p);
  }
  // A matrix accepts only p = 1 (largest column sum) or p = 2 (largest singular value, whose
  // checks report under maxsing).
  if (p == 1) return MatNorm1(a);
  if (p == 2) return MatMaxSingVal(a);
  NormFail(a, p, "Index must be 1 or 2 for matrix");
}

Matrix* MatKernel(const Matrix* a, double tol) {
  auto fail = [&](KernelStatus status) {
    MatFail(ObjContext("kernel(%s, %G)", MatCtx(a).c_str(), tol), "MatKernel()", KernelStatusText(status), a);
  };
  if (MatIsEmpty(a)) fail(KERNEL_ZERO_SIZE);
  if (!IsNumeric(a)) fail(KERNEL_NOT_REAL_NOR_COMPLEX);
  const int m = a->rows, n = a->cols;
  // A wide A gets n - m zero rows, so that V is that of a square matrix.
  const Matrix* work = a;
  Matrix* padded = nullptr;
  // Copying the first m * n entries in row-major order keeps A's rows as the leading rows; a 2 x 3
  // operand becomes 3 x 3 with a zero third row, which leaves the null space unchanged.
  if (m < n) {
    padded = a->cls == MAT_COMPLEX ? C_MatDef("", n, n) : MatDef("", n, n);
    const long count = MatCount(padded), kept = MatCount(a);
    for (long k = 0; k < count; ++k) {
      if (a->cls == MAT_COMPLEX) {
        padded->comp[k] = k < kept ? a->comp[k] : ComplexValue{0.0, 0.0};
      } else {
        padded->real[k] = k < kept ? a->real[k] : 0.0;
      }
    }
    work = padded;
  }
  // Only V is needed; the padded copy is released right after.
  SvdParts parts = Decompose(work, false, true);
  if (padded) MatUndef(padded);
  int r = LeadingAbove(parts.sigma, tol);
  // r is capped at min(m, n), so padding can never raise the rank.
  if (r > (m < n ? m : n)) r = m < n ? m : n;
  MatUndef(parts.sigma);
  Matrix* result;
  // With r capped at min(m, n), reaching max(m, n) takes a square operand of full rank, which
  // yields a 0 x 0 result.
  if (r == (m > n ? m : n)) {
    result = MatDef("", 0, 0);
  } else {
    const int cols = n - r;
    result = parts.V->cls == MAT_COMPLEX ? C_MatDef("", n, cols) : MatDef("", n, cols);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < cols; ++j) {
        // Columns r to n - 1 of V; for n = 3 and r = 1, column j of the result reads from i * 3 +
        // 1 + j.
        const long from = static_cast<long>(i) * n + r + j, to = static_cast<long>(i) * cols + j;
        if (result->cls == MAT_COMPLEX) {
          result->comp[to] = parts.V->comp[from];
        } else {
          result->real[to] = parts.V->real[from];
        }
      }
  }
  // V is released on both branches; sigma was released earlier.
  MatUndef(parts.V);
  return result;
}

Matrix* MatPseudoInv(const Matrix* a, double tol) {
  auto fail = [&](KernelStatus status) {
    MatFail(ObjContext("pseudoinv(%s, %G)", MatCtx(a).c_str(), tol), "MatPseudoInv()", KernelStatusText(status), a);
  };
  if (MatIsEmpty(a)) fail(KERNEL_ZERO_SIZE);
  if (!IsNumeric(a)) fail(KERNEL_NOT_REAL_NOR_COMPLEX);
  const int m = a->rows, n = a->cols, p = m < n ? m : n;
  const long count = MatCount(a);
  // The thin decomposition is enough: only the first min(m, n) vectors of
  // either side take part, and the pseudo-inverse does not depend on how the
  // decomposition was reached.
  std::vector<double> sigma(static_cast<size_t>(p));
  const bool complex = a->cls == MAT_COMPLEX;
  // Thin layouts: U is m x p and V is n x p, so element (j, k) sits at j * p + k.
  std::vector<CplxElem> U(static_cast<size_t>(m) * p), V(static_cast<size_t>(n) * p);
  if (complex && HasImaginary(a)) {
    std::vector<CplxElem> x(static_cast<size_t>(count));
    for (long k = 0; k < count; ++k) x[static_cast<size_t>(k)] = {a->comp[k].re, a->comp[k].im};
    const KernelStatus status = C_Mat_SVDEconomy(x.data(), m, n, sigma.data(), U.data(), V.data());
    if (status != KERNEL_OK) {
      const char* text = status == KERNEL_ZERO_DIVISION ? "Zero division was found" : KernelStatusText(status);
      // Failures of the economy kernel are reported under the same names as the full one.
      FailSvd("svd", "C_Mat_SVD()", text, a);
    }
  } else {
    std::vector<double> x(static_cast<size_t>(count)), Ur(U.size()), Vr(V.size());
    for (long k = 0; k < count; ++k) x[static_cast<size_t>(k)] = complex ? a->comp[k].re : a->real[k];
    bool converged = true;
    const KernelStatus status = Mat_SVDEconomy(x.data(), m, n, sigma.data(), Ur.data(), Vr.data(), &converged);
    if (status != KERNEL_OK) FailSvd("svd", "Mat_SVD()", KernelStatusText(status), a);
    if (!converged)
      MatError("Mat_SVD()", "Not converge; Solution may be inaccurate.", a, nullptr, false,
               ObjContext("svd(%s)", MatCtx(a).c_str()));
    // The real factors are widened to complex elements with zero imaginary parts so that both
    // branches below read one layout.
    for (size_t k = 0; k < U.size(); ++k) U[k] = {Ur[k], 0.0};
    for (size_t k = 0; k < V.size(); ++k) V[k] = {Vr[k], 0.0};
  }
  int r = 0;
  // Singular values at or below tol count as zero, so their reciprocals are never formed and no
  // division by zero occurs.
  if (sigma[0] > tol)
    while (r < p && std::fabs(sigma[static_cast<size_t>(r)]) > tol) ++r;
  // V (Sigma+ U^H): (Sigma+ U^H)(k, j) = conj(U(j, k)) / sigma(k); a real
  // operand's factors are real and the product is formed in real arithmetic.
  Matrix* x = complex ? C_MatDef("", n, m) : MatDef("", n, m);
  if (!complex) {
    // su holds the r rows of Sigma+ U^T (r x m); each output row i accumulates V(i, k) times su
    // row k over the first r columns.
    std::vector<double> su(static_cast<size_t>(r) * m), row(static_cast<size_t>(m));
    for (int k = 0; k < r; ++k) {
      const double inv = 1.0 / sigma[static_cast<size_t>(k)];
      for (int j = 0; j < m; ++j) su[static_cast<size_t>(k) * m + j] = inv * U[static_cast<size_t>(j) * p + k].re;
    }
    for (int i = 0; i < n; ++i) {
      std::fill(row.begin(), row.end(), 0.0);
      for (int k = 0; k < r; ++k) {
        const double v = V[static_cast<size_t>(i) * p + k].re;
        const double* t = &su[static_cast<size_t>(k) * m];
        for (int j = 0; j < m; ++j) row[static_cast<size_t>(j)] += v * t[j];
      }
      // The result is n x m, so row i starts at i * m.
      std::copy(row.begin(), row.end(), x->real + static_cast<long>(i) * m);
    }
    return x;
  }
  std::vector<CplxElem> su(static_cast<size_t>(r) * m);
  for (int k = 0; k < r; ++k) {
    const double inv = 1.0 / sigma[static_cast<size_t>(k)];
    for (int j = 0; j < m; ++j) {
      const CplxElem u = U[static_cast<size_t>(j) * p + k];
      // The conjugate negates the imaginary part after scaling by 1 / sigma(k).
      su[static_cast<size_t>(k) * m + j] = {inv * u.re, -(inv * u.im)};
    }
  }
  std::vector<CplxElem> row(static_cast<size_t>(m));
  for (int i = 0; i < n; ++i) {
    for (auto& e : row) e = {0.0, 0.0};
    for (int k = 0; k < r; ++k) {
      const CplxElem v = V[static_cast<size_t>(i) * p + k];
      const CplxElem* t = &su[static_cast<size_t>(k) * m];
      for (int j = 0; j < m; ++j) {
        // Complex product v * t[j] accumulated into the row: (a + bi)(c + di) = (ac - bd) + (ad +
        // bc)i.
        row[static_cast<size_t>(j)].re += v.re * t[j].re - v.im * t[j].im;
        row[static_cast<size_t>(j)].im += v.re * t[j].im + v.im * t[j].re;
      }
    }
    for (int j = 0; j < m; ++j) x->comp[static_cast<long>(i) * m + j] = {row[static_cast<size_t>(j)].re, row[static_cast<size_t>(j)].im};
  }
  return x;
}
