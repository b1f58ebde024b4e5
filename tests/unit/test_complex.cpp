// Complex records and values: arithmetic, functions, text, assignment.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "classes/complex.h"
#include "core/errors.h"

namespace {
// Both overloads copy the two parts into std::complex, so results can be checked against the
// standard library's operators and functions.
std::complex<double> Z(const Complex* c) { return {c->re, c->im}; }
std::complex<double> Z(ComplexValue v) { return {v.re, v.im}; }
}  // namespace

// The cases {1,2,3,4} and {1,2,4,3} swap which divisor part is larger, so both branches of the
// division are reached. {-5,0.5,0,2} and {3,-1,7,0} give a divisor with a zero real or zero
// imaginary part. In the 1e300 case, c*c + d*d would overflow in double, yet the quotient is about
// (1,1).
TEST(CompDiv, SmithBothBranchesMatchTheDefinition) {
  struct Case {
    double p, q, c, d;
  } cases[] = {{1, 2, 3, 4}, {1, 2, 4, 3}, {-5, 0.5, 0, 2}, {3, -1, 7, 0}, {1e300, 1e300, 1e300, 1e-300}};
  for (const Case& k : cases) {
    Complex* a = CompDef("", k.p, k.q);
    Complex* b = CompDef("", k.c, k.d);
    Complex* r = CompDiv(a, b);
    // (p + iq)(c - id) / (c^2 + d^2), evaluated in long double to stay in range.
    long double den = (long double)k.c * k.c + (long double)k.d * k.d;
    double re = static_cast<double>(((long double)k.p * k.c + (long double)k.q * k.d) / den);
    double im = static_cast<double>(((long double)k.q * k.c - (long double)k.p * k.d) / den);
    // The tolerance is relative to the expected part, plus 1e-300, so that an expected part of
    // exactly zero still has a nonzero bound.
    EXPECT_NEAR(r->re, re, 1e-14 * std::fabs(re) + 1e-300) << k.p << "," << k.q << " / " << k.c << "," << k.d;
    EXPECT_NEAR(r->im, im, 1e-14 * std::fabs(im) + 1e-300);
    // CompDivSelf writes the quotient into a and must match CompDiv bit for bit. A new a is made
    // on the next pass, so overwriting it does not disturb later cases.
    CompDivSelf(a, b);
    EXPECT_EQ(a->re, r->re);
    EXPECT_EQ(a->im, r->im);
  }
  // Worked case: (1 + 2i)/(3 + 4i) = ((3 + 8) + i(6 - 4))/25 = 0.44 + 0.08i.
  Complex* a = CompDef("", 1, 2);
  Complex* b = CompDef("", 3, 4);
  Complex* r = CompDiv(a, b);
  EXPECT_NEAR(r->re, 0.44, 1e-15);
  EXPECT_NEAR(r->im, 0.08, 1e-15);
  CompSweep();
}

// Each message shows the operation with both operands. The named record a shows its name before
// its value; the anonymous ones show only their value. CompDiv1 takes a real dividend, CompDiv2
// takes a real divisor, and CompInv reports itself as inv(...).
TEST(CompDiv, ZeroDivisorReportsBothOperands) {
  Complex* a = CompDef("a", 1, 1);
  Complex* z = CompDef("", 0, 0);
  EXPECT_EQ(StderrOfJump([&] { CompDiv(a, z); }), "\na(1,1) / (0,0) : Can't divide by zero in CompDiv().\n");
  EXPECT_EQ(StderrOfJump([&] { CompDivSelf(a, z); }),
            "\na(1,1) / (0,0) : Can't divide by zero in CompDivSelf().\n");
  EXPECT_EQ(StderrOfJump([&] { CompDiv1(2.0, z); }), "\n2 / (0,0) : Can't divide by zero in CompDiv1().\n");
  EXPECT_EQ(StderrOfJump([&] { CompDiv2(a, 0.0); }), "\na(1,1) / 0 : Can't divide by zero in CompDiv2().\n");
  EXPECT_EQ(StderrOfJump([&] { CompInv(z); }), "\ninv((0,0)) : Can't divide by zero in CompInv().\n");
  // A later report without a context describes its records: no context outlives its report.
  EXPECT_EQ(StderrOfJump([&] { CompError("CompTest()", "Later", a, nullptr, true); }),
            "\nLater for 'a(1,1)' in CompTest().\n");
  CompSweep();
}

// i squared must come out as exactly -1. (2i)^-1 = -i/2 = (0, -0.5) shows that a negative exponent
// gives the reciprocal.
TEST(CompPowInt, BinaryExponentiationAgreesWithRepeatedProducts) {
  Complex* i = CompDef("", 0, 1);
  Complex* sq = CompPowInt(i, 2);
  EXPECT_DOUBLE_EQ(sq->re, -1.0);
  EXPECT_DOUBLE_EQ(sq->im, 0.0);
  Complex* two_i = CompDef("", 0, 2);
  Complex* inv = CompPowInt(two_i, -1);
  EXPECT_DOUBLE_EQ(inv->re, 0.0);
  EXPECT_DOUBLE_EQ(inv->im, -0.5);
  Complex* base = CompDef("", 1.1, -0.7);
  // Exponent 0 leaves the product at its starting value 1. Exponents 7 (binary 111), 10 (1010) and
  // 13 (1101) mix set and clear bits. The tolerance scales with |expected|, which for n = 13 is
  // about 1.304^13, roughly 31.
  for (int n : {0, 1, 2, 3, 7, 10, 13}) {
    std::complex<double> expected(1, 0);
    for (int k = 0; k < n; ++k) expected *= Z(base);
    Complex* r = CompPowInt(base, n);
    EXPECT_NEAR(r->re, expected.real(), 1e-12 * std::abs(expected)) << n;
    EXPECT_NEAR(r->im, expected.imag(), 1e-12 * std::abs(expected)) << n;
  }
  CompSweep();
}

TEST(CompFunctions, AgreeWithTheStandardLibrary) {
  using F = Complex* (*)(const Complex*);
  using S = std::complex<double> (*)(const std::complex<double>&);
  // Direct functions must equal the library's values. The inverse functions
  // follow their defining logarithm formulas, whose branch can differ from the
  // library's principal value (acos, acosh), so each is checked by mapping the
  // result back with its forward function.
  struct Case {
    const char* name;
    F f;
    S s;        // library function, or nullptr
    S forward;  // forward function for the inverse ones
  } cases[] = {
      {"exp", CompExp, std::exp, nullptr},      {"sin", CompSin, std::sin, nullptr},
      {"cos", CompCos, std::cos, nullptr},      {"tan", CompTan, std::tan, nullptr},
      {"sinh", CompSinh, std::sinh, nullptr},   {"cosh", CompCosh, std::cosh, nullptr},
      {"tanh", CompTanh, std::tanh, nullptr},   {"log", CompLog, std::log, nullptr},
      {"sqrt", CompSqrt, std::sqrt, nullptr},   {"asin", CompAsin, nullptr, std::sin},
      {"acos", CompAcos, nullptr, std::cos},    {"atan", CompAtan, nullptr, std::tan},
      {"asinh", CompAsinh, nullptr, std::sinh}, {"acosh", CompAcosh, nullptr, std::cosh},
      {"atanh", CompAtanh, nullptr, std::tanh},
  };
  // The three points lie in the first, second and fourth quadrants.
  for (std::complex<double> z : {std::complex<double>(0.3, 0.4), std::complex<double>(-1.2, 0.7),
                                 std::complex<double>(2.0, -0.5)}) {
    Complex* c = CompDef("", z.real(), z.imag());
    for (const Case& k : cases) {
      Complex* r = k.f(c);
      // When a case has no library function, the expected value is z itself, and the result is
      // mapped back through the forward function before the comparison.
      std::complex<double> e = k.s ? k.s(z) : z;
      std::complex<double> got = k.s ? Z(r) : k.forward(Z(r));
      EXPECT_NEAR(got.real(), e.real(), 1e-12 * (1 + std::abs(e))) << k.name << z;
      EXPECT_NEAR(got.imag(), e.imag(), 1e-12 * (1 + std::abs(e))) << k.name << z;
    }
    // acos by its formula at a point where it matches the principal value.
    if (z.imag() > 0 && z.real() > 0) {
      Complex* a = CompAcos(c);
      EXPECT_NEAR(a->re, std::acos(z).real(), 1e-12);
      EXPECT_NEAR(a->im, std::acos(z).imag(), 1e-12);
    }
    // CompAbs and CompArg return plain doubles and are held to an absolute tolerance of 1e-15.
    EXPECT_NEAR(CompAbs(c), std::abs(z), 1e-15);
    EXPECT_NEAR(CompArg(c), std::arg(z), 1e-15);
    Complex* l10 = CompLog10(c);
    EXPECT_NEAR(l10->re, std::log10(z).real(), 1e-12);
    EXPECT_NEAR(l10->im, std::log10(z).imag(), 1e-12);
    CompSweep();
  }
}

TEST(CompFunctions, EdgeValues) {
  // Each row gives z and its expected root: (2 + i)^2 = 3 + 4i and (1 - 2i)^2 = -3 - 4i. With -0.0
  // as the imaginary part, -4 still gives +2i, whereas std::sqrt would follow the sign of the zero
  // to -2i.
  struct Case {
    double re, im, sre, sim;
  } roots[] = {{-4, 0, 0, 2}, {-4, -0.0, 0, 2}, {0, 0, 0, 0}, {3, 4, 2, 1}, {-3, -4, 1, -2}};
  for (const Case& k : roots) {
    Complex* c = CompDef("", k.re, k.im);
    Complex* r = CompSqrt(c);
    EXPECT_DOUBLE_EQ(r->re, k.sre);
    EXPECT_DOUBLE_EQ(r->im, k.sim);
  }
  // The logarithm of zero is pinned to -Inf for its real part and pi/2 for its angle.
  Complex* zero = CompDef("", 0, 0);
  Complex* l = CompLog(zero);
  EXPECT_TRUE(std::isinf(l->re) && l->re < 0);
  EXPECT_DOUBLE_EQ(l->im, M_PI / 2);
  Complex* t = CompDef("", 1e-9, -3.7);
  // With a tolerance of 1e-6, the real part 1e-9 becomes 0 while -3.7 stays as it is.
  Complex* r2z = CompRound2Z(t, 1e-6);
  EXPECT_EQ(r2z->re, 0.0);
  EXPECT_EQ(r2z->im, -3.7);
  // One NaN part makes the whole value NaN and not finite. An infinite part makes it infinite but
  // not NaN.
  Complex* nan = CompDef("", NAN, 1);
  EXPECT_TRUE(CompIsNaN(nan));
  EXPECT_FALSE(CompIsFinite(nan));
  Complex* inf = CompDef("", 1, -INFINITY);
  EXPECT_TRUE(CompIsInf(inf));
  EXPECT_FALSE(CompIsNaN(inf));
  CompSweep();
}

TEST(CompText, FormsAndDisplay) {
  Complex* c = CompDef("", 1, -2);
  char buffer[COMP_TEXT_SIZE];
  // Without a format, the parts are written in shortest form. With %G, the special values are
  // spelled NaN and -Inf.
  EXPECT_STREQ(CompToText(c, buffer, nullptr), "(1,-2)");
  Complex* s = CompDef("w", NAN, -INFINITY);
  EXPECT_STREQ(CompToText(s, buffer, "%G"), "(NaN,-Inf)");
  // A null buffer makes CompToText allocate the text, which the caller then frees with efree.
  char* fresh = CompToText(c, nullptr, nullptr);
  EXPECT_STREQ(fresh, "(1,-2)");
  efree(fresh);
  char* out = nullptr;
  size_t size = 0;
  // open_memstream gathers CompPrint's output, and out and size are only valid after fclose. An
  // anonymous record prints under the name ans.
  FILE* fp = open_memstream(&out, &size);
  CompPrint(c, fp);
  CompPrint(s, fp);
  fclose(fp);
  EXPECT_EQ(std::string(out, size), "ans = (1,-2)\nw = (NaN,-Inf)\n");
  free(out);
  CompSweep();
}

TEST(CompAssign, TemporarySwapsHeldCopies) {
  Complex* var = CompDef("x", 1, 1);
  var->flag = OBJ_VAR_COMPLEX;
  Complex* tmp = CompDef("", 5, 6);
  // A temporary source gives its values to the variable, which keeps its own flag. The source is
  // swept, as its cleared prev link shows.
  CompAssign(var, tmp);
  EXPECT_EQ(var->re, 5);
  EXPECT_EQ(var->im, 6);
  EXPECT_EQ(var->flag, OBJ_VAR_COMPLEX);
  EXPECT_EQ(tmp->prev, nullptr);  // swept
  Complex* held = CompDef("y", -1, 2);
  held->flag = OBJ_VAR_COMPLEX;
  // A source that is itself a variable is copied, so both hold -1 afterwards.
  CompAssign(var, held);
  EXPECT_EQ(var->re, -1);
  EXPECT_EQ(held->re, -1);
  Complex* m = CompDef("", 0, 0);
  // CompMove hands over both values and flag: m becomes the variable holding -1, and var is left
  // as a zero temporary.
  CompMove(m, var);
  EXPECT_EQ(m->re, -1);
  EXPECT_EQ(m->flag, OBJ_VAR_COMPLEX);
  EXPECT_EQ(var->re, 0);
  EXPECT_EQ(var->flag, OBJ_TEMPORARY);
  // held and m still carry the variable flag, so they are marked temporary again before the
  // closing CompSweep, as var already is.
  for (Complex* c : {held, m}) {
    c->flag = OBJ_TEMPORARY;
  }
  CompSweep();
}

TEST(ComplexValue, HeapValuesAndZeroDivision) {
  ComplexValue* a = ComplexValueDef(1, 2);
  ComplexValue* z = ComplexValueDef(0, 0);
  // For ComplexValue, division by zero prints a one-line message on standard error and returns
  // null instead of jumping.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ComplexValueDiv(a, z), nullptr);
  EXPECT_EQ(ComplexValueInv(z), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ComplexValueDiv(): Can't divide by zero.\nComplexValueInv(): Can't divide by zero.\n");
  ComplexValue* b = ComplexValueDef(3, 4);
  ComplexValue* q = ComplexValueDiv(a, b);
  EXPECT_NEAR(q->re, 0.44, 1e-15);
  // 1/(3 + 4i) = (3 - 4i)/25 = 0.12 - 0.16i, checked here against std::complex division.
  ComplexValue* inv = ComplexValueInv(b);
  EXPECT_NEAR(Z(*inv).real(), (1.0 / Z(*b)).real(), 1e-16);
  EXPECT_NEAR(Z(*inv).imag(), (1.0 / Z(*b)).imag(), 1e-16);
  char buffer[COMP_TEXT_SIZE];
  EXPECT_STREQ(ComplexValueToText(a, buffer, nullptr), "(1,2)");
  // Each heap value, including the results, is released with ComplexValueUndef.
  for (ComplexValue* v : {a, z, b, q, inv}) ComplexValueUndef(v);
}
