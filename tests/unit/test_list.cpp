// List records: construction, element copies, nesting, ranges, comparisons,
// the pool and the reporter.
#include <gtest/gtest.h>

#include "test_support.h"

#include <string>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "core/errors.h"

namespace {
// Builds a 1xN matrix and writes the values into real in the order given. It serves both as a
// matrix element stored in a list and as an index vector for the range functions.
Matrix* Row(std::initializer_list<double> values) {
  Matrix* m = MatDef("", 1, static_cast<int>(values.size()));
  int k = 0;
  for (double v : values) m->real[k++] = v;
  return m;
}

// {1, "a", 2.5, {3}}
List* Sample() {
  // The fixture frees its string and inner list right after building the list. That relies on
  // ListElementsDef storing copies, as StoredValuesAreCopiesWithHeldFlags checks for matrices,
  // complexes and lists. The result has Integer 1, String "a", Real 2.5 and the list {3} at
  // positions 1 to 4.
  List* inner = ListElementsDef({ListItemInt(3)});
  kxString* a = kxStringFromText("a");
  List* l = ListElementsDef({ListItemInt(1), ListItemObj(CLS_STRING, a), ListItemReal(2.5), ListItemObj(CLS_LIST, inner)});
  kxStringUndef(a);
  ListUndef(inner);
  return l;
}

// The setters take a const SymbolValue pointer, so Ref gives each value a static address. The
// eight slots are reused in turn, so the ninth call overwrites the first slot. A pointer from Ref
// stays valid only until eight more calls.
const SymbolValue* Ref(SymbolValue v) {
  static SymbolValue slots[8];
  static int next = 0;
  SymbolValue* slot = &slots[next++ % 8];
  *slot = v;
  return slot;
}

// Wraps the display text in a std::string so that EXPECT_EQ compares contents rather than
// pointers.
std::string Text(const List* l) { return ListDisplayText(l); }

// Copies MatCount(m) real values, so a comparison result of any shape can be checked against a
// plain vector.
std::vector<double> Values(const Matrix* m) { return std::vector<double>(m->real, m->real + MatCount(m)); }

// Every test ends with a sweep so that its temporaries do not remain in the pool for the next
// test. Records flagged OBJ_VAR_LIST are not freed.
void SweepAll() { SweepTemporaries(); }
}  // namespace

// Released records are pooled by length. ListDef of the same length returns the same pointer, with
// the new name and every element reset to undefined.
TEST(ListDef, NewListsAreUndefinedAndPooledByLength) {
  List* l = ListDef("L", 3);
  EXPECT_EQ(l->length, 3);
  EXPECT_EQ(l->flag, OBJ_TEMPORARY);
  EXPECT_STREQ(l->name, "L");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ListGetClass(l, i), CLS_UNKNOWN);
  EXPECT_EQ(Text(l), "{UNDEF, UNDEF, UNDEF}");
  ListUndef(l);
  List* again = ListDef("M", 3);
  EXPECT_EQ(again, l);  // the released record of the same length comes back
  EXPECT_STREQ(again->name, "M");
  EXPECT_EQ(ListGetClass(again, 2), CLS_UNKNOWN);
  ListUndef(again);
  // A zero-length list is valid. It stays temporary and is freed by the sweep at the end.
  EXPECT_EQ(ListDef("", 0)->length, 0);
  SweepAll();
}

// The second release is reported as an error. The report labels the record "(0 element(s))" even
// though it was made with length 2.
TEST(ListDef, ReleasingTwiceIsReported) {
  List* l = ListDef("", 2);
  ListUndef(l);
  EXPECT_EQ(StderrOfJump([&] { ListUndef(l); }),
            "\nDuplicate undefining in \"(0 element(s))\" in ListUndef().\n");
}

// Storing an object puts an independent copy into the list. Each copy gets a held flag that
// matches its kind: matrix, complex or list.
TEST(ListElements, StoredValuesAreCopiesWithHeldFlags) {
  Matrix* m = Row({1, 2});
  Complex* c = CompDef("", 1, -2);
  List* inner = ListDef("", 0);
  List* l = ListElementsDef({ListItemObj(CLS_MATRIX, m), ListItemObj(CLS_COMPLEX, c), ListItemObj(CLS_LIST, inner)});
  ASSERT_NE(l->elements[0].mat, m);
  EXPECT_EQ(l->elements[0].mat->flag, OBJ_HELD_BY_LIST_MATRIX);
  EXPECT_EQ(static_cast<Complex*>(l->elements[1].obj)->flag, OBJ_HELD_BY_LIST_COMPLEX);
  EXPECT_EQ(l->elements[2].list->flag, OBJ_HELD_BY_LIST_LIST);
  m->real[0] = 99;  // the list's copy is independent of the original
  EXPECT_EQ(l->elements[0].mat->real[0], 1);
  // Reading gives a fresh temporary copy.
  SymbolValue v = ListGetElement(l, 1, CLS_ARRAY);  // any matrix class is accepted
  EXPECT_NE(v.mat, l->elements[0].mat);
  EXPECT_EQ(v.mat->flag, OBJ_TEMPORARY);
  // The display shows a matrix element as MATRIX, a complex as (re,im) and an empty list as {}.
  EXPECT_EQ(Text(l), "{MATRIX, (1,-2), {}}");
  // A sweep frees temporaries but never the held elements.
  l->flag = OBJ_VAR_LIST;
  SweepAll();
  EXPECT_EQ(l->elements[0].mat->real[1], 2);
  EXPECT_EQ(l->elements[2].list->length, 0);
  l->flag = OBJ_TEMPORARY;
  SweepAll();
}

// A case with nullptr expects a successful read. Any other case expects that exact report text.
TEST(ListElements, ReadErrors) {
  List* l = Sample();
  // Once the list is named, error reports begin with "L". An unnamed list appears as "{...}", as
  // the undefined-element case below shows.
  ObjSetName(l, "L");
  struct Case {
    int i, cls;
    const char* expected;
  } cases[] = {
      {2, CLS_STRING, nullptr},
      {3, CLS_INTEGER, "\nL(3, Integer) : Mismatched element class  in ListGetElement().\n"},
      {5, CLS_REAL, "\nL(5, Real) : Index is out of range  in ListGetElement().\n"},
  };
  for (const Case& c : cases) {
    if (c.expected == nullptr) {
      SymbolValue v = ListGetElement(l, c.i, c.cls);
      EXPECT_STREQ(static_cast<kxString*>(v.obj)->text, "a");
    } else {
      EXPECT_EQ(StderrOfJump([&] { ListGetElement(l, c.i, c.cls); }), c.expected);
    }
  }
  // An element that was never set cannot be read even when the requested class is CLS_UNKNOWN.
  List* u = ListDef("", 1);
  EXPECT_EQ(StderrOfJump([&] { ListGetElement(u, 1, CLS_UNKNOWN); }),
            "\n{...}(1, Undefined) : Mismatched element class  in ListGetElement().\n");
  SweepAll();
}

// Storing the list into its own element 4 stores a copy of the list as it stood before the store.
// That is why the nested part shows the old {3} at its end.
TEST(ListElements, StoringAnElementOfTheListIntoItself) {
  List* l = Sample();
  ListSetObject(l, 4, CLS_LIST, Ref(SymbolValue{.list = l}));
  EXPECT_EQ(Text(l), "{1, \"a\", 2.5, {1, \"a\", 2.5, {3}}}");
  // classes is indexed from 0 while the setters take 1-based positions. So classes[1] and
  // elements[1] describe position 2, and the list is set to itself unchanged.
  ListSetObject(l, 2, l->classes[1], &l->elements[1]);
  EXPECT_EQ(Text(l), "{1, \"a\", 2.5, {1, \"a\", 2.5, {3}}}");
  // Setting an element with CLS_UNKNOWN and an empty value makes it undefined again.
  ListSetElement(l, 1, CLS_UNKNOWN, SymbolValue{});
  EXPECT_EQ(ListGetClass(l, 1), CLS_UNKNOWN);
  SweepAll();
}

TEST(ListElements, AppendAndClasses) {
  List* l = Sample();
  kxString* s = kxStringFromText("z");
  // ListAppend grows the list from 4 to 5 elements and stores a copy of the string.
  ListAppend(l, CLS_STRING, Ref(SymbolValue{.obj = s}));
  EXPECT_EQ(Text(l), "{1, \"a\", 2.5, {3}, \"z\"}");
  // ListGetClasses returns one integer class code per element. The nested list contributes its own
  // single code, not the codes of its contents.
  List* classes = ListGetClasses(l);
  EXPECT_EQ(Text(classes), "{2, 1, 3, 10, 1}");
  SweepAll();
}

TEST(ListDisplay, PrintLabels) {
  List* l = Sample();
  testing::internal::CaptureStdout();
  // An unnamed list prints with the label "ans". After ObjSetName it prints with its own name.
  ListPrint(l);
  ObjSetName(l, "L");
  ListPrint(l);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ans = {1, \"a\", 2.5, {3}}\nL = {1, \"a\", 2.5, {3}}\n");
  double inf = 1.0 / 0.0;
  // Infinities, NaN and small magnitudes have fixed spellings: Inf, -Inf, NaN and exponent form
  // such as 1E-07.
  List* r = ListElementsDef({ListItemReal(inf), ListItemReal(-inf), ListItemReal(0.0 / 0.0), ListItemReal(1e-7)});
  EXPECT_EQ(Text(r), "{Inf, -Inf, NaN, 1E-07}");
  SweepAll();
}

TEST(ListNested, DeepAccess) {
  List* l = Sample();
  // The path {4, 1} takes element 4 (the list {3}) and then its element 1, which is Integer 3. The
  // first argument is the depth, the number of path entries used.
  int path[] = {4, 1};
  EXPECT_EQ(ListGetDeepElement2(l, 2, path, CLS_INTEGER).i, 3);
  EXPECT_EQ(ListGetDeepClass2(l, 2, path), CLS_INTEGER);
  int outer[] = {4};
  // With depth 1 the path {4} names the inner list, whose length is 1.
  EXPECT_EQ(ListGetDeepLength2(l, 1, outer), 1);
  // A deep set may change an element's class: Integer 3 becomes Real 0.5.
  ListSetDeepObject2(l, 2, path, CLS_REAL, Ref(SymbolValue{.d = 0.5}));
  EXPECT_EQ(Text(l), "{1, \"a\", 2.5, {0.5}}");
  // The first step lands on the string at position 2. A non-list in the middle of a path is
  // reported as a mismatched element.
  int through_string[] = {2, 1};
  EXPECT_EQ(StderrOfJump([&] { ListGetDeepElement2(l, 2, through_string, CLS_UNKNOWN); }),
            "\nMismatched element in \"(4 element(s))\" in ListGetDeepListP().\n");
  // Index 0 is rejected with the message "Length must be > 0".
  int zero[] = {0, 1};
  EXPECT_EQ(StderrOfJump([&] { ListGetDeepElement2(l, 2, zero, CLS_UNKNOWN); }),
            "\nLength must be > 0 in \"(4 element(s))\" in ListGetDeepListP().\n");
  // A depth of 0 is refused before any path entry is read.
  EXPECT_EQ(StderrOfJump([&] { ListGetDeepElement2(l, 0, path, CLS_UNKNOWN); }),
            "\nDepth must be positive in \"(4 element(s))\" in ListGetDeepElement2().\n");
  // The inner list has one element, so position 2 is out of range. A deep set does not extend a
  // list.
  int beyond[] = {4, 2};
  EXPECT_EQ(StderrOfJump([&] { ListSetDeepObject2(l, 2, beyond, CLS_INTEGER, Ref(SymbolValue{.i = 1})); }),
            "\nIndex is out of range in \"(4 element(s))\" in ListSetDeepObject2().\n");
  SweepAll();
}

TEST(ListRanges, CutPutAndSeries) {
  List* l = ListElementsDef({ListItemInt(1), ListItemInt(2), ListItemInt(3), ListItemInt(4), ListItemInt(5)});
  // Ranges are inclusive and 1-based: ListCut(l, 2, 4) takes positions 2, 3 and 4. The Series form
  // takes a start, an end and a step. The step -1 walks 5 down to 1, the range 3 to 1 with step 1
  // is empty, and step 2 picks 1, 3 and 5.
  EXPECT_EQ(Text(ListCut(l, 2, 4)), "{2, 3, 4}");
  EXPECT_EQ(Text(ListGetSubElements2(l, 5, 1, -1)), "{5, 4, 3, 2, 1}");
  EXPECT_EQ(Text(ListGetSubElements2(l, 3, 1, 1)), "{}");
  EXPECT_EQ(Text(ListGetSubElements2(l, 1, 5, 2)), "{1, 3, 5}");
  // A cut whose start lies after its end is a size error, not an empty list.
  EXPECT_EQ(StderrOfJump([&] { ListCut(l, 3, 2); }), "\n{...}(3:2) : Size Error  in ListCut().\n");
  List* two = ListElementsDef({ListItemInt(8), ListItemInt(9)});
  // ListPut overwrites consecutive positions starting at the given one: positions 4 and 5 get 8
  // and 9. Starting at 5 would need position 6, so that case is a length error.
  ListPut(l, 4, two);
  EXPECT_EQ(Text(l), "{1, 2, 3, 8, 9}");
  EXPECT_EQ(StderrOfJump([&] { ListPut(l, 5, two); }), "\n(5) =  : Length Error  in ListPut().\n");
  // The step -1 visits positions 2 and then 1, so position 2 gets the source's 8 and position 1
  // gets its 9.
  ListSetSubElements2(l, 2, 1, -1, two);  // positions 2, 1 in that order
  EXPECT_EQ(Text(l), "{9, 8, 3, 8, 9}");
  // The range 1 to 3 names three positions but the source has two elements, so it is rejected.
  EXPECT_EQ(StderrOfJump([&] { ListSetSubElements2(l, 1, 3, 1, two); }),
            "\nNot a suitable index in \"(5 element(s))\" and \"(2 element(s))\" in ListSetSubElements2().\n");
  SweepAll();
}

TEST(ListRanges, IndexVectors) {
  List* l = ListElementsDef({ListItemInt(10), ListItemInt(20), ListItemInt(30)});
  EXPECT_EQ(Text(ListGetSubElements(l, Row({3, 1.5, 3}))), "{30, 20, 30}");  // 1.5 rounds to 2
  // A 0x0 index matrix selects nothing. A column vector is accepted like a row vector.
  EXPECT_EQ(Text(ListGetSubElements(l, MatDef("", 0, 0))), "{}");
  Matrix* column = MatDef("", 2, 1);
  column->real[0] = 2;
  column->real[1] = 1;
  EXPECT_EQ(Text(ListGetSubElements(l, column)), "{20, 10}");
  // Each of these is refused: position 0, position 4 on a length-3 list, a 2x2 matrix that is not
  // a vector, and a complex matrix.
  for (Matrix* bad : {Row({0}), Row({4}), MatDef("", 2, 2), C_MatDef("", 1, 1)})
    EXPECT_NE(StderrOfJump([&] { ListGetSubElements(l, bad); }).find("Not a suitable index"), std::string::npos);
  List* src = ListElementsDef({ListItemInt(1), ListItemInt(2)});
  ListSetSubElements(l, Row({3, 3}), src);  // a repeated position keeps the last value
  EXPECT_EQ(Text(l), "{10, 20, 2}");
  // One index with a two-element source is a count mismatch, reported from ListSetSubElements.
  EXPECT_NE(StderrOfJump([&] { ListSetSubElements(l, Row({1}), src); }).find("ListSetSubElements()"),
            std::string::npos);
  SweepAll();
}

TEST(ListRanges, NestedIndexVectors) {
  // {{1, 2, 3}, {4, 5, 6}}
  List* row = ListElementsDef({ListItemInt(1), ListItemInt(2), ListItemInt(3)});
  // ListMul repeats the one-element list twice, giving two copies of the row. Element 2 is then
  // replaced by {4, 5, 6}.
  List* l = ListMul(ListElementsDef({ListItemObj(CLS_LIST, row)}), 2);
  int second[] = {2};
  ListSetDeepObject2(l, 1, second, CLS_LIST, Ref(SymbolValue{.list = ListElementsDef({ListItemInt(4), ListItemInt(5), ListItemInt(6)})}));
  // One index vector is used per depth. Outer {1, 2} with inner {3} gives one value per outer
  // list: {3, 6}. Outer {2} with inner {1, 3} gives the selected elements of that one list: {4,
  // 6}. When both vectors have two entries the result stays nested.
  Matrix* both[] = {Row({1, 2}), Row({3})};
  EXPECT_EQ(Text(ListGetDeepSubElement2(l, 2, both)), "{3, 6}");
  Matrix* one[] = {Row({2}), Row({1, 3})};
  EXPECT_EQ(Text(ListGetDeepSubElement2(l, 2, one)), "{4, 6}");
  Matrix* pair[] = {Row({1, 2}), Row({1, 2})};
  EXPECT_EQ(Text(ListGetDeepSubElement2(l, 2, pair)), "{{1, 2}, {4, 5}}");
  List* src = ListElementsDef({ListItemInt(7), ListItemInt(8)});
  Matrix* firsts[] = {Row({1, 2}), Row({1})};
  // Source values go out in order: 7 to element 1 of list 1, and 8 to element 1 of list 2.
  ListSetDeepSubElement2(l, 2, firsts, src);
  EXPECT_EQ(Text(l), "{{7, 2, 3}, {8, 5, 6}}");
  Matrix* whole[] = {Row({2})};
  ListSetDeepSubElement2(l, 1, whole, src);  // a longer source goes in as a nested list
  EXPECT_EQ(Text(l), "{{7, 2, 3}, {7, 8}}");
  SweepAll();
}

TEST(ListWhole, AddMulMakeAndAssign) {
  List* a = ListElementsDef({ListItemInt(1), ListItemReal(2.5)});
  List* b = ListElementsDef({ListItemObj(CLS_LIST, a)});
  a->flag = b->flag = OBJ_VAR_LIST;  // survive the sweeps of the assignments below
  // ListAdd concatenates: a's two elements followed by b's one nested list. ListMul by 0 gives an
  // empty list, and a negative multiplier is an error.
  EXPECT_EQ(Text(ListAdd(a, b)), "{1, 2.5, {1, 2.5}}");
  EXPECT_EQ(Text(ListMul(a, 0)), "{}");
  EXPECT_EQ(Text(ListMul(a, 2)), "{1, 2.5, 1, 2.5}");
  EXPECT_EQ(StderrOfJump([&] { ListMul(a, -1); }),
            "\nmultiplier must be >= 0 in \"(2 element(s))\" in ListMul().\n");
  int lengths[] = {2, 3};
  // ListMakeList2 nests one level per length and fills with zero. With depth 1 only the first
  // length, 2, is used.
  EXPECT_EQ(Text(ListMakeList2(2, lengths)), "{{0, 0, 0}, {0, 0, 0}}");
  EXPECT_EQ(Text(ListMakeList2(1, lengths)), "{0, 0}");

  // A variable's list takes a temporary by exchange and anything else by copy.
  List* var = ListDef("V", 0);
  var->flag = OBJ_VAR_LIST;
  // ListAdd returns a temporary. ListAssign therefore takes over its element array, which is
  // checked by pointer, while var keeps its own flag and name.
  List* temp = ListAdd(a, a);
  SymbolValue* slot = temp->elements;
  ListAssign(var, temp);
  EXPECT_EQ(var->elements, slot);
  EXPECT_EQ(var->flag, OBJ_VAR_LIST);
  EXPECT_STREQ(var->name, "V");
  // b is not temporary, so it is copied. var gets a new element array holding the same display
  // text.
  ListAssign(var, b);
  EXPECT_NE(var->elements, b->elements);
  EXPECT_EQ(Text(var), "{{1, 2.5}}");
  // ListCopy needs equal lengths. var now has 1 element and a has 2.
  EXPECT_EQ(StderrOfJump([&] { ListCopy(var, a); }),
            "\nConfliction of length in \"(2 element(s))\" and \"V (1 element(s))\" in ListCopy().\n");
  var->flag = a->flag = b->flag = OBJ_TEMPORARY;
  SweepAll();
}

TEST(ListCompare, EqualityAndElementwise) {
  kxString* s = kxStringFromText("s");
  List* a = ListElementsDef({ListItemInt(1), ListItemObj(CLS_STRING, s)});
  List* b = ListElementsDef({ListItemInt(1), ListItemObj(CLS_STRING, s)});
  List* c = ListElementsDef({ListItemReal(1.0), ListItemObj(CLS_STRING, s)});
  EXPECT_EQ(ListIsEqual(a, b), 1);
  EXPECT_EQ(ListIsEqual(a, c), 0);  // Integer 1 and Real 1 differ in class
  EXPECT_EQ(ListIsNotEqual(a, c), 1);
  // Lists of different lengths compare unequal without any error. Elementwise comparison of
  // unequal lengths is reported as an error instead.
  EXPECT_EQ(ListIsEqual(a, ListCut(a, 1, 1)), 0);
  // ListCompareElem returns a numeric matrix with 1 or 0 per element.
  EXPECT_EQ(Values(ListCompareElem(a, b, "==")), (std::vector<double>{1, 1}));
  EXPECT_EQ(Values(ListCompareElem(a, c, "!=")), (std::vector<double>{1, 0}));
  // Ordering operators are refused when an element is a string. "=<" is not a recognised operator.
  EXPECT_EQ(StderrOfJump([&] { ListCompareElem(a, b, "<"); }),
            "\nIncorrect class element in \"(2 element(s))\" and \"(2 element(s))\" in ListCompareElem().\n");
  EXPECT_EQ(StderrOfJump([&] { ListCompareElem(a, b, "=<"); }),
            "\nIncorrect operator in \"(2 element(s))\" and \"(2 element(s))\" in ListCompareElem().\n");
  EXPECT_NE(StderrOfJump([&] { ListCompareElem(a, ListCut(a, 1, 1), "=="); }).find("Mismatch length"),
            std::string::npos);

  // Each element of {0, 2.5, NaN} is compared with Real 2.0. NaN gives 0 for every ordering and
  // for ==, but counts as true in && and ||. For example, && gives 0 for 0 and 1 for both 2.5 and
  // NaN.
  List* n = ListElementsDef({ListItemInt(0), ListItemReal(2.5), ListItemReal(0.0 / 0.0)});
  struct Case {
    const char* op;
    std::vector<double> expected;
  } cases[] = {{">", {0, 1, 0}}, {">=", {0, 1, 0}}, {"<", {1, 0, 0}}, {"<=", {1, 0, 0}},
               {"&&", {0, 1, 1}}, {"||", {1, 1, 1}}, {"==", {0, 0, 0}}};
  for (const Case& k : cases)
    EXPECT_EQ(Values(ListCompareElem2(n, CLS_REAL, SymbolValue{.d = 2.0}, k.op)), k.expected) << k.op;
  // Negation gives 1 for 0, 0 for 2.5 and 1 for NaN.
  EXPECT_EQ(Values(ListNotElem(n)), (std::vector<double>{1, 0, 1}));
  // c holds a Real and then a String, so a class test for CLS_STRING gives {0, 1}.
  EXPECT_EQ(Values(ListClassEqual(c, CLS_STRING)), (std::vector<double>{0, 1}));
  EXPECT_EQ(Values(ListClassNotEqual(c, CLS_STRING)), (std::vector<double>{1, 0}));
  // Negation is refused when an element is a string.
  EXPECT_EQ(StderrOfJump([&] { ListNotElem(a); }),
            "\nIncorrect class element in \"(2 element(s))\" in ListNotElem().\n");

  // Matrices compare by kind, shape and values; nested lists recursively.
  List* m1 = ListElementsDef({ListItemObj(CLS_MATRIX, Row({1, 2})), ListItemObj(CLS_LIST, a)});
  List* m2 = ListElementsDef({ListItemObj(CLS_MATRIX, Row({1, 2})), ListItemObj(CLS_LIST, b)});
  List* m3 = ListElementsDef({ListItemObj(CLS_MATRIX, Row({1, 3})), ListItemObj(CLS_LIST, c)});
  EXPECT_EQ(ListIsEqual(m1, m2), 1);
  // The first elements are [1 2] and [1 3]. The second elements differ because Integer 1 and Real
  // 1 do not match. Both positions therefore give 0.
  EXPECT_EQ(Values(ListCompareElem(m1, m3, "==")), (std::vector<double>{0, 0}));
  SweepAll();
}

TEST(ListMarks, PopReleasesWhatTheMarkedRegionCreated) {
  // before is flagged as a variable so that it sits in the table ahead of the mark. Its tail is
  // recorded for the check below.
  List* before = ListDef("", 1);
  before->flag = OBJ_VAR_LIST;
  List* tail_before = ListTable.tail;
  PushClassMarks();
  List* made = Sample();
  ListUndef(ListDup(made));
  // PopClassMarks frees every list created after PushClassMarks, including the fixture's internal
  // lists, so the table's tail returns to its earlier value.
  PopClassMarks();
  EXPECT_EQ(ListTable.tail, tail_before);
  before->flag = OBJ_TEMPORARY;
  SweepAll();
}
