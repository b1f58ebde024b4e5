// Reductions, norms, find, cross product, remainders, bit operations and the
// element-wise function family on matrix records.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "classes/matrix.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/linear.h"
#include "operators/matrix_functions.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Matrix* Real(int rows, int cols, std::vector<double> values, const char* name = "") {
  Matrix* m = MatDef(name, rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->real[k] = values[k];
  return m;
}

// Complex counterpart of Real, filling comp in row-major order.
Matrix* Comp(int rows, int cols, std::vector<ComplexValue> values, const char* name = "") {
  Matrix* m = C_MatDef(name, rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->comp[k] = values[k];
  return m;
}

std::vector<double> Values(const Matrix* m) { return std::vector<double>(m->real, m->real + MatCount(m)); }

// A record of an element kind whose modules are not loaded: the functions
// must refuse it by its kind before touching any element.
Matrix FakeKind(int cls, int rows = 2, int cols = 2) {
  // Only the class and shape are set and element storage is left unset, so such a record may only
  // reach code that stops at the kind check.
  Matrix m;
  m.cls = cls;
  m.rows = rows;
  m.cols = cols;
  return m;
}

// Checks the shape and tags each failure with what, so the rows of a table can be told apart.
void ExpectShape(const Matrix* m, int rows, int cols, const std::string& what) {
  EXPECT_EQ(m->rows, rows) << what;
  EXPECT_EQ(m->cols, cols) << what;
}

// Polynomial and rational matrices here are bare records without element
// operations: whatever an earlier test of the same process installed is put
// aside, so that each kind check sees none.
class MatrixFunctions : public testing::Test {
 protected:
  // The element-operation table is saved and emptied before each test and put back afterwards.
  void SetUp() override {
    install_constants_epsilon();
    saved_ops_ = g_mat_func_element_ops;
    g_mat_func_element_ops = MatFuncElementOps{};
  }
  void TearDown() override {
    SweepTemporaries();
    g_mat_func_element_ops = saved_ops_;
  }
  MatFuncElementOps saved_ops_;
};

}  // namespace

TEST_F(MatrixFunctions, ReductionShapesFollowFlagAndVectorRules) {
  struct Case {
    // flag 0 reduces along each row to a rows x 1 column, flag 1 along each column to a 1 x cols
    // row, and a 1xN or Nx1 vector reduces to 1x1 whatever the flag.
    int rows, cols, flag, out_rows, out_cols;
  } cases[] = {
      {2, 3, 0, 2, 1}, {2, 3, 1, 1, 3}, {1, 5, 0, 1, 1}, {1, 5, 1, 1, 1}, {5, 1, 0, 1, 1},
      {5, 1, 1, 1, 1}, {3, 0, 0, 3, 0}, {3, 0, 1, 0, 0}, {0, 4, 1, 0, 4}, {1, 0, 0, 0, 0},
      {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0},
  };
  // Empty operands follow the table rather than the vector rule: 3x0 by rows stays 3x0, by columns
  // it becomes 0x0, and 0x4 by columns stays 0x4.
  for (const Case& c : cases) {
    Matrix* m = MatDef("", c.rows, c.cols);
    for (long k = 0; k < MatCount(m); ++k) m->real[k] = static_cast<double>(k + 1);
    const std::string what = std::to_string(c.rows) + "x" + std::to_string(c.cols) + " flag " + std::to_string(c.flag);
    // The six reductions listed share one shape rule, so each row of the table checks all of them.
    for (Matrix* r : {MatSum(m, c.flag), MatProd(m, c.flag), MatMean(m, c.flag), MatMax(m, c.flag),
                      MatStdDev(m, c.flag), MatFrobNorms(m, c.flag)})
      ExpectShape(r, c.out_rows, c.out_cols, what);
    // Running sums keep the operand's shape.
    ExpectShape(MatCumSum(m, c.flag), c.rows, c.cols, what);
  }
}

TEST_F(MatrixFunctions, ReductionValuesAlongRowsColumnsAndVectors) {
  Matrix* m = Real(2, 3, {1, 2, 3, 4, 5, 6});
  // On [[1,2,3],[4,5,6]] the row sums are 6 and 15 and the column sums 5, 7, 9. The cumulative
  // forms run along the chosen direction, while the Elem forms run over all six entries in storage
  // order, up to 6! = 720.
  EXPECT_EQ(Values(MatSum(m, 0)), (std::vector<double>{6, 15}));
  EXPECT_EQ(Values(MatSum(m, 1)), (std::vector<double>{5, 7, 9}));
  EXPECT_EQ(Values(MatProd(m, 0)), (std::vector<double>{6, 120}));
  EXPECT_EQ(Values(MatProd(m, 1)), (std::vector<double>{4, 10, 18}));
  EXPECT_EQ(Values(MatMean(m, 1)), (std::vector<double>{2.5, 3.5, 4.5}));
  EXPECT_EQ(Values(MatCumSum(m, 0)), (std::vector<double>{1, 3, 6, 4, 9, 15}));
  EXPECT_EQ(Values(MatCumSum(m, 1)), (std::vector<double>{1, 2, 3, 5, 7, 9}));
  EXPECT_EQ(Values(MatCumProd(m, 1)), (std::vector<double>{1, 2, 3, 4, 10, 18}));
  EXPECT_EQ(Values(MatCumSumElem(m)), (std::vector<double>{1, 3, 6, 10, 15, 21}));
  EXPECT_EQ(Values(MatCumProdElem(m)), (std::vector<double>{1, 2, 6, 24, 120, 720}));
  // Row 2 gives sqrt(4^2 + 5^2 + 6^2).
  EXPECT_DOUBLE_EQ(MatFrobNorms(m, 0)->real[1], std::sqrt(16.0 + 25 + 36));
  // A column vector runs over all its elements whatever the flag.
  Matrix* v = Real(3, 1, {2, 3, 4});
  // Flag 1 would work per column, yet the 3x1 vector still yields the single product 2 * 3 * 4 =
  // 24.
  EXPECT_EQ(Values(MatProd(v, 1)), (std::vector<double>{24}));
  EXPECT_EQ(Values(MatCumSum(v, 0)), (std::vector<double>{2, 5, 9}));
}

TEST_F(MatrixFunctions, ExtremesKeepTheFirstOfEqualElements) {
  Matrix* m = Real(2, 3, {3, 7, 7, 9, 1, 9});
  Matrix* index = nullptr;
  // Ties go to the first: row 1 {3,7,7} gives 7 at column 2, and row 2 {9,1,9} gives 9 at column
  // 1. The values come back as a 2x1 column while the index is a 1x2 row.
  Matrix* max = MatMaximum(m, &index, 0);
  EXPECT_EQ(Values(max), (std::vector<double>{7, 9}));
  ExpectShape(max, 2, 1, "maximum_row");
  EXPECT_EQ(Values(index), (std::vector<double>{2, 1}));
  ExpectShape(index, 1, 2, "maximum_row index");
  // By columns the minima are 3 at row 1, 1 at row 2 and 7 at row 1.
  Matrix* min = MatMininum(m, &index, 1);
  EXPECT_EQ(Values(min), (std::vector<double>{3, 1, 7}));
  EXPECT_EQ(Values(index), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(Values(MatMax(m, 1)), (std::vector<double>{9, 7, 9}));
  int row = -1, col = -1;
  // The whole-matrix search keeps the first 9 in storage order, (2,1), over (2,3).
  EXPECT_EQ(MatMaximumElem(m, &row, &col), 9.0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(MatMinimumElem(m, &row, &col), 1.0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 2);
  // Complex elements compete by modulus and are kept whole.
  Matrix* c = Comp(1, 3, {{3, 4}, {-5, 0}, {0, 1}});
  // 3+4i and -5 both have modulus 5, so the first, at column 1, wins and comes back with both
  // parts; the minimum is i, of modulus 1.
  ComplexValue best = C_MatMaximumElem(c, &row, &col);
  EXPECT_EQ(best.re, 3.0);
  EXPECT_EQ(best.im, 4.0);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(C_MatMinElem(c).im, 1.0);
  // The 1x3 vector reduces to one value whatever the flag, here 3+4i.
  EXPECT_EQ(MatMax(c, 0)->comp[0].im, 4.0);
}

TEST_F(MatrixFunctions, StandardDeviationDivisors) {
  // For {1,2,3,4} the mean is 2.5 and the squared deviations sum to 5, so dividing by n = 4 gives
  // 1.25 and dividing by N - 1 = 3 gives 5/3.
  const double pop = std::sqrt(1.25), sample = std::sqrt(5.0 / 3.0);
  Matrix* v = Real(1, 4, {1, 2, 3, 4});
  EXPECT_DOUBLE_EQ(MatStdDev(v, 0)->real[0], pop);       // a vector: divided by n
  EXPECT_DOUBLE_EQ(MatStdDevElem(v), sample);            // whole matrix: by N - 1
  Matrix* m = Real(2, 4, {1, 2, 3, 4, 2, 4, 6, 8});
  // Row 2 is row 1 doubled, so its deviation is doubled too.
  Matrix* s = MatStdDev(m, 0);                           // rows of a matrix: by n - 1
  EXPECT_DOUBLE_EQ(s->real[0], sample);
  EXPECT_DOUBLE_EQ(s->real[1], 2 * sample);
  // Complex: the sum of squared deviations in complex arithmetic over n - 1,
  // then the real square root of each part.
  Matrix* c = Comp(1, 2, {{1, 1}, {3, 2}});
  // deviations -1-0.5i and 1+0.5i: squares 0.75+1i each, sum 1.5+2i.
  ComplexValue r = MatStdDev(c, 0)->comp[0];
  EXPECT_DOUBLE_EQ(r.re, std::sqrt(1.5));
  EXPECT_DOUBLE_EQ(r.im, std::sqrt(2.0));
  ComplexValue e = C_MatStdDevElem(c);
  EXPECT_DOUBLE_EQ(e.re, std::sqrt(1.5));
  EXPECT_DOUBLE_EQ(e.im, std::sqrt(2.0));
}

TEST_F(MatrixFunctions, AllAnyAndFindUseTheEpsThreshold) {
  Matrix* m = Real(2, 2, {1, 0, 1, 1});
  // On [[1,0],[1,1]], all by rows gives 0 and 1, and any by columns gives 1 and 1.
  EXPECT_EQ(Values(MatAll(m, 0)), (std::vector<double>{0, 1}));
  EXPECT_EQ(Values(MatAny(m, 1)), (std::vector<double>{1, 1}));
  Matrix* empty = MatDef("", 1, 0);
  // Over no elements, all is 1 and any is 0.
  EXPECT_EQ(Values(MatAll(empty, 0)), (std::vector<double>{1}));
  EXPECT_EQ(Values(MatAny(empty, 1)), (std::vector<double>{0}));
  EXPECT_EQ(MatAllElem(empty), 1);
  EXPECT_EQ(MatAnyElem(empty), 0);
  // 1e-17 counts as zero here, so all fails and any finds nothing.
  Matrix* tiny = Real(1, 2, {1e-17, 1});
  EXPECT_EQ(Values(MatAll(tiny, 0)), (std::vector<double>{0}));
  EXPECT_EQ(MatAnyElem(Real(1, 1, {1e-17})), 0);
  // find returns the 1-based storage positions of non-zero entries as a row; 1e-17 at position 3
  // is skipped, and a matrix with no such entry gives 1x0.
  Matrix* f = MatFindNonZeroElem(Real(2, 2, {0, 3, 1e-17, -2}));
  EXPECT_EQ(Values(f), (std::vector<double>{2, 4}));
  ExpectShape(f, 1, 2, "find");
  ExpectShape(MatFindNonZeroElem(MatDef("", 0, 3)), 1, 0, "find of empty");
  ExpectShape(MatFindNonZeroElem(MatZDef(2)), 1, 0, "find of zeros");
  // Complex: non-zero unless both parts are exactly zero.
  Matrix* c = Comp(1, 2, {{0, 1e-300}, {0, 0}});
  EXPECT_EQ(Values(MatAny(c, 0)), (std::vector<double>{1}));
  EXPECT_EQ(Values(MatAll(c, 0)), (std::vector<double>{0}));
}

TEST_F(MatrixFunctions, WholeMatrixReductionsOfEmptyAndRealMatrices) {
  Matrix* empty = MatDef("", 0, 0);
  // row and col start at 7 to show that the empty case overwrites them with 0.
  int row = 7, col = 7;
  EXPECT_EQ(MatSumElem(empty), 0.0);
  EXPECT_EQ(MatProdElem(empty), 0.0);  // the product of no elements is 0 here
  EXPECT_EQ(MatMeanElem(empty), 0.0);
  EXPECT_EQ(MatStdDevElem(empty), 0.0);
  EXPECT_EQ(MatMaxElem(empty), 0.0);
  EXPECT_EQ(MatMaximumElem(empty, &row, &col), 0.0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  Matrix* m = Real(2, 2, {1, -2, 3, 4});
  EXPECT_EQ(MatSumElem(m), 6.0);
  // 1 * -2 * 3 * 4 = -24, and 6 / 4 = 1.5.
  EXPECT_EQ(MatProdElem(m), -24.0);
  EXPECT_EQ(MatMeanElem(m), 1.5);
  EXPECT_EQ(MatMinElem(m), -2.0);
  ComplexValue s = C_MatSumElem(Comp(1, 2, {{1, 2}, {3, -1}}));
  EXPECT_EQ(s.re, 4.0);
  EXPECT_EQ(s.im, 1.0);
  // i * i = -1 exactly, so plain equality holds.
  ComplexValue p = C_MatProdElem(Comp(1, 2, {{0, 1}, {0, 1}}));
  EXPECT_EQ(p.re, -1.0);
  EXPECT_EQ(p.im, 0.0);
}

TEST_F(MatrixFunctions, NormsAndTrace) {
  Matrix* m = Real(2, 2, {1, -2, 3, 4});
  // Frobenius is sqrt(1 + 4 + 9 + 16); the infinity norm is the larger absolute row sum, max(1 +
  // 2, 3 + 4) = 7; the trace is 1 + 4.
  EXPECT_DOUBLE_EQ(MatFrobNorm(m), std::sqrt(30.0));
  EXPECT_EQ(MatInfNorm(m), 7.0);
  EXPECT_EQ(MatTrace(m), 5.0);
  EXPECT_EQ(MatFrobNorm(MatDef("", 0, 0)), 0.0);
  EXPECT_EQ(MatInfNorm(MatDef("", 0, 2)), 0.0);
  Matrix* c = Comp(2, 2, {{3, 4}, {0, 0}, {0, 1}, {1, 0}});
  // With moduli 5, 0, 1, 1 the squares sum to 25 + 1 + 1 = 27, the row sums are 5 and 2, and the
  // trace is (3+4i) + 1.
  EXPECT_DOUBLE_EQ(MatFrobNorm(c), std::sqrt(27.0));
  EXPECT_EQ(MatInfNorm(c), 5.0);
  ComplexValue t = C_MatTrace(c);
  EXPECT_EQ(t.re, 4.0);
  EXPECT_EQ(t.im, 4.0);
  EXPECT_EQ(StderrOfJump([] { MatTrace(MatDef("A", 2, 3)); }),
            "\ntrace(A(2x3)) : Not a square matrix in MatTrace().\n");
}

TEST_F(MatrixFunctions, VectorProduct) {
  Matrix* x = Real(1, 3, {1, 0, 0});
  Matrix* y = Real(1, 3, {0, 1, 0});
  // e1 x e2 = e3, and (1,2,3) x (4,5,6) = (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3), keeping
  // the operands' column shape.
  EXPECT_EQ(Values(MatVectorProduct(x, y)), (std::vector<double>{0, 0, 1}));
  Matrix* a = Real(3, 1, {1, 2, 3});
  Matrix* b = Real(3, 1, {4, 5, 6});
  Matrix* r = MatVectorProduct(a, b);
  EXPECT_EQ(Values(r), (std::vector<double>{-3, 6, -3}));
  ExpectShape(r, 3, 1, "vectorprod");
  // A real and a complex operand meet in complex arithmetic.
  Matrix* c = Comp(3, 1, {{0, 4}, {5, 0}, {6, 0}});
  Matrix* rc = MatVectorProduct(a, c);
  ASSERT_EQ(rc->cls, MAT_COMPLEX);
  // (2*6 - 3*5, 3*4i - 1*6, 1*5 - 2*4i)
  EXPECT_EQ(rc->comp[0].re, -3.0);
  EXPECT_EQ(rc->comp[1].re, -6.0);
  EXPECT_EQ(rc->comp[1].im, 12.0);
  EXPECT_EQ(rc->comp[2].im, -8.0);
  // A zero size, a length other than 3, and a 1x3 against a 3x1 are each refused, so both operands
  // must share one of the two shapes.
  struct Bad {
    Matrix *a, *b;
    const char* err;
  } bad[] = {
      {MatDef("e", 0, 3), b, "\nvectorprod(e(0x3), (3x1)) : Zero-size matrix in MatVectorProduct().\n"},
      {Real(1, 2, {1, 2}, "u"), b, "\nvectorprod(u(1x2), (3x1)) : Not a 3x1 nor a 1x3 vector in MatVectorProduct().\n"},
      {x, b, "\nvectorprod((1x3), (3x1)) : Not same size in MatVectorProduct().\n"},
  };
  for (const Bad& c2 : bad) EXPECT_EQ(StderrOfJump([&] { MatVectorProduct(c2.a, c2.b); }), c2.err);
}

TEST_F(MatrixFunctions, RemainderAndAtan2) {
  // The remainder takes the sign of the dividend: 5 rem 3 = 2, -5 rem 3 = -2, 5.5 rem -2 = 1.5 and
  // -7 rem -2 = -1; a zero divisor gives NaN.
  EXPECT_EQ(Values(MatRemElem(Real(1, 2, {5, -5}), 3)), (std::vector<double>{2, -2}));
  EXPECT_EQ(Values(MatRemElem(Real(1, 2, {5.5, -7}), -2)), (std::vector<double>{1.5, -1}));
  EXPECT_TRUE(std::isnan(MatRemElem(Real(1, 1, {4}), 0)->real[0]));
  EXPECT_EQ(Values(MatRemElemEach(Real(1, 3, {7, -7, 9}), Real(1, 3, {2, 2, 4}))), (std::vector<double>{1, -1, 1}));
  // y comes first: atan2(1, 0) = pi/2 and atan2(-1, -1) = -3pi/4.
  Matrix* t = MatAtan2Elem(Real(1, 2, {1, -1}), Real(1, 2, {0, -1}));
  EXPECT_DOUBLE_EQ(t->real[0], M_PI / 2);
  EXPECT_DOUBLE_EQ(t->real[1], -3 * M_PI / 4);
  Matrix* c = Comp(1, 1, {{1, 1}}, "z");
  EXPECT_EQ(StderrOfJump([&] { MatRemElem(c, 2.5); }), "\nrem(z(1x1), 2.5) : Not a real matrix in MatRemElem().\n");
  EXPECT_EQ(StderrOfJump([] { MatAtan2Elem(MatDef("y", 1, 2), MatDef("x", 2, 1)); }),
            "\natan2(y(1x2), x(2x1)) : Not same size in MatAtan2Elem().\n");
}

TEST_F(MatrixFunctions, BitOperationsOnThirtyTwoBitValues) {
  struct Case {
    // Operands are truncated toward zero and reduced modulo 2^32 to 32-bit signed values: 6.9 & 3
    // = 6 & 3 = 2, 2^32 + 1 wraps to 1, 1 << 31 is the most negative 32-bit value, and a NaN
    // operand counts as 0.
    Matrix* result;
    double expected;
  } cases[] = {
      {MatBitAndElem(Real(1, 1, {6.9}), Real(1, 1, {3})), 2},
      {MatBitOrElem(Real(1, 1, {4}), Real(1, 1, {-1.5})), -1},  // -1.5 truncates to -1
      {MatBitXorElem(Real(1, 1, {12}), Real(1, 1, {10})), 6},
      {MatBitComplementElem(Real(1, 1, {0})), -1},
      {MatBitComplementElem(Real(1, 1, {-1})), 0},
      {MatBitRShiftElem(Real(1, 1, {-8}), 1), -4},  // arithmetic shift
      {MatBitLShiftElem(Real(1, 1, {3}), 33), 6},   // the count is taken modulo 32
      {MatBitLShiftElem(Real(1, 1, {1}), 31), -2147483648.0},
      {MatBitRShiftElem(Real(1, 1, {64}), -30), 16},  // -30 mod 32 = 2
      {MatBitAndElem(Real(1, 1, {4294967297.0}), Real(1, 1, {3})), 1},  // wraps modulo 2^32
      {MatBitOrElem(Real(1, 1, {kNaN}), Real(1, 1, {0})), 0},
  };
  for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(cases[k].result->real[0], cases[k].expected) << "case " << k;
  Matrix* c = Comp(1, 1, {{1, 0}}, "c");
  // The shifts refuse a complex operand as not real, while the complement reports an incorrect
  // class.
  EXPECT_EQ(StderrOfJump([&] { MatBitLShiftElem(c, 2); }),
            "\nbit_lshift(c(1x1), 2) : Not a real matrix in MatBitLShiftElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatBitComplementElem(c); }),
            "\nbit_comp(c(1x1)) : Incorrect class matrix in MatBitComplementElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatBitXorElem(c, MatDef("d", 1, 2)); }),
            "\nbit_xor(c(1x1), d(1x2)) : Not same size in MatBitXorElem().\n");
}

TEST_F(MatrixFunctions, ElementFunctionsOnRealElements) {
  // rint rounds halves away from zero (2.5 to 3, -2.5 to -3), and sgn of 0 and of NaN is 0; each
  // result must stay real and is compared with a tolerance of 1e-12 scaled by the expected size.
  struct Case {
    Matrix* (*f)(const Matrix*);
    double x, expected;
  } cases[] = {
      {MatAbsElem, -2.5, 2.5},      {MatCeilElem, -1.5, -1},      {MatFloorElem, -1.5, -2},
      {MatFixToZeroElem, -1.7, -1}, {MatFixToZeroElem, 1.7, 1},   {MatRintElem, 2.5, 3},
      {MatRintElem, -2.5, -3},      {MatSinElem, M_PI / 2, 1},    {MatCosElem, 0, 1},
      {MatExpElem, 0, 1},           {MatSqrtElem, 9, 3},          {MatSgnElem, -3, -1},
      {MatSgnElem, 0, 0},           {MatSgnElem, kNaN, 0},        {MatFiniteElem, kInf, 0},
      {MatFiniteElem, 1, 1},        {MatNaNElem, kNaN, 1},        {MatInfElem, -kInf, 1},
      {MatInfElem, kNaN, 0},        {MatAtanhElem, 0.5, 0.5 * std::log(3.0)},
      {MatAsinhElem, 1, std::log(1 + std::sqrt(2.0))},             {MatAcoshElem, 2, std::log(2 + std::sqrt(3.0))},
      {MatAsinhElem, -1e10, -std::log(2e10)},  // no cancellation for large negative arguments
      {MatTanhElem, 0, 0},          {MatTanElem, M_PI / 4, 1},    {MatAtanElem, 1, M_PI / 4},
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    Matrix* r = cases[k].f(Real(1, 1, {cases[k].x}));
    ASSERT_EQ(r->cls, MAT_REAL);
    EXPECT_NEAR(r->real[0], cases[k].expected, 1e-12 * (1 + std::fabs(cases[k].expected))) << "case " << k;
  }
  // Domain faults give NaN silently.
  testing::internal::CaptureStderr();
  // Stderr is captured to show that nothing is written while the out-of-domain arguments give NaN.
  for (auto f : {MatSqrtElem, MatAsinElem, MatAcosElem, MatAcoshElem})
    EXPECT_TRUE(std::isnan(f(Real(1, 1, {-2}))->real[0]));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MatrixFunctions, ElementFunctionsOnComplexElements) {
  Matrix* c = Comp(1, 2, {{3, -4}, {0, 0}});
  // abs of a complex matrix is real: |3-4i| = 5.
  Matrix* a = MatAbsElem(c);
  ASSERT_EQ(a->cls, MAT_REAL);
  EXPECT_EQ(Values(a), (std::vector<double>{5, 0}));
  Matrix* g = MatArgElem(Comp(1, 1, {{0, 2}}));
  EXPECT_DOUBLE_EQ(g->real[0], M_PI / 2);
  // sgn of a non-zero complex is z / |z|: (3 - 4i) / 5 = 0.6 - 0.8i.
  Matrix* s = MatSgnElem(c);
  ASSERT_EQ(s->cls, MAT_COMPLEX);
  EXPECT_DOUBLE_EQ(s->comp[0].re, 0.6);
  EXPECT_DOUBLE_EQ(s->comp[0].im, -0.8);
  EXPECT_EQ(s->comp[1].re, 0.0);  // the sign of zero is zero, as for real elements
  // Both parts are rounded: 2.5 to 3 and -0.4 to zero.
  Matrix* r = MatRintElem(Comp(1, 1, {{2.5, -0.4}}));
  EXPECT_EQ(r->comp[0].re, 3.0);
  EXPECT_EQ(r->comp[0].im, 0.0);
  // e^(i pi) = -1 within rounding.
  Matrix* e = MatExpElem(Comp(1, 1, {{0, M_PI}}));
  EXPECT_NEAR(e->comp[0].re, -1.0, 1e-15);
  // sqrt(-4) is taken in complex arithmetic and gives 2i.
  Matrix* q = MatSqrtElem(Comp(1, 1, {{-4, 0}}));
  EXPECT_EQ(q->comp[0].re, 0.0);
  EXPECT_EQ(q->comp[0].im, 2.0);
  Matrix* t = MatTanElem(Comp(1, 1, {{0, 1}}));
  EXPECT_NEAR(t->comp[0].im, std::tanh(1.0), 1e-15);
  // An element counts as NaN if either part is NaN and as infinite if either part is infinite, and
  // it is finite only when neither part is NaN or infinite.
  Matrix* flags = MatNaNElem(Comp(1, 3, {{1, kNaN}, {kInf, 0}, {1, 1}}));
  EXPECT_EQ(Values(flags), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(Values(MatInfElem(Comp(1, 2, {{1, kNaN}, {kInf, 0}}))), (std::vector<double>{0, 1}));
  EXPECT_EQ(Values(MatFiniteElem(Comp(1, 2, {{1, kNaN}, {2, 0}}))), (std::vector<double>{0, 1}));
}

TEST_F(MatrixFunctions, ElementFunctionMessagesAndEmptyOperands) {
  Matrix* x = Real(1, 2, {1, 2}, "x");
  // Messages name the operation, the operand and the function; the polynomial record is refused by
  // its class alone.
  EXPECT_EQ(StderrOfJump([&] { MatArgElem(x); }), "\narg(x(1x2)) : Not a complex matrix  in MatArgElem().\n");
  Matrix poly = FakeKind(MAT_POLY);
  EXPECT_EQ(StderrOfJump([&] { MatSinElem(&poly); }),
            "\nsin((2x2)) : Not a real nor complex matrix in MatSinElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatFiniteElem(&poly); }),
            "\nfinite((2x2)) : Not a real nor complex matrix in MatFiniteElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatFloorElem(&poly); }), "\nfloor((2x2)) : Not a real matrix  in MatFloorElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatNumeElem(x); }), "\nNu(x(1x2)) : Not a rational matrix in MatNumeElem().\n");
  EXPECT_EQ(StderrOfJump([&] { MatApply(&poly, std::fabs, nullptr); }),
            "\nNot a real nor complex matrix for '(2 x 2)' in MatApply().\n");
  // Empty operands: an empty result of the operand's shape, before any kind check.
  ExpectShape(MatArgElem(MatDef("", 0, 3)), 0, 3, "arg of empty real");
  // abs of an empty complex gives an empty real record, while sin of an empty complex stays
  // complex.
  Matrix* ce = MatAbsElem(C_MatDef("", 2, 0));
  ExpectShape(ce, 2, 0, "abs of empty complex");
  EXPECT_EQ(ce->cls, MAT_REAL);
  EXPECT_EQ(MatSinElem(C_MatDef("", 0, 0))->cls, MAT_COMPLEX);
}

TEST_F(MatrixFunctions, ApplyTakesRealAndComplexFunctions) {
  // MatApply uses the real function for a real record and the complex one for a complex record, so
  // sqrt(-9) through CVSqrt gives 3i.
  Matrix* r = MatApply(Real(1, 2, {1, 4}), std::sqrt, CVSqrt);
  EXPECT_EQ(Values(r), (std::vector<double>{1, 2}));
  Matrix* c = MatApply(Comp(1, 1, {{-9, 0}}), std::sqrt, CVSqrt);
  EXPECT_EQ(c->comp[0].im, 3.0);
  // A scalar function that leaves through the error path ends the call.
  auto checked = [](double x) -> double {
    if (x < 0) execerror("Argument out of domain", "log");
    return std::log(x);
  };
  // +checked turns the capture-less lambda into a plain function pointer; its execerror for -1
  // leaves MatApply part-way, and only the message is checked.
  EXPECT_NE(StderrOfJump([&] { MatApply(Real(1, 2, {1, -1}), +checked, CVLog); }).find("Argument out of domain"),
            std::string::npos);
}

TEST_F(MatrixFunctions, ReductionsRefuseUnsuitableKinds) {
  // Reductions and norms refuse kinds they cannot handle before touching any element, so FakeKind
  // records are enough; the whole-matrix and find forms listed also refuse complex records.
  Matrix poly = FakeKind(MAT_POLY, 2, 3);
  Matrix bad = FakeKind(9, 1, 1);
  struct Case {
    std::function<void()> call;
    const char* err;
  } cases[] = {
      {[&] { MatStdDev(&poly, 0); }, "\nstd_row((2x3)) : Incorrect class matrix in MatStdDev().\n"},
      {[&] { MatMaximum(&poly, nullptr, 1); }, "\nmaximum_col((2x3)) : Incorrect class matrix in MatMaximum().\n"},
      {[&] { MatFrobNorms(&poly, 1); }, "\nfrobnorm_col((2x3)) : Incorrect class matrix in MatFrobNorms().\n"},
      // Polynomial sums wait for the polynomial arithmetic to be installed.
      {[&] { MatSum(&poly, 0); }, "\nsum_row((2x3)) : Incorrect class matrix in MatSum().\n"},
      {[&] { MatCumProd(&bad, 0); }, "\ncumprod_row((1x1)) : Incorrect class matrix in MatCumProd().\n"},
      {[&] { MatSumElem(C_MatDef("z", 1, 1)); }, "\nsum(z(1x1)) : Not a real matrix in MatSumElem().\n"},
      {[&] { MatMaximumElem(C_MatDef("z", 1, 1), nullptr, nullptr); },
       "\nmaximum(z(1x1)) : Not a real matrix in MatMaximumElem().\n"},
      {[&] { MatFindNonZeroElem(C_MatDef("z", 1, 1)); }, "\nfind(z(1x1)) : Not a real matrix in MatFindNonZeroElem().\n"},
      {[&] { MatInfNorm(&poly); }, "\ninfnorm((2x3)) : Not a real nor complex matrix in MatInfNorm().\n"},
      {[&] { MatFrobNorm(&poly); }, "\nfrobnorm((2x3)) : Not a real nor complex matrix in MatFrobNorm().\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StderrOfJump(c.call), c.err);
}
