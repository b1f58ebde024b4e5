// Record-level linear algebra: LU, solve, least squares, inverse, determinant,
// with their class checks, reports and warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "classes/matrix.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/linear.h"

namespace {

using cd = std::complex<double>;

// Runs f with stderr and stdout captured and treats a KivoJump from f as the error path. It checks
// that a jump happened exactly when expect_jump says so, throws stdout away, and returns only the
// stderr text.
template <class F>
std::string Stderr(F f, bool expect_jump) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  bool jumped = false;
  try {
    f();
  } catch (const KivoJump&) {
    jumped = true;
  }
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(jumped, expect_jump);
  return err;
}

// Fills elements row by row from values. Elements past values.size() are left unwritten.
Matrix* Real(int rows, int cols, std::vector<double> values, const char* name = "") {
  Matrix* m = MatDef(name, rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->real[k] = values[k];
  return m;
}

Matrix* RandomReal(std::mt19937& gen, int rows, int cols, const char* name = "") {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix* m = MatDef(name, rows, cols);
  for (long k = 0; k < MatCount(m); ++k) m->real[k] = u(gen);
  return m;
}

Matrix* RandomComplex(std::mt19937& gen, int rows, int cols) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Matrix* m = C_MatDef("", rows, cols);
  for (long k = 0; k < MatCount(m); ++k) m->comp[k] = {u(gen), u(gen)};
  return m;
}

// Reads element (i, j) at row-major index i * cols + j. A real element comes back with a zero
// imaginary part, so real and complex operands compare alike.
cd At(const Matrix* m, int i, int j) {
  const long k = static_cast<long>(i) * m->cols + j;
  return m->cls == MAT_REAL ? cd(m->real[k], 0.0) : cd(m->comp[k].re, m->comp[k].im);
}

// Largest |(A*B - C)(i,j)| over all elements, any mix of real and complex.
double ProductError(const Matrix* a, const Matrix* b, const Matrix* c) {
  // Forms each element of A*B by the direct triple loop in complex arithmetic. a->cols must equal
  // b->rows.
  double worst = 0.0;
  for (int i = 0; i < a->rows; ++i)
    for (int j = 0; j < b->cols; ++j) {
      cd s = 0.0;
      for (int k = 0; k < a->cols; ++k) s += At(a, i, k) * At(b, k, j);
      worst = std::max(worst, std::abs(s - At(c, i, j)));
    }
  return worst;
}

// SetUp installs the epsilon constant before any tolerance uses kivo_eps, and TearDown sweeps the
// temporary matrices. The fixed seed makes every run draw the same matrices.
class Linear : public testing::Test {
 protected:
  void SetUp() override { install_constants_epsilon(); }
  void TearDown() override { SweepTemporaries(); }
  std::mt19937 gen{20240611u};
};

}  // namespace

// For an m x n matrix with k = min(m, n), L must be m x k unit lower triangular, U k x n upper
// triangular and P a real m x m permutation. This is checked for real and complex matrices and for
// square, tall and wide shapes.
TEST_F(Linear, LUFactorsSatisfyPAEqualsLUForEveryShape) {
  const int shapes[][2] = {{1, 1}, {3, 3}, {5, 5}, {5, 2}, {6, 3}, {2, 5}, {4, 1}, {1, 4}};
  for (bool complex : {false, true})
    for (const auto& s : shapes) {
      const int m = s[0], n = s[1], k = std::min(m, n);
      Matrix* a = complex ? RandomComplex(gen, m, n) : RandomReal(gen, m, n);
      Matrix *l, *u, *p;
      MatLU(a, &l, &u, &p);
      const std::string what = std::to_string(m) + "x" + std::to_string(n) + (complex ? " complex" : " real");
      ASSERT_EQ(l->rows, m) << what;
      ASSERT_EQ(l->cols, k) << what;
      ASSERT_EQ(u->rows, k) << what;
      ASSERT_EQ(u->cols, n) << what;
      ASSERT_EQ(p->cls, MAT_REAL) << what;
      EXPECT_EQ(l->cls, a->cls);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < k; ++j) {
          if (j == i) {
            EXPECT_EQ(At(l, i, j), cd(1.0)) << what;
          } else if (j > i) {
            EXPECT_EQ(At(l, i, j), cd(0.0)) << what;
          }
          // Partial pivoting bounds every multiplier by 1.
          EXPECT_LE(std::abs(At(l, i, j)), 1.0 + 1e-15) << what;
        }
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < i; ++j) EXPECT_EQ(At(u, i, j), cd(0.0)) << what;
      Matrix* pa = complex ? C_MatDef("", m, n) : MatDef("", m, n);
      // pa = P*A, computed exactly (P is a permutation), then compared with L*U.
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
          cd s = 0.0;
          for (int r = 0; r < m; ++r) s += At(p, i, r) * At(a, r, j);
          if (complex)
            pa->comp[static_cast<long>(i) * n + j] = {s.real(), s.imag()};
          else
            pa->real[static_cast<long>(i) * n + j] = s.real();
        }
      EXPECT_LT(ProductError(l, u, pa), 1e-14) << what;
    }
}

TEST_F(Linear, LUPivotingKeepsTheUpperRowOnTiesAndOneByOne) {
  Matrix *l, *u, *p;
  MatLU(Real(1, 1, {5}), &l, &u, &p);
  EXPECT_EQ(l->real[0], 1.0);
  EXPECT_EQ(u->real[0], 5.0);
  EXPECT_EQ(p->real[0], 1.0);
  // |2| ties with |-2| below it: no exchange.
  MatLU(Real(2, 2, {2, 1, -2, 3}), &l, &u, &p);
  EXPECT_EQ(std::vector<double>(p->real, p->real + 4), (std::vector<double>{1, 0, 0, 1}));
  // With no exchange, the multiplier is -2 / 2 = -1, and U(2,2) = 3 - (-1)(1) = 4.
  EXPECT_EQ(l->real[2], -1.0);
  EXPECT_EQ(u->real[3], 4.0);
  // A larger element below moves up.
  MatLU(Real(2, 2, {1, 1, 3, 1}), &l, &u, &p);
  // In column 1, |3| outranks |1|, so P swaps the two rows.
  EXPECT_EQ(std::vector<double>(p->real, p->real + 4), (std::vector<double>{0, 1, 1, 0}));
  // A complex matrix with zero imaginary parts is factorised as its real part.
  Matrix* c = C_MatDef("", 2, 2);
  const double values[] = {1, 1, 3, 1};
  for (int k = 0; k < 4; ++k) c->comp[k] = {values[k], 0.0};
  Matrix *cl, *cu, *cp;
  MatLU(c, &cl, &cu, &cp);
  ASSERT_EQ(cu->cls, MAT_COMPLEX);
  // l and u still hold the factors of the real [1 1; 3 1] case, so the complex factors must match
  // them bit for bit.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(cu->comp[k].re, u->real[k]);
    EXPECT_EQ(cu->comp[k].im, 0.0);
    EXPECT_EQ(cl->comp[k].re, l->real[k]);
  }
}

TEST_F(Linear, SquareSolveResidualsAndDivisions) {
  for (int n : {1, 2, 4, 7}) {
    Matrix* a = RandomReal(gen, n, n);
    for (int k = 0; k < n; ++k) a->real[k * n + k] += 2.0;  // well conditioned
    Matrix* b = RandomReal(gen, n, 3);
    // The tolerance is the Frobenius norm times EPS, which scales the singularity test to the size
    // of A.
    Matrix* x = MatDivLeft(a, b, MatFrobNorm(a) * kivo_eps());
    EXPECT_LT(ProductError(a, x, b), 1e-13) << n;
    // Right division: X * A = C.
    Matrix* c = RandomReal(gen, 2, n);
    Matrix* y = MatDivRight(c, a, MatFrobNorm(a) * kivo_eps());
    ASSERT_EQ(y->rows, 2);
    ASSERT_EQ(y->cols, n);
    EXPECT_LT(ProductError(y, a, c), 1e-13) << n;
    // Complex with real: the real operand is promoted.
    Matrix* ca = RandomComplex(gen, n, n);
    for (int k = 0; k < n; ++k) ca->comp[k * n + k].re += 2.0;
    // ca is complex and b real. The solution must come out complex and satisfy ca * cx = b.
    Matrix* cx = MatLUSolve(ca, b, 0.0);
    ASSERT_EQ(cx->cls, MAT_COMPLEX);
    EXPECT_LT(ProductError(ca, cx, b), 1e-13) << n;
  }
  // A known answer: [4 3; 6 3] \ [1; 2] = [0.5; -1/3].
  Matrix* x = MatDivLeft(Real(2, 2, {4, 3, 6, 3}), Real(2, 1, {1, 2}), 0.0);
  // Subtracting 4x + 3y = 1 from 6x + 3y = 2 gives 2x = 1, so x = 0.5 and y = (1 - 2) / 3 = -1/3.
  EXPECT_NEAR(x->real[0], 0.5, 1e-15);
  EXPECT_NEAR(x->real[1], -1.0 / 3.0, 1e-15);
}

TEST_F(Linear, NonSquareDivisionIsTheMinimumNormLeastSquaresSolution) {
  // Tall, full rank: the normal equations A'A x = A'b hold.
  Matrix* a = RandomReal(gen, 6, 3);
  Matrix* b = RandomReal(gen, 6, 2);
  // A 6 x 3 A is not square, so left division solves in the least-squares sense. The loop below
  // builds A'(Ax - b) element by element and expects zero.
  Matrix* x = MatDivLeft(a, b, MatFrobNorm(a) * kivo_eps());
  ASSERT_EQ(x->rows, 3);
  ASSERT_EQ(x->cols, 2);
  for (int j = 0; j < 2; ++j)
    for (int c = 0; c < 3; ++c) {
      double g = 0.0;  // (A' (A x - b))(c, j)
      for (int i = 0; i < 6; ++i) {
        double r = -b->real[i * 2 + j];
        for (int k = 0; k < 3; ++k) r += a->real[i * 3 + k] * x->real[k * 2 + j];
        g += a->real[i * 3 + c] * r;
      }
      EXPECT_NEAR(g, 0.0, 1e-13);
    }
  // Wide: [1 1] \ 2 is the minimum-norm [1; 1].
  Matrix* w = MatDivLeft(Real(1, 2, {1, 1}), Real(1, 1, {2}), 0.0);
  // x1 + x2 = 2 has many solutions, and the shortest one splits the 2 evenly.
  EXPECT_NEAR(w->real[0], 1.0, 1e-15);
  EXPECT_NEAR(w->real[1], 1.0, 1e-15);
  // Right division by a wide matrix: x * [1 1] ~ [2 2] gives x = 2... via the transposes.
  Matrix* r = MatDivRight(Real(1, 2, {2, 2}), Real(1, 2, {1, 1}), 0.0);
  // The result is 1 x 1, and x = 2 fits both columns of [2 2] exactly.
  ASSERT_EQ(r->rows, 1);
  ASSERT_EQ(r->cols, 1);
  EXPECT_NEAR(r->real[0], 2.0, 1e-15);
}

TEST_F(Linear, InverseTimesMatrixIsTheIdentity) {
  for (bool complex : {false, true})
    for (int n : {1, 2, 3, 6, 10}) {
      Matrix* a = complex ? RandomComplex(gen, n, n) : RandomReal(gen, n, n);
      Matrix* inv = MatInv(a, MatFrobNorm(a) * kivo_eps());
      ASSERT_EQ(inv->cls, a->cls);
      Matrix* id = MatIDef(n);
      // Scaled by the condition estimate |A|_F |inv(A)|_F.
      EXPECT_LT(ProductError(a, inv, id), 1e-14 * MatFrobNorm(a) * MatFrobNorm(inv)) << n;
    }
  // A 0 x 0 matrix inverts to a 0 x 0 result.
  Matrix* i0 = MatInv(MatDef("", 0, 0), 0.0);
  EXPECT_EQ(i0->rows, 0);
}

TEST_F(Linear, SingularInverseWarnsOrFailsAsTheToleranceSays) {
  // 1 x 1: no tolerance test, an infinite result and no message.
  std::string err = Stderr([] { EXPECT_TRUE(std::isinf(MatInv(Real(1, 1, {0}), 0.0)->real[0])); }, false);
  EXPECT_EQ(err, "");
  // With tolerance 0, the all-zero 2 x 2 only warns, and the expected text holds the same warning
  // twice.
  Matrix* z = Real(2, 2, {0, 0, 0, 0}, "Z");
  Matrix* result = nullptr;
  err = Stderr([&] { result = MatInv(z, 0.0); }, false);
  EXPECT_EQ(err,
            "\ninv(Z(2x2), 0) : Singular: result may be inaccurate in Mat_Inv().\n"
            "\ninv(Z(2x2), 0) : Singular: result may be inaccurate in Mat_Inv().\n");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->real[0], 1.0 / kivo_eps());  // the EPS stand-in pivot
  // A negative tolerance makes the call strict.
  EXPECT_EQ(Stderr([&] { MatInv(z, -1e-10); }, true),
            "\ninv(Z(2x2), 1E-10) : Singular: result may be inaccurate in Mat_Inv().\n");
  Matrix* cz = C_MatDef("W", 1, 1);
  cz->comp[0] = {0.0, 0.0};
  // A complex zero with zero imaginary part is inverted as a real number.
  Stderr([&] { EXPECT_TRUE(std::isinf(MatInv(cz, 0.0)->comp[0].re)); }, false);
}

TEST_F(Linear, DeterminantsOfKnownMatrices) {
  // 4 * 3 - 3 * 6 = -6.
  EXPECT_NEAR(MatDeterm(Real(2, 2, {4, 3, 6, 3})), -6.0, 1e-14);
  // Permutation determinants come out exact, so the tolerance is 0. [1 2; 2 4] has dependent rows
  // and must give exactly 0.
  EXPECT_NEAR(MatDeterm(Real(3, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0})), 1.0, 0.0);  // a cyclic permutation
  EXPECT_NEAR(MatDeterm(Real(3, 3, {0, 1, 0, 1, 0, 0, 0, 0, 1})), -1.0, 0.0);  // one exchange
  EXPECT_EQ(MatDeterm(Real(2, 2, {1, 2, 2, 4})), 0.0);
  Matrix* a = RandomReal(gen, 5, 5);
  Matrix *l, *u, *p;
  MatLU(a, &l, &u, &p);
  double diag = 1.0;
  for (int k = 0; k < 5; ++k) diag *= u->real[k * 5 + k];
  // |det(A)| equals the magnitude of the product of U's diagonal. The sign comes from the row
  // exchanges in P, so only magnitudes are compared.
  EXPECT_NEAR(std::fabs(MatDeterm(a)), std::fabs(diag), 1e-15);
  Matrix* c = C_MatDef("", 2, 2);
  c->comp[0] = {1, 1};
  c->comp[1] = {2, 0};
  c->comp[2] = {0, 1};
  c->comp[3] = {3, -1};
  // (1+i)(3-i) - 2i = 4 + 2i - 2i = 4 + 0i
  ComplexValue d = C_MatDeterm(c);
  EXPECT_NEAR(d.re, 4.0, 1e-15);
  EXPECT_NEAR(d.im, 0.0, 1e-15);
}

TEST_F(Linear, ReportsNameTheOperationAsWritten) {
  // A is singular, R is 3 x 2 and C is complex. poly is a stack record with only its class, shape
  // and name set, so its reports show no name, only (2x2).
  Matrix* a = Real(2, 2, {1, 2, 2, 4}, "A");
  Matrix* b = Real(2, 1, {1, 1}, "b");
  Matrix* r = Real(3, 2, {1, 2, 3, 4, 5, 6}, "R");
  Matrix* c = C_MatDef("C", 2, 2);
  for (int k = 0; k < 4; ++k) c->comp[k] = {1.0, 1.0};
  Matrix poly;
  poly.cls = MAT_POLY;
  poly.rows = poly.cols = 2;
  poly.name = nullptr;
  struct Case {
    std::function<void()> call;
    const char* err;
  } cases[] = {
      {[&] { MatDivLeft(a, b, 1e-15); }, "\nA(2x2) \\ b(2x1) : Singular in MatLUSolve().\n"},
      {[&] { MatLUSolve(r, b, 0.0); }, "\nR(3x2) \\ b(2x1) : Not a square matrix in MatLUSolve().\n"},
      {[&] { MatLUSolve(a, r, 0.0); }, "\nA(2x2) \\ R(3x2) : Row number is not same in MatLUSolve().\n"},
      {[&] { MatDivLeft(r, b, 0.0); }, "\nR(3x2) * b(2x1) : Row number is not same in MatLeastSquare().\n"},
      {[&] { MatDivRight(b, a, 0.0); }, "\nA'(2x2) \\ b'(1x2) : Row number is not same in MatLUSolve().\n"},
      {[&] { MatInv(r, 0.5); }, "\ninv(R(3x2), 0.5) : Not a square matrix in MatInv().\n"},
      {[&] { MatInv(&poly, 0.5); }, "\ninv((2x2), 0.5) : Not a real nor complex matrix in MatInv().\n"},
      {[&] { MatLU(MatDef("E", 0, 3), nullptr, nullptr, nullptr); }, "\nlu(E(0x3)) : Zero-size matrix in MatLU().\n"},
      {[&] { MatLU(&poly, nullptr, nullptr, nullptr); }, "\nlu((2x2)) : Not a real nor complex matrix in MatLU().\n"},
      {[&] { MatDeterm(MatDef("E", 0, 0)); }, "\ndet(E(0x0)) : Zero-size matrix in MatDeterm().\n"},
      {[&] { MatDeterm(c); }, "\ndet(C(2x2)) : Not a real matrix in MatDeterm().\n"},
      {[&] { MatDeterm(r); }, "\ndet(R(3x2)) : Not a square matrix in MatDeterm().\n"},
      {[&] { C_MatDeterm(a); }, "\ndeterm(A(2x2)) : Not a complex matrix in C_MatDeterm().\n"},
      {[&] { MatDeterm(MatZDef(1025)); }, "\nlu((1025x1025)) : Matrix is too large for real-time in Mat_LU().\n"},
      {[&] { MatInv(MatZDef(1025), 0.0); }, "\ninv((1025x1025), 0) : Matrix is too large for real-time in Mat_Inv().\n"},
      {[&] { MatLUSolve(MatZDef(1025), MatZDef2(1025, 1), 0.0); },
       "\n((1025x1025)) : Matrix is too large for real-time in Mat_LUSolve().\n"},
  };
  // Stderr is given true, so a call that returns without jumping fails the test.
  for (const Case& k : cases) EXPECT_EQ(Stderr(k.call, true), k.err);
}
