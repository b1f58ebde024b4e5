// Positions and lengths at the ends of the Integer range: series handed to the
// sub-matrix primitives without being built, and reading a line with a huge limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "operators/submatrix.h"
#include "test_support.h"

namespace {
std::vector<long> Built(const Matrix* m) {
  std::vector<long> v;
  for (long k = 0; k < MatCount(m); ++k) v.push_back(static_cast<long>(m->real[k]));
  return v;
}
}  // namespace

// A series described by its ends lists exactly what MakeSeries builds.
TEST(ValSeries, DescribesWhatMakeSeriesBuilds) {
  MatInit();
  struct Case { long start, end, step; };
  const Case cases[] = {{1, 5, 1},   {5, 1, -1}, {1, 10, 3}, {10, 1, -4}, {3, 3, 0}, {3, 5, 0},
                        {1, 5, -1},  {5, 1, 1},  {-3, 3, 2}, {7, 7, 5},   {2, 9, 7}, {9, 2, -8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ":" + std::to_string(c.step) + ":" + std::to_string(c.end));
    Matrix* built = MakeSeries(c.start, c.end, c.step);
    const IndexList series = IndexList::Series(c.start, c.end, c.step);
    const std::vector<long> expected = Built(built);
    EXPECT_EQ(series.Build(), expected);
    ASSERT_EQ(series.size(), static_cast<long>(expected.size()));
    if (!expected.empty()) {
      EXPECT_EQ(series.min(), *std::min_element(expected.begin(), expected.end()));
      EXPECT_EQ(series.max(), *std::max_element(expected.begin(), expected.end()));
    }
    EXPECT_EQ(series.Describe(), "(1x" + std::to_string(expected.size()) + ")");
    MatUndef(built);
  }
}

// Lengths and ends beyond the Integers are exact, and a primitive refuses such
// a series by its ends: nothing of its length is ever stored.
TEST(ValSeries, FarOutsideIsJudgedByItsEnds) {
  MatInit();
  const IndexList down = IndexList::Series(2, -2147483647L, -1);
  EXPECT_EQ(down.size(), 2147483650L);
  EXPECT_EQ(down.min(), -2147483647L);
  EXPECT_EQ(down.max(), 2);
  Matrix* v = MatDef("v", 1, 3);
  EXPECT_EQ(StderrOfJump([&] { MatGetVecSubMatrix(v, IndexList::Series(2147483647L, 1, -1)); }),
            "\nv(1x3)((1x2147483647)) : Index is out of range in MatGetVecSubMatrix().\n");
  EXPECT_EQ(StderrOfJump([&] { MatSetVecSubMatrix(v, IndexList::Series(1, 2147483647L, 1), MatDef("", 0, 0)); }),
            "\nv(1x3)((1x2147483647)) = (0x0) : Index is out of range in MatSetVecSubMatrix().\n");
  EXPECT_EQ(MatCount(v), 3);
}

// A line limit of the Integers' size reads what is there, as fgets with room
// for that many characters would.
TEST(ValStrings, LineLimitDoesNotSizeTheRead) {
  kxStringInit();
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fputs("ab\ncdef", fp);
  std::rewind(fp);
  struct Case { int limit; const char* expected; };
  const Case cases[] = {{INT_MAX, "ab\n"}, {2, "cd"}, {0, ""}, {INT_MAX, "ef"}, {INT_MAX, ""}};
  for (const Case& c : cases) {
    kxString* s = kxStringFgetsStream(fp, c.limit);
    EXPECT_STREQ(s->text, c.expected) << "limit " << c.limit;
    kxStringUndef(s);
  }
  std::fclose(fp);
}
