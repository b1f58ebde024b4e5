/*
 * Keeps Complex records in a shared table and supplies complex arithmetic at three levels.
 * CompInit runs on each CompDef and builds the table head only once, under ObjTableMutex. Records
 * are reused from pool slot 0 and go back there on undef, and the object layer drives them through
 * the registered class hooks. Pure ComplexValue math is done by the CV functions; Comp* wrappers
 * check for zero divisors and wrap each result in a new temporary record. ComplexValue* functions
 * allocate on the heap, and their division and inversion report to stderr and return nullptr
 * instead of failing.
 */
#include "classes/complex.h"

#include <cmath>
#include <cstring>

#include "classes/scalar.h"
#include "core/errors.h"

// Table of linked Complex records; its head is the TOP_COMPLEX sentinel that CompInit creates.
ObjTable<Complex> CompTable;
// Optional hook that CompError calls for each record it describes, but only when the report
// carries no context.
void (*g_comp_log_record)(const Complex* c) = nullptr;
Complex* TOP_COMPLEX = nullptr;

// ---- table ------------------------------------------------------------------

// Call marks: a zero Complex, kept as a spare between calls.
static void* CompPushMark() {
  // A call mark is a zero Complex with an empty name, made through CompDef so that it is linked
  // like any other record.
  return CompTable.PushMark([] { return CompDef("", 0.0, 0.0); });
}
static bool CompReleaseMark(void* mark) { return CompTable.ReleaseMark(static_cast<Complex*>(mark)); }

void CompInit() {
  // The initialised check runs under the lock, so two concurrent first calls cannot both build a
  // head.
  ObjLock lock(ObjTableMutex());
  if (CompTable.initialised()) return;
  // The sentinel head is zero-filled, flagged OBJ_MARK, and is both head and tail, so a fresh
  // table holds only it.
  auto* head = static_cast<Complex*>(emalloc(sizeof(Complex)));
  *head = Complex{};
  head->name = ObjNameAlloc("TOP_COMPLEX");
  head->flag = OBJ_MARK;
  CompTable.head = CompTable.tail = TOP_COMPLEX = head;
  // The table limit is looked up under the key COMP_TABLE_MAX, with 1000 passed as the fallback.
  CompTable.table_max = ObjEnvLimit("COMP_TABLE_MAX", 1000);
  ObjClassHooks hooks;
  hooks.view = CompTable.View();
  hooks.sweep = CompSweep;
  hooks.push_mark = CompPushMark;
  hooks.release_mark = CompReleaseMark;
  // The object layer passes marks as void*; these lambdas cast them back to Complex* for the table
  // operations.
  hooks.unmark_from = [](void* mark) { CompUnmarkFrom(static_cast<Complex*>(mark)); };
  hooks.undef_from = [](void* mark) { CompUndefFrom(static_cast<Complex*>(mark)); };
  ObjRegisterClass(OBJ_COMPLEX, hooks);
}

void CompLink(Complex* c) { CompTable.Link(c); }
Complex* CompPoolGet() { return CompTable.PoolGet(0); }
void CompPoolPut(Complex* c) { CompTable.PoolPut(c, 0); }

// Takes a pooled record if slot 0 has one, otherwise allocates a zeroed one, then links it and
// flags it temporary. Callers get a new record even when a spare was reused.
Complex* CompDef(const char* name, double re, double im) {
  CompInit();
  ObjLock lock(ObjTableMutex());
  // Inside a real-time task body no name is set, so ObjNameNew is skipped and a pooled record
  // keeps its old name storage untouched.
  bool task = rt_task_body;
  Complex* c = CompPoolGet();
  bool from_pool = c != nullptr;
  if (!from_pool) {
    c = static_cast<Complex*>(emalloc(sizeof(Complex)));
    *c = Complex{};
  }
  CompLink(c);
  c->flag = OBJ_TEMPORARY;
  c->re = re;
  c->im = im;
  // from_pool tells ObjNameNew whether the record came from the pool or was just allocated.
  if (!task) ObjNameNew(c->name, from_pool, name);
  return c;
}

// Reports about a record that is not in the table describe this static empty record instead of the
// record being handled.
static const Complex* CompEmptyForReport() {
  static Complex empty;
  return &empty;
}

static void CompFreeRecord(Complex* c) {
  // The name is freed and the record zeroed before its memory is released.
  if (c->name) efree(c->name);
  *c = Complex{};
  efree(c);
}

void CompDestroy(Complex* c) {
  ObjLock lock(ObjTableMutex());
  // If Unlink fails, the record was not in the table. The report jumps, so the free below runs
  // only for a linked record.
  if (!CompTable.Unlink(c))
    CompError("CompDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, CompEmptyForReport(), nullptr, true);
  CompFreeRecord(c);
}

void CompUndef(Complex* c) {
  ObjLock lock(ObjTableMutex());
  // When pool slot 0 is full, the record is freed outright instead of being kept.
  if (CompTable.SlotFull(0)) {
    CompDestroy(c);
    return;
  }
  if (!CompTable.Unlink(c)) CompError("CompUndef()", "Duplicate undefing", CompEmptyForReport(), nullptr, true);
  c->flag = OBJ_TEMPORARY;
  // An unlinked record is flagged temporary and kept for the next CompDef.
  CompPoolPut(c);
}

// Records that the sweep picks go through CompUndef, so they are recycled into the pool when it
// has room.
void CompSweep() { CompTable.Sweep(CompUndef); }
void CompUnmarkFrom(Complex* c) { CompTable.UnmarkFrom(c); }
void CompUndefFrom(Complex* c) { CompTable.UndefFrom(c, CompUndef); }

// ---- reporter ---------------------------------------------------------------

static std::string CompDescribe(const char* lead, const Complex* c) {
  char text[OBJ_CONTEXT_SIZE + 128];
  const char* name = ObjName(c->name);
  // A record named z holding 1 and 2 is described as " for 'z(1,2)'"; an unnamed one as " for
  // '(1,2)'".
  if (name[0])
    snprintf(text, sizeof text, " %s '%s(%g,%g)'", lead, name, c->re, c->im);
  else
    snprintf(text, sizeof text, " %s '(%g,%g)'", lead, c->re, c->im);
  return text;
}

std::string CompErrorText(const char* function, const char* message, const Complex* first, const Complex* second,
                          const ObjContext& context) {
  std::string descriptions;
  if (first) descriptions += CompDescribe("for", first);
  if (second) descriptions += CompDescribe("and", second);
  return ObjErrorText(context, message, descriptions, function);
}

void CompError(const char* function, const char* message, const Complex* first, const Complex* second, bool jump,
               const ObjContext& context) {
  auto log_records = [&] {
    // Records are logged only for reports without context, and only when a hook is installed; null
    // operands are skipped.
    if (!context.empty() || g_comp_log_record == nullptr) return;
    for (const Complex* c : {first, second})
      if (c) g_comp_log_record(c);
  };
  // ObjReportEmit receives the finished text, the jump flag and the logging callback.
  ObjReportEmit(CompErrorText(function, message, first, second, context), jump, log_records);
}

void CompFail(const ObjContext& context, const char* function, const char* message, const Complex* first,
              const Complex* second) {
  CompError(function, message, first, second, true, context);
  error_jump();  // not reached: the report above already left
}

// ---- record operations ------------------------------------------------------

Complex* CompDup(const Complex* c) { return CompDef("", c->re, c->im); }

// Values and flag are copied; the name stays with the destination.
void CompCopy(Complex* destination, const Complex* source) {
  destination->re = source->re;
  destination->im = source->im;
  destination->flag = source->flag;
}

// After the move, the source is zero and flagged temporary.
void CompMove(Complex* destination, Complex* source) {
  CompCopy(destination, source);
  source->re = source->im = 0.0;
  source->flag = OBJ_TEMPORARY;
}

void CompSwap(Complex* a, Complex* b) {
  std::swap(a->re, b->re);
  std::swap(a->im, b->im);
  std::swap(a->flag, b->flag);
}

// The destination keeps its own flag. A temporary source is swapped in, so the source takes the
// destination's old values and stays temporary. Any other source is copied. Assigning a record to
// itself returns before any sweep.
void CompAssign(Complex* destination, Complex* source) {
  if (destination == source) return;
  int32_t flag = destination->flag;
  if (source->flag == OBJ_TEMPORARY) {
    CompSwap(destination, source);
    source->flag = OBJ_TEMPORARY;
  } else {
    CompCopy(destination, source);
  }
  destination->flag = flag;
  // After the assignment, each listed class is swept in this order.
  for (ObjClassId id : {OBJ_LIST, OBJ_RATIONAL, OBJ_POLYNOMIAL, OBJ_MATRIX, OBJ_STRING, OBJ_COMPLEX})
    SweepClass(id);
}

ComplexValue* CompToValue(const Complex* c) { return ComplexValueDef(c->re, c->im); }
Complex* CompFromValue(const ComplexValue* v) { return CompDef("", v->re, v->im); }

std::string CompText(double re, double im, const char* format) {
  char a[REAL_TEXT_SIZE], b[REAL_TEXT_SIZE], text[COMP_TEXT_SIZE];
  // Each part is formatted separately with the same format and then joined as "(re,im)".
  snprintf(text, sizeof text, "(%s,%s)", RealToText(re, a, format), RealToText(im, b, format));
  return text;
}

char* CompToText(const Complex* c, char* buffer, const char* format) {
  // A caller's buffer is assumed to hold COMP_TEXT_SIZE bytes. Given null, a 64-byte buffer is
  // allocated and returned, and the caller owns it. Longer text is truncated by snprintf.
  size_t capacity = COMP_TEXT_SIZE;
  if (buffer == nullptr) {
    buffer = static_cast<char*>(emalloc(64));
    capacity = 64;
  }
  snprintf(buffer, capacity, "%s", CompText(c->re, c->im, format).c_str());
  return buffer;
}

void CompPrint(const Complex* c, FILE* fp) {
  std::string text = CompText(c->re, c->im, nullptr);
  const char* name = ObjName(c->name);
  // An unnamed record prints as "ans = (re,im)".
  if (name[0])
    fprintf(fp, "%s = %s\n", name, text.c_str());
  else
    fprintf(fp, "ans = %s\n", text.c_str());
}

// ---- ComplexValue arithmetic --------------------------------------------------

double CVAbs(ComplexValue a) { return std::sqrt(a.re * a.re + a.im * a.im); }
ComplexValue CVAdd(ComplexValue a, ComplexValue b) { return {a.re + b.re, a.im + b.im}; }
ComplexValue CVSub(ComplexValue a, ComplexValue b) { return {a.re - b.re, a.im - b.im}; }
// Computes (a.re + i a.im)(b.re + i b.im) in the usual way.
ComplexValue CVMul(ComplexValue a, ComplexValue b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + b.re * a.im};
}

// Smith's method: scale by the larger divisor part to avoid overflow in c^2 + d^2.
ComplexValue CVDiv(ComplexValue a, ComplexValue b) {
  double p = a.re, q = a.im, c = b.re, d = b.im;
  // The smaller divisor part is divided by the larger. Example: 1 / i gives c=0, d=1, r=0, t=1,
  // result (0, -1). A zero divisor gives 0/0 here; the record-level callers check for it first.
  if (std::fabs(c) <= std::fabs(d)) {
    double r = c / d, t = c * r + d;
    return {(p * r + q) / t, (q * r - p) / t};
  }
  double r = d / c, t = d * r + c;
  return {(p + q * r) / t, (q - p * r) / t};
}

ComplexValue CVNeg(ComplexValue a) { return {-a.re, -a.im}; }
ComplexValue CVConj(ComplexValue a) { return {a.re, -a.im}; }

ComplexValue CVLog(ComplexValue a) {
  double angle;
  // A zero real part takes ±π/2 directly, with a.im == 0 counted as positive. So log(0) is (-inf,
  // π/2).
  if (a.re == 0.0)
    angle = a.im >= 0.0 ? M_PI / 2 : -M_PI / 2;
  else
    angle = std::atan2(a.im, a.re);
  return {std::log(CVAbs(a)), angle};
}

ComplexValue CVExp(ComplexValue a) {
  double e = std::exp(a.re);
  return {e * std::cos(a.im), e * std::sin(a.im)};
}

ComplexValue CVSqrt(ComplexValue a) {
  double abs = CVAbs(a);
  // The imaginary part takes the sign of a.im, which gives the principal root. Example: -4 gives
  // abs 4, real part 0, imaginary part 2, so 2i.
  double s = a.im < 0.0 ? -1.0 : 1.0;
  return {std::sqrt((abs + a.re) / 2), s * std::sqrt((abs - a.re) / 2)};
}

// Computed as exp(w·log a), so it follows CVLog's branch choice.
ComplexValue CVPow(ComplexValue a, ComplexValue w) { return CVExp(CVMul(w, CVLog(a))); }

static ComplexValue CVInvRaw(ComplexValue a) { return CVDiv({1.0, 0.0}, a); }

// Uses square-and-multiply. n=0 gives 1 and n=1 returns a unchanged. A negative n inverts a first,
// and the exponent is widened to long long so negating INT_MIN cannot overflow.
ComplexValue CVPowInt(ComplexValue a, int n) {
  if (n == 0) return {1.0, 0.0};
  if (n == 1) return a;
  long long m = n;
  if (m < 0) {
    a = CVInvRaw(a);
    m = -m;
  }
  ComplexValue acc{1.0, 0.0}, base = a;
  // For n=5 (binary 101): acc=a and base=a²; next bit 0, base=a⁴; last bit 1, acc=a·a⁴=a⁵.
  while (m > 0) {
    if (m & 1) acc = CVMul(acc, base);
    m >>= 1;
    // Squares base inline, giving the same result as CVMul(base, base).
    base = {base.re * base.re - base.im * base.im, 2 * base.re * base.im};
  }
  return acc;
}

// cosh and sinh of the imaginary part from e^im and 1/e^im.
ComplexValue CVSin(ComplexValue a) {
  double e = std::exp(a.im), ei = 1.0 / e;
  return {std::sin(a.re) * (e + ei) / 2, std::cos(a.re) * (e - ei) / 2};
}
ComplexValue CVCos(ComplexValue a) {
  double e = std::exp(a.im), ei = 1.0 / e;
  return {std::cos(a.re) * (e + ei) / 2, -std::sin(a.re) * (e - ei) / 2};
}
ComplexValue CVSinh(ComplexValue a) {
  return {std::sinh(a.re) * std::cos(a.im), std::cosh(a.re) * std::sin(a.im)};
}
ComplexValue CVCosh(ComplexValue a) {
  return {std::cosh(a.re) * std::cos(a.im), std::sinh(a.re) * std::sin(a.im)};
}

static const ComplexValue kI{0.0, 1.0};
static const ComplexValue kOne{1.0, 0.0};

ComplexValue CVAsin(ComplexValue z) {  // -i log(i z + sqrt(1 - z^2))
  ComplexValue w = CVLog(CVAdd(CVMul(kI, z), CVSqrt(CVSub(kOne, CVMul(z, z)))));
  // Multiplying by -i turns w into (w.im, -w.re).
  return CVMul({0.0, -1.0}, w);
}
ComplexValue CVAcos(ComplexValue z) {  // -i log(z + sqrt(z^2 - 1))
  ComplexValue w = CVLog(CVAdd(z, CVSqrt(CVSub(CVMul(z, z), kOne))));
  return CVMul({0.0, -1.0}, w);
}
ComplexValue CVAtan(ComplexValue z) {  // -(i/2) log((1 + i z) / (1 - i z))
  ComplexValue iz = CVMul(kI, z);
  ComplexValue w = CVLog(CVDiv(CVAdd(kOne, iz), CVSub(kOne, iz)));
  return CVMul({0.0, -0.5}, w);
}
ComplexValue CVAsinh(ComplexValue z) { return CVLog(CVAdd(z, CVSqrt(CVAdd(CVMul(z, z), kOne)))); }
ComplexValue CVAcosh(ComplexValue z) { return CVLog(CVAdd(z, CVSqrt(CVSub(CVMul(z, z), kOne)))); }
ComplexValue CVAtanh(ComplexValue z) {
  ComplexValue w = CVLog(CVDiv(CVAdd(kOne, z), CVSub(kOne, z)));
  // The result is half the logarithm; for z = 1 the division inside has a zero divisor.
  return {w.re / 2, w.im / 2};
}

// ---- arithmetic on records ----------------------------------------------------

static Complex* CompNew(ComplexValue v) { return CompDef("", v.re, v.im); }
static ComplexValue Val(const Complex* c) { return {c->re, c->im}; }
static void Store(Complex* c, ComplexValue v) {
  c->re = v.re;
  c->im = v.im;
}

Complex* CompAdd(const Complex* a, const Complex* b) { return CompNew(CVAdd(Val(a), Val(b))); }
Complex* CompSub(const Complex* a, const Complex* b) { return CompNew(CVSub(Val(a), Val(b))); }
Complex* CompMul(const Complex* a, const Complex* b) { return CompNew(CVMul(Val(a), Val(b))); }
void CompAddSelf(Complex* a, const Complex* b) { Store(a, CVAdd(Val(a), Val(b))); }
void CompSubSelf(Complex* a, const Complex* b) { Store(a, CVSub(Val(a), Val(b))); }
void CompMulSelf(Complex* a, const Complex* b) { Store(a, CVMul(Val(a), Val(b))); }

// One message serves every division and inversion failure in the record functions.
inline constexpr char COMP_MSG_DIVIDE_BY_ZERO[] = "Can't divide by zero";

// True only when both parts are ±0. A NaN part makes the sum NaN, and a NaN divisor passes.
static bool IsZeroDivisor(double re, double im) { return std::fabs(re) + std::fabs(im) == 0.0; }

static void CompDivCheck(const Complex* a, const Complex* b, const char* function) {
  if (!IsZeroDivisor(b->re, b->im)) return;
  // The context shows both operands with their names. CompFail does not return, so the division is
  // never reached with a zero divisor.
  CompFail(ObjContext("%s(%G,%G) / %s(%G,%G)", ObjName(a->name), a->re, a->im, ObjName(b->name), b->re, b->im),
           function, COMP_MSG_DIVIDE_BY_ZERO, a, b);
}

Complex* CompDiv(const Complex* a, const Complex* b) {
  CompDivCheck(a, b, "CompDiv()");
  return CompNew(CVDiv(Val(a), Val(b)));
}

void CompDivSelf(Complex* a, const Complex* b) {
  CompDivCheck(a, b, "CompDivSelf()");
  Store(a, CVDiv(Val(a), Val(b)));
}

// A real number divided by a complex record; the real is widened to (x, 0) before the division.
Complex* CompDiv1(double x, const Complex* b) {
  if (IsZeroDivisor(b->re, b->im)) {
    CompFail(ObjContext("%G / %s(%G,%G)", x, ObjName(b->name), b->re, b->im), "CompDiv1()", COMP_MSG_DIVIDE_BY_ZERO, b);
  }
  return CompNew(CVDiv({x, 0.0}, Val(b)));
}

Complex* CompDiv2(const Complex* a, double x) {
  // Only an exact 0.0 fails; both parts are then divided by x directly.
  if (x == 0.0) {
    CompFail(ObjContext("%s(%G,%G) / %G", ObjName(a->name), a->re, a->im, x), "CompDiv2()", COMP_MSG_DIVIDE_BY_ZERO, a);
  }
  return CompNew({a->re / x, a->im / x});
}

static void CompInvCheck(const Complex* c, const char* function) {
  if (!IsZeroDivisor(c->re, c->im)) return;
  CompFail(ObjContext("inv(%s(%G,%G))", ObjName(c->name), c->re, c->im), function, COMP_MSG_DIVIDE_BY_ZERO, c);
}

Complex* CompInv(const Complex* c) {
  CompInvCheck(c, "CompInv()");
  // The inverse is 1 divided by c through Smith's method.
  return CompNew(CVInvRaw(Val(c)));
}

void CompInvSelf(Complex* c) {
  CompInvCheck(c, "CompInvSelf()");
  Store(c, CVInvRaw(Val(c)));
}

Complex* CompConj(const Complex* c) { return CompNew(CVConj(Val(c))); }
Complex* CompNeg(const Complex* c) { return CompNew(CVNeg(Val(c))); }

Complex* CompPowInt(const Complex* c, int n) {
  // A negative power inverts c, so zero is checked there and reported as CompInv(). With n=0, zero
  // gives 1.
  if (n < 0) CompInvCheck(c, "CompInv()");
  return CompNew(CVPowInt(Val(c), n));
}

Complex* CompPow(const Complex* c, const Complex* w) { return CompNew(CVPow(Val(c), Val(w))); }

// ---- elementary functions -------------------------------------------------------

double CompAbs(const Complex* c) { return CVAbs(Val(c)); }
double CompArg(const Complex* c) { return std::atan2(c->im, c->re); }
Complex* CompLog(const Complex* c) { return CompNew(CVLog(Val(c))); }
Complex* CompLog10(const Complex* c) {
  ComplexValue v = CVLog(Val(c));
  // Both parts of the natural logarithm are scaled by the same factor to give the base-10
  // logarithm.
  return CompNew({v.re * 0.4342944819032518, v.im * 0.4342944819032518});
}
Complex* CompExp(const Complex* c) { return CompNew(CVExp(Val(c))); }
Complex* CompSin(const Complex* c) { return CompNew(CVSin(Val(c))); }
Complex* CompCos(const Complex* c) { return CompNew(CVCos(Val(c))); }
// Tangent is sin/cos through CVDiv, with no zero check on the cosine.
Complex* CompTan(const Complex* c) { return CompNew(CVDiv(CVSin(Val(c)), CVCos(Val(c)))); }
Complex* CompSinh(const Complex* c) { return CompNew(CVSinh(Val(c))); }
Complex* CompCosh(const Complex* c) { return CompNew(CVCosh(Val(c))); }
Complex* CompTanh(const Complex* c) { return CompNew(CVDiv(CVSinh(Val(c)), CVCosh(Val(c)))); }
Complex* CompAsin(const Complex* c) { return CompNew(CVAsin(Val(c))); }
Complex* CompAcos(const Complex* c) { return CompNew(CVAcos(Val(c))); }
Complex* CompAtan(const Complex* c) { return CompNew(CVAtan(Val(c))); }
Complex* CompAsinh(const Complex* c) { return CompNew(CVAsinh(Val(c))); }
Complex* CompAcosh(const Complex* c) { return CompNew(CVAcosh(Val(c))); }
Complex* CompAtanh(const Complex* c) { return CompNew(CVAtanh(Val(c))); }
Complex* CompSqrt(const Complex* c) { return CompNew(CVSqrt(Val(c))); }
Complex* CompSgn(const Complex* c) {
  // Both parts are divided by the modulus, so 3+4i gives (0.6, 0.8). A zero record gives 0/0 in
  // both parts.
  double a = CompAbs(c);
  return CompNew({c->re / a, c->im / a});
}
Complex* CompCeil(const Complex* c) { return CompNew({std::ceil(c->re), std::ceil(c->im)}); }
Complex* CompFloor(const Complex* c) { return CompNew({std::floor(c->re), std::floor(c->im)}); }
Complex* CompFix(const Complex* c) { return CompNew({std::trunc(c->re), std::trunc(c->im)}); }
Complex* CompRound(const Complex* c) { return CompNew({std::round(c->re), std::round(c->im)}); }
// Each part is zeroed on its own when its magnitude is below the tolerance.
Complex* CompRound2Z(const Complex* c, double tolerance) {
  return CompNew({std::fabs(c->re) < tolerance ? 0.0 : c->re, std::fabs(c->im) < tolerance ? 0.0 : c->im});
}
bool CompIsFinite(const Complex* c) { return std::isfinite(c->re) && std::isfinite(c->im); }
bool CompIsNaN(const Complex* c) { return std::isnan(c->re) || std::isnan(c->im); }
bool CompIsInf(const Complex* c) { return std::isinf(c->re) || std::isinf(c->im); }

// ---- ComplexValue heap values ---------------------------------------------------

ComplexValue* ComplexValueDef(double re, double im) {
  // Inside a real-time task body, the task is stopped and a message printed; the allocation still
  // follows.
  if (rt_task_body) {
    rt_stop();
    fprintf(stderr, "ComplexValueDef(%G, %G) is called in real-time.\n", re, im);
  }
  auto* v = static_cast<ComplexValue*>(emalloc(sizeof(ComplexValue)));
  v->re = re;
  v->im = im;
  return v;
}

void ComplexValueUndef(ComplexValue* v) { efree(v); }
ComplexValue* ComplexValueDup(const ComplexValue* v) { return ComplexValueDef(v->re, v->im); }
void ComplexValueCopy(ComplexValue* destination, const ComplexValue* source) { *destination = *source; }

char* ComplexValueToText(const ComplexValue* v, char* buffer, const char* format) {
  size_t capacity = COMP_TEXT_SIZE;
  if (buffer == nullptr) {
    buffer = static_cast<char*>(emalloc(64));
    capacity = 64;
  }
  snprintf(buffer, capacity, "%s", CompText(v->re, v->im, format).c_str());
  return buffer;
}

void ComplexValueSetZero(ComplexValue* v) { *v = {0.0, 0.0}; }
void ComplexValueSetOne(ComplexValue* v) { *v = {1.0, 0.0}; }
// Both parts are set to -HUGE_VAL.
void ComplexValueSetMinusInf(ComplexValue* v) { *v = {-HUGE_VAL, -HUGE_VAL}; }
void ComplexValueSetNaN(ComplexValue* v) { *v = {NAN, NAN}; }
void ComplexValueSwap(ComplexValue* a, ComplexValue* b) { std::swap(*a, *b); }
double ComplexValueAbs(const ComplexValue* v) { return CVAbs(*v); }

static ComplexValue* NewCV(ComplexValue v) { return ComplexValueDef(v.re, v.im); }
ComplexValue* ComplexValueAdd(const ComplexValue* a, const ComplexValue* b) { return NewCV(CVAdd(*a, *b)); }
ComplexValue* ComplexValueSub(const ComplexValue* a, const ComplexValue* b) { return NewCV(CVSub(*a, *b)); }
ComplexValue* ComplexValueMul(const ComplexValue* a, const ComplexValue* b) { return NewCV(CVMul(*a, *b)); }

ComplexValue* ComplexValueDiv(const ComplexValue* a, const ComplexValue* b) {
  // Unlike CompDiv, a zero divisor prints to stderr and returns nullptr, so callers must check the
  // result.
  if (IsZeroDivisor(b->re, b->im)) {
    fputs("ComplexValueDiv(): Can't divide by zero.\n", stderr);
    return nullptr;
  }
  return NewCV(CVDiv(*a, *b));
}

ComplexValue* ComplexValueInv(const ComplexValue* v) {
  // Computes conj(v)/|v|² directly. Example: 3+4i gives d=25 and (0.12, -0.16). Only an exact zero
  // d is refused.
  double d = v->re * v->re + v->im * v->im;
  if (d == 0.0) {
    fputs("ComplexValueInv(): Can't divide by zero.\n", stderr);
    return nullptr;
  }
  return NewCV({v->re / d, -v->im / d});
}

ComplexValue* ComplexValueNeg(const ComplexValue* v) { return NewCV(CVNeg(*v)); }
ComplexValue* ComplexValueConj(const ComplexValue* v) { return NewCV(CVConj(*v)); }
ComplexValue* ComplexValueSqrt(const ComplexValue* v) { return NewCV(CVSqrt(*v)); }
ComplexValue* ComplexValueLog(const ComplexValue* v) { return NewCV(CVLog(*v)); }
ComplexValue* ComplexValueExp(const ComplexValue* v) { return NewCV(CVExp(*v)); }
ComplexValue* ComplexValuePow(const ComplexValue* v, const ComplexValue* w) { return NewCV(CVPow(*v, *w)); }
bool ComplexValueIsZero(const ComplexValue* v) { return v->re == 0.0 && v->im == 0.0; }
bool ComplexValueIsFinite(const ComplexValue* v) { return std::isfinite(v->re) && std::isfinite(v->im); }
bool ComplexValueIsNaN(const ComplexValue* v) { return std::isnan(v->re) || std::isnan(v->im); }
bool ComplexValueIsInf(const ComplexValue* v) { return std::isinf(v->re) || std::isinf(v->im); }
