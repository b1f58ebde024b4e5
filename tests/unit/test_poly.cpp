// Polynomial and Rational records: text forms and wrapping, simplification,
// checks and their messages, the product and Horner kernels, roots, powers,
// derivatives and shifts, rational arithmetic without cancellation, the
// two-line display, and binary records in both byte orders and version 4.
#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classes/datafile.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "numerics/poly.h"
#include "operators/poly_arith.h"

// Runs once per suite from SetUpTestSuite, before any record in these tests is defined.
void classes_init();

namespace {

using C = std::complex<double>;

// Each test builds records freely without releasing them; after every test, passed or not,
// TearDown calls the polynomial, rational and matrix sweeps in that order.
class Poly : public testing::Test {
 protected:
  static void SetUpTestSuite() { classes_init(); }
  void TearDown() override {
    PolySweep();
    RatSweep();
    MatSweep();
  }
};

// Coefficients are given in ascending powers: c[k] multiplies s^k, so {1, 2, 3} is 3 s^2 + 2 s + 1
// with degree 2. An empty vector asks PolyDef for degree -1 and fills nothing.
Polynomial* P(std::vector<double> c, const char* variable = nullptr) {
  Polynomial* p = PolyDef("", static_cast<int>(c.size()) - 1, variable);
  for (size_t k = 0; k < c.size(); ++k) p->coef->real[k] = c[k];
  return p;
}

// Complex counterpart of P: each std::complex is copied into the record's re/im pair, lowest power
// first.
Polynomial* CP(std::vector<C> c, const char* variable = nullptr) {
  Polynomial* p = C_PolyDef("", static_cast<int>(c.size()) - 1, variable);
  for (size_t k = 0; k < c.size(); ++k) p->coef->comp[k] = {c[k].real(), c[k].imag()};
  return p;
}

// Reads degree + 1 real coefficients, lowest power first, so results compare directly with the
// vectors passed to P.
std::vector<double> Coefs(const Polynomial* p) {
  std::vector<double> v;
  for (int k = 0; k <= p->degree; ++k) v.push_back(p->coef->real[k]);
  return v;
}

std::vector<C> CCoefs(const Polynomial* p) {
  std::vector<C> v;
  for (int k = 0; k <= p->degree; ++k) v.push_back({p->coef->comp[k].re, p->coef->comp[k].im});
  return v;
}

// Both parts are built by P with no variable, numerator first.
Rational* R(std::vector<double> n, std::vector<double> d) {
  Polynomial* pn = P(n);
  Polynomial* pd = P(d);
  return RatNumeDenoDef(pn, pd);
}

// Roots come back in no promised order, so they are sorted by real part and then imaginary part;
// for s^2 + 1 this gives (0,-1) before (0,1), matching the expected lists.
std::vector<C> SortedRoots(const Matrix* m) {
  std::vector<C> v;
  for (long k = 0; k < MatCount(m); ++k) v.push_back({m->comp[k].re, m->comp[k].im});
  std::sort(v.begin(), v.end(), [](C a, C b) { return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag(); });
  return v;
}

// The POSIX open_memstream stream grows a heap buffer as RatPrint writes.
std::string PrintOf(const Rational* r) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&buffer, &size);
  RatPrint(r, fp);
  // buffer and size are only final once the stream is closed, so the copy into text must follow
  // fclose; free releases the stream's buffer.
  fclose(fp);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

std::string PrintOf(const Polynomial* p) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* fp = open_memstream(&buffer, &size);
  PolyPrint(p, fp);
  fclose(fp);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// The display form puts a blank between coefficient and power, the save form a '*'. A unit
// coefficient is omitted, a lone unit s saves in the Polynomial("s") form, and zero terms are
// skipped.
TEST_F(Poly, TextFormsOfRealPolynomials) {
  struct Case {
    std::vector<double> coefs;
    const char* variable;
    const char* display;
    const char* save;
  } cases[] = {
      {{1, 2, 1}, nullptr, "s^2 + 2 s + 1", "s^2 + 2*s + 1"},
      {{1, -2, 1}, nullptr, "s^2 - 2s + 1", "s^2 - 2*s + 1"},
      {{-1, 0, -3}, nullptr, "- 3 s^2 - 1", "- 3*s^2 - 1"},
      {{0, 1}, nullptr, "s", "Polynomial(\"s\")"},
      {{0, 1}, "z", "z", "Polynomial(\"z\")"},
      {{1, 1}, nullptr, "s + 1", "s + 1"},
      {{0, 0, 2}, nullptr, "2 s^2", "2*s^2"},
      {{0, 0, 0}, nullptr, "0", "0"},
      {{0, -1}, nullptr, "- s", "- s"},
      {{-2}, nullptr, "- 2", "- 2"},
      {{3, -1, 0, 1, -4}, "x", "- 4 x^4 + x^3 - x + 3", "- 4*x^4 + x^3 - x + 3"},
      {{2.5e-5, 0, 0, -1}, nullptr, "- s^3 + 2.5E-05", "- s^3 + 2.5E-05"},
      {{1, 0.5, -1}, nullptr, "- s^2 + 0.5 s + 1", "- s^2 + 0.5*s + 1"},
  };
  // Every case is checked in both text forms.
  for (const Case& c : cases) {
    Polynomial* p = P(c.coefs, c.variable);
    EXPECT_EQ(PolyToText(p, POLY_TEXT_DISPLAY), c.display);
    EXPECT_EQ(PolyToText(p, POLY_TEXT_SAVE), c.save);
  }
  // A polynomial of degree -1 displays as the constant 0.
  Polynomial* undefined = PolyDef("", -1, nullptr);
  EXPECT_EQ(PolyToText(undefined, POLY_TEXT_DISPLAY), "0");
}

// Complex coefficients print as (re,im) pairs; the zero coefficients of s and w^2, w^0 are left
// out.
TEST_F(Poly, TextFormsOfComplexPolynomials) {
  Polynomial* p = CP({{1, 2}, {0, 0}, {3, -1}});
  EXPECT_EQ(PolyToText(p, POLY_TEXT_DISPLAY), "(3,-1) s^2 + (1,2)");
  EXPECT_EQ(PolyToText(p, POLY_TEXT_SAVE), "(3,-1)*s^2 + (1,2)");
  Polynomial* q = CP({{0, 0}, {-1, 0}, {0, 0}, {0, 1}}, "w");
  EXPECT_EQ(PolyToText(q, POLY_TEXT_DISPLAY), "(0,1) w^3 + (-1,0) w");
}

// Thirty-one coefficients alternate: even k give negatives such as -1.25 at k = 0, odd k small
// positives such as 3E-05 at k = 1, so the text is long and full of exponents whose signs must not
// be taken as break points.
TEST_F(Poly, DisplayWrapsAfterSignsOnly) {
  std::vector<double> c;
  for (int k = 0; k <= 30; ++k) c.push_back(k % 2 ? 1.5e-5 * (k + 1) : -(k + 1.25));
  Polynomial* p = P(c);
  // The name makes the first line begin with the five characters "pp = ", which fix the indent of
  // every continuation line.
  ObjSetName(p, "pp");
  std::string text = PrintOf(p);
  // Each pass takes one line; the last find returns npos and substr then takes the rest.
  ASSERT_EQ(text.compare(0, 5, "pp = "), 0);
  size_t lines = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    EXPECT_LE(line.size(), 79u) << line;
    if (lines > 0) {
      // indent 5 (name and " = "), then the blank that follows the sign
      EXPECT_EQ(line.compare(0, 6, "      "), 0) << line;
    }
    // Every line but the last ends just after a sign, never inside an exponent.
    if (end + 1 < text.size()) {
      // A wrapped line must end with a term sign, and the character before it must not be 'E', so
      // a break never splits an exponent such as E-05.
      char last = line.back();
      EXPECT_TRUE(last == '+' || last == '-') << line;
      EXPECT_NE(line[line.size() - 2], 'E') << line;
    }
    ++lines;
    start = end + 1;
  }
  // More than two lines proves the wrapping did happen.
  EXPECT_GT(lines, 2u);
  // Joined again, the lines give the unwrapped text.
  std::string joined;
  // The body drops the five-character prefix and the final newline: 5 + 1 = 6 characters off the
  // size.
  std::string body = text.substr(5, text.size() - 6);
  for (size_t k = 0; k < body.size(); ++k) {
    // At a newline, k += 5 plus the loop's ++k skips the newline and five indent blanks; the sixth
    // blank, the one after the sign, stays, which rebuilds "+ " exactly as in the unwrapped text.
    if (body[k] == '\n') {
      k += 5;
      continue;
    }
    joined += body[k];
  }
  EXPECT_EQ(joined, PolyToText(p, POLY_TEXT_DISPLAY));
  // With a width of 10 the breaks fall after the two '+' signs and never at the '-' or '+' inside
  // 2E-05 and 3E+07.
  EXPECT_EQ(TextWrap("1 + 2E-05 + 3E+07", 0, 10), "1 +\n 2E-05 +\n 3E+07");
}

TEST_F(Poly, SimplifyDropsTinyTopCoefficientsButKeepsTheConstant) {
  // The top coefficient 1e-20 is under the tolerance 1e-16 and is dropped, leaving degree 1.
  Polynomial* a = PolySimplify(P({1, 2, 1e-20}), 1e-16);
  EXPECT_EQ(Coefs(a), (std::vector<double>{1, 2}));
  // Even a constant below the tolerance stays, so the result keeps degree 0 and never becomes
  // empty.
  Polynomial* b = PolySimplify(P({1e-20, 0}), 1e-16);
  EXPECT_EQ(Coefs(b), (std::vector<double>{1e-20}));
  // The zero top is dropped but the NaN below it is not judged small, so degree 1 remains.
  Polynomial* c = PolySimplify(P({1, NAN, 0}), 1e-16);
  EXPECT_EQ(c->degree, 1);
  // Both parts of the top complex coefficient are under the tolerance, and so is the s
  // coefficient, leaving only the constant.
  Polynomial* d = PolySimplify(CP({{1, 0}, {0, 1e-20}, {1e-17, -1e-17}}), 1e-16);
  EXPECT_EQ(d->degree, 0);
  Polynomial* e = PolySimplify(CP({{1, 0}, {0, 1e-3}}), 1e-16);
  EXPECT_EQ(e->degree, 1);
}

// StderrOfJump runs the call and returns what it wrote to stderr; the expected message shows the
// name, the degree as p(s^2), the index 3, which is past degree 2, and the value.
TEST_F(Poly, ChecksReportTheirMessages) {
  Polynomial* p = P({1, 2, 1});
  ObjSetName(p, "p");
  EXPECT_EQ(StderrOfJump([&] { PolySetValue(p, 3, 1.0); }),
            "\np(s^2)(3) = 1 : Index is not appropriate in PolySetValue().\n");
  Polynomial* x = P({0, 1}, "x");
  Polynomial* s = P({0, 1}, "s");
  // Distinct variables are refused for products and sums alike.
  EXPECT_NE(StderrOfJump([&] { PolyMul(x, s); }).find("Variables are distinct"), std::string::npos);
  EXPECT_NE(StderrOfJump([&] { PolyAdd(x, s); }).find("Variables are distinct"), std::string::npos);
  // A polynomial without a variable takes the other operand's variable, whichever side it is on.
  Polynomial* none = P({1, 1});
  Polynomial* sum = PolyAdd(none, x);
  EXPECT_STREQ(sum->variable, "x");
  Polynomial* sum2 = PolyAdd(s, none);
  EXPECT_STREQ(sum2->variable, "s");
  Polynomial* undefined = PolyDef("", -1, nullptr);
  EXPECT_NE(StderrOfJump([&] { PolyAdd(undefined, s); }).find("Undefined polynomial"), std::string::npos);
  // The message writes the base as (s^1) and the power -1.
  EXPECT_NE(StderrOfJump([&] { PolyPow(s, -1); }).find("(s^1)^-1 : Index must be semipositive"), std::string::npos);
  // Records of degree 1 and degree 2 cannot be copied one onto the other.
  Polynomial* small = PolyDef("", 1, nullptr);
  Polynomial* big = PolyDef("", 2, nullptr);
  EXPECT_NE(StderrOfJump([&] { PolyCopy(big, small); }).find("Confliction of size"), std::string::npos);
}

TEST_F(Poly, SumsAndDifferencesSimplify) {
  // (1 + s) + (-s) leaves a zero s coefficient, which simplification drops, giving the constant 1.
  Polynomial* a = PolyAdd(P({1, 1}), P({0, -1}));
  EXPECT_EQ(Coefs(a), (std::vector<double>{1}));
  Polynomial* b = PolySub(P({1, 2, 3}), P({1, 2, 3}));
  EXPECT_EQ(Coefs(b), (std::vector<double>{0}));
  // The third argument of PolySub_double picks the order: 0 gives p - 3 = {-2, 2}, 1 gives 3 - p =
  // {2, -2}.
  EXPECT_EQ(Coefs(PolyAdd_double(P({1, 2}), 3)), (std::vector<double>{4, 2}));
  EXPECT_EQ(Coefs(PolySub_double(P({1, 2}), 3, 0)), (std::vector<double>{-2, 2}));
  EXPECT_EQ(Coefs(PolySub_double(P({1, 2}), 3, 1)), (std::vector<double>{2, -2}));
  // i - (1 + 2 s) = (-1 + i) - 2 s, complex even though the polynomial was real.
  Polynomial* c = PolySub_Complex(P({1, 2}), {0, 1}, 1);
  EXPECT_EQ(CCoefs(c), (std::vector<C>{{-1, 1}, {-2, 0}}));
}

TEST_F(Poly, ProductsAgainstHandResults) {
  struct Case {
    std::vector<double> a, b, product;
  } cases[] = {
      {{1, 1}, {1, -1}, {1, 0, -1}},
      {{1, 2, 3}, {4, 5}, {4, 13, 22, 15}},
      {{0, 1}, {0, 1}, {0, 0, 1}},
      {{2}, {3, 0, 1}, {6, 0, 2}},
      {{1, 1}, {0}, {0}},  // the zero product simplifies to the constant
  };
  // Each table row is one product; exact equality is expected since every hand result is an
  // integer.
  for (const Case& c : cases) EXPECT_EQ(Coefs(PolyMul(P(c.a), P(c.b))), c.product);
  // (s + i)(s - i) = s^2 + 1, in complex arithmetic when one factor is complex.
  Polynomial* z = PolyMul(CP({{0, 1}, {1, 0}}), CP({{0, -1}, {1, 0}}));
  EXPECT_EQ(CCoefs(z), (std::vector<C>{{1, 0}, {0, 0}, {1, 0}}));
  // A real factor times a complex one yields a complex record: (1 + s) 2i = 2i + 2i s.
  Polynomial* mixed = PolyMul(P({1, 1}), CP({{0, 2}}));
  EXPECT_EQ(mixed->cls, POLY_COMPLEX);
  EXPECT_EQ(CCoefs(mixed), (std::vector<C>{{0, 2}, {0, 2}}));
}

TEST_F(Poly, ProductKernelKeepsTheAccumulationOrder) {
  // Every c[i + j] must be the sum of a[i] b[j] in ascending i, rounded in that
  // order: the plain double loop gives the reference bit for bit.
  // The real kernel works on four values of i at a time with ragged ends, so
  // the shapes straddle every remainder and the short-b path.
  const int shapes[][2] = {{0, 0}, {1, 0}, {0, 5}, {3, 2}, {4, 1}, {5, 3}, {6, 15}, {7, 16},
                           {9, 17}, {2, 40}, {40, 2}, {63, 64}, {700, 523}};
  // Each shape is a pair of degrees (na, nb); c starts at 99 so an entry the kernel leaves
  // unwritten fails the comparison.
  for (const auto& shape : shapes) {
    const int na = shape[0], nb = shape[1];
    std::vector<double> a(na + 1), b(nb + 1), c(na + nb + 1, 99.0), ref(na + nb + 1, 0.0);
    // Coefficients of mixed sizes make the result depend on rounding order, so a reordered sum
    // would show up in the bits.
    for (int k = 0; k <= na; ++k) a[k] = std::sin(0.37 * k) * (1 + k % 7) * 1e3;
    for (int k = 0; k <= nb; ++k) b[k] = std::cos(1.3 * k + 0.2) / (1 + k % 5);
    // With i in the outer loop, each ref[i + j] gathers its terms in ascending i, the order the
    // kernel must keep.
    for (int i = 0; i <= na; ++i)
      for (int j = 0; j <= nb; ++j) ref[i + j] = ref[i + j] + a[i] * b[j];
    PolyProductReal(a.data(), na, b.data(), nb, c.data());
    // Vector equality is exact, bit for bit.
    EXPECT_EQ(c, ref) << na << " x " << nb;
  }
  // The complex kernel is checked only on the largest shape, against a reference built with CVAdd
  // and CVMul in the same ascending i order.
  const int na = 700, nb = 523;
  std::vector<double> a(na + 1), b(nb + 1);
  for (int k = 0; k <= na; ++k) a[k] = std::sin(0.37 * k) * (1 + k % 7) * 1e3;
  for (int k = 0; k <= nb; ++k) b[k] = std::cos(1.3 * k + 0.2) / (1 + k % 5);
  std::vector<ComplexValue> ca(na + 1), cb(nb + 1), cc(na + nb + 1), cref(na + nb + 1, ComplexValue{0, 0});
  for (int k = 0; k <= na; ++k) ca[k] = {a[k], -a[k] / 3};
  for (int k = 0; k <= nb; ++k) cb[k] = {b[k] / 7, b[k]};
  for (int i = 0; i <= na; ++i)
    for (int j = 0; j <= nb; ++j) cref[i + j] = CVAdd(cref[i + j], CVMul(ca[i], cb[j]));
  PolyProductComplex(ca.data(), na, cb.data(), nb, cc.data());
  // Both parts must match exactly; ASSERT stops at the first index that differs.
  for (int k = 0; k <= na + nb; ++k) {
    ASSERT_EQ(cc[k].re, cref[k].re) << k;
    ASSERT_EQ(cc[k].im, cref[k].im) << k;
  }
}

TEST_F(Poly, EvaluationByHorner) {
  Polynomial* p = P({1, 2, 3});
  // Horner on 3 s^2 + 2 s + 1: ((3) 2 + 2) 2 + 1 = 17, and at -1: (-3 + 2)(-1) + 1 = 2.
  EXPECT_EQ(PolyEval(p, 2.0), 17.0);
  EXPECT_EQ(PolyEval(p, -1.0), 2.0);
  ComplexValue v = PolyEvalC(p, {0, 1});  // 1 + 2i - 3
  EXPECT_EQ(v.re, -2.0);
  EXPECT_EQ(v.im, 2.0);
  Polynomial* q = CP({{1, 1}, {0, 2}});  // (1 + i) + 2i s
  // (1 + i) + 2i * 3 = 1 + 7i.
  ComplexValue w = C_PolyEval(q, 3.0);
  EXPECT_EQ(w.re, 1.0);
  EXPECT_EQ(w.im, 7.0);
  ComplexValue u = C_PolyEvalC(q, {1, 1});  // (1 + i) + 2i (1 + i) = -1 + 3i
  EXPECT_EQ(u.re, -1.0);
  EXPECT_EQ(u.im, 3.0);
  // The real-polynomial evaluators refuse a complex record, and C_PolyEval refuses a real one.
  EXPECT_NE(StderrOfJump([&] { PolyEval(q, 1.0); }).find("Argument must be a real polynomial"), std::string::npos);
  EXPECT_NE(StderrOfJump([&] { PolyEvalC(q, {1, 0}); }).find("Argument must be a real polynomial"), std::string::npos);
  EXPECT_NE(StderrOfJump([&] { C_PolyEval(p, 1.0); }).find("Arg must be complex polynomial"), std::string::npos);
  // Composition: p(s + 1) = 3 s^2 + 8 s + 6.
  EXPECT_EQ(Coefs(PolyEvalP(p, P({1, 1}))), (std::vector<double>{6, 8, 3}));
}

TEST_F(Poly, EvaluationOnArraysMatchesThePointwiseScheme) {
  std::vector<double> n, d;
  for (int k = 0; k <= 50; ++k) {
    n.push_back(std::sin(k + 0.5));
    d.push_back(1.0 + std::cos(0.3 * k));
  }
  // Both parts have degree 50; every denominator coefficient is 1 + cos, so none is negative.
  Rational* r = RatNumeDenoDef(P(n), P(d));
  Polynomial* cp = CP({{1, 2}, {-0.5, 0.25}, {0, 3}});
  const long count = 1031;  // not a multiple of the block widths
  std::vector<ComplexValue> z(count), out(count), rout(count), in_place(count);
  for (long i = 0; i < count; ++i) z[i] = {std::cos(0.01 * i) * 1.1, std::sin(0.7 * i)};
  // The array evaluators must give exactly the pointwise results of RatEvalAny and C_PolyEvalC,
  // including when input and output are the same buffer.
  RatEvalArray(r, z.data(), rout.data(), count);
  PolyEvalArray(cp, z.data(), out.data(), count);
  in_place = z;
  // in_place passes one array as both source and destination.
  RatEvalArray(r, in_place.data(), in_place.data(), count);
  for (long i = 0; i < count; ++i) {
    ComplexValue a = RatEvalAny(r, z[i]);
    ASSERT_EQ(rout[i].re, a.re) << i;
    ASSERT_EQ(rout[i].im, a.im) << i;
    ASSERT_EQ(in_place[i].re, a.re) << i;
    ASSERT_EQ(in_place[i].im, a.im) << i;
    ComplexValue b = C_PolyEvalC(cp, z[i]);
    ASSERT_EQ(out[i].re, b.re) << i;
    ASSERT_EQ(out[i].im, b.im) << i;
  }
}

// A tolerance of 0 demands the exact root; the others allow rounding.
TEST_F(Poly, RootsOfKnownPolynomials) {
  struct Case {
    std::vector<double> coefs;
    std::vector<C> roots;
    double tolerance;
  } cases[] = {
      {{2, -3, 1}, {{1, 0}, {2, 0}}, 1e-12},
      {{-1, 1, 0}, {{1, 0}}, 0},                     // a zero above the true degree adds no root
      {{4, 2}, {{-2, 0}}, 0},                         // degree 1
      {{1, 0, 1}, {{0, -1}, {0, 1}}, 1e-12},          // a complex pair
      {{5, 2, 1}, {{-1, -2}, {-1, 2}}, 1e-12},
      {{-1, 3, -3, 1}, {{1, 0}, {1, 0}, {1, 0}}, 1e-4},  // a triple root, perturbed by rounding
      {{6, -5, 1, 0, 0}, {{2, 0}, {3, 0}}, 1e-12},
  };
  for (const Case& c : cases) {
    // Roots come as one complex column whatever the coefficient class.
    Matrix* m = PolyRoots(P(c.coefs));
    ASSERT_EQ(m->cls, MAT_COMPLEX);
    ASSERT_EQ(m->cols, 1);
    std::vector<C> got = SortedRoots(m);
    ASSERT_EQ(got.size(), c.roots.size());
    // The triple-root case is recognised by its tolerance; rounding splits (s - 1)^3 into three
    // nearby roots, so only their mean is held to 1e-12.
    if (c.tolerance == 1e-4) {  // the triple root: the mean is accurate, each root to the cube root of EPS
      C mean = (got[0] + got[1] + got[2]) / 3.0;
      EXPECT_NEAR(mean.real(), 1.0, 1e-12);
      for (C r : got) EXPECT_NEAR(std::abs(r - 1.0), 0.0, c.tolerance);
      continue;
    }
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].real(), c.roots[k].real(), c.tolerance) << k;
      EXPECT_NEAR(got[k].imag(), c.roots[k].imag(), c.tolerance) << k;
    }
  }
  // Complex coefficients: (s - i)(s - 2) = s^2 - (2 + i) s + 2i.
  std::vector<C> got = SortedRoots(PolyRoots(CP({{0, 2}, {-2, -1}, {1, 0}})));
  EXPECT_NEAR(std::abs(got[0] - C(0, 1)), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(got[1] - C(2, 0)), 0.0, 1e-12);
  // A leading coefficient that is not 1 is divided out.
  got = SortedRoots(PolyRoots(P({-6, 3})));
  EXPECT_EQ(got[0], C(2, 0));
  // An all-zero polynomial is refused by name; a nonzero constant has no roots and reaches the
  // zero-size matrix error.
  EXPECT_NE(StderrOfJump([&] { PolyRoots(P({0, 0, 0})); }).find("roots((s^2)) : Arg is a zero polynomial"),
            std::string::npos);
  EXPECT_NE(StderrOfJump([&] { PolyRoots(P({3})); }).find("Zero-size matrix"), std::string::npos);
}

TEST_F(Poly, PowersDerivativesIntegralsAndShifts) {
  Polynomial* s1 = P({1, 1});
  // The variable set here must survive PolyPow, even the zeroth power, which is the constant 1.
  PolySetVariable(s1, "z");
  Polynomial* p0 = PolyPow(s1, 0);
  EXPECT_EQ(Coefs(p0), (std::vector<double>{1}));
  EXPECT_STREQ(p0->variable, "z");
  EXPECT_EQ(Coefs(PolyPow(s1, 3)), (std::vector<double>{1, 3, 3, 1}));
  EXPECT_EQ(Coefs(PolyPow(s1, 6)), (std::vector<double>{1, 6, 15, 20, 15, 6, 1}));
  Polynomial* cube = P({0, 0, 0, 1});
  // Derivatives of s^3: 3 s^2, then 6 s, then 6, and the fourth is the zero constant.
  EXPECT_EQ(Coefs(PolyDerivative(cube, 1)), (std::vector<double>{0, 0, 3}));
  EXPECT_EQ(Coefs(PolyDerivative(cube, 2)), (std::vector<double>{0, 6}));
  EXPECT_EQ(Coefs(PolyDerivative(cube, 3)), (std::vector<double>{6}));
  EXPECT_EQ(Coefs(PolyDerivative(cube, 4)), (std::vector<double>{0}));
  // Integrating 1 twice gives s^2 / 2; the constants of integration are zero.
  EXPECT_EQ(Coefs(PolyIntegral(P({1}), 2)), (std::vector<double>{0, 0, 0.5}));
  EXPECT_EQ(Coefs(PolyIntegral(P({1, 2, 3}), 1)), (std::vector<double>{0, 1, 1, 1}));
  // Shifting 2 s + s^3 down by two powers drops the 2 s term and leaves s; a shift past the degree
  // leaves 0.
  EXPECT_EQ(Coefs(PolyLowerShift(P({0, 2, 0, 1}), 2)), (std::vector<double>{0, 1}));
  EXPECT_EQ(Coefs(PolyLowerShift(P({0, 2}), 3)), (std::vector<double>{0}));
  // Shifting up by two multiplies by s^2: 1 + s becomes s^2 + s^3.
  EXPECT_EQ(Coefs(PolyHigherShift(P({1, 1}), 2)), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(Poly, RationalArithmeticNeverCancels) {
  Rational* r = R({1}, {1, 1});
  // 1/(s + 1) + 1/(s + 1) = (2 s + 2)/(s^2 + 2 s + 1); the common factor s + 1 is kept, so the
  // degrees are 1 and 2.
  Rational* twice = RatAdd(r, r);
  EXPECT_EQ(Coefs(twice->nume), (std::vector<double>{2, 2}));
  EXPECT_EQ(Coefs(twice->deno), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(twice->nd, 1);
  EXPECT_EQ(twice->dd, 2);
  Rational* zero = RatConstDef(0.0);
  // Adding the zero rational returns r's parts unchanged.
  Rational* copy = RatAdd(zero, r);
  EXPECT_EQ(Coefs(copy->nume), (std::vector<double>{1}));
  EXPECT_EQ(Coefs(copy->deno), (std::vector<double>{1, 1}));
  // As for polynomials, flag 1 computes the scalar minus the rational and flag 0 the reverse.
  Rational* three = RatSub_double(zero, 3.0, 1);  // 3 - 0
  EXPECT_EQ(Coefs(three->nume), (std::vector<double>{3}));
  EXPECT_EQ(Coefs(three->deno), (std::vector<double>{1}));
  Rational* minus = RatSub_double(zero, 3.0, 0);  // 0 - 3
  EXPECT_EQ(Coefs(minus->nume), (std::vector<double>{-3}));
  // A negative power inverts: ((s + 1)/1)^2 gives numerator s^2 + 2 s + 1 over 1.
  Rational* inv_sq = RatPow(r, -2);
  EXPECT_EQ(Coefs(inv_sq->nume), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(Coefs(inv_sq->deno), (std::vector<double>{1}));
  // d/ds (1/s) = -1/s^2.
  Rational* d = RatDerivative(R({1}, {0, 1}), 1);
  EXPECT_EQ(Coefs(d->nume), (std::vector<double>{-1}));
  EXPECT_EQ(Coefs(d->deno), (std::vector<double>{0, 0, 1}));
  // (s + 1) / (s^2 + 2 s + 1) stays unreduced.
  Rational* u = R({1, 1}, {1, 2, 1});
  EXPECT_EQ(u->nd, 1);
  EXPECT_EQ(u->dd, 2);
  // Evaluation, IEEE division at a pole.
  EXPECT_EQ(RatEval(r, 1.0), 0.5);
  EXPECT_TRUE(std::isinf(RatEval(r, -1.0)));
  ComplexValue at_j = RatEvalC(r, {0, 1});  // 1 / (1 + j) = (1 - j) / 2
  EXPECT_DOUBLE_EQ(at_j.re, 0.5);
  EXPECT_DOUBLE_EQ(at_j.im, -0.5);
  EXPECT_NE(StderrOfJump([&] { C_RatEval(r, 1.0); }).find("Not a complex ratnomial"), std::string::npos);
  // Sums with a polynomial and the zero rules.
  Rational* rp = RatSub_Polynomial(r, P({0, 1}), 1);  // s - 1/(s + 1) = (s^2 + s - 1)/(s + 1)
  EXPECT_EQ(Coefs(rp->nume), (std::vector<double>{-1, 1, 1}));
  // With the zero rational, 0 - s keeps the denominator 1.
  Rational* pz = RatSub_Polynomial(zero, P({0, 1}), 0);  // 0 - s
  EXPECT_EQ(Coefs(pz->nume), (std::vector<double>{0, -1}));
  EXPECT_EQ(Coefs(pz->deno), (std::vector<double>{1}));
}

TEST_F(Poly, RationalPartsAndVariables) {
  // N = (1 + i) s, D = s + i. On real s: N/D = (1 + i)s (s - i) / (s^2 + 1).
  Polynomial* n = CP({{0, 0}, {1, 1}});
  Polynomial* d = CP({{0, 1}, {1, 0}});
  Rational* r = RatNumeDenoDef(n, d);
  // (1 + i)(s^2 - i s) = (s^2 + s) + i (s^2 - s), both over s^2 + 1; the parts come out as real
  // rationals.
  Rational* re = RatRealPart(r);
  Rational* im = RatImagPart(r);
  EXPECT_EQ(re->cls, POLY_REAL);
  EXPECT_EQ(Coefs(re->nume), (std::vector<double>{0, 1, 1}));  // s^2 + s
  EXPECT_EQ(Coefs(re->deno), (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(Coefs(im->nume), (std::vector<double>{0, -1, 1}));  // s^2 - s
  // A real rational is its own real part.
  Rational* real = R({1}, {1, 1});
  Rational* same = RatRealPart(real);
  EXPECT_EQ(Coefs(same->deno), (std::vector<double>{1, 1}));
  // Parts in x and s: no variable, shown in s.
  Rational* mixed = RatNumeDenoDef(P({0, 1}, "x"), P({1, 1}, "s"));
  EXPECT_EQ(mixed->nume->variable, nullptr);
  std::string num, den;
  RatToText(mixed, &num, &den, POLY_TEXT_DISPLAY);
  EXPECT_EQ(num, "s");
  EXPECT_EQ(den, "s + 1");
  // These two records differ only in their second argument, so copying one onto the other is
  // refused.
  Rational* small = RatDef("", 1, 2);
  Rational* large = RatDef("", 2, 2);
  EXPECT_NE(StderrOfJump([&] { RatCopy(large, small); }).find("Confliction of size"), std::string::npos);
}

TEST_F(Poly, RationalTwoLineDisplay) {
  Rational* r = R({1}, {1, 1});
  // The dash line is two wider than the wider part: "s + 1" has 5 characters, so 7 dashes. An
  // unnamed record prints as ans; after "ans = ", 6 columns, the 1 sits at 6 + (7 - 1)/2 = 9.
  EXPECT_EQ(PrintOf(r), "\n         1\nans = -------\n       s + 1\n");
  ObjSetName(r, "G");
  EXPECT_EQ(PrintOf(r), "\n       1\nG = -------\n     s + 1\n");
  Rational* g = R({1, 1}, {5, 2, 1});
  ObjSetName(g, "loop");
  // For loop, 15 dashes follow the 7-column prefix and s + 1 starts at 7 + (15 - 5)/2 = 12.
  EXPECT_EQ(PrintOf(g), "\n            s + 1\nloop = ---------------\n        s^2 + 2 s + 5\n");
}

// ---- binary records -------------------------------------------------------------

// Rewrites every 32-bit word and double of a record the other way round. The
// layout is walked as written: preamble, header, name, then the body fields.
std::vector<unsigned char> Swapped(const std::vector<unsigned char>& bytes, const std::vector<int>& widths) {
  // Positive widths are reversed in place, negative ones skipped as raw bytes; the widths must add
  // up to the whole record.
  std::vector<unsigned char> out(bytes);
  size_t at = 0;
  for (int w : widths) {
    if (w < 0) {  // raw bytes
      at += static_cast<size_t>(-w);
      continue;
    }
    std::reverse(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + w));
    at += static_cast<size_t>(w);
  }
  EXPECT_EQ(at, bytes.size());
  return out;
}

std::vector<unsigned char> Bytes(FILE* fp) {
  std::vector<unsigned char> v;
  // The writer leaves the position at the end, so the file is rewound before reading.
  rewind(fp);
  int c;
  while ((c = fgetc(fp)) != EOF) v.push_back(static_cast<unsigned char>(c));
  return v;
}

FILE* FileOf(const std::vector<unsigned char>& bytes) {
  // The returned stream is positioned at the start; the caller closes it.
  FILE* fp = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), fp);
  rewind(fp);
  return fp;
}

TEST_F(Poly, BinaryRecordsRoundTripInBothByteOrders) {
  Polynomial* p = CP({{1, -2}, {0, 0}, {3.5, 1e-300}}, "zed");
  ObjSetName(p, "pc");
  FILE* fp = tmpfile();
  // The tiny imaginary part 1e-300 checks that extreme doubles survive writing and reading
  // exactly.
  PolyWrite(p, fp);
  std::vector<unsigned char> bytes = Bytes(fp);
  fclose(fp);
  // preamble 3 words, header 5, name "pc\0", variable length, "zed\0", 6 doubles
  std::vector<int> widths = {4, 4, 4, 4, 4, 4, 4, 4, -3, 4, -4, 8, 8, 8, 8, 8, 8};
  // The reader must accept the record as written and with every field reversed, giving the same
  // name, variable, class and coefficients.
  for (bool swap : {false, true}) {
    FILE* in = FileOf(swap ? Swapped(bytes, widths) : bytes);
    Polynomial* q = PolyDef("", -1, nullptr);
    PolyRead(q, in);
    fclose(in);
    EXPECT_STREQ(q->name, "pc");
    EXPECT_STREQ(q->variable, "zed");
    EXPECT_EQ(q->cls, POLY_COMPLEX);
    EXPECT_EQ(CCoefs(q), CCoefs(p)) << swap;
    EXPECT_EQ(PolyToText(q, POLY_TEXT_SAVE), PolyToText(p, POLY_TEXT_SAVE));
  }
  Rational* r = R({1, 2}, {3, 4, 5});
  RatSetVariable(r, "q");
  fp = tmpfile();
  RatWrite(r, fp, "");
  bytes = Bytes(fp);
  fclose(fp);
  // The empty name is one NUL byte, the variable "q" two bytes, and 2 + 3 doubles hold numerator
  // and denominator.
  widths = {4, 4, 4, 4, 4, 4, 4, 4, -1, 4, -2, 8, 8, 8, 8, 8};
  for (bool swap : {false, true}) {
    FILE* in = FileOf(swap ? Swapped(bytes, widths) : bytes);
    Rational* t = RatDef("", -1, -1);
    RatRead(t, in);
    fclose(in);
    // A rational written with an empty name reads back under the name ANS_RAT.
    EXPECT_STREQ(t->name, "ANS_RAT");
    EXPECT_STREQ(RatVariable(t), "q");
    EXPECT_EQ(Coefs(t->nume), (std::vector<double>{1, 2}));
    EXPECT_EQ(Coefs(t->deno), (std::vector<double>{3, 4, 5}));
  }
}

TEST_F(Poly, VersionFourRecordsHaveNoVariableField) {
  // No preamble; type word with class code 5 and the old precision code 0.
  std::vector<unsigned char> bytes;
  // Words are laid down lowest byte first.
  auto word = [&](uint32_t w) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(w >> (8 * k)));
  };
  auto real = [&](double x) {
    unsigned char b[8];
    std::memcpy(b, &x, 8);
    bytes.insert(bytes.end(), b, b + 8);
  };
  word(0x20000005u);
  word(2);
  word(0);
  word(0);
  word(2);
  bytes.push_back('p');
  bytes.push_back(0);
  real(1);
  real(0);
  real(-4);
  // The three doubles are read as coefficients 1, 0, -4, lowest power first.
  FILE* in = FileOf(bytes);
  Polynomial* q = PolyDef("", -1, nullptr);
  PolyRead(q, in);
  fclose(in);
  EXPECT_STREQ(q->name, "p");
  EXPECT_EQ(q->variable, nullptr);
  EXPECT_EQ(Coefs(q), (std::vector<double>{1, 0, -4}));
}

TEST_F(Poly, BrokenRecordsAreReported) {
  Polynomial* p = P({1, 2, 3});
  FILE* fp = tmpfile();
  PolyWrite(p, fp, "p");
  std::vector<unsigned char> bytes = Bytes(fp);
  fclose(fp);
  // Dropping the last four bytes leaves the final coefficient incomplete.
  std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 4);
  FILE* in = FileOf(cut);
  Polynomial* q = P({7});
  EXPECT_EQ(StderrOfJump([&] { PolyRead(q, in); }), "\nread <- \"\" : Data is broken or too few in PolyRead().\n");
  fclose(in);
  // A failed read leaves the target record as it was.
  EXPECT_EQ(Coefs(q), (std::vector<double>{7}));  // untouched
  // A degree that the file cannot hold is refused before anything is allocated.
  std::vector<unsigned char> huge(bytes);
  huge[16] = 0xF0;
  huge[17] = 0xFF;
  huge[18] = 0xFF;
  huge[19] = 0x7F;
  in = FileOf(huge);
  EXPECT_NE(StderrOfJump([&] { PolyRead(q, in); }).find("Data is broken or too few"), std::string::npos);
  fclose(in);
  std::vector<unsigned char> wrong(bytes);
  // Offset 12 is the first byte after the three preamble words; changing it makes the reader
  // report a wrong class.
  wrong[12] = 0x06;
  in = FileOf(wrong);
  EXPECT_NE(StderrOfJump([&] { PolyRead(q, in); }).find("Incorrect class datafile"), std::string::npos);
  fclose(in);
}

TEST_F(Poly, PolynomialMatrixRecordsRoundTrip) {
  // A 1 x 2 matrix whose entries are polynomials, written under the matrix class.
  Matrix* m = P_MatDef("pm", 1, 2);
  P_MatSetValue(m, 1, 1, P({1, 2}));
  P_MatSetValue(m, 1, 2, P({0, 0, 3}));
  FILE* fp = tmpfile();
  MatWrite(m, fp, CLS_MATRIX);
  rewind(fp);
  DataRecord record;
  // DataReadRecord reads the record back generically and reports its class and value.
  ASSERT_TRUE(DataReadRecord(fp, &record));
  fclose(fp);
  ASSERT_EQ(record.cls, CLS_MATRIX);
  Matrix* t = record.value.mat;
  ASSERT_EQ(t->cls, MAT_POLY);
  // The entries come back in order with their coefficients.
  EXPECT_EQ(Coefs(t->poly[0]), (std::vector<double>{1, 2}));
  EXPECT_EQ(Coefs(t->poly[1]), (std::vector<double>{0, 0, 3}));
}

TEST_F(Poly, PoolsReuseRecordsOfTheSameDegreeAndClass) {
  // Undefining a degree-3 real record and defining another of the same degree returns the same
  // record, cleared to zeros and given the new variable.
  Polynomial* p = PolyDef("", 3, nullptr);
  PolyUndef(p);
  Polynomial* q = PolyDef("", 3, "x");
  EXPECT_EQ(q, p);
  EXPECT_EQ(Coefs(q), (std::vector<double>{0, 0, 0, 0}));
  EXPECT_STREQ(q->variable, "x");
  // A complex record of that degree is a different record and starts without a variable.
  Polynomial* c = C_PolyDef("", 3, nullptr);
  EXPECT_NE(c, p);
  EXPECT_EQ(c->variable, nullptr);
  PolyUndef(q);
  // Undefining the same record a second time is reported as an error.
  std::string err = StderrOfJump([&] { PolyUndef(q); });
  EXPECT_NE(err.find("Duplicate undefining"), std::string::npos) << err;
}

}  // namespace
