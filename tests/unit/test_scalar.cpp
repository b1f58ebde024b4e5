// Integer and Real text forms and display lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "classes/scalar.h"
#include "core/options.h"

namespace {
template <class F>
std::string Output(F f) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&buffer, &size);
  f(fp);
  // Closing the stream flushes it and fixes buffer and size to the final text, so it has to come
  // before the string is built.
  fclose(fp);
  std::string text(buffer, size);
  // open_memstream allocated the buffer with malloc, so it goes back through free.
  free(buffer);
  return text;
}
}  // namespace

TEST(RealToText, SpecialValuesAndFormats) {
  struct Case {
    double value;
    const char* format;
    const char* expected;
  } cases[] = {
      {NAN, "%16.8E", "NaN"},        {INFINITY, nullptr, "Inf"},     {-INFINITY, "%G", "-Inf"},
      {0.1, nullptr, "0.1"},         {1.5, "%16.8E", "  1.50000000E+00"}, {-2.0, "%G", "-2"},
      {1e20, nullptr, "1E+20"},
  };
  // A null format gives the shortest form, as 0.1 gives "0.1" and 1e20 gives "1E+20"; NaN and the
  // infinities ignore the format.
  for (const Case& c : cases) {
    char buffer[REAL_TEXT_SIZE];
    EXPECT_STREQ(RealToText(c.value, buffer, c.format), c.expected) << c.expected;
    EXPECT_EQ(RealText(c.value, c.format), c.expected);
  }
  char* fresh = RealToText(3.25, nullptr, nullptr);  // no buffer: a new block
  EXPECT_STREQ(fresh, "3.25");
  efree(fresh);
}

TEST(ScalarDisplay, LabelledAndBareForms) {
  // An empty or null name is labelled "ans".
  EXPECT_EQ(Output([](FILE* fp) { RealPrint(0.1, "", fp); }), "ans = 0.1\n");
  EXPECT_EQ(Output([](FILE* fp) { RealPrint(INFINITY, "x", fp); }), "x = Inf\n");
  EXPECT_EQ(Output([](FILE* fp) { RealPrint(-INFINITY, "x", fp); }), "x = -Inf\n");
  EXPECT_EQ(Output([](FILE* fp) { RealPrint(NAN, "x", fp); }), "x = NaN\n");
  EXPECT_EQ(Output([](FILE* fp) { IntegerPrint(-7, nullptr, fp); }), "ans = -7\n");
  EXPECT_EQ(Output([](FILE* fp) { IntegerPrint(42, "n", fp); }), "n = 42\n");
  // g_opt is global, so the labelled form is restored at the end for the tests that follow.
  g_opt.labelled_display = 0;
  EXPECT_EQ(Output([](FILE* fp) { IntegerPrint(42, "n", fp); }), "42\n");
  // Bare Reals are padded to sixteen columns.
  EXPECT_EQ(Output([](FILE* fp) { RealPrint(NAN, "x", fp); }), "             NaN\n");
  g_opt.labelled_display = 1;
}
