// Matrix arithmetic and sub-matrix primitives on records.
#include <gtest/gtest.h>

#include <vector>

#include "classes/matrix.h"
#include "operators/matrix_arith.h"
#include "operators/submatrix.h"

namespace {
// A real matrix filled in row-major order from values, as in the other test files.
Matrix* Make(int rows, int cols, std::vector<double> values) {
  Matrix* m = MatDef("", rows, cols);
  for (size_t k = 0; k < values.size(); ++k) m->real[k] = values[k];
  return m;
}
std::vector<double> Values(const Matrix* m) { return std::vector<double>(m->real, m->real + MatCount(m)); }
}  // namespace

TEST(MatrixArith, ElementwiseAndProducts) {
  MatInit();
  Matrix* a = Make(2, 2, {1, 2, 3, 4});
  Matrix* b = Make(2, 2, {5, 6, 7, 8});
  struct Case { Matrix* result; std::vector<double> expected; };
  // MatMul of [[1,2],[3,4]] and [[5,6],[7,8]] starts with 1*5 + 2*7 = 19; MatPow(a, 3) is the
  // matrix cube; MatSub_double(a, 10, 1) yields 10 - a, with the scalar on the left; "==" gives 1
  // where entries match and 0 elsewhere.
  const Case cases[] = {
      {MatAdd(a, b), {6, 8, 10, 12}},        {MatSub(a, b), {-4, -4, -4, -4}},
      {MatMul(a, b), {19, 22, 43, 50}},      {MatMulElem(a, b), {5, 12, 21, 32}},
      {MatTrans(a), {1, 3, 2, 4}},           {MatPow(a, 3), {37, 54, 81, 118}},
      {MatPowElem(a, -2), {1, 0.25, 1.0 / 9, 1.0 / 16}},
      {MatSub_double(a, 10, 1), {9, 8, 7, 6}}, {MatCompareElem(a, b, "max"), {5, 6, 7, 8}},
      {MatCompareElem(a, Make(2, 2, {1, 0, 3, 5}), "=="), {1, 0, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Values(c.result), c.expected);
  EXPECT_TRUE(MatEqual(a, Make(2, 2, {1, 2, 3, 4})));
  EXPECT_FALSE(MatIsZero(a));
}

TEST(MatrixArith, MixedKindsBecomeComplex) {
  MatInit();
  Matrix* a = Make(1, 2, {1, 2});
  // Adding i to a real matrix gives a complex result, so entry 2 becomes 2+i.
  Matrix* c = MatAdd_Complex(a, CV(0, 1));
  ASSERT_EQ(c->cls, MAT_COMPLEX);
  EXPECT_EQ(c->comp[1].re, 2);
  EXPECT_EQ(c->comp[1].im, 1);
  // The conjugate transpose of the 1x2 is 2x1, with the imaginary parts negated.
  Matrix* t = MatConjTrans(c);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->comp[0].im, -1);
}

TEST(Submatrix, ExtractionStoresAndDeletion) {
  MatInit();
  Matrix* a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  // Rows 1 to 2 and columns 2 to 3 of [[1,2,3],[4,5,6]].
  EXPECT_EQ(Values(MatCut(a, 1, 2, 2, 3)), (std::vector<double>{2, 3, 5, 6}));
  Matrix* idx = Make(1, 2, {1, 4});
  // Indices 1 and 4 are storage-order positions into a, which pick 1 and 4.
  Matrix* col = MatGetVecSubMatrix(a, idx);
  EXPECT_EQ(col->rows, 2);  // not a row vector: the gather is a column
  EXPECT_EQ(Values(col), (std::vector<double>{1, 4}));
  // First the 1-based positions of the non-zero entries, then the numbers from 1 to 4 that are
  // missing from {3, 1}.
  EXPECT_EQ(Values(MatIndexOneElem(Make(1, 4, {0, 1, 1, 0}))), (std::vector<double>{2, 3}));
  EXPECT_EQ(Values(MatComplementIndex(Make(1, 2, {3, 1}), 1, 4)), (std::vector<double>{2, 4}));

  Matrix* g = Make(2, 2, {1, 2, 3, 4});
  MatSetVecSubMatrix(g, Make(1, 1, {7}), Make(1, 1, {9}));  // grows to ceil(7 / 2) rows
  EXPECT_EQ(g->rows, 4);
  EXPECT_EQ(g->real[6], 9);

  Matrix* d = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // An empty value deletes: row 2 of the 3x3 is removed, leaving the 2x3 {1,2,3,7,8,9} that the
  // block read at the end uses.
  MatSetSubMatrix(d, Make(1, 1, {2}), Make(1, 3, {1, 2, 3}), MatDef("", 0, 0));
  EXPECT_EQ(Values(d), (std::vector<double>{1, 2, 3, 7, 8, 9}));
  Matrix* e = Make(2, 2, {1, 2, 3, 4});
  // Deleting storage entries 2 and 3 of [[1,2],[3,4]] leaves 1 and 4 in one column.
  MatSetVecSubMatrix(e, Make(1, 2, {2, 3}), MatDef("", 0, 0));
  EXPECT_EQ(e->cols, 1);
  EXPECT_EQ(Values(e), (std::vector<double>{1, 4}));

  Matrix* p = Make(1, 1, {1});
  // Putting a 1x1 block at (2,3) of a 1x1 grows it to 2x3, with zeros between.
  MatPut(p, 2, 3, Make(1, 1, {5}));
  EXPECT_EQ(p->rows, 2);
  EXPECT_EQ(p->cols, 3);
  EXPECT_EQ(Values(p), (std::vector<double>{1, 0, 0, 0, 0, 5}));
  EXPECT_EQ(Values(MatCatColumn(Make(1, 2, {1, 2}), Make(1, 2, {3, 4}))), (std::vector<double>{1, 2, 3, 4}));
  // d is the 2x3 left by the row deletion, so row 1, column 2 holds 2.
  EXPECT_EQ(Values(MatGetBlockSubMatrix(d, Make(1, 1, {1}), Make(1, 1, {2}), 1, 1)), (std::vector<double>{2}));
}
