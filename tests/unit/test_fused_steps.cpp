// Every step of fused code against the instruction it stands for: each snippet
// runs once with programs and once without, inside a loop (where the program
// runs) and as a plain statement, and values, classes and messages must agree.
// Also the life of the programs: code released by every path of the code store
// takes its programs with it (the sanitizer run sees a leak or a second delete).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "driver/eval.h"
#include "driver/init.h"
#include "machine/fused.h"
#include "machine/symtab.h"
#include "fused_support.h"

namespace {
// A snippet, and whether it ends in an error (in both runs).
struct Case {
  const char* text;
  bool fails;
};

// fails: the snippet ends in an error, in both runs.
void expect_same(const std::string& text, bool fails = false) {
  const FusedOutcome plain = RunSnippet(text, false);
  const FusedOutcome fused = RunSnippet(text, true);
  EXPECT_EQ(plain.failed, fails) << text << "\n" << plain.err;
  EXPECT_EQ(plain.failed, fused.failed) << text << "\n" << plain.err << fused.err;
  EXPECT_EQ(plain.err, fused.err) << text;
  EXPECT_EQ(plain.cls, fused.cls) << text;
  EXPECT_EQ(plain.value, fused.value) << text;
}

// Operand pairs that reach each branch of the steps: Integer pairs (wrapping,
// zero, negative), mixed pairs, NaN and signed zero.
const char* const kPairs[][2] = {
    {"7", "2"},       {"-7", "2"},   {"7", "2.5"},  {"-2.5", "3"},        {"2147483647", "1"}, {"-2147483647", "-2"},
    {"0", "0"},       {"0.0", "0"},  {"-0.0", "0"}, {"NaN", "1"},         {"1", "NaN"},        {"3", "3.0"},
    {"65536", "65536"}, {"2", "31"}, {"-8", "-1"},  {"2147483647", "-1"},
};
const char* const kBinary[] = {"+", ".+", "-", ".-", "*", "/", "^", ">", ">=", "<", "<=", "==", "!="};
const char* const kValues[] = {"5", "-3", "0", "2.5", "-0.0", "NaN", "2147483647", "-2147483647"};
}  // namespace

TEST(FusedSteps, BinaryStepsAgreeWithTheOperators) {
  interpreter_init();
  for (const char* op : kBinary) {
    for (const auto& pair : kPairs) {
      const std::string a = pair[0], b = pair[1];
      const bool fails = std::string(op) == "/" && a == "0" && b == "0";  // Integer division by zero
      // a loop whose body is fused, the value delivered to a variable and to a slot
      expect_same("a = " + a + "; b = " + b + "; r = 0; s = 0; for (i = 0; i < 2; i++) { r = a " + op +
                  " b; s = (a " + op + " b) + 0; }; r", fails);
      expect_same("a = " + a + "; b = " + b + "; s = 0; for (i = 0; i < 2; i++) { s = (a " + op + " b) * 1; }; s", fails);
      // literals as operands, and the statement's value in ans
      expect_same("for (i = 0; i < 2; i++) { " + a + " " + op + " " + b + "; }; ans", fails);
    }
  }
}

TEST(FusedSteps, UnaryIncrementAndAssignmentStepsAgree) {
  interpreter_init();
  const char* const bodies[] = {
      "r = -a;",         "r = !a;",       "r = -(-a);",     "r = a++;",      "r = a--;",     "r = ++a;",
      "r = --a;",        "a++;",          "--a;",           "r = a = a;",    "a = a;",       "r = (a = 1.5) + a;",
      "r = a; r = r;",   "r = a + 0.5;",  "r = !(a > 0);",
  };
  for (const char* v : kValues) {
    for (const char* body : bodies) {
      const std::string init = std::string("a = ") + v + "; r = 0; ";
      expect_same(init + "for (i = 0; i < 3; i++) { " + body + " }; r * 1000 + a");
      expect_same(init + "for (i = 0; i < 3; i++) { " + body + " }; ans");
    }
  }
}

TEST(FusedSteps, ElementStepsAgreeAndHandOver) {
  interpreter_init();
  const Case cases[] = {
      // reads and stores of one and two positions
      {"M = [[1, 2][3, 4]]; r = 0; for (i = 1; i <= 2; i++) { r = r + M(i, 3 - i) * M(i); M(i, 1) = r; M(3) = -r; }; "
       "r * 100 + M(2, 1) + M(1, 2)", false},
      // positions that are Real, zero or out of range: the subscripts decide
      {"v = [1, 2, 3]; r = 0; for (i = 1; i <= 3; i++) { r = r + v(i * 1.0); }; r", true},
      {"v = [1, 2, 3]; r = 0; for (i = 0; i <= 3; i++) { r = r + v(i); }; r", true},
      {"M = [[1, 2][3, 4]]; r = 0; for (i = 1; i <= 3; i++) { r = r + M(i, 1); }; r", true},
      // a store that grows the matrix; a matrix that stops being one
      {"v = [1, 2]; for (k = 1; k <= 4; k++) { v(k) = k * 2; }; v(4) * 10 + v(1)", false},
      {"v = [1, 2]; r = 0; for (k = 1; k <= 3; k++) { r = r + v(1); if (k == 2) { v = 5; } }; r", true},
      // the value of a store, and of an element, taken by an assignment and by ans
      {"A = [4, 5]; y = 0; for (k = 1; k <= 2; k++) { y = A(k) = k + 0.5; A(k); }; y * 10 + ans", false},
  };
  for (const Case& c : cases) expect_same(c.text, c.fails);
}

// Statement code released after it ran, after an error, inside a nested
// evaluation and when a function body is replaced: every path deletes the
// programs its code holds, once.
TEST(FusedSteps, ProgramsGoWithTheirCode) {
  interpreter_init();
  const Case cases[] = {
      {"Func Integer fs_sum(n) { Integer n, s, i; s = 0; for (i = 1; i <= n; i++) { s = s + i; } return s; } "
       "fs_sum(10)", false},
      {"Func Integer fs_sum(n) { Integer n, s, i; s = 1; for (i = 1; i <= n; i++) { s = s * 2; } return s; } "
       "fs_sum(10)", false},
      {"q = 0; for (i = 2; i >= -2; i--) { q = q + 100 / i; }; q", true},
      {"w = 0; for (i = 0; i < 3; i++) { w = w + eval(\"k = 0; for (j = 0; j < 4; j++) { k = k + j; }; k\"); }; w",
       false},
      {"z = 1; while (z < 100) { z = z * 3; if (z > 20) { z = z + undefined_in_loop; } }; z", true},
  };
  for (const Case& c : cases) expect_same(c.text, c.fails);
  // the replaced body's programs are gone, the new body's run
  EXPECT_EQ(RunSnippet(cases[0].text, true).value, "55");
  EXPECT_EQ(RunSnippet(cases[1].text, true).value, "1024");
}
