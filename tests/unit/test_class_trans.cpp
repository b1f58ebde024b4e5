// Class conversions: the value readings (text to numbers, rounding to a 32-bit
// integer, text to character codes) over their edge values, and the two
// instructions driven directly, for what a script cannot show: which Symbol is
// pushed, which operand is released, and the keywords the grammar never emits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "classes/list.h"
#include "classes/matrix.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "operators/class_trans.h"
#include "grammar.tab.h"

void classes_init();

namespace {

TEST(ClassTransReadings, TextToIntegerTakesTheLeadingDecimalInteger) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"42abc", 42},        {"abc", 0},           {"", 0},
      {"  -17 apples", -17}, {"\t+8", 8},          {"-", 0},
      {"- 5", 0},           {"007", 7},           {"3.9", 3},
      {"1e3", 1},           {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX}, {"-2147483649", INT32_MIN},
      {"99999999999999999999999", INT32_MAX}, {"-99999999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassTransTextToInteger(c.text), c.expected) << c.text;
  EXPECT_EQ(ClassTransTextToInteger(nullptr), 0);
}

TEST(ClassTransReadings, TextToRealTakesTheLeadingNumber) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"1e3", 1000.0}, {"  -2.5xyz", -2.5}, {"none", 0.0}, {"", 0.0}, {".5", 0.5}, {"7", 7.0},
      {"1E-2", 0.01},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ClassTransTextToReal(c.text), c.expected) << c.text;
  EXPECT_EQ(ClassTransTextToReal(nullptr), 0.0);
}

TEST(ClassTransReadings, RealToIntegerRoundsHalvesAwayFromZeroAndPinsWhatDoesNotFit) {
  struct Case {
    double x;
    int32_t expected;
  } cases[] = {
      {2.5, 3},          {-2.5, -3},          {2.4999, 2},          {-0.5, -1},
      {0.49, 0},         {-0.0, 0},           {2147483646.6, INT32_MAX}, {-2147483648.4, INT32_MIN},
      {2147483647.5, INT32_MIN}, {1e10, INT32_MIN}, {-1e10, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MIN},
      {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassTransRealToInteger(c.x), c.expected) << c.x;
}

TEST(ClassTransReadings, TextToCodesReadsEachByteAsASignedValue) {
  kxString* s = kxStringFromText("A\xe9\x7f\x80");
  Matrix* m = ClassTransTextToCodes(s);
  ASSERT_EQ(m->rows, 1);
  ASSERT_EQ(m->cols, 4);
  const double expected[] = {65, -23, 127, -128};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(m->real[k], expected[k]) << k;
  MatUndef(m);
  kxStringUndef(s);

  kxString undefined;  // length -1, no text
  m = ClassTransTextToCodes(&undefined);
  EXPECT_EQ(m->rows, 1);
  EXPECT_EQ(m->cols, 0);
  MatUndef(m);
}

class ClassTransTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    symtab_init();
    classes_init();
  }
  void SetUp() override { base_ = stackp; }
  // The Symbols a test made, and the results it got, go with their records.
  // (Other suites of this binary leave anonymous Symbols whose records they
  // have already freed: only our own are released.)
  void TearDown() override {
    stackp = base_;
    for (Symbol* s : made_) release_symbol(s);
    SweepTemporaries();
  }

  // A keyword Symbol as the grammar pushes it; kept outside the table.
  static Symbol Keyword(const char* name, int token) {
    Symbol k;
    k.name = name;
    k.type = CLASSNAME;
    k.cls = token;
    return k;
  }
  // Operands made here are never consumed by a successful conversion, so
  // they are still linked at the end of the test.
  Symbol* Made(Symbol* s) {
    made_.push_back(s);
    return s;
  }
  Symbol* Obj(const char* name, int cls, void* obj) {
    SymbolValue u{};
    u.obj = obj;
    return Made(install(name, cls, u));
  }
  Symbol* Int(const char* name, int32_t v) { return Made(install_int(name, CLS_INTEGER, v)); }
  Symbol* Real(const char* name, double v) { return Made(install_real(name, CLS_REAL, v)); }
  Symbol* Str(const char* name, const char* text) {
    return Obj(name, CLS_STRING, kxStringFromText(text));
  }
  Symbol* Row(const char* name, int cls, std::vector<double> v) {
    Matrix* m = MatDef("", 1, static_cast<int>(v.size()));
    for (size_t k = 0; k < v.size(); ++k) m->real[k] = v[k];
    return Obj(name, cls, m);
  }
  static int TableSize() {
    int n = 0;
    for (Symbol* s = TOPSYM->next; s != nullptr; s = s->next) ++n;
    return n;
  }

  // Runs class_trans on x; returns the pushed Symbol, or null when it raised an
  // error (its message line then in *err).
  Symbol* Convert(Symbol* x, Symbol* key, std::string* err = nullptr) {
    push(x);
    push(key);
    return Run(class_trans, x, err);
  }
  Symbol* Convert2(Symbol* x, Symbol* y, Symbol* key, std::string* err = nullptr) {
    push(x);
    push(y);
    push(key);
    return Run(class_trans2, x, err);
  }
  Symbol* Run(void (*instruction)(), Symbol* x, std::string* err) {
    testing::internal::CaptureStderr();
    Symbol* result = nullptr;
    try {
      instruction();
      EXPECT_EQ(stackp, base_ + 1);
      result = pop();
      if (result != x) made_.push_back(result);
    } catch (const KivoJump&) {
    }
    std::string text = testing::internal::GetCapturedStderr();
    if (err) *err = text;
    return result;
  }

  StackCell* base_ = nullptr;
  std::vector<Symbol*> made_;
};

TEST_F(ClassTransTest, AnOperandOfTheTargetClassIsPushedBackItself) {
  struct Case {
    const char* keyword;
    int token;
    Symbol* x;
  } cases[] = {
      {"String", K_STRING, Str("ct_s", "abc")},
      {"Integer", K_INTEGER, Int("ct_i", 4)},
      {"Real", K_REAL, Real("ct_r", 0.5)},
      {"Complex", K_COMPLEX, Obj("ct_c", CLS_COMPLEX, CompDef("", 1, 2))},
      {"Matrix", K_MATRIX, Row("ct_m", CLS_MATRIX, {1, 2})},
      {"Array", K_ARRAY, Row("ct_a", CLS_ARRAY, {1, 2})},
      {"Index", K_INDEX, Row("ct_k", CLS_INDEX, {1.5, 2})},
      {"List", K_LIST, Obj("ct_l", CLS_LIST, ListElementsDef({ListItemInt(1)}))},
  };
  for (const Case& c : cases) {
    Symbol key = Keyword(c.keyword, c.token);
    const SymbolValue before = c.x->u;
    const int size = TableSize();
    EXPECT_EQ(Convert(c.x, &key), c.x) << c.keyword;
    EXPECT_EQ(c.x->u.obj, before.obj) << c.keyword;  // same record: no copy
    EXPECT_EQ(TableSize(), size) << c.keyword;       // and no new Symbol
  }
}

TEST_F(ClassTransTest, AnAnonymousOperandIsReleasedANamedOneKept) {
  Symbol key = Keyword("Real", K_REAL);
  Symbol* named = Int("ct_n", 3);
  int size = TableSize();
  Symbol* r = Convert(named, &key);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cls, CLS_REAL);
  EXPECT_EQ(r->type, VAR);
  EXPECT_TRUE(r->name.empty());
  EXPECT_EQ(r->u.d, 3.0);
  EXPECT_EQ(TableSize(), size + 1);
  EXPECT_EQ(named->u.i, 3);

  Symbol* temporary = new_int(5);
  size = TableSize();
  r = Convert(temporary, &key);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->u.d, 5.0);
  EXPECT_EQ(TableSize(), size);  // the temporary operand went, the result came
}

TEST_F(ClassTransTest, MatrixClassesGiveNewRecordsWithTheirOwnClass) {
  Symbol* a = Row("ct_a", CLS_ARRAY, {1.5, -2.5});
  Symbol matrix = Keyword("Matrix", K_MATRIX);
  Symbol index = Keyword("Index", K_INDEX);
  Symbol comatrix = Keyword("CoMatrix", K_COMATRIX);

  Symbol* m = Convert(a, &matrix);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cls, CLS_MATRIX);
  EXPECT_NE(m->u.mat, a->u.mat);
  EXPECT_EQ(m->u.mat->real[1], -2.5);

  Symbol* k = Convert(a, &index);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->cls, CLS_INDEX);
  EXPECT_EQ(k->u.mat->real[0], 2.0);
  EXPECT_EQ(k->u.mat->real[1], -3.0);
  EXPECT_EQ(a->u.mat->real[0], 1.5);  // the operand is untouched

  Symbol* c = Convert(a, &comatrix);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cls, CLS_MATRIX);
  ASSERT_EQ(c->u.mat->cls, MAT_COMPLEX);
  EXPECT_EQ(c->u.mat->comp[1].re, -2.5);
  EXPECT_EQ(c->u.mat->comp[1].im, 0.0);
  EXPECT_EQ(a->u.mat->cls, MAT_REAL);
}

TEST_F(ClassTransTest, KeywordsThatAreNoConversionTargetAreRefused) {
  // void and Undef never come from the grammar, which only compiles class names.
  Symbol keys[] = {Keyword("void", K_VOID), Keyword("Undef", K_UNDEF), Keyword("Integer", K_INTEGER)};
  for (Symbol& key : keys) {
    std::string err;
    Symbol* x = Row("ct_x", CLS_MATRIX, {1});
    const bool two = key.cls == K_INTEGER;
    Symbol* r = two ? Convert2(x, Str("", "z"), &key, &err) : Convert(x, &key, &err);
    EXPECT_EQ(r, nullptr) << key.name;
    EXPECT_NE(err.find(key.name + "(Undefined), Incorrect class in class_trans()"), std::string::npos)
        << err;
  }
}

TEST_F(ClassTransTest, TwoOperandFormsCheckBothOperandsForUnset) {
  Symbol key = Keyword("Matrix", K_MATRIX);
  Symbol* unset_name = Str("ct_t", "z");
  unset_name->type = UNSET;
  std::string err;
  EXPECT_EQ(Convert2(Row("ct_m", CLS_MATRIX, {1}), unset_name, &key, &err), nullptr);
  EXPECT_NE(err.find("ct_t(String), Variable may be used before set"), std::string::npos) << err;
}

}  // namespace
