// Fused scalar code must give exactly what the ordinary instruction sequences
// give: each snippet runs once with programs and once without, and the values,
// messages and errors must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/init.h"
#include "core/errors.h"
#include "machine/fused.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "fused_support.h"
#include "driver/eval.h"

namespace {
}  // namespace

// Each snippet goes through RunSnippet twice, with fused programs off and on. The cases cover
// Integer wrapping and division by zero, mixed Integer and Real operands, NaN tests, assignments
// inside expressions, ans, undefined names, and element reads and stores that grow a matrix, meet
// a complex one or fail on an index.
TEST(FusedCode, AgreesWithTheOrdinarySequences) {
  interpreter_init();
  struct Case {
    // When true, the plain run must fail, and the fused run must then fail with the identical
    // message.
    const char* text;
    bool fails;  // in both runs, with the same message
  };
  // Later checks refer to cases by index: 0 sums 1 to 100 as Real, 1 wraps an Integer, and 5
  // divides the Integer 100 by i once i reaches 0.
  const Case cases[] = {
      {"x = 0.0; for (i = 1; i <= 100; i++) { x = x + i; }; x", false},
      {"k = 2147483640; for (i = 0; i < 10; i++) { k = k + 1; }; k", false},
      {"k = -2147483647; for (i = 0; i < 3; i++) { k = k - 1; k = -k; }; k", false},
      {"m = 1; for (i = 0; i < 20; i++) { m = m * 7; }; m", false},
      {"q = 0; for (i = -3; i <= 3; i++) { if (i != 0) { q = q + 100 / i; } }; q", false},
      {"q = 0; for (i = 2; i >= -2; i--) { q = q + 100 / i; }; q", true},
      {"q = 0.0; for (i = 2; i >= -2; i--) { q = q + 1 / (i + 0.0); }; q", false},
      {"p = 0; for (i = -2; i <= 3; i++) { p = p + i ^ 2 + 2 ^ i + 0 ^ 0; }; p", false},
      {"y = 0; for (i = 0; i < 3; i++) { y = (z = 2) + (z = 3) + z; }; y", false},
      {"w = 0; for (i = 0; i < 6; i++) { w = w + i++ - --i + i--; i = i + 2; }; w", false},
      {"c = 0; n = 0.5; while (n < 100) { n = n * 1.5; c++; }; c + n", false},
      {"s = 0; j = 10; do { s = s + j; j = j - 3; } while (j > 0);; s * 1000 + j", false},
      {"h = 0; for (i = 0; i < 4; i++) { h = h + (NaN < 1) + (NaN >= NaN) + !NaN + !0 + !2.5; }; h", false},
      {"t = \"text\"; for (i = 0; i < 4; i++) { t = i * 3; }; t", false},
      {"u = 0; for (i = 0; i < 5; i++) { u = u + 1; if (i == 2) { u = 2.5; } }; u", false},
      {"\"s\"; for (i = 0; i < 3; i++) { i * 2; }; ans", false},
      {"\"s\"; for (i = 0; i < 3; i++) { y = i * 2; }; ans", false},
      {"ans = [1, 2]; for (i = 0; i < 3; i++) { y = i * 2; }; ans + y", false},
      {"v = 1; for (i = 0; i < 3; i++) { v = v + undefined_name; }; v", true},
      {"g = 0; for (i = 0; i < 3; i++) { g = g + PI; }; g", false},
      {"for (i = 0; i < 5; i++) { }; i", false},
      {"x = 0; n = 1; while (n) { x = x + 1; n = x < 50; }; x", false},
      {"x = 0; n = 1.5; while (n) { x = x + 1; n = n - 0.5; if (n) { x = x + 10; } }; x", false},
      // Elements of real matrices and arrays: reads, stores, and every case left to the subscripts.
      {"A = [1, 2, 3]; s = 0; for (k = 1; k <= 3; k++) { s = s + A(k) * k; }; s", false},
      {"A = [1, 2, 3]; s = 0; for (k = 1; k <= 4; k++) { s = s + A(k); }; s", true},
      {"M = [[1, 2][3, 4]]; for (i = 1; i <= 2; i++) { for (j = 1; j <= 2; j++) { M(i, j) = M(i, j) * 10 + i; } }; "
       "M(2, 1) * 100 + M(1, 2)", false},
      {"M = [[1, 2][3, 4]]; for (i = 1; i <= 2; i++) { M(i, 3) = i; }; M(2, 3) + M(1, 1)", false},
      {"v = [1, 2]; for (k = 1; k <= 4; k++) { v(k) = k * 1.5; }; v(4) + v(1)", false},
      {"C = [(1, 2), 3]; n = 0; for (k = 1; k <= 2; k++) { t = C(k); n++; }; n", false},
      {"Ar = Array([1, 2, 3]); q = 0; for (k = 1; k <= 3; k++) { Ar(k) = Ar(k) * 2; q = q + Ar(k); }; q", false},
      {"A = [4, 5]; y = 0; for (k = 1; k <= 2; k++) { y = A(k) = k + 0.5; }; y + A(1) + ans", false},
      {"A = [4, 5]; x = 3; for (k = 1; k <= 2; k++) { x(k) = 1; }; x", true},
      {"k = 0; while (k++ < 5) { }; k", false},
      {"k = 0.5; while (--k > -3) { }; k", false},
      {"a = 1; b = 0; for (i = 0; i < 4; i++) { a = b = a + b + 1; }; a * 100 + b", false},
  };
  // The plain run is the reference. It must match the expected failure flag, and the fused run
  // must then match it in failure, message, result class and value.
  for (const Case& c : cases) {
    const FusedOutcome plain = RunSnippet(c.text, false);
    const FusedOutcome fused = RunSnippet(c.text, true);
    // The plain run's error text is appended, so an unexpected failure shows its message.
    EXPECT_EQ(plain.failed, c.fails) << c.text << plain.err;
    EXPECT_EQ(plain.failed, fused.failed) << c.text;
    EXPECT_EQ(plain.err, fused.err) << c.text;
    EXPECT_EQ(plain.cls, fused.cls) << c.text;
    // Values are compared as the text RunSnippet gives back, so the Real sum in case 0 must read
    // exactly as std::to_string(5050.0).
    EXPECT_EQ(plain.value, fused.value) << c.text;
  }
  // The fast road gives the known answers, not only the same ones.
  EXPECT_EQ(RunSnippet(cases[0].text, true).value, std::to_string(5050.0));
  // 2147483640 plus ten is 2147483650, which passes the 32-bit Integer maximum and wraps to
  // 2147483650 - 4294967296 = -2147483646.
  EXPECT_EQ(RunSnippet(cases[1].text, true).value, "-2147483646");
  // i counts down 2, 1, 0, so the third pass divides the Integer 100 by zero.
  EXPECT_TRUE(RunSnippet(cases[5].text, true).failed);
}
