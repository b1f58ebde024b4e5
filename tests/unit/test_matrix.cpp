// Matrix records: constructors, growth, promotion, rearrangements, sort,
// ramps, random generators and the display.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <set>
#include <vector>

#include "classes/matrix.h"
#include "core/errors.h"

namespace {
// Builds a real matrix through MatDef and copies values into its storage, which is row-major:
// Real(2, 3, {1, ..., 6}) puts 4, 5, 6 in row 2. values must not be longer than rows * cols; a
// shorter list leaves the remaining entries as MatDef made them.
Matrix* Real(int rows, int cols, std::vector<double> values, const char* name = "") {
  Matrix* m = MatDef(name, rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->real[k] = values[k];
  return m;
}

// Reads the first MatCount(m) doubles of the real storage, so it is only meaningful for real-class
// records; whole results are compared through it.
std::vector<double> Values(const Matrix* m) { return std::vector<double>(m->real, m->real + MatCount(m)); }

// Sends MatPrint to an open_memstream buffer and returns its text; out and size are only final
// after fclose flushes the stream, and the buffer the stream allocated is given back with free.
std::string Printed(const Matrix* m, int flavour) {
  char* out = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&out, &size);
  MatPrint(m, flavour, fp);
  fclose(fp);
  std::string text(out, size);
  free(out);
  return text;
}

// Every test of this fixture ends with SweepTemporaries, so records the test created are swept
// before the next test starts.
class MatrixTest : public testing::Test {
 protected:
  void TearDown() override { SweepTemporaries(); }
};
}  // namespace

// Identity constructors put ones on the leading diagonal even when the shape is not square:
// MatIDef2(2, 3) has 1 at (1,1) and (2,2), storage entries 0 and 4. For C_MatIDef(2) the (2,2)
// entry is comp[3].
TEST_F(MatrixTest, ConstructorsFillAsNamed) {
  Matrix* z = MatZDef2(2, 3);
  EXPECT_EQ(Values(z), std::vector<double>(6, 0.0));
  Matrix* i = MatIDef2(2, 3);
  EXPECT_EQ(Values(i), (std::vector<double>{1, 0, 0, 0, 1, 0}));
  Matrix* ci = C_MatIDef(2);
  EXPECT_EQ(ci->cls, MAT_COMPLEX);
  EXPECT_EQ(ci->comp[3].re, 1.0);
  EXPECT_EQ(ci->comp[1].re, 0.0);
  Matrix* one = MatOneDef(1, 2);
  EXPECT_EQ(Values(one), (std::vector<double>{1, 1}));
  Matrix* fill = C_MatFillDef(2, 1, {1, -1});
  EXPECT_EQ(fill->comp[1].im, -1.0);
  Matrix* a = MatDef("", 2, 3);
  Matrix* b = C_MatDef("", 3, 4);
  // A real 2x3 times a complex 3x4 is 2x4 and complex: the result takes the complex class when
  // either operand has it, and the transpose keeps the class too.
  Matrix* p = MatMulDef(a, b);
  EXPECT_EQ(p->rows, 2);
  EXPECT_EQ(p->cols, 4);
  EXPECT_EQ(p->cls, MAT_COMPLEX);
  Matrix* t = MatTransDef(b);
  EXPECT_EQ(t->rows, 4);
  EXPECT_EQ(t->cls, MAT_COMPLEX);
  // Each StderrOfJump call runs a failing call and is compared with the exact message its error
  // path wrote; here the 3 columns of a do not meet its 2 rows.
  EXPECT_EQ(StderrOfJump([&] { MatMulDef(a, a); }), "\nSize Error for '(2 x 3)' and '(2 x 3)' in MatMulDef().\n");
  EXPECT_EQ(StderrOfJump([] { MatZDef(-2); }), "\nZ(-2) : Not appropriate column or row number in MatZDef().\n");
  EXPECT_EQ(StderrOfJump([] { MatIDef2(1, -2); }),
            "\nI(1, -2) : Not appropriate column or row number in MatIDef2().\n");
  EXPECT_EQ(StderrOfJump([] { C_MatDef("c", -1, 0); }),
            "\nNot appropriate column or row number in C_MatDef().\n");
  // eig needs a square operand; an unnamed record shows only its shape in the message, while a
  // named one shows its name before the shape.
  EXPECT_EQ(StderrOfJump([&] { MatEigValDef(a); }), "\neig((2x3)) : Not a square matrix in MatEigValDef().\n");
  // Element classes 2 to 5 need the polynomial and rational modules.
  if (g_mat_element_hooks.poly_empty == nullptr) {
    // Checked only while no poly_empty hook is installed; ElementHooksTest installs its hooks in
    // SetUp and puts the saved ones back in TearDown.
    EXPECT_EQ(StderrOfJump([] { P_MatDef("", 1, 1); }), "\nIncorrect class matrix in P_MatDef().\n");
  }
}

// Row and column numbers are 1-based: column 2 of [[1,2,3],[4,5,6]] is {2, 5} and row 2 is {4, 5,
// 6}; column 4 and row 0 are out of range and refused, with the record's name M in the message.
TEST_F(MatrixTest, RowAndColumnVectors) {
  Matrix* m = Real(2, 3, {1, 2, 3, 4, 5, 6}, "M");
  EXPECT_EQ(Values(MatColumnVector(m, 2)), (std::vector<double>{2, 5}));
  EXPECT_EQ(Values(MatRowVector(m, 2)), (std::vector<double>{4, 5, 6}));
  EXPECT_EQ(StderrOfJump([&] { MatColumnVector(m, 4); }),
            "\nM(2x3)(:, 4) : Not appropriate column number in MatColumnVector().\n");
  EXPECT_EQ(StderrOfJump([&] { MatRowVector(m, 0); }),
            "\nM(2x3)(0, :) : Not appropriate row number in MatRowVector().\n");
}

TEST_F(MatrixTest, StoreGrowsByIndexRules) {
  // One store into a zero matrix, and the shape and single non-zero entry it must leave.
  struct Case {
    int rows, cols;  // start shape (zeros)
    int i, j;        // j == 0: storage-order store of element i
    int new_rows, new_cols;
    long stored_at;  // 0-based entry that holds the 1
  } cases[] = {
      {0, 0, 5, 0, 1, 5, 4},  {2, 3, 5, 0, 2, 3, 4}, {2, 3, 7, 0, 3, 3, 6},  {1, 2, 4, 0, 1, 4, 3},
      {3, 1, 5, 0, 5, 1, 4},  {2, 2, 2, 4, 2, 4, 7}, {0, 0, 2, 3, 2, 3, 5},  {3, 3, 1, 1, 3, 3, 0},
  };
  // Growth rules traced by the cases: storing element 7 of a 2x3 in storage order needs ceil(7 /
  // 3) = 3 rows, so it becomes 3x3 with the 1 at entry 6; a 1x2 or 3x1 vector grows along its
  // length; an empty matrix becomes a row; (2,4) in a 2x2 widens it to 2x4 with the 1 at (2 - 1) *
  // 4 + 3 = 7.
  for (const Case& c : cases) {
    Matrix* m = MatZDef2(c.rows, c.cols);
    if (c.j == 0)
      MatSetVecValue(m, c.i, 1.0);
    else
      MatSetValue(m, c.i, c.j, 1.0);
    ASSERT_EQ(m->rows, c.new_rows) << c.rows << "x" << c.cols << " (" << c.i << "," << c.j << ")";
    ASSERT_EQ(m->cols, c.new_cols);
    // Every other entry, including the places growth added, must be zero.
    for (long k = 0; k < MatCount(m); ++k) EXPECT_EQ(m->real[k], k == c.stored_at ? 1.0 : 0.0) << k;
  }
  // Growth keeps each old value at its (row, column): 2x2 {1,2,3,4} widened to 3x3 by a store at
  // (3,3) moves 3 and 4 to entries 3 and 4, and the new places are zero.
  Matrix* kept = Real(2, 2, {1, 2, 3, 4});
  MatSetValue(kept, 3, 3, 9);
  EXPECT_EQ(Values(kept), (std::vector<double>{1, 2, 0, 3, 4, 0, 0, 0, 9}));
  Matrix* flat = MatZDef2(0, 3);
  // Storage-order stores are refused on a 0x3 record, and index 0 is refused on any record since
  // indices start at 1; the second message shows kept's shape after its growth to 3x3.
  EXPECT_EQ(StderrOfJump([&] { MatSetVecValue(flat, 2, 1.5); }),
            "\n(0x3)(2) = 1.5 : Not a suitable index in MatSetVecValue().\n");
  EXPECT_EQ(StderrOfJump([&] { MatSetVecValue(kept, 0, 1); }),
            "\n(3x3)(0) = 1 : Not a suitable index in MatSetVecValue().\n");
  // MatSetValue stores reals only and refuses a complex record instead of promoting it;
  // MatSetAnyValue and MatSetAnyCompValue are the promoting forms.
  Matrix* c = C_MatZDef(1);
  EXPECT_EQ(StderrOfJump([&] { MatSetValue(c, 1, 1, 2.5); }),
            "\n(1x1)(1,1) = 2.5 : Not a real matrix in MatSetValue().\n");
}

TEST_F(MatrixTest, ComplexStorePromotesWholeMatrix) {
  Matrix* m = Real(2, 2, {1, 2, 3, 4}, "A");
  // Marks the record as a variable, so the checks below show that promotion and growth happen
  // inside the same record.
  m->flag = OBJ_VAR_MATRIX;
  Matrix* self = m;
  // Storing 5+6i at (2,3) both widens 2x2 to 2x3 and turns every entry complex with zero imaginary
  // part; the old 4 at (2,2) lands at entry 1 * 3 + 1 = 4 and the new value at entry 5.
  MatSetAnyCompValue(m, 2, 3, {5, 6});
  EXPECT_EQ(m, self);  // the record (and so the variable) is unchanged
  ASSERT_EQ(m->cls, MAT_COMPLEX);
  ASSERT_EQ(m->cols, 3);
  EXPECT_EQ(m->comp[0].re, 1.0);
  EXPECT_EQ(m->comp[0].im, 0.0);
  EXPECT_EQ(m->comp[4].re, 4.0);
  EXPECT_EQ(m->comp[5].re, 5.0);
  EXPECT_EQ(m->comp[5].im, 6.0);
  MatSetAnyValue(m, 1, 1, -1);  // a real into a complex matrix converts the value
  EXPECT_EQ(m->comp[0].re, -1.0);
  EXPECT_EQ(m->cls, MAT_COMPLEX);
  // Puts the record back to a temporary before the test ends, as the other records here are, for
  // the sweep in TearDown.
  m->flag = OBJ_TEMPORARY;
}

TEST_F(MatrixTest, ReadsCheckClassAndBounds) {
  Matrix* m = Real(2, 2, {1, 2, 3, 4}, "B");
  // Reads use 1-based (row, column) over row-major storage: (2,1) of [[1,2],[3,4]] is 3 and
  // storage element 4 is 4. Out-of-range reads fail instead of growing, the real accessors refuse
  // complex records, and C_MatGetPtr refuses real ones.
  EXPECT_EQ(MatGetValue(m, 2, 1), 3.0);
  EXPECT_EQ(MatGetVecValue(m, 4), 4.0);
  EXPECT_EQ(StderrOfJump([&] { MatGetPtr(m, 3, 1); }), "\nB(2x2)(3,1) : Not a suitable index in MatGetPtr().\n");
  EXPECT_EQ(StderrOfJump([&] { C_MatGetPtr(m, 1, 1); }),
            "\nB(2x2)(1,1) : Not a complex matrix in C_MatGetPtr().\n");
  Matrix* c = C_MatZDef(2);
  EXPECT_EQ(StderrOfJump([&] { MatGetPtr(c, 1, 1); }), "\n(2x2)(1,1) : Not a real matrix in MatGetPrt().\n");
  EXPECT_EQ(StderrOfJump([&] { MatGetVecPtr(c, 1); }), "\n(2x2)(1) : Not a real matrix in MatGetVecPrt().\n");
  EXPECT_EQ(m->rows, 2);  // reads never grow
  // MatFillValue also refuses a complex record.
  EXPECT_EQ(StderrOfJump([&] { MatFillValue(c, 2); }), "\nfill((2x2), 2) : Not a real matrix in MatFillValue().\n");
}

TEST_F(MatrixTest, CopyDupReshapeResize) {
  Matrix* a = Real(2, 3, {1, 2, 3, 4, 5, 6});
  // MatDup copies into new storage, so d can be reshaped without touching a.
  Matrix* d = MatDup(a);
  EXPECT_NE(d->real, a->real);
  EXPECT_EQ(Values(d), Values(a));
  // Reshape keeps storage order and only relabels the shape: entry 2 of {1,...,6} is a(1,3) = 3
  // and, in 3x2, d(2,1).
  MatReshape(d, 3, 2);
  EXPECT_EQ(MatGetValue(d, 2, 1), MatGetValue(a, 1, 3));
  // 4 x 2 = 8 entries differ from the 6 held, so the reshape is refused.
  EXPECT_EQ(StderrOfJump([&] { MatReshape(d, 4, 2); }), "\nreshape((3x2), 4, 2) : Not same size in MatReshape().\n");
  Matrix* c = C_MatZDef2(3, 2);
  // MatCopy needs the same class and the same shape: a complex destination is refused, and so is
  // 3x2 against 2x3 although both hold six entries.
  EXPECT_EQ(StderrOfJump([&] { MatCopy(c, d); }), "\nNot same class for '(3 x 2)' and '(3 x 2)' in MatCopy().\n");
  EXPECT_EQ(StderrOfJump([&] { MatCopy(d, a); }), "\nNot same size for '(3 x 2)' and '(2 x 3)' in MatCopy().\n");
  MatResize(a, 1, 2);  // shrinking keeps the top-left corner
  EXPECT_EQ(Values(a), (std::vector<double>{1, 2}));
}

TEST_F(MatrixTest, FlipShiftRotate) {
  // Each case calls a function that returns a new record, so m keeps {1,...,8} for every case
  // until the in-place swaps at the end.
  Matrix* m = Real(2, 4, {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    const char* what;
    Matrix* (*f)(const Matrix*, int);
    int k;
    std::vector<double> expected;
  } cases[] = {
      {"rotateLeft 1", MatRotateLeft, 1, {2, 3, 4, 1, 6, 7, 8, 5}},
      {"rotateLeft -1", MatRotateLeft, -1, {4, 1, 2, 3, 8, 5, 6, 7}},
      {"rotateRight 1", MatRotateRight, 1, {4, 1, 2, 3, 8, 5, 6, 7}},
      {"rotateRight 4", MatRotateRight, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"rotateLeft 6", MatRotateLeft, 6, {3, 4, 1, 2, 7, 8, 5, 6}},
      {"rotateUp 1", MatRotateUp, 1, {5, 6, 7, 8, 1, 2, 3, 4}},
      {"rotateDown -3", MatRotateDown, -3, {5, 6, 7, 8, 1, 2, 3, 4}},
      {"shiftLeft 1", MatShiftLeft, 1, {2, 3, 4, 0, 6, 7, 8, 0}},
      {"shiftLeft 4", MatShiftLeft, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"shiftLeft -2", MatShiftLeft, -2, {0, 0, 1, 2, 0, 0, 5, 6}},
      {"shiftRight 2", MatShiftRight, 2, {0, 0, 1, 2, 0, 0, 5, 6}},
      {"shiftUp 1", MatShiftUp, 1, {5, 6, 7, 8, 0, 0, 0, 0}},
      {"shiftDown 1", MatShiftDown, 1, {0, 0, 0, 0, 1, 2, 3, 4}},
      {"shiftDown 2", MatShiftDown, 2, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // Rotations wrap within each row or column and take the count modulo the length: rotateLeft 6 on
  // four columns equals rotateLeft 2, rotateDown -3 on two rows equals rotateUp 1, and a negative
  // count turns the direction round. Shifts fill vacated places with 0, so a shift by the full
  // length leaves only zeros.
  for (const Case& c : cases) EXPECT_EQ(Values(c.f(m, c.k)), c.expected) << c.what;
  EXPECT_EQ(Values(MatFlipLR(m)), (std::vector<double>{4, 3, 2, 1, 8, 7, 6, 5}));
  EXPECT_EQ(Values(MatFlipUD(m)), (std::vector<double>{5, 6, 7, 8, 1, 2, 3, 4}));
  Matrix* empty = MatDef("E", 0, 3);
  // A zero-size operand is refused even though it has columns.
  EXPECT_EQ(StderrOfJump([&] { MatShiftLeft(empty, 1); }),
            "\nshiftLeft(E(0x3), 1) : Zero-size matrix in MatShiftLeft().\n");
  // Swapping rows 1 and 2 and then columns 1 and 4 happens in place: m becomes {5,6,7,8,1,2,3,4},
  // then the outer columns exchange to give {8,6,7,5,4,2,3,1}.
  MatChangeRow(m, 1, 2);
  MatChangeColumn(m, 1, 4);
  EXPECT_EQ(Values(m), (std::vector<double>{8, 6, 7, 5, 4, 2, 3, 1}));
}

TEST_F(MatrixTest, SortIsStableWithIndex) {
  struct Case {
    // mode 0 sorts each row, 1 each column and 2 the whole matrix in storage order; index holds
    // 1-based source positions within the row, the column or the storage.
    int rows, cols, mode;
    std::vector<double> values, sorted, index;
  } cases[] = {
      {1, 3, 0, {3, 1, 2}, {1, 2, 3}, {2, 3, 1}},
      {1, 4, 0, {2, 1, 2, 1}, {1, 1, 2, 2}, {2, 4, 1, 3}},
      {4, 1, 1, {2, 1, 2, 1}, {1, 1, 2, 2}, {2, 4, 1, 3}},
      {2, 3, 0, {3, 1, 2, 0, 9, -1}, {1, 2, 3, -1, 0, 9}, {2, 3, 1, 3, 1, 2}},
      {2, 2, 1, {3, 1, 2, 0}, {2, 0, 3, 1}, {2, 2, 1, 1}},
      {2, 2, 2, {3, 1, 2, 0}, {0, 1, 2, 3}, {4, 2, 3, 1}},
      {1, 3, 0, {3, NAN, 1}, {3, NAN, 1}, {1, 2, 3}},  // NaN never compares greater or smaller
  };
  // Traced in mode 1: [[3,1],[2,0]] sorts column 1 to {2,3} from rows {2,1} and column 2 to {0,1}
  // from rows {2,1}, giving {2,0,3,1} with index {2,2,1,1}; equal values keep their order, so
  // {2,1,2,1} gives index {2,4,1,3}.
  for (const Case& c : cases) {
    Matrix* m = Real(c.rows, c.cols, c.values);
    Matrix* index = nullptr;
    Matrix* s = MatSort(m, &index, c.mode);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(s->rows, c.rows);
    std::vector<double> got = Values(s);
    for (size_t k = 0; k < got.size(); ++k) {
      // NaN never equals itself, so a NaN expectation is checked with isnan.
      if (std::isnan(c.sorted[k]))
        EXPECT_TRUE(std::isnan(got[k]));
      else
        EXPECT_EQ(got[k], c.sorted[k]) << "mode " << c.mode << " entry " << k;
    }
    EXPECT_EQ(Values(index), c.index) << "mode " << c.mode;
  }
  Matrix* z = C_MatDef("", 1, 4);
  // Complex entries are ordered by modulus, here 5, 1, 5 and 5, so i (entry 2) comes first and the
  // three of modulus 5 follow in their original order, leaving -4+3i last.
  z->comp[0] = {3, 4};
  z->comp[1] = {0, 1};
  z->comp[2] = {5, 0};
  z->comp[3] = {-4, 3};
  Matrix* index = nullptr;
  Matrix* s = MatSort(z, &index, 0);
  EXPECT_EQ(Values(index), (std::vector<double>{2, 1, 3, 4}));  // equal moduli keep their order
  EXPECT_EQ(s->comp[3].re, -4.0);
  // A 0x0 operand is refused with a zero-size message.
  EXPECT_EQ(StderrOfJump([] { MatSort(MatDef("", 0, 0), nullptr, 0); }),
            "\nsort((0x0)) : Zero-size matrix in MatSort().\n");
}

TEST_F(MatrixTest, RampsByRepeatedAddition) {
  struct Case {
    double start, end, step;
  } cases[] = {{0, 1, 0.1}, {0, 0.3, 0.1}, {1, -1, -0.25}, {5, 5, 1}, {1, 5, 0}, {1, 3, -1}, {3, 1, 1}, {-2, 7, 3}};
  for (const Case& c : cases) {
    // Each ramp is compared with an expectation built the same way, start plus step added k times,
    // so the values must match exactly.
    Matrix* r = MatRampDef(c.start, c.end, c.step);
    ASSERT_EQ(r->rows, 1);
    long n;
    // Expected length: 0 when the step points away from end, 1 when the step is zero, otherwise
    // the truncated |end - start| / step plus one; -2:3:7 gives 9 / 3 + 1 = 4 entries: -2, 1, 4,
    // 7.
    if ((c.end - c.start > 0 && c.step < 0) || (c.end - c.start < 0 && c.step > 0))
      n = 0;
    else
      n = c.step == 0 ? 1 : static_cast<long>(std::fabs((c.end - c.start) / c.step)) + 1;
    ASSERT_EQ(MatCount(r), n) << c.start << ":" << c.step << ":" << c.end;
    double x = c.start;
    for (long k = 0; k < n; ++k, x += c.step) EXPECT_EQ(r->real[k], x) << k;
  }
  Matrix* tenth = MatRampDef(0, 1, 0.1);
  EXPECT_NE(tenth->real[10], 1.0);  // ten additions of 0.1 fall short of 1
  // In doubles 0.3 / 0.1 comes out just under 3, so the truncated count is 2 and the ramp stops at
  // 0.2 with three entries.
  EXPECT_EQ(MatCount(MatRampDef(0, 0.3, 0.1)), 3);
}

TEST_F(MatrixTest, ConversionsPartsDiagonals) {
  Matrix* m = Real(2, 2, {1, -2, 3, 1e-12});
  // MatRealToComp copies each real into a complex entry with zero imaginary part.
  Matrix* c = MatRealToComp(m);
  EXPECT_EQ(c->cls, MAT_COMPLEX);
  EXPECT_EQ(c->comp[1].re, -2.0);
  EXPECT_EQ(c->comp[1].im, 0.0);
  c->comp[1].im = 7;
  // After the imaginary part 7 is set on entry 1, the real part still equals m and the imaginary
  // part shows the 7 alone.
  EXPECT_EQ(Values(MatRealPart(c)), Values(m));
  EXPECT_EQ(Values(MatImagPart(c)), (std::vector<double>{0, 7, 0, 0}));
  EXPECT_EQ(StderrOfJump([&] { MatImagPart(m); }), "\nIm((2x2)) : Not a complex matrix in MatImagPart().\n");
  // Entries with magnitude below the tolerance become 0: 1e-12 is under 1e-9, and the others stay.
  EXPECT_EQ(Values(MatRoundToZero(m, 1e-9)), (std::vector<double>{1, -2, 3, 0}));
  // A length-2 vector on diagonal k makes a square of side 2 + |k|: k = 1 puts 1 and 2 at (1,2)
  // and (2,3), and k = -1 puts them at (2,1) and (3,2); a row vector and a column vector are both
  // accepted.
  EXPECT_EQ(Values(MatVecToDiag2(Real(1, 2, {1, 2}), 1)), (std::vector<double>{0, 1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(Values(MatVecToDiag2(Real(2, 1, {1, 2}), -1)), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 2, 0}));
  Matrix* sq = Real(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Values(MatDiagToVec(sq)), (std::vector<double>{1, 5, 9}));
  // Diagonal k of the 3x3 is read above the main one for positive k and below for negative: k = 1
  // gives (1,2), (2,3) = {2, 6}, and k = -2 gives only (3,1) = 7.
  EXPECT_EQ(Values(MatDiagToVec2(sq, 1)), (std::vector<double>{2, 6}));
  EXPECT_EQ(Values(MatDiagToVec2(sq, -2)), (std::vector<double>{7}));
  // MatVecToDiag refuses an operand that is not a vector.
  EXPECT_EQ(StderrOfJump([&] { MatVecToDiag(m); }), "\nvec2diag((2x2)) : Not a vector in MatVecToDiag().\n");
  MatSetZero(sq);
  EXPECT_EQ(Values(sq), std::vector<double>(9, 0.0));
}

namespace {
// Numerical Recipes ran2 and the polar normal deviate, written out on their own
// as the reference for the interpreter's generators. Both streams share the
// shuffle table and the second generator, as the interpreter's do.
struct RefGenerators {
  // idum2, iy and the 32-entry table iv are shared by both streams; useed and nseed are each
  // stream's seed, and a value of 0 or below makes ran2 rebuild the shared state on the next draw;
  // spare holds the second deviate of a polar pair while have_spare is set.
  long idum2 = 123456789, iy = 0, iv[32] = {};
  long useed = -1, nseed = -1;
  bool have_spare = false;
  double spare = 0;

  // Reseeding turns the seed positive (0 becomes 1), steps the first generator 40 times and keeps
  // the last 32 values in iv. Each draw then steps both generators, picks a table slot from the
  // previous output iy, replaces that slot with the first generator's value and scales iy into (0,
  // 1).
  double ran2(long* idum) {
    const long IM1 = 2147483563, IM2 = 2147483399, IMM1 = IM1 - 1, IA1 = 40014, IA2 = 40692, IQ1 = 53668,
               IQ2 = 52774, IR1 = 12211, IR2 = 3791, NTAB = 32, NDIV = 1 + IMM1 / NTAB;
    long k;
    if (*idum <= 0) {
      if (-(*idum) < 1)
        *idum = 1;
      else
        *idum = -(*idum);
      idum2 = (*idum);
      for (long j = NTAB + 7; j >= 0; j--) {
        // Splitting the seed by IQ1 (Schrage's method) forms IA1 * idum modulo IM1 without
        // overflowing a long.
        k = (*idum) / IQ1;
        *idum = IA1 * (*idum - k * IQ1) - k * IR1;
        if (*idum < 0) *idum += IM1;
        if (j < NTAB) iv[j] = *idum;
      }
      iy = iv[0];
    }
    k = (*idum) / IQ1;
    *idum = IA1 * (*idum - k * IQ1) - k * IR1;
    if (*idum < 0) *idum += IM1;
    k = idum2 / IQ2;
    idum2 = IA2 * (idum2 - k * IQ2) - k * IR2;
    if (idum2 < 0) idum2 += IM2;
    // The slot stays below NTAB because NDIV is one more than IMM1 / NTAB.
    long j = iy / NDIV;
    iy = iv[j] - idum2;
    iv[j] = *idum;
    // A combined value below 1 is raised by IMM1, which keeps iy positive, so the output is never
    // 0.
    if (iy < 1) iy += IMM1;
    double temp = (1.0 / IM1) * iy;
    // 1 - 2^-53 is the largest double below 1, so the result is capped short of 1.
    return temp > 1.0 - std::ldexp(1.0, -53) ? 1.0 - std::ldexp(1.0, -53) : temp;
  }
  double uniform() { return ran2(&useed); }
  // Polar method: points are drawn from the open square (-1, 1)^2 until one lies strictly inside
  // the unit circle and off the origin, then both coordinates are scaled by sqrt(-2 ln rsq / rsq);
  // the first is returned and the second kept for the next call.
  double normal() {
    if (have_spare) {
      have_spare = false;
      return spare;
    }
    double v1, v2, rsq;
    do {
      v1 = 2.0 * ran2(&nseed) - 1.0;
      v2 = 2.0 * ran2(&nseed) - 1.0;
      rsq = v1 * v1 + v2 * v2;
    } while (rsq >= 1.0 || rsq == 0.0);
    double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
    spare = v2 * fac;
    have_spare = true;
    return v1 * fac;
  }
};
}  // namespace

TEST_F(MatrixTest, GeneratorsFollowRan2AndPolarBoxMuller) {
  // Both streams are checked draw by draw against the reference. The reference seeds are stored
  // negated so that its first draws reinitialise, and RandnGetSeed reports 3 for the seed -3.
  RandSetSeed(7);
  RandnSetSeed(-3);
  EXPECT_EQ(RandGetSeed(), 7);
  EXPECT_EQ(RandnGetSeed(), 3);
  RefGenerators ref;
  ref.useed = -7;
  ref.nseed = -3;
  // Interleaved draws: the second stream's first draw re-initialises the shared table.
  for (const char* order : {"uuunnnunun", "nnuuuunnnn"}) {
    // The second order goes on from the state the first left, without reseeding either side.
    for (const char* p = order; *p; ++p) {
      if (*p == 'u')
        EXPECT_EQ(RandUniform(), ref.uniform()) << order;
      else
        EXPECT_EQ(RandNormal(), ref.normal()) << order;
    }
  }
  RandSetSeed(12345);
  ref.useed = -12345;
  Matrix* r = MatRandDef(3, 4);
  // MatRandDef fills its 12 entries in storage order with consecutive uniform draws, each strictly
  // between 0 and 1.
  for (long k = 0; k < 12; ++k) {
    double expected = ref.uniform();
    EXPECT_EQ(r->real[k], expected) << k;
    EXPECT_GT(r->real[k], 0.0);
    EXPECT_LT(r->real[k], 1.0);
  }
  RandnSetSeed(99);
  ref.nseed = -99;
  // The two orders above make 5 + 6 = 11 normal draws, leaving one spare in the reference;
  // clearing it matches RandnSetSeed, after which MatRandnDef must start from a fresh pair.
  ref.have_spare = false;
  Matrix* n = MatRandnDef(2, 3);
  for (long k = 0; k < 6; ++k) EXPECT_EQ(n->real[k], ref.normal()) << k;
  RandSetSeed(0);  // seed 0 starts like seed 1
  // The reference ran2 makes the same choice, turning a seed of 0 into 1.
  double first = RandUniform();
  RandSetSeed(1);
  EXPECT_EQ(RandUniform(), first);
}

TEST_F(MatrixTest, PrintEmptyHeaderAlone) {
  // An empty matrix prints only its header line, with the shape padded in fixed-width fields; an
  // empty name prints as ans, the flavour picks Matrix, Index or Array, and a complex record adds
  // the Co prefix.
  EXPECT_EQ(Printed(MatDef("", 0, 3), MAT_FLAVOUR_MATRIX), " ===  ans  (   0  x   3)  Matrix  ===\n");
  EXPECT_EQ(Printed(MatDef("idx", 1, 0), MAT_FLAVOUR_INDEX), " ===  idx  (   1  x   0)  Index  ===\n");
  EXPECT_EQ(Printed(C_MatDef("", 0, 0), MAT_FLAVOUR_ARRAY), " ===  ans  (   0  x   0)  CoArray  ===\n");
}

TEST_F(MatrixTest, PrintRealInBlocksOfFour) {
  // Real columns print four to a block, each value with eight digits after the point and an
  // exponent, so the fifth column opens a second block with its own column header.
  Matrix* m = Real(2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, -10}, "A");
  EXPECT_EQ(Printed(m, MAT_FLAVOUR_MATRIX),
            " ===  A  (   2  x   5)  Matrix  ===\n"
            "            (  1)           (  2)           (  3)           (  4)     \n"
            " (  1)  1.00000000E+00  2.00000000E+00  3.00000000E+00  4.00000000E+00\n"
            " (  2)  6.00000000E+00  7.00000000E+00  8.00000000E+00  9.00000000E+00\n"
            "            (  5)     \n"
            " (  1)  5.00000000E+00\n"
            " (  2) -1.00000000E+01\n");
  // NaN and the infinities print as words, right-aligned in the same width as the numbers.
  Matrix* special = Real(1, 3, {NAN, INFINITY, -INFINITY});
  EXPECT_EQ(Printed(special, MAT_FLAVOUR_ARRAY),
            " ===  ans  (   1  x   3)  Array  ===\n"
            "            (  1)           (  2)           (  3)     \n"
            " (  1)             NaN             Inf            -Inf\n");
  // The Index flavour changes only the header word; the values keep the exponent format.
  Matrix* index = Real(1, 1, {2});
  EXPECT_EQ(Printed(index, MAT_FLAVOUR_INDEX),
            " ===  ans  (   1  x   1)  Index  ===\n"
            "            (  1)     \n"
            " (  1)  2.00000000E+00\n");
}

TEST_F(MatrixTest, PrintComplexInBlocksOfTwo) {
  // Each complex column takes a real field and an imaginary field side by side under a bracketed
  // header, so only two columns fit in a block and the third starts a new one; a NaN part prints
  // as a word, as for reals.
  Matrix* m = C_MatDef("Z", 1, 3);
  m->comp[0] = {1, -2};
  m->comp[1] = {0.5, NAN};
  m->comp[2] = {-INFINITY, 1e-5};
  EXPECT_EQ(Printed(m, MAT_FLAVOUR_MATRIX),
            " ===  Z  (   1  x   3)  CoMatrix  ===\n"
            "        [ (  1)-Real      (  1)-Imag ]  [ (  2)-Real      (  2)-Imag ]\n"
            " (  1)  1.00000000E+00 -2.00000000E+00  5.00000000E-01             NaN\n"
            "        [ (  3)-Real      (  3)-Imag ]\n"
            " (  1)            -Inf  1.00000000E-05\n");
}

namespace {
// Stand-in polynomial and rational elements that count their lives, so the
// element ownership rules of classes 2 to 5 can be checked before the real
// Polynomial and Rational modules exist. They are handed out as opaque pointers.
struct FakeElem {
  // The last flag set through a set_flag hook; the tests expect OBJ_POLY_ELEMENT or
  // OBJ_RAT_ELEMENT once an element belongs to a matrix.
  int flag = 0;
  ComplexValue value{0, 0};
  int degree = -1;  // -1: empty
  // complex comes from the cx argument or from the copied element; rational is set only by the
  // rat_ hooks.
  bool complex = false;
  bool rational = false;
};
std::set<FakeElem*>* g_live = nullptr;
// Released stand-ins are freed only when the test ends: a freed one's address
// could come back from the next `new`, and a check that an element is gone
// would then see its successor.
std::vector<FakeElem*>* g_released = nullptr;

FakeElem* NewFake(ComplexValue v, int degree, bool complex, bool rational) {
  auto* e = new FakeElem{0, v, degree, complex, rational};
  g_live->insert(e);
  return e;
}
FakeElem* F(const void* p) { return static_cast<FakeElem*>(const_cast<void*>(p)); }
// Fails the test if the element is not live, which catches a double release or a pointer no hook
// made; ASSERT_EQ returns on failure, so such an element is neither erased nor queued.
void Release(const void* p) {
  ASSERT_EQ(g_live->count(F(p)), 1u) << "released twice or never made";
  g_live->erase(F(p));
  g_released->push_back(F(p));
}

class ElementHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_mat_element_hooks;
    g_live = &live_;
    g_released = &released_;
    MatElementHooks& h = g_mat_element_hooks;
    // An empty polynomial has degree -1; a constant has degree 0 and carries its value and complex
    // flag.
    h.poly_empty = [] { return reinterpret_cast<Polynomial*>(NewFake({0, 0}, -1, false, false)); };
    h.poly_const = [](ComplexValue c, bool cx) { return reinterpret_cast<Polynomial*>(NewFake(c, 0, cx, false)); };
    h.poly_copy = [](const Polynomial* p) {
      const FakeElem* e = F(p);
      return reinterpret_cast<Polynomial*>(NewFake(e->value, e->degree, e->complex, false));
    };
    h.poly_release = [](Polynomial* p) { Release(p); };
    h.poly_set_flag = [](Polynomial* p, int flag) { F(p)->flag = flag; };
    h.rat_empty = [] { return reinterpret_cast<Rational*>(NewFake({0, 0}, -1, false, true)); };
    h.rat_const = [](ComplexValue c, bool cx) { return reinterpret_cast<Rational*>(NewFake(c, 0, cx, true)); };
    // Converting a polynomial keeps its value and degree and marks the result rational.
    h.rat_from_poly = [](const Polynomial* p) {
      const FakeElem* e = F(p);
      return reinterpret_cast<Rational*>(NewFake(e->value, e->degree, e->complex, true));
    };
    h.rat_copy = [](const Rational* r) {
      const FakeElem* e = F(r);
      return reinterpret_cast<Rational*>(NewFake(e->value, e->degree, e->complex, true));
    };
    h.rat_release = [](Rational* r) { Release(r); };
    h.rat_set_flag = [](Rational* r, int flag) { F(r)->flag = flag; };
  }
  void TearDown() override {
    // Records released to the pool keep their elements alive, so each pooled slot is looked up by
    // 6 * n plus the class, as the loops do, then taken back with a constructor of that size and
    // destroyed; only then can live_ be checked.
    SweepTemporaries();
    // Empty the pools of the sizes used here so no stand-in element outlives the test.
    for (int n : {1, 2, 4, 6, 8, 9})
      for (auto def : {P_MatDef, R_MatDef})
        while (MatTable.SlotCount(6 * static_cast<size_t>(n) + (def == P_MatDef ? MAT_POLY : MAT_RAT)) > 0)
          MatDestroy(def("", 1, n));
    for (int n : {1, 2, 4, 6, 8, 9})
      for (int cls : {MAT_CPOLY, MAT_CRAT})
        while (MatTable.SlotCount(6 * static_cast<size_t>(n) + cls) > 0) {
          // The complex polynomial and rational classes have no constructor here, so a record of
          // such a class is made by MatDefClassForTest.
          Matrix* m = MatDefClassForTest(n, cls);
          MatDestroy(m);
        }
    EXPECT_TRUE(live_.empty()) << live_.size() << " element(s) left alive";
    g_mat_element_hooks = saved_;
    g_live = nullptr;
    for (FakeElem* e : released_) delete e;
    g_released = nullptr;
  }
  // Relabels an empty 0x0 polynomial or rational prototype, which holds no elements to disagree
  // with its new class, as MAT_CPOLY or MAT_CRAT, and asks MatSameClassDef for a 1 x n record of
  // that class; the prototype is then undone.
  static Matrix* MatDefClassForTest(int n, int cls) {
    Matrix* proto = cls == MAT_CPOLY ? P_MatDef("", 0, 0) : R_MatDef("", 0, 0);
    proto->cls = cls;
    Matrix* m = MatSameClassDef(proto, 1, n);
    MatUndef(proto);
    return m;
  }
  MatElementHooks saved_;
  std::set<FakeElem*> live_;
  std::vector<FakeElem*> released_;
};
}  // namespace

TEST_F(ElementHooksTest, PolynomialMatrixOwnsOneElementPerEntry) {
  Matrix* p = P_MatDef("P", 2, 3);
  ASSERT_EQ(p->cls, MAT_POLY);
  for (long k = 0; k < 6; ++k) {
    EXPECT_EQ(F(p->poly[k])->degree, -1);
    EXPECT_EQ(F(p->poly[k])->flag, OBJ_POLY_ELEMENT);
  }
  EXPECT_EQ(live_.size(), 6u);
  // A released polynomial matrix keeps n fresh empty elements in the pool.
  Polynomial* before = p->poly[0];
  F(before)->degree = 4;
  // Undoing the record releases its elements, the edited one among them, and leaves six new empty
  // ones with it in the pool, so the live count stays 6.
  MatUndef(p);
  EXPECT_EQ(live_.size(), 6u);
  EXPECT_EQ(live_.count(F(before)), 0u);
  // A 3x2 request also needs six elements and gets the same pooled record back, with empty
  // elements.
  Matrix* again = P_MatDef("", 3, 2);
  EXPECT_EQ(again, p);
  EXPECT_EQ(F(again->poly[0])->degree, -1);
  // Copies never share elements.
  Matrix* dup = MatDup(again);
  for (long k = 0; k < 6; ++k) EXPECT_NE(dup->poly[k], again->poly[k]);
  // The duplicate makes six copies of its own, which doubles the live count to 12.
  EXPECT_EQ(live_.size(), 12u);
  MatSetZero(dup);
  EXPECT_EQ(F(dup->poly[5])->degree, 0);
  EXPECT_EQ(live_.size(), 12u);
}

TEST_F(ElementHooksTest, PromotionOnStoreAndGrowth) {
  Matrix* m = Real(1, 2, {1, 2});
  Polynomial* p = reinterpret_cast<Polynomial*>(NewFake({0, 0}, 3, false, false));
  MatSetAnyVecPolyValue(m, 4, p);  // real 1 x 2 -> polynomial 1 x 4
  ASSERT_EQ(m->cls, MAT_POLY);
  ASSERT_EQ(m->cols, 4);
  // The existing reals become degree-0 polynomials holding their values, the new third place a
  // zero polynomial, and the fourth place a copy of p, not p itself.
  EXPECT_EQ(F(m->poly[0])->value.re, 1.0);
  EXPECT_EQ(F(m->poly[0])->degree, 0);
  EXPECT_EQ(F(m->poly[2])->degree, 0);  // new places are zero polynomials
  EXPECT_EQ(F(m->poly[3])->degree, 3);
  EXPECT_NE(m->poly[3], p);  // a copy is stored
  // A complex value moves the whole matrix to complex-coefficient polynomials, and every element
  // is marked complex.
  MatSetAnyCompValue(m, 1, 1, {0, 1});  // complex into a real-coefficient matrix
  EXPECT_EQ(m->cls, MAT_CPOLY);
  EXPECT_TRUE(F(m->poly[0])->complex);
  Rational* r = reinterpret_cast<Rational*>(NewFake({5, 0}, 0, false, true));
  // Storing the rational makes every element rational while the class keeps the complex kind from
  // the step before; (2,1) of the grown 2x4 is storage entry 4.
  MatSetAnyRatValue(m, 2, 1, r);  // polynomial -> rational matrix, growing to 2 x 4
  EXPECT_EQ(m->cls, MAT_CRAT);
  EXPECT_EQ(m->rows, 2);
  EXPECT_TRUE(F(m->rat[1])->rational);
  EXPECT_EQ(F(m->rat[4])->value.re, 5.0);
  EXPECT_EQ(F(m->rat[4])->flag, OBJ_RAT_ELEMENT);
  // p and r were made by the test, and only copies went into the matrix, so the test releases the
  // originals itself.
  Release(p);
  Release(r);
  Matrix* index = nullptr;
  // Sort accepts only real and complex records.
  EXPECT_EQ(StderrOfJump([&] { MatSort(m, &index, 0); }), "\nsort((2x4)) : Incorrect class matrix in MatSort().\n");
}

TEST_F(ElementHooksTest, PrintPolynomialCellsCentredAndSplit) {
  // The text hook returns s+1 for degree 0 and 40 letters otherwise; entry (1,2) stays empty at
  // degree -1 and so gets the long text.
  g_mat_element_hooks.poly_text = [](const Polynomial* p) {
    return F(p)->degree == 0 ? std::string("s+1") : std::string(40, 'a');
  };
  Matrix* m = P_MatDef("", 1, 2);
  Polynomial* c = g_mat_element_hooks.poly_const({1, 0}, false);
  // The matrix stores a copy of c, so the constant is released right after.
  P_MatSetValue(m, 1, 1, c);
  Release(c);
  const std::string blank34(34, ' ');
  // Cells are 34 wide: s+1 leaves 31 spaces, 15 before and 16 after. The 40-letter text fills 34
  // places on the first line and carries 6 letters, padded to 34, onto a second line whose first
  // cell is blank.
  std::string first_cell = std::string(15, ' ') + "s+1" + std::string(16, ' ');
  EXPECT_EQ(Printed(m, MAT_FLAVOUR_ARRAY),
            " ===  ans  (   1  x   2)  PoArray  ===\n"
            "      [              (  1)               ]  [              (  2)               ]\n"
            " (  1) " + first_cell + "    " + std::string(34, 'a') + "\n"
            "       " + blank34 + "    " + std::string(6, 'a') + std::string(28, ' ') + "\n");
}
