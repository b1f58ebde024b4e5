// The builtin table and its handlers: every name installed with its kind, no
// handler crashing on any argument count, and the scalar, complex and
// formatting paths called directly (Complex values cannot all be written in a
// script, and the formatter's refusals are clearest here).
#include <cfenv>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "builtins/bi_common.h"
#include "core/errors.h"
#include "machine/symtab.h"

// Declared here without a header; SetUpTestSuite calls it after symtab_init and before
// builtins_install.
void classes_init();
void builtins_install();

namespace {
// Every builtin name, and the procedures among them.
const std::vector<std::string> kNames = {
    "abs", "access", "acos", "acosh", "all", "all_col", "all_row", "any", "any_col", "any_row", "appendlist",
    "arg", "asin", "asinh", "atan", "atan2", "atanh", "balance", "bell", "bit_and", "bit_comp", "bit_lshift",
    "bit_or", "bit_rshift", "bit_xor", "ceil", "chdir", "clock", "Cols", "conj", "conjtrans", "cos", "cosh",
    "cumprod", "cumprod_col", "cumprod_row", "cumsum", "cumsum_col", "cumsum_row", "De", "degree",
    "derivative", "det", "diag", "diag2vec", "eig", "eigen", "eigval", "eigvec", "error", "eval", "exist",
    "exp", "fact", "fclose", "feof", "fft", "fft_row", "fft_col", "fgets", "find", "fix", "fliplr", "flipud",
    "floor", "fopen", "fprintf", "fpu_round_down", "fpu_round_near", "fpu_round_up", "fpu_round_zero",
    "fread", "frobnorm", "frobnorm_row", "frobnorm_col", "fscanf", "fwrite", "getch", "getenv", "gets",
    "gettimer", "gotoxy", "hess", "higher", "I", "ifft", "ifft_col", "ifft_row", "Im", "infnorm", "Inport",
    "Inportb", "int2str", "integral", "inv", "iscomplex", "isfinite", "isinf", "isnan", "isreal", "kbhit",
    "kbhit_init", "kbhit_term", "kernel", "length", "log", "log10", "lower", "lu", "lu_p", "machine_endian",
    "makelist", "max", "max_col", "max_row", "maximum", "maximum_col", "maximum_row", "maxsing", "mean",
    "mean_col", "mean_row", "menu", "min", "min_col", "min_row", "minimum", "minimum_col", "minimum_row",
    "minsing", "mkdir", "norm", "Nu", "Ode", "OdeAuto", "Ode45", "Ode45Auto", "OdeHybrid", "OdeHybridAuto",
    "Ode45Hybrid", "Ode45HybridAuto", "OdeStop", "OdeXY", "ONE", "Outport", "Outportb", "pclose", "poles",
    "popen", "pow", "printf", "prod", "prod_col", "prod_row", "pseudoinv", "putenv", "qr", "qr_p", "qz",
    "rand", "randn", "rank", "Re", "rem", "remove", "rename", "reshape", "rkf45", "rngkut4", "rmdir", "roots",
    "rotateDown", "rotateLeft", "rotateRight", "rotateUp", "round", "round2z", "Rows", "rtIsOnLine",
    "rtIsRunning", "rtIsRehearsal", "rtIsTimeOut", "rtSetBreak", "rtSetClock", "rtSetTask", "rtStart",
    "rtStartRehearsal", "rtStop", "rtStopRehearsal", "scanf", "schur", "settimer", "sgn", "shiftLeft",
    "shiftRight", "shiftUp", "shiftDown", "sin", "sing", "singleftvec", "singrightvec", "singval", "sinh",
    "size", "socket_accept", "socket_bind", "socket_close", "socket_connect", "socket_gets", "socket_listen",
    "socket_open", "socket_puts", "socket_read", "socket_recvfrom", "socket_sendto", "socket_shutdown",
    "socket_write", "sort", "sort_col", "sort_row", "sprintf", "sqrt", "sscanf", "std", "std_col", "std_row",
    "strchr", "strrchr", "sum", "sum_col", "sum_row", "svd", "system", "tan", "tanh", "trace", "trans",
    "typeof", "vec2diag", "vectorprod", "version", "warning", "window_find", "Z", "zeros",
};
// The 20 names whose table entry must be BUILTIN_PROC; every other name in kNames must be
// BUILTIN_FUNC, and the first test checks both counts.
const std::set<std::string> kProcedures = {
    "bell", "eigen", "error", "fpu_round_down", "fpu_round_near", "fpu_round_up", "fpu_round_zero", "gotoxy",
    "kbhit_init", "kbhit_term", "Outport", "Outportb", "putenv", "rtStart", "rtStartRehearsal", "rtStop",
    "rtStopRehearsal", "settimer", "sing", "warning",
};

// Calls builtin handlers directly on Symbols made here, with no script and no value stack; the
// small factories below make anonymous Symbols, which TearDown releases after each test.
class BuiltinTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The flag makes a repeated call return at once, so the symbol table is set up and the classes
    // and builtins are installed only once per process.
    static bool installed = false;
    if (installed) return;
    symtab_init();
    classes_init();
    builtins_install();
    installed = true;
  }
  // The anonymous Symbols a test left go with their values before the sweep: a
  // later suite releasing them would meet records the sweep already freed.
  void TearDown() override {
    release_all_anonymous();
    SweepTemporaries();
  }

  // Calls a handler as the call instruction does; true when it raised an error.
  static bool Raises(const char* name, std::vector<Symbol*> args, int* status, Symbol** result) {
    Symbol* builtin = lookup(name);
    EXPECT_NE(builtin, nullptr) << name;
    std::vector<StackCell> cells;
    for (Symbol* s : args) cells.push_back(StackCell{s});
    *result = new_real(0.0);
    // The result Symbol is made before the call and put in the out cell; procedures get a null out
    // pointer instead, so for them the result stays this real 0.0, which the caller still owns and
    // releases.
    StackCell out{*result};
    g_builtin_current = builtin;
    // Both streams are captured so printing builtins and error reports do not fill the test log;
    // the captured text is thrown away after the call.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool raised = false;
    // A raised error leaves the handler as a KivoJump exception; it is caught here, so status
    // keeps the caller's preset value and only the returned flag tells a raise from a return.
    try {
      *status = builtin->u.builtin(static_cast<int>(cells.size()), cells.data(),
                                   builtin->type == BUILTIN_FUNC ? &out : nullptr);
    } catch (const KivoJump&) {
      raised = true;
    }
    // The captures end on both paths, after a return or after a caught raise, so the next call can
    // capture again.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return raised;
  }
  // Requires a clean run: no raise and status 0. A raise leaves status at its preset -2, so both
  // expectations fail for it.
  static Symbol* Call(const char* name, std::vector<Symbol*> args) {
    int status = -2;
    Symbol* result = nullptr;
    bool raised = Raises(name, args, &status, &result);
    EXPECT_FALSE(raised) << name;
    EXPECT_EQ(status, 0) << name;
    return result;
  }
  // An empty name gives an anonymous Symbol, one of those TearDown releases.
  static Symbol* Comp(double re, double im) {
    SymbolValue u{};
    u.comp = CompDef("", re, im);
    return install("", CLS_COMPLEX, u);
  }
  static Symbol* Str(const char* text) {
    SymbolValue u{};
    u.str = kxStringFromText(text);
    return install("", CLS_STRING, u);
  }
};

TEST_F(BuiltinTest, TableHoldsEveryNameOnceWithItsKindAndStdTwice) {
  ASSERT_EQ(kNames.size(), 245u);
  ASSERT_EQ(kProcedures.size(), 20u);
  // There are 246 entries for 245 names: with the set of table names equal to kNames and std
  // counted twice, exactly one name appears twice, and it is std.
  ASSERT_EQ(builtin_table_size(), 246);
  std::multiset<std::string> in_table;
  int procedures = 0;
  // Every entry is checked by index, so both std entries must carry the function kind.
  for (int k = 0; k < builtin_table_size(); ++k) {
    in_table.insert(builtin_table_name(k));
    const bool procedure = kProcedures.count(builtin_table_name(k)) > 0;
    EXPECT_EQ(builtin_table_kind(k), procedure ? BUILTIN_PROC : BUILTIN_FUNC) << builtin_table_name(k);
    procedures += builtin_table_kind(k) == BUILTIN_PROC;
  }
  EXPECT_EQ(procedures, 20);
  EXPECT_EQ(in_table.count("std"), 2u);
  EXPECT_EQ(std::set<std::string>(in_table.begin(), in_table.end()), std::set<std::string>(kNames.begin(), kNames.end()));
  // Lookup through the symbol table must give each name with the same kind, a class equal to that
  // kind, and a handler.
  for (const std::string& name : kNames) {
    Symbol* s = lookup(name.c_str());
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->type, kProcedures.count(name) ? BUILTIN_PROC : BUILTIN_FUNC) << name;
    EXPECT_EQ(s->cls, s->type) << name;
    EXPECT_NE(s->u.builtin, nullptr) << name;
  }
}

// No handler may crash, whatever it is given: it answers, refuses or raises.
TEST_F(BuiltinTest, EveryHandlerSurvivesOddArgumentLists) {
  // The file builtins act on names like "x": run them in a scratch folder.
  namespace fs = std::filesystem;
  // The working folder is saved so Back can return to it.
  const fs::path home = fs::current_path();
  std::string scratch = (fs::temp_directory_path() / "kivo_unit_builtins.XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so scratch then names the
  // folder it made.
  ASSERT_NE(mkdtemp(scratch.data()), nullptr);
  fs::current_path(scratch);
  // Restores the folder and removes the scratch tree when the test ends, also after an early
  // return from a failed ASSERT; the error_code overloads keep these steps from throwing out of
  // the destructor.
  struct Back {
    fs::path home, scratch;
    ~Back() {
      std::error_code ignored;
      fs::current_path(home, ignored);
      fs::remove_all(scratch, ignored);
    }
  } back{home, scratch};
  // Six lists: no arguments, one integer, a real with an integer, two strings with an integer as
  // for a format call, a complex value, and four zeros. The same Symbols are passed to every
  // handler.
  const std::vector<std::vector<Symbol*>> lists = {
      {}, {new_int(1)}, {new_real(-1.5), new_int(0)}, {Str("x"), Str("%d"), new_int(3)},
      {Comp(1, 2)}, {new_int(0), new_int(0), new_int(0), new_int(0)},
  };
  for (const std::string& name : kNames) {
    if (name == "error" || name == "warning" || name == "eval") continue;  // they report by design
    // The end of a rehearsal sweeps the temporaries by design; the arguments here
    // are not on the value stack, so nothing pins them.
    if (name == "rtStopRehearsal") continue;
    for (const auto& args : lists) {
      int status = -2;
      Symbol* result = nullptr;
      bool raised = Raises(name.c_str(), args, &status, &result);
      // A handler passes if it raised or returned 0 or -1; any other status fails, and a crash
      // ends the whole run.
      EXPECT_TRUE(raised || status == 0 || status == -1) << name;
      // Releases the Symbol that Raises made for this call.
      release_symbol(result);
      std::fesetround(FE_TONEAREST);  // the fpu_round_* builtins change it for the process
    }
  }
}

TEST_F(BuiltinTest, ScalarMathGivesRealForIntegersAndComplexForComplex) {
  // An integer argument gives a real: sin(1) = 0.8414709848078965.
  Symbol* s = Call("sin", {new_int(1)});
  EXPECT_EQ(s->cls, CLS_REAL);
  EXPECT_DOUBLE_EQ(s->u.d, 0.8414709848078965);
  // exp(i*pi) = -1 + 0i, with both parts within 1e-15.
  s = Call("exp", {Comp(0, M_PI)});
  ASSERT_EQ(s->cls, CLS_COMPLEX);
  EXPECT_NEAR(s->u.comp->re, -1.0, 1e-15);
  EXPECT_NEAR(s->u.comp->im, 0.0, 1e-15);
  struct Part {
    const char* name;
    int cls;
    double value;
  } parts[] = {{"Re", CLS_REAL, 3}, {"Im", CLS_REAL, -4}, {"abs", CLS_REAL, 5},
               {"arg", CLS_REAL, std::atan2(-4.0, 3.0)}, {"iscomplex", CLS_INTEGER, 1}, {"isreal", CLS_INTEGER, 0},
               {"isnan", CLS_INTEGER, 0}, {"isfinite", CLS_INTEGER, 1}};
  // Each part of 3 - 4i: Re 3, Im -4, modulus 5 from the 3-4-5 triangle, arg atan2(-4, 3), and
  // integer 1 or 0 for the four tests.
  for (const Part& p : parts) {
    Symbol* r = Call(p.name, {Comp(3, -4)});
    ASSERT_EQ(r->cls, p.cls) << p.name;
    // The union member is chosen by the expected class; integer answers are widened to double for
    // the compare.
    EXPECT_DOUBLE_EQ(p.cls == CLS_INTEGER ? r->u.i : r->u.d, p.value) << p.name;
  }
  Symbol* c = Call("conj", {Comp(3, -4)});
  ASSERT_EQ(c->cls, CLS_COMPLEX);
  EXPECT_EQ(c->u.comp->im, 4.0);
  // floor acts on each part: 1.5 goes to 1 and -1.5 goes to -2.
  Symbol* f = Call("floor", {Comp(1.5, -1.5)});
  EXPECT_EQ(f->u.comp->re, 1.0);
  EXPECT_EQ(f->u.comp->im, -2.0);
}

// log and log10 of 0, log of -1, sqrt of -1 and exp(1000), which overflows, must raise; exp(-1000)
// underflows to 0, asin(2) gives NaN and sqrt(0) is 0, all without raising.
TEST_F(BuiltinTest, CheckedFunctionsRaiseAndOthersGiveIeeeValues) {
  struct Case {
    const char* name;
    double x;
    bool raises;
  } cases[] = {{"log", 0.0, true},   {"log", -1.0, true},  {"log10", 0.0, true}, {"sqrt", -1.0, true},
               {"exp", 1000.0, true}, {"exp", -1000.0, false}, {"asin", 2.0, false}, {"sqrt", 0.0, false}};
  for (const Case& c : cases) {
    int status = -2;
    Symbol* result = nullptr;
    EXPECT_EQ(Raises(c.name, {new_real(c.x)}, &status, &result), c.raises) << c.name << "(" << c.x << ")";
  }
}

// rem takes the sign of the dividend: -7 rem 3 = -1, 7 rem -3 = 1, and INT32_MIN rem -1 = 0, a
// case the plain % operator cannot compute in 32 bits. The expected 2 for 1 shifted by 33 means
// shift counts wrap at 32; a right shift keeps the sign, so -8 >> 1 = -4; and 1 << 31 is
// INT32_MIN.
TEST_F(BuiltinTest, IntegerRulesForRemFactAndBits) {
  struct Case {
    const char* name;
    int32_t a, b;
    int32_t expected;
  } cases[] = {{"rem", -7, 3, -1},       {"rem", 7, -3, 1},           {"rem", INT32_MIN, -1, 0},
               {"bit_and", 12, 10, 8},   {"bit_or", 12, 10, 14},      {"bit_xor", 12, 10, 6},
               {"bit_lshift", 1, 33, 2}, {"bit_rshift", -8, 1, -4},  {"bit_lshift", 1, 31, INT32_MIN}};
  for (const Case& c : cases) {
    Symbol* r = Call(c.name, {new_int(c.a), new_int(c.b)});
    ASSERT_EQ(r->cls, CLS_INTEGER) << c.name;
    EXPECT_EQ(r->u.i, c.expected) << c.name << "(" << c.a << ", " << c.b << ")";
  }
  int status = -2;
  Symbol* result = nullptr;
  // A zero divisor raises instead of returning a value.
  EXPECT_TRUE(Raises("rem", {new_int(1), new_int(0)}, &status, &result));
  // 13! wraps in 32 bits; 34! and beyond hold 32 factors of two and are 0.
  EXPECT_EQ(Call("fact", {new_int(13)})->u.i, static_cast<int32_t>(6227020800LL & 0xffffffff));
  // 6227020800 minus 2^32 is 1932053504, the expected value for 13; 40 is past 34, so its result
  // is 0.
  EXPECT_EQ(Call("fact", {new_int(40)})->u.i, 0);
  // Negative integers give 0.
  EXPECT_EQ(Call("fact", {new_int(-3)})->u.i, 0);
  // A real argument gives 2.5 * 1.5 = 3.75 for 2.5, and NaN gives 0.0.
  EXPECT_DOUBLE_EQ(Call("fact", {new_real(2.5)})->u.d, 3.75);
  EXPECT_DOUBLE_EQ(Call("fact", {new_real(NAN)})->u.d, 0.0);
}

// bi_format fills out from the format and the cells and reports in used how many cells it took; a
// refusal returns false, and out and used are then not checked.
TEST_F(BuiltinTest, FormatterTypesEachConversionAndStopsWhenValuesRunOut) {
  struct Case {
    const char* format;
    std::vector<Symbol*> values;
    bool accepted;
    const char* text;
    int used;
  } cases[] = {
      {"%d-%s", {new_int(3), Str("x")}, true, "3-x", 2},
      {"%d %d", {new_int(1)}, true, "1 ", 1},
      {"%d", {new_int(1), new_int(2)}, true, "1", 1},
      {"%5.1f|%-3d|", {new_int(2), new_real(7.9)}, true, "  2.0|7  |", 2},
      {"%ld %hhx", {new_int(-1), new_int(255)}, true, "-1 ff", 2},
      {"%d", {new_real(1e30)}, true, "9223372036854775807", 1},
      {"lead %% %s", {Str("t")}, true, "lead % t", 1},
      {"%", {}, true, "%", 0},
      {"%s", {new_int(3)}, false, "", 0},
      {"%g", {Str("3")}, false, "", 0},
      {"%n", {new_int(3)}, false, "", 0},
      {"%p", {new_int(3)}, false, "", 0},
      {"%*d", {new_int(3), new_int(4)}, false, "", 0},
      {"%s", {Comp(1, 1)}, false, "", 0},
  };
  for (const Case& c : cases) {
    std::vector<StackCell> cells;
    for (Symbol* s : c.values) cells.push_back(StackCell{s});
    std::string out;
    int used = -1;
    // With one value, "%d %d" stops at the second conversion and gives "1 "; surplus values are
    // left over, so used is 1. Values are converted: integer 2 prints as 2.0 under %f, 7.9 prints
    // as 7 under %d, and 1e30 under %d saturates to 9223372036854775807. Length modifiers pass,
    // and %% or a lone % prints a percent sign. %s on a number, %g on a string, %n, %p, * widths
    // and a complex value are all refused.
    bool ok = bi_format(c.format, static_cast<int>(cells.size()), cells.data(), &out, &used);
    EXPECT_EQ(ok, c.accepted) << c.format;
    if (ok) {
      EXPECT_EQ(out, c.text) << c.format;
      EXPECT_EQ(used, c.used) << c.format;
    }
  }
}
}  // namespace
