// String records and operations.
#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "core/errors.h"

namespace {
// A null text gives the undefined record, whose length is -1, and any other text gives a defined
// record.
kxString* S(const char* text) { return text ? kxStringFromText(text) : kxStringDef("", -1); }
// Defined records are read by their length, not up to a NUL, and undefined ones print as
// <undefined>.
std::string T(const kxString* s) { return s->length < 0 ? "<undefined>" : std::string(s->text, s->length); }
}  // namespace

// Beside a defined operand an undefined one acts as empty, so nullptr + "" is "". Two undefined
// operands give an undefined result with no text.
TEST(kxStringAdd, ConcatenationRules) {
  struct Case {
    const char* a;  // nullptr: undefined
    const char* b;
    const char* expected;
  } cases[] = {{"abc", "de", "abcde"}, {"abc", "", "abc"},  {"", "xy", "xy"},          {"", "", ""},
               {nullptr, nullptr, nullptr}, {nullptr, "", ""}, {"abc", nullptr, "abc"}};
  for (const Case& c : cases) {
    kxString* r = kxStringAdd(S(c.a), S(c.b));
    if (c.expected == nullptr) {
      EXPECT_EQ(r->length, -1);
      EXPECT_EQ(r->text, nullptr);
    } else {
      EXPECT_EQ(T(r), c.expected);
      EXPECT_EQ(r->text[r->length], '\0');
    }
  }
  kxStringSweep();
}

// A count of 0 gives the empty string. A negative count raises an error, and the message names the
// unnamed operand only by its length.
TEST(kxStringMul, RepetitionAndNegativeCount) {
  EXPECT_EQ(T(kxStringMul(S("ab"), 3)), "ababab");
  EXPECT_EQ(T(kxStringMul(S("ab"), 0)), "");
  EXPECT_EQ(StderrOfJump([] { kxStringMul(S("ab"), -1); }),
            "\nNumber must be positive for '(length=2)' in kxStringMul().\n");
  kxStringSweep();
}

// Positions are 1-based and 0 means not found: "l" stands first at 3 and last at 4 in "hello". A
// two-character keyword is refused.
TEST(kxStringSearch, IndexAndLastIndex) {
  kxString* hello = S("hello");
  EXPECT_EQ(kxStringIndex(hello, S("l")), 3);
  EXPECT_EQ(kxStringLastIndex(hello, S("l")), 4);
  EXPECT_EQ(kxStringIndex(hello, S("z")), 0);
  EXPECT_EQ(kxStringLastIndex(hello, S("h")), 1);
  EXPECT_EQ(StderrOfJump([&] { kxStringIndex(hello, S("ll")); }),
            "\nKeyword is too long for '(length=5)' and '(length=2)' in kxStringIndex().\n");
  kxStringSweep();
}

// A one-character operand is repeated against each character of the other: "b" < "abc" compares b
// with a, b and c and gives 0, 0, 1. An empty operand gives one row with no elements, lengths 2
// and 3 mismatch, and "<>" is not an operator.
TEST(kxStringCompareElem, RepeatsSingleCharacter) {
  struct Case {
    const char *a, *b, *op;
    std::vector<double> expected;
  } cases[] = {{"abc", "b", "==", {0, 1, 0}}, {"b", "abc", "<", {0, 0, 1}}, {"abc", "bbb", ">=", {0, 1, 1}},
               {"abc", "abd", "!=", {0, 0, 1}}, {"x", "x", "<=", {1}}, {"", "x", "==", {}}};
  for (const Case& c : cases) {
    Matrix* m = kxStringCompareElem(S(c.a), S(c.b), c.op);
    ASSERT_EQ(m->rows, 1);
    ASSERT_EQ(MatCount(m), static_cast<long>(c.expected.size()));
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(m->real[k], c.expected[k]) << c.a << c.op << c.b;
  }
  EXPECT_EQ(StderrOfJump([] { kxStringCompareElem(S("ab"), S("abc"), "=="); }),
            "\nLength mismatch for '(length=2)' and '(length=3)' in kxStringCompareElem().\n");
  EXPECT_EQ(StderrOfJump([] { kxStringCompareElem(S("ab"), S("ab"), "<>"); }),
            "\nIncorrect operator for '(length=2)' and '(length=2)' in kxStringCompareElem().\n");
  SweepTemporaries();
}

// Positions are 1-based and ranges inclusive: Cut(2, 4) of "abcdef" is "bcd", and Put at 5
// overwrites characters 5 and 6 in place. Once named, abc appears as s in the errors: index 4 of a
// length-3 string, a put at 3 that needs positions 3 and 4, index 0, and a cut from 2 back to 1.
TEST(kxStringElements, AccessCutPutReverse) {
  kxString* s = S("abcdef");
  EXPECT_EQ(T(kxGetStringElem(s, 2)), "b");
  EXPECT_EQ(T(kxStringCut(s, 2, 4)), "bcd");
  kxStringPut(s, 5, S("XY"));
  EXPECT_EQ(T(s), "abcdXY");
  kxStringSetChar(s, 1, 'Q');
  kxStringSetElem(s, 2, S("R"));
  EXPECT_EQ(T(s), "QRcdXY");
  EXPECT_EQ(T(kxStringReverse(s)), "YXdcRQ");
  kxString* abc = S("abc");
  ObjSetName(abc, "s");
  EXPECT_EQ(StderrOfJump([&] { kxStringSetChar(abc, 4, 'z'); }),
            "\ns(3)(4) = z : Index is not appropriate in kxStringSetChar().\n");
  EXPECT_EQ(StderrOfJump([&] { kxStringPut(abc, 3, S("zz")); }),
            "\nConfliction of length for 's(length=3)' and '(length=2)' in kxStringPut().\n");
  EXPECT_EQ(StderrOfJump([&] { kxGetStringElem(abc, 0); }),
            "\nIndex is out ouf range for 's(length=3)' in kxGetStringElem().\n");
  EXPECT_EQ(StderrOfJump([&] { kxStringCut(abc, 2, 1); }),
            "\nIndex is out of range for 's(length=3)' in kxStringCut().\n");
  kxStringSweep();
}

// Ranges take a step that may be negative: 1 to 7 by 3 picks a, d, g, and 5 to 1 by -2 picks e, c,
// a. An index vector may repeat positions, so {7, 1, 7} gives "gag", but 8 is past the length 7.
TEST(kxStringSubString, RangesAndIndexVectors) {
  kxString* s = S("abcdefg");
  EXPECT_EQ(T(kxStringGetSubString(s, 2, 4, 1)), "bcd");
  EXPECT_EQ(T(kxStringGetSubString(s, 1, 7, 3)), "adg");
  EXPECT_EQ(T(kxStringGetSubString(s, 5, 1, -2)), "eca");
  Matrix* index = MatDef("", 1, 3);
  index->real[0] = 7;
  index->real[1] = 1;
  index->real[2] = 7;
  EXPECT_EQ(T(kxStringGetSubString2(s, index)), "gag");
  kxStringSetSubString(s, 1, 7, 3, S("XYZ"));
  EXPECT_EQ(T(s), "XbcYefZ");
  index->real[2] = 8;
  EXPECT_EQ(StderrOfJump([&] { kxStringGetSubString2(s, index); }),
            "\nNot a suitable index for '(length=7)' in kxStringGetSubString2().\n");
  SweepTemporaries();
}

TEST(kxStringCompare, EqualityAndOrder) {
  EXPECT_EQ(kxStringEqual(S("abc"), S("abc")), 1);
  EXPECT_EQ(kxStringNotEqual(S("abc"), S("abd")), 1);
  EXPECT_EQ(kxStringCompare(S("abc"), S("abd")), -1);
  // The first differing character decides, not the length, so "b" is greater than the longer
  // "abc".
  EXPECT_EQ(kxStringCompare(S("b"), S("abc")), 1);
  EXPECT_EQ(kxStringCompare(S(""), S("")), 0);
  kxStringSweep();
}

// A length-4 record given back comes out again, with the same text block, for the next length-4
// request.
TEST(kxStringPool, RecycledByLength) {
  kxString* a = S("abcd");
  char* text = a->text;
  kxStringUndef(a);
  kxString* b = kxStringDef("n", 4);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->text, text);
  kxStringUndef(b);
  // Records of length 9 that earlier tests gave back wait in the pool: set them
  // aside, so that none can serve the request below.
  std::vector<kxString*> pooled_nines;
  while (kxString* p = kxStringPoolGet(9)) pooled_nines.push_back(p);
  kxString* u = kxStringDef("", -1);
  kxStringUndef(u);
  kxString* c = kxStringDef("", 9);  // no 9-slot record: the undefined record gets a new text
  EXPECT_EQ(c, u);
  EXPECT_EQ(c->length, 9);
  EXPECT_EQ(c->text[9], '\0');
  kxStringUndef(c);
  // The set-aside records go back, leaving the pool as it was for later tests.
  for (kxString* p : pooled_nines) kxStringPoolPut(p);
}

// From a temporary, the text block moves to the destination, which keeps its own flag, and the
// temporary's prev link is cleared. From a held string of equal length, the characters are copied
// into the destination's block. kxStringCopy needs equal lengths.
TEST(kxStringAssign, SwapFromTemporaryCopyFromHeld) {
  kxString* var = S("old");
  var->flag = OBJ_VAR_STRING;
  kxString* tmp = S("newer");
  char* text = tmp->text;
  kxStringAssign(var, tmp);
  EXPECT_EQ(var->text, text);
  EXPECT_EQ(T(var), "newer");
  EXPECT_EQ(var->flag, OBJ_VAR_STRING);
  EXPECT_EQ(tmp->prev, nullptr);
  kxString* held = S("held!");
  held->flag = OBJ_VAR_STRING;
  char* kept = var->text;
  kxStringAssign(var, held);  // same length: the destination's block is reused
  EXPECT_EQ(var->text, kept);
  EXPECT_EQ(T(var), "held!");
  EXPECT_EQ(StderrOfJump([&] { kxStringCopy(var, S("xy")); }),
            "\nConfliction of length for '(length=5)' and '(length=2)' in kxStringCopy().\n");
  var->flag = held->flag = OBJ_TEMPORARY;
  kxStringSweep();
}

// Gets drops only the final newline, so lone and pre-newline carriage returns stay, and a limit of
// 3 stops after "sec". FgetsStream keeps the newline and gives "" at end of file. An unnamed
// string prints as ans, and MatMat2String drops fractions, so 72.9 becomes the character for 72.
TEST(kxStringIO, GetsRemovesOneLineEndAndDisplay) {
  FILE* in = tmpfile();
  fputs("a\rb\r\nsecond line\n", in);
  rewind(in);
  EXPECT_EQ(T(kxStringGets(100, in)), "a\rb\r");
  EXPECT_EQ(T(kxStringGets(3, in)), "sec");
  EXPECT_EQ(T(kxStringFgetsStream(in, 100)), "ond line\n");
  EXPECT_EQ(T(kxStringFgetsStream(in, 100)), "");
  fclose(in);
  char* out = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&out, &size);
  kxString* s = S("text");
  kxStringPrint(s, fp);
  ObjSetName(s, "v");
  kxStringPrint(s, fp);
  fclose(fp);
  EXPECT_EQ(std::string(out, size), "ans = text\nv = text\n");
  free(out);
  Matrix* codes = MatDef("", 1, 3);
  codes->real[0] = 72.9;
  codes->real[1] = 105;
  codes->real[2] = 33;
  EXPECT_EQ(T(MatMat2String(codes)), "Hi!");
  SweepTemporaries();
}
