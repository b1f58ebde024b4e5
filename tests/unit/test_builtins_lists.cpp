// Builtins that give Lists (size, sort, maximum and minimum, lu, lu_p, qr,
// qr_p), the List builtins (makelist, appendlist, typeof), and the matrix
// forms of max, min, conj and diag, called as the call instruction calls them.
// The factorisations are checked by rebuilding their operand.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "driver/init.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/matrix_arith.h"

namespace {

// Calls List-giving builtins directly after a full interpreter_init, keeping each call's stderr so
// tests can match error messages.
class ListBuiltinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { interpreter_init(); }
  // As in BuiltinTest: the leftover anonymous Symbols go with their values first.
  void TearDown() override {
    release_all_anonymous();
    SweepTemporaries();
  }

  // status keeps -2 when the handler raised; err holds whatever the call wrote to stderr,
  // including the message of a raise.
  struct Outcome {
    int status = -2;
    bool raised = false;
    std::string err;
    Symbol* result = nullptr;
  };

  // The out cell is always passed, since every name run here is a function; only stderr is
  // captured.
  static Outcome Run(const char* name, std::vector<Symbol*> args) {
    Outcome o;
    Symbol* builtin = lookup(name);
    EXPECT_NE(builtin, nullptr) << name;
    std::vector<StackCell> cells;
    for (Symbol* s : args) cells.push_back(StackCell{s});
    o.result = new_real(0.0);
    StackCell out{o.result};
    g_builtin_current = builtin;
    testing::internal::CaptureStderr();
    try {
      o.status = builtin->u.builtin(static_cast<int>(cells.size()), cells.data(), &out);
    } catch (const KivoJump&) {
      o.raised = true;
    }
    // Read after the catch, so a raised error's message is in err.
    o.err = testing::internal::GetCapturedStderr();
    return o;
  }
  static Symbol* Call(const char* name, std::vector<Symbol*> args) {
    Outcome o = Run(name, std::move(args));
    EXPECT_FALSE(o.raised) << name << ": " << o.err;
    EXPECT_EQ(o.status, 0) << name;
    return o.result;
  }
  // A result of another class fails the expectation and gives null.
  static List* CallList(const char* name, std::vector<Symbol*> args) {
    Symbol* s = Call(name, std::move(args));
    EXPECT_EQ(s->cls, CLS_LIST) << name;
    return s->cls == CLS_LIST ? s->u.list : nullptr;
  }

  // A real matrix value of class `cls` from rows of numbers.
  static Symbol* Mat(std::initializer_list<std::initializer_list<double>> rows, int cls = CLS_MATRIX) {
    // Row and column counts come from the outer list and its first row, so Mat({}) is 0 x 0.
    // Values fill the record row by row: in [[1, 2], [3, 4]], the 3 lands at index 2.
    int r = static_cast<int>(rows.size()), c = r ? static_cast<int>(rows.begin()->size()) : 0;
    Matrix* m = MatDef("", r, c);
    long k = 0;
    for (auto row : rows)
      for (double v : row) m->real[k++] = v;
    SymbolValue u{};
    u.mat = m;
    return install("", cls, u);
  }
  // Complex values go into the record in the order given.
  static Symbol* CMat(int rows, int cols, std::initializer_list<ComplexValue> values) {
    Matrix* m = C_MatDef("", rows, cols);
    long k = 0;
    for (ComplexValue v : values) m->comp[k++] = v;
    SymbolValue u{};
    u.mat = m;
    return install("", CLS_MATRIX, u);
  }
  static Symbol* ListOf(List* l) {
    SymbolValue u{};
    u.list = l;
    return install("", CLS_LIST, u);
  }
  static Symbol* Str(const char* text) {
    SymbolValue u{};
    u.str = kxStringFromText(text);
    return install("", CLS_STRING, u);
  }

  // Element i (1-based) of a list of matrices.
  static Matrix* Part(List* l, int i) { return l->elements[i - 1].mat; }
  // Largest elementwise distance between two records, the modulus of the difference when a is
  // complex; a's class and count drive the loop, and shapes are checked only by expectation.
  static double MaxAbsDiff(const Matrix* a, const Matrix* b) {
    EXPECT_EQ(a->rows, b->rows);
    EXPECT_EQ(a->cols, b->cols);
    double worst = 0.0;
    for (long k = 0, n = MatCount(a); k < n; ++k) {
      double d = a->cls == MAT_COMPLEX ? std::hypot(a->comp[k].re - b->comp[k].re, a->comp[k].im - b->comp[k].im)
                                       : std::fabs(a->real[k] - b->real[k]);
      if (!(d <= worst)) worst = d;  // NaN propagates
    }
    return worst;
  }
};

// lu rebuilds A as (P'L)U and lu_p gives P*A = L*U, for square, tall, wide and
// complex operands; qr and qr_p rebuild A (times P) with an orthogonal Q.
TEST_F(ListBuiltinTest, FactorisationsRebuildTheirOperand) {
  // A square 3 x 3, a tall 4 x 2, a wide 2 x 4 and a complex 2 x 2 operand.
  const std::vector<Symbol*> operands = {
      Mat({{1, 2, 0}, {4, 1, 3}, {2, 6, 1}}),
      Mat({{2, -1}, {7, 3}, {1, 5}, {-4, 0}}),
      Mat({{0, 3, 1, 2}, {5, 1, 1, 0}}),
      CMat(2, 2, {{1, 1}, {2, 0}, {0, -3}, {4, 2}}),
  };
  for (Symbol* a : operands) {
    const Matrix* A = a->u.mat;
    List* lu = CallList("lu", {a});
    ASSERT_EQ(lu->length, 2);
    // lu's first part is the row-permuted L, so its product with U gives A itself.
    EXPECT_LT(MaxAbsDiff(MatMul(Part(lu, 1), Part(lu, 2)), A), 1e-12);

    List* lup = CallList("lu_p", {a});
    ASSERT_EQ(lup->length, 3);
    // The permutation is the third part, marked as a plain matrix.
    EXPECT_EQ(lup->classes[2], CLS_MATRIX);
    EXPECT_LT(MaxAbsDiff(MatMul(Part(lup, 3), A), MatMul(Part(lup, 1), Part(lup, 2))), 1e-12);

    List* qr = CallList("qr", {a});
    ASSERT_EQ(qr->length, 2);
    // Q comes out square, rows x rows, even for the tall and wide operands.
    Matrix* Q = Part(qr, 1);
    EXPECT_EQ(Q->rows, A->rows);
    EXPECT_EQ(Q->cols, A->rows);
    EXPECT_LT(MaxAbsDiff(MatMul(Q, Part(qr, 2)), A), 1e-12);
    // Q^H Q must be the identity within 1e-12; the identity is built complex or real to match the
    // operand, so MaxAbsDiff compares like records.
    Matrix* QtQ = MatMul(MatConjTrans(Q), Q);
    Matrix* identity = A->cls == MAT_COMPLEX ? C_MatIDef(A->rows) : MatIDef(A->rows);
    EXPECT_LT(MaxAbsDiff(QtQ, identity), 1e-12);

    List* qrp = CallList("qr_p", {a});
    ASSERT_EQ(qrp->length, 3);
    // qr_p permutes columns: A times P equals Q times R.
    EXPECT_LT(MaxAbsDiff(MatMul(A, Part(qrp, 3)), MatMul(Part(qrp, 1), Part(qrp, 2))), 1e-12);
  }
}

// A NaN in A spreads NaNs through L; P'*L must move whole rows, not multiply
// them by the zeros of P (0 * NaN would spread NaN into the other rows).
TEST_F(ListBuiltinTest, LuMovesRowsOfLWithoutSpreadingNaN) {
  const double nan = std::nan("");
  // Column 1 holds 1, NaN and 2; the expected pivot is the 2 of row 3, so rows 1 and 3 swap.
  List* lup = CallList("lu_p", {Mat({{1, 0, 0}, {nan, 1, 0}, {2, 0, 1}})});
  Matrix* L = Part(lup, 1);
  ASSERT_TRUE(std::isnan(MatElem(L, 2, 1)));  // row 2 of L holds the NaN
  ASSERT_DOUBLE_EQ(MatElem(Part(lup, 3), 1, 3), 1.0);  // rows 1 and 3 exchanged
  List* lu = CallList("lu", {Mat({{1, 0, 0}, {nan, 1, 0}, {2, 0, 1}})});
  Matrix* PL = Part(lu, 1);
  for (int i = 1; i <= 3; ++i) {
    // P swaps rows 1 and 3 only, so P'L takes row 3 of L to row 1 and row 1 to row 3, and leaves
    // row 2 in place.
    const int from = i == 1 ? 3 : i == 3 ? 1 : 2;  // row i of P'L is row `from` of L
    for (int j = 1; j <= 3; ++j) {
      const double want = MatElem(L, from, j);
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(MatElem(PL, i, j))) << i << "," << j;
      else
        EXPECT_DOUBLE_EQ(MatElem(PL, i, j), want) << i << "," << j;
    }
  }
  // Row 3 of P'L is row 1 of L, whose leading entry the test expects to be 1.
  EXPECT_DOUBLE_EQ(MatElem(PL, 3, 1), 1.0);
}

TEST_F(ListBuiltinTest, FactorisationsRefuseOtherClassesAndReportEmptyOperands) {
  for (const char* name : {"lu", "lu_p", "qr", "qr_p"}) {
    // An array operand and a second argument are both declined with -1, while a 0 x 0 matrix
    // raises the zero-size error.
    EXPECT_EQ(Run(name, {Mat({{1, 2}, {3, 4}}, CLS_ARRAY)}).status, -1) << name;
    EXPECT_EQ(Run(name, {Mat({{1}}), Mat({{1}})}).status, -1) << name;
    Outcome empty = Run(name, {Mat({})});
    EXPECT_TRUE(empty.raised) << name;
    EXPECT_NE(empty.err.find("Zero-size matrix"), std::string::npos) << empty.err;
  }
  // The raise for qr_p comes from within MatQR(), as its message names.
  EXPECT_NE(Run("qr_p", {Mat({})}).err.find("in MatQR()"), std::string::npos);
}

// {value, row, column}, {value, column} for one row, {value, row} for one
// column; the first of equal extremes; complex values by modulus.
TEST_F(ListBuiltinTest, MaximumAndMinimumGiveValueAndPosition) {
  struct Case {
    const char* name;
    Symbol* m;
    std::vector<double> expected;  // value, then positions
  };
  // In [[3, 7, 7], [9, 1, 9]] the maximum 9 sits at (2, 1) and (2, 3), and the first, (2, 1), is
  // given; the minimum 1 is at (2, 2). A single row gives its column, a single column gives its
  // row, and 1 x 1 takes the one-row form. The index-class operand still gives a real value.
  const Case cases[] = {
      {"maximum", Mat({{3, 7, 7}, {9, 1, 9}}), {9, 2, 1}},
      {"minimum", Mat({{3, 7, 7}, {9, 1, 9}}), {1, 2, 2}},
      {"maximum", Mat({{4, 8, 8, 2}}), {8, 2}},
      {"minimum", Mat({{4}, {-2}, {-2}}), {-2, 2}},
      {"maximum", Mat({{5}}), {5, 1}},
      {"minimum", Mat({{2, 1}, {0, 5}}, CLS_INDEX), {0, 2, 1}},
  };
  for (const Case& c : cases) {
    List* l = CallList(c.name, {c.m});
    ASSERT_EQ(l->length, static_cast<int>(c.expected.size())) << c.name;
    // For these real operands the value is a real and each position is an integer.
    EXPECT_EQ(l->classes[0], CLS_REAL);
    EXPECT_DOUBLE_EQ(l->elements[0].d, c.expected[0]) << c.name;
    for (size_t k = 1; k < c.expected.size(); ++k) {
      EXPECT_EQ(l->classes[k], CLS_INTEGER);
      EXPECT_EQ(l->elements[k].i, static_cast<int>(c.expected[k])) << c.name << " position " << k;
    }
  }
  // The moduli are 5, 5 and about 1.41; the tie between 3 + 4i and -5i keeps the first, at column
  // 1, and the value stays complex.
  List* l = CallList("maximum", {CMat(1, 3, {{3, 4}, {0, -5}, {1, 1}})});
  ASSERT_EQ(l->length, 2);
  ASSERT_EQ(l->classes[0], CLS_COMPLEX);
  EXPECT_DOUBLE_EQ(l->elements[0].comp->re, 3.0);
  EXPECT_DOUBLE_EQ(l->elements[0].comp->im, 4.0);
  EXPECT_EQ(l->elements[1].i, 1);
}

TEST_F(ListBuiltinTest, RowAndColumnExtremesKeepTheClassWithAnIndexOfPositions) {
  // The row maxima of [[3, 7, 7], [9, 1, 9]] are 7, first at column 2, and 9, first at column 1.
  List* l = CallList("maximum_row", {Mat({{3, 7, 7}, {9, 1, 9}}, CLS_ARRAY)});
  ASSERT_EQ(l->length, 2);
  EXPECT_EQ(l->classes[0], CLS_ARRAY);
  EXPECT_EQ(l->classes[1], CLS_INDEX);
  Matrix* v = Part(l, 1);
  Matrix* p = Part(l, 2);
  ASSERT_EQ(v->rows, 2);
  EXPECT_DOUBLE_EQ(v->real[0], 7);
  EXPECT_DOUBLE_EQ(v->real[1], 9);
  ASSERT_EQ(MatCount(p), 2);
  EXPECT_DOUBLE_EQ(p->real[0], 2);
  EXPECT_DOUBLE_EQ(p->real[1], 1);

  // The column minima compare 3 with 9, 7 with 1, and 7 with 9, giving rows 1, 2 and 1.
  l = CallList("minimum_col", {Mat({{3, 7, 7}, {9, 1, 9}})});
  p = Part(l, 2);
  ASSERT_EQ(MatCount(p), 3);
  EXPECT_DOUBLE_EQ(p->real[0], 1);
  EXPECT_DOUBLE_EQ(p->real[1], 2);
  EXPECT_DOUBLE_EQ(p->real[2], 1);
}

// Element classes other than real and complex are named by the list wrappers;
// a 0 x 0 record stands in for a polynomial matrix (no elements are touched).
TEST_F(ListBuiltinTest, ExtremesOfOtherElementClassesNameTheWrapper) {
  struct Case {
    const char* name;
    const char* context;
    const char* function;
  };
  const Case cases[] = {
      {"maximum", "maximum({...}) : Not a real nor a complex matrix", "ListMatMaximumElem()"},
      {"minimum", "minimum({...}) : Not a real nor a complex matrix", "ListMatMinimumElem()"},
      {"maximum_row", "maximum_row({...}) : Not a real nor a complex matrix", "ListMatMaximum()"},
      {"minimum_col", "minimum_col({...}) : Not a real nor a complex matrix", "ListMatMinimum()"},
  };
  for (const Case& c : cases) {
    // The record is 0 x 0, so no element is read under the poly class; the message must carry the
    // builtin's call as context and the wrapper's function name.
    Symbol* m = Mat({});
    m->u.mat->cls = MAT_POLY;
    Outcome o = Run(c.name, {m});
    m->u.mat->cls = MAT_REAL;
    EXPECT_TRUE(o.raised) << c.name;
    EXPECT_NE(o.err.find(c.context), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.function), std::string::npos) << o.err;
  }
}

TEST_F(ListBuiltinTest, SortGivesTheSortedValueOfItsClassAndFormerPositions) {
  struct Case {
    const char* name;
    std::vector<double> values, positions;
  };
  // [[3, 1, 2][0, 5, -1]] sorted each way.
  const Case cases[] = {
      {"sort", {-1, 0, 1, 2, 3, 5}, {6, 4, 2, 3, 1, 5}},
      {"sort_row", {1, 2, 3, -1, 0, 5}, {2, 3, 1, 3, 1, 2}},
      {"sort_col", {0, 1, -1, 3, 5, 2}, {2, 1, 2, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    // [[3, 1, 2], [0, 5, -1]] in row order is 3, 1, 2, 0, 5, -1. sort orders all six and gives
    // former positions counted in that row order, so -1 comes from 6 and 0 from 4. sort_row sorts
    // each row and gives columns. sort_col sorts each column and gives rows, read back in row
    // order: column 1 becomes 0, 3, from rows 2 and 1.
    List* l = CallList(c.name, {Mat({{3, 1, 2}, {0, 5, -1}}, CLS_ARRAY)});
    ASSERT_EQ(l->length, 2);
    EXPECT_EQ(l->classes[0], CLS_ARRAY) << c.name;
    EXPECT_EQ(l->classes[1], CLS_INDEX) << c.name;
    for (int k = 0; k < 6; ++k) {
      EXPECT_DOUBLE_EQ(Part(l, 1)->real[k], c.values[static_cast<size_t>(k)]) << c.name << " " << k;
      EXPECT_DOUBLE_EQ(Part(l, 2)->real[k], c.positions[static_cast<size_t>(k)]) << c.name << " " << k;
    }
  }
}

TEST_F(ListBuiltinTest, SizeAndLength) {
  List* s = CallList("size", {Mat({{1, 2, 3}, {4, 5, 6}})});
  ASSERT_EQ(s->length, 2);
  EXPECT_EQ(s->classes[0], CLS_INTEGER);
  EXPECT_EQ(s->elements[0].i, 2);
  EXPECT_EQ(s->elements[1].i, 3);
  // A string has no size and is declined with -1.
  EXPECT_EQ(Run("size", {Str("abc")}).status, -1);
  // length counts the three list elements whatever their classes.
  Symbol* len = Call("length", {ListOf(ListElementsDef({ListItemInt(1), ListItemReal(2), ListItemInt(3)}))});
  EXPECT_EQ(len->cls, CLS_INTEGER);
  EXPECT_EQ(len->u.i, 3);
}

TEST_F(ListBuiltinTest, MakelistBuildsNestedZerosOrDeclines) {
  List* l = CallList("makelist", {new_int(2), new_int(3)});
  // Two sizes give depth two: 2 lists of 3 zeros.
  EXPECT_EQ(ListDisplayText(l), "{{0, 0, 0}, {0, 0, 0}}");
  EXPECT_EQ(ListDisplayText(CallList("makelist", {new_int(0)})), "{}");
  // A zero first size gives an empty list whatever follows, while a zero later size is declined.
  EXPECT_EQ(ListDisplayText(CallList("makelist", {new_int(0), new_int(4)})), "{}");
  const std::vector<std::vector<Symbol*>> declined = {
      {new_int(-1)}, {new_int(2), new_int(0)}, {new_real(2.0)}, {new_int(1), Str("x")},
  };
  for (const auto& args : declined) EXPECT_EQ(Run("makelist", args).status, -1);
  Outcome none = Run("makelist", {});
  EXPECT_TRUE(none.raised);
  // With no sizes at all the call raises rather than declining.
  EXPECT_NE(none.err.find("Depth must be positive"), std::string::npos) << none.err;
}

// The argument's own list grows; the result is a separate copy; a list
// appended to itself is appended as it was before the call.
TEST_F(ListBuiltinTest, AppendlistGrowsTheArgumentAndReturnsACopy) {
  List* own = ListElementsDef({ListItemInt(1)});
  // Marked with the variable-list flag for the calls; it is set back to OBJ_TEMPORARY at the end
  // of the test.
  own->flag = OBJ_VAR_LIST;
  Symbol* L = ListOf(own);
  List* result = CallList("appendlist", {L, Str("x")});
  EXPECT_NE(result, own);
  EXPECT_EQ(ListDisplayText(own), "{1, \"x\"}");
  EXPECT_EQ(ListDisplayText(result), "{1, \"x\"}");
  // L appended to itself gets its two elements from before the call, so own ends with {1, "x"} as
  // its third element.
  result = CallList("appendlist", {L, L});
  EXPECT_EQ(ListDisplayText(own), "{1, \"x\", {1, \"x\"}}");
  EXPECT_EQ(ListDisplayText(result), ListDisplayText(own));
  // A non-list first argument and a lone list are declined.
  EXPECT_EQ(Run("appendlist", {new_int(1), new_int(2)}).status, -1);
  EXPECT_EQ(Run("appendlist", {L}).status, -1);
  // The zeroed SymbolValue leaves the matrix pointer null.
  Symbol* unset = install("", CLS_MATRIX, SymbolValue{});  // a matrix Symbol without a record
  EXPECT_EQ(Run("appendlist", {L, unset}).status, -1);
  own->flag = OBJ_TEMPORARY;
}

TEST_F(ListBuiltinTest, TypeofGivesClassCodesAtAnyDepth) {
  List* inner = ListElementsDef({ListItemReal(2.5), ListItemObj(CLS_LIST, ListDef("", 0))});
  List* outer = ListElementsDef({ListItemInt(1), ListItemObj(CLS_LIST, inner)});
  ListUndef(inner);
  // Growing to three leaves element 3 undefined, with class CLS_UNKNOWN.
  ListResize(outer, 3);  // element 3 undefined
  Symbol* L = ListOf(outer);
  // With no path, typeof gives the code of each element: 2, 10 and 301 are the values of
  // CLS_INTEGER, CLS_LIST and CLS_UNKNOWN, as the cases below confirm.
  EXPECT_EQ(ListDisplayText(CallList("typeof", {L})), "{2, 10, 301}");
  struct Case {
    std::vector<int> path;
    int code;
  };
  const Case cases[] = {{{1}, CLS_INTEGER}, {{2}, CLS_LIST}, {{3}, CLS_UNKNOWN}, {{2, 1}, CLS_REAL}, {{2, 2}, CLS_LIST}};
  for (const Case& c : cases) {
    std::vector<Symbol*> args = {L};
    // Each extra integer indexes one level deeper, 1-based: {2, 1} is element 1 of the inner list,
    // the real 2.5.
    for (int p : c.path) args.push_back(new_int(p));
    Symbol* s = Call("typeof", args);
    EXPECT_EQ(s->cls, CLS_INTEGER);
    EXPECT_EQ(s->u.i, c.code);
  }
  Outcome out = Run("typeof", {L, new_int(4)});
  EXPECT_TRUE(out.raised);
  // An index of 4 is past the three elements and raises with the call named in the message. An
  // index of 3 in the two-element inner list raises too. A real index and a non-list argument are
  // declined.
  EXPECT_NE(out.err.find("typeof({...}, 4) : Index is out of range"), std::string::npos) << out.err;
  EXPECT_TRUE(Run("typeof", {L, new_int(2), new_int(3)}).raised);
  EXPECT_EQ(Run("typeof", {L, new_real(1.0)}).status, -1);
  EXPECT_EQ(Run("typeof", {new_int(3)}).status, -1);
}

// max/min of two matrices element by element; on a tie (equal moduli for
// complex elements) the second operand's element is taken.
TEST_F(ListBuiltinTest, MaxAndMinOfTwoMatricesAndConj) {
  // Element by element against all 4s, max gives 4, 5, 7, 4 and min gives 1, 4, 4, -2; the array
  // operand's class is kept.
  Symbol* mx = Call("max", {Mat({{1, 5}, {7, -2}}, CLS_ARRAY), Mat({{4, 4}, {4, 4}})});
  EXPECT_EQ(mx->cls, CLS_ARRAY);
  const double want_max[] = {4, 5, 7, 4};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mx->u.mat->real[k], want_max[k]);
  Symbol* mn = Call("min", {Mat({{1, 5}, {7, -2}}), Mat({{4, 4}, {4, 4}})});
  const double want_min[] = {1, 4, 4, -2};
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(mn->u.mat->real[k], want_min[k]);
  // 3 + 4i and 5i both have modulus 5, so both max and min take the second operand's element,
  // whose imaginary part is 5.
  Symbol* tie = Call("max", {CMat(1, 1, {{3, 4}}), CMat(1, 1, {{0, 5}})});
  EXPECT_DOUBLE_EQ(tie->u.mat->comp[0].im, 5.0);
  tie = Call("min", {CMat(1, 1, {{3, 4}}), CMat(1, 1, {{0, 5}})});
  EXPECT_DOUBLE_EQ(tie->u.mat->comp[0].im, 5.0);
  // Operands of different shape raise.
  Outcome sizes = Run("max", {Mat({{1, 2}}), Mat({{1, 2, 3}})});
  EXPECT_TRUE(sizes.raised);
  EXPECT_NE(sizes.err.find("Not same size"), std::string::npos);

  Symbol* c = Call("conj", {CMat(1, 2, {{1, 2}, {3, -4}})});
  EXPECT_EQ(c->cls, CLS_MATRIX);
  EXPECT_DOUBLE_EQ(c->u.mat->comp[0].im, -2.0);
  EXPECT_DOUBLE_EQ(c->u.mat->comp[1].im, 4.0);
  Symbol* real = Mat({{1, -2}}, CLS_ARRAY);
  // conj of a real array gives a new record with equal values and the same class.
  Symbol* copy = Call("conj", {real});
  EXPECT_EQ(copy->cls, CLS_ARRAY);
  EXPECT_NE(copy->u.mat, real->u.mat);
  EXPECT_EQ(MaxAbsDiff(copy->u.mat, real->u.mat), 0.0);
}

TEST_F(ListBuiltinTest, DiagBuildsFromVectorsAndExtractsFromSquares) {
  // The row vector [1, 2] becomes a 2 x 2 matrix with 1 and 2 on the diagonal and zeros elsewhere.
  Symbol* d = Call("diag", {Mat({{1, 2}})});
  ASSERT_EQ(d->u.mat->rows, 2);
  EXPECT_DOUBLE_EQ(MatElem(d->u.mat, 2, 2), 2.0);
  EXPECT_DOUBLE_EQ(MatElem(d->u.mat, 1, 2), 0.0);
  // Offset 1 puts the column [1; 2] on the superdiagonal of a 3 x 3 result: (1, 2) = 1 and (2, 3)
  // = 2.
  d = Call("diag", {Mat({{1}, {2}}), new_int(1)});
  ASSERT_EQ(d->u.mat->rows, 3);
  EXPECT_DOUBLE_EQ(MatElem(d->u.mat, 2, 3), 2.0);
  // From a square, offset -1 extracts the subdiagonal entries (2, 1) and (3, 2), giving 4 and 8 in
  // two rows.
  d = Call("diag", {Mat({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), new_int(-1)});
  ASSERT_EQ(d->u.mat->rows, 2);
  EXPECT_DOUBLE_EQ(d->u.mat->real[0], 4.0);
  EXPECT_DOUBLE_EQ(d->u.mat->real[1], 8.0);
  // A 2 x 3 matrix, neither a vector nor square, raises; an integer is declined.
  EXPECT_TRUE(Run("diag", {Mat({{1, 2, 3}, {4, 5, 6}})}).raised);
  EXPECT_EQ(Run("diag", {new_int(3)}).status, -1);
}

}  // namespace
