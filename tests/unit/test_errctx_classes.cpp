// The class reporters of Polynomial, Rational, List, Complex and String take the
// operation's text with the report: it replaces the record descriptions (and the
// logged records) of that report only, so the next report without one describes
// its records again.
#include <gtest/gtest.h>

#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "core/options.h"

void classes_init();

namespace {

int g_logged = 0;  // records handed to the log hooks

struct ReporterCase {
  const char* name;
  // Reports `message` in "F()" about the case's record; a non-empty context goes with it.
  std::function<void(const ObjContext& context, bool jump)> report;
  const char* described;  // expected text of the report without a context
  const char* list_pad;   // the List reporter's blank after the message ("" for the others)
};

class ClassReporters : public testing::Test {
 protected:
  static void SetUpTestSuite() { classes_init(); }
  void TearDown() override {
    PolySweep();
    RatSweep();
    ListSweep();
    CompSweep();
    kxStringSweep();
  }

  std::vector<ReporterCase> Cases() {
    Polynomial* p = PolyDef("p", 2, "z");
    Rational* r = RatDef("r", 1, 2);
    List* l = ListDef("L", 3);
    Complex* c = CompDef("c", 1.5, -2);
    kxString* s = kxStringDef("t", 4);
    return {
        {"Polynomial", [p](const ObjContext& x, bool jump) { PolyError("F()", "M", p, nullptr, jump, x); },
         "\nM for 'p(z^2)' in F().\n", ""},
        {"Rational", [r](const ObjContext& x, bool jump) { RatError("F()", "M", r, nullptr, jump, x); },
         "\nM for 'r(s^1/s^2)' in F().\n", ""},
        {"List", [l](const ObjContext& x, bool jump) { ListError("F()", "M", l, nullptr, jump, x); },
         "\nM in \"L (3 element(s))\" in F().\n", " "},
        {"Complex", [c](const ObjContext& x, bool jump) { CompError("F()", "M", c, nullptr, jump, x); },
         "\nM for 'c(1.5,-2)' in F().\n", ""},
        {"String", [s](const ObjContext& x, bool jump) { kxStringError("F()", "M", s, nullptr, jump, x); },
         "\nM for 't(length=4)' in F().\n", ""},
    };
  }
};

std::string StderrOfWarning(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  f();
  testing::internal::GetCapturedStdout();
  return testing::internal::GetCapturedStderr();
}

TEST_F(ClassReporters, ContextBelongsToItsReportOnly) {
  for (const ReporterCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string with_context = std::string("\nop(x) : M") + c.list_pad + " in F().\n";
    EXPECT_EQ(StderrOfJump([&] { c.report(ObjContext("op(%s)", "x"), true); }), with_context);
    EXPECT_EQ(StderrOfWarning([&] { c.report(ObjContext(), false); }), c.described);
    EXPECT_EQ(StderrOfWarning([&] { c.report(ObjContext("op(%s)", "x"), false); }), with_context);
    EXPECT_EQ(StderrOfJump([&] { c.report(ObjContext(), true); }), c.described);
  }
}

// Under -withlog a described record is logged; a report with a context logs none.
TEST_F(ClassReporters, ContextReportLogsNoRecords) {
  char dir[] = "/tmp/kivo_errctx_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir), 0);
  auto* poly_hook = g_poly_log_record;
  auto* rat_hook = g_rat_log_record;
  auto* comp_hook = g_comp_log_record;
  auto* string_hook = g_kxstring_log_record;
  g_poly_log_record = [](const Polynomial*) { ++g_logged; };
  g_rat_log_record = [](const Rational*) { ++g_logged; };
  g_comp_log_record = [](const Complex*) { ++g_logged; };
  g_kxstring_log_record = [](const kxString*) { ++g_logged; };
  g_opt.withlog = 1;
  for (const ReporterCase& c : Cases()) {
    if (std::string(c.name) == "List") continue;  // list records are never logged
    SCOPED_TRACE(c.name);
    g_logged = 0;
    StderrOfWarning([&] { c.report(ObjContext("op"), false); });
    EXPECT_EQ(g_logged, 0);
    StderrOfWarning([&] { c.report(ObjContext(), false); });
    EXPECT_EQ(g_logged, 1);
  }
  g_opt.withlog = 0;
  g_poly_log_record = poly_hook;
  g_rat_log_record = rat_hook;
  g_comp_log_record = comp_hook;
  g_kxstring_log_record = string_hook;
  std::remove("Kivo_log.txt");
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  rmdir(dir);
}

}  // namespace
