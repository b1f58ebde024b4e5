/*
 * Keeps the table of rational records, each owning a numerator and a denominator polynomial, and
 * builds, copies, checks and prints them. RatInit must run first: it creates the head sentinel
 * TOPRAT with degree-0 parts and registers sweep, mark and release hooks. RatDefClass, the core of
 * RatDef and C_RatDef, takes a pooled or new record, creates both parts before linking it, and
 * flags them OBJ_RAT_PART. RatReleasePart restores OBJ_TEMPORARY before freeing each part. Most
 * whole-rational operations build results through RatNumeDenoDef from new polynomials, and errors
 * go through RatError.
 */
#include "classes/rational.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "numerics/kernel_types.h"

ObjTable<Rational> RatTable;
Rational* TOPRAT = nullptr;
// An optional hook. When it is set and a report has no context, it is called for each defined
// operand.
void (*g_rat_log_record)(const Rational* r) = nullptr;

// ---- table --------------------------------------------------------------------

// A mark owns no polynomials: a spare mark outlives the polynomial marks of the
// level that made it, so anything it owned could be released under it.
static void* RatPushMark() {
  // Each mark record is reused from the pool or allocated. Degrees -1 leave it undefined, and it
  // is linked into the table.
  return RatTable.PushMark([] {
    Rational* r = RatPoolGet();  // pooled records own no polynomials
    if (r == nullptr) {
      r = static_cast<Rational*>(emalloc(sizeof(Rational)));
      *r = Rational{};
    }
    r->nd = r->dd = -1;
    RatLink(r);
    return r;
  });
}
static bool RatReleaseMark(void* mark) { return RatTable.ReleaseMark(static_cast<Rational*>(mark)); }

// Flags p as owned by a rational record.
static Polynomial* RatPart(Polynomial* p) {
  p->flag = OBJ_RAT_PART;
  return p;
}

// Restores OBJ_TEMPORARY before PolyUndef and nulls the slot, so a second call on the same slot
// does nothing.
static void RatReleasePart(Polynomial*& p) {
  if (p == nullptr) return;
  p->flag = OBJ_TEMPORARY;
  PolyUndef(p);
  p = nullptr;
}

// Runs once, under the table lock. PolyInit comes first because the head's parts are polynomials.
// The table limit comes from RATIONAL_TABLE_MAX, defaulting to 1000.
void RatInit() {
  ObjLock lock(ObjTableMutex());
  if (RatTable.initialised()) return;
  PolyInit();
  auto* head = static_cast<Rational*>(emalloc(sizeof(Rational)));
  *head = Rational{};
  head->name = ObjNameAlloc("TOPRAT");
  head->flag = OBJ_MARK;
  head->nd = head->dd = 0;
  head->nume = RatPart(PolyDef("TOPRAT-NUME", 0, nullptr));
  head->deno = RatPart(PolyDef("TOPRAT-DENO", 0, nullptr));
  RatTable.head = RatTable.tail = TOPRAT = head;
  RatTable.table_max = ObjEnvLimit("RATIONAL_TABLE_MAX", 1000);
  ObjClassHooks hooks;
  hooks.view = RatTable.View();
  hooks.sweep = RatSweep;
  hooks.push_mark = RatPushMark;
  hooks.release_mark = RatReleaseMark;
  hooks.unmark_from = [](void* mark) { RatUnmarkFrom(static_cast<Rational*>(mark)); };
  hooks.undef_from = [](void* mark) { RatUndefFrom(static_cast<Rational*>(mark)); };
  ObjRegisterClass(OBJ_RATIONAL, hooks);
}

void RatLink(Rational* r) { RatTable.Link(r); }
Rational* RatPoolGet() { return RatTable.PoolGet(0); }
void RatPoolPut(Rational* r) { RatTable.PoolPut(r, 0); }

static const Rational* RatEmptyForReport() {
  // An all-default record given to duplicate reports in place of the unlinked r.
  static Rational empty;
  return &empty;
}

// A record not found in the table reports a duplicate destroy and jumps. Otherwise both parts and
// the name are freed, and the record is reset before it is freed.
void RatDestroy(Rational* r) {
  ObjLock lock(ObjTableMutex());
  if (!RatTable.Unlink(r)) RatError("RatDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, RatEmptyForReport(), nullptr, true);
  RatReleasePart(r->nume);
  RatReleasePart(r->deno);
  if (r->name) efree(r->name);
  *r = Rational{};
  efree(r);
}

void RatUndef(Rational* r) {
  ObjLock lock(ObjTableMutex());
  // When pool slot 0 is full the record is destroyed. Otherwise it loses its parts and goes back
  // to the pool as a temporary.
  if (RatTable.SlotFull(0)) {
    RatDestroy(r);
    return;
  }
  if (!RatTable.Unlink(r)) RatError("RatUndef()", OBJ_MSG_DUPLICATE_UNDEFINING, RatEmptyForReport(), nullptr, true);
  RatReleasePart(r->nume);
  RatReleasePart(r->deno);
  r->flag = OBJ_TEMPORARY;
  RatPoolPut(r);
}

void RatSweep() { RatTable.Sweep(RatUndef); }
void RatUnmarkFrom(Rational* r) { RatTable.UnmarkFrom(r); }
void RatUndefFrom(Rational* r) { RatTable.UndefFrom(r, RatUndef); }

// ---- reporter -----------------------------------------------------------------------

static std::string RatDescribeIn(const char* lead, const Rational* r) {
  char text[OBJ_CONTEXT_SIZE + 128];
  const char* name = ObjName(r->name);
  // The quoted name is left out when empty, for example " for '(s^2/s^3)'".
  if (name[0])
    snprintf(text, sizeof text, " %s '%s(s^%d/s^%d)'", lead, name, r->nd, r->dd);
  else
    snprintf(text, sizeof text, " %s '(s^%d/s^%d)'", lead, r->nd, r->dd);
  return text;
}

std::string RatDescribe(const Rational* r) {
  char text[OBJ_CONTEXT_SIZE + 128];
  snprintf(text, sizeof text, "%s(s^%d/s^%d)", ObjName(r->name), r->nd, r->dd);
  return text;
}

std::string RatErrorText(const char* function, const char* message, const Rational* first, const Rational* second,
                         const ObjContext& context) {
  std::string descriptions;
  if (first) descriptions += RatDescribeIn("for", first);
  if (second) descriptions += RatDescribeIn("and", second);
  return ObjErrorText(context, message, descriptions, function);
}

void RatError(const char* function, const char* message, const Rational* first, const Rational* second, bool jump,
              const ObjContext& context) {
  auto log_records = [&] {
    // Logging happens only without a context and with the hook set. Records with a degree of -1
    // are skipped.
    if (!context.empty() || g_rat_log_record == nullptr) return;
    for (const Rational* r : {first, second})
      if (r && r->nd != -1 && r->dd != -1) g_rat_log_record(r);
  };
  ObjReportEmit(RatErrorText(function, message, first, second, context), jump, log_records);
}

void RatFail(const char* function, const char* message, const Rational* first, const Rational* second) {
  RatError(function, message, first, second, true);
  error_jump();  // not reached: the report above already left
}

void RatFail(const ObjContext& context, const char* function, const char* message, const Rational* first,
             const Rational* second) {
  RatError(function, message, first, second, true, context);
  error_jump();
}

// ---- constructors -----------------------------------------------------------------------

static Rational* RatDefClass(const char* name, int nd, int dd, int cls) {
  RatInit();
  // A negative degree on either side makes both -1, so RatDef("", 2, -1) is undefined.
  if (nd < 0 || dd < 0) nd = dd = -1;
  bool task = rt_task_body;
  ObjLock lock(ObjTableMutex());
  Rational* r = RatPoolGet();
  bool from_pool = r != nullptr;
  if (r == nullptr) {
    // In a real-time task body, a complex record that the pool cannot supply stops the task and
    // exits with -5 instead of allocating.
    if (task && cls == POLY_COMPLEX) {
      rt_stop();
      fprintf(stderr, "C_RatDef(\"%s\", %d, %d) is called in real-time.\n", name ? name : "", nd, dd);
      std::exit(-5);
    }
    r = static_cast<Rational*>(emalloc(sizeof(Rational)));
    *r = Rational{};
  }
  // Parts first: a failure leaves the record in no list, so it is freed.
  Polynomial* n = nullptr;
  Polynomial* d = nullptr;
  // If making the denominator throws, the numerator is released and the record, still unlinked, is
  // freed.
  try {
    n = cls == POLY_COMPLEX ? C_PolyDef("", nd, nullptr) : PolyDef("", nd, nullptr);
    d = cls == POLY_COMPLEX ? C_PolyDef("", dd, nullptr) : PolyDef("", dd, nullptr);
  } catch (...) {
    if (n) PolyUndef(n);
    if (r->name) efree(r->name);
    efree(r);
    throw;
  }
  RatLink(r);
  r->nume = RatPart(n);
  r->deno = RatPart(d);
  r->nd = nd;
  r->dd = dd;
  r->flag = OBJ_TEMPORARY;
  r->cls = cls;
  // The name is set only outside a real-time task body.
  if (!task) ObjNameNew(r->name, from_pool, name);
  return r;
}

Rational* RatDef(const char* name, int nd, int dd) { return RatDefClass(name, nd, dd, POLY_REAL); }
Rational* C_RatDef(const char* name, int nd, int dd) { return RatDefClass(name, nd, dd, POLY_COMPLEX); }

// Replaces a part of r by p (taken over, not copied).
static void RatTakePart(Rational* r, bool numerator, Polynomial* p) {
  Polynomial*& slot = numerator ? r->nume : r->deno;
  RatReleasePart(slot);
  slot = RatPart(p);
  // The degree field follows the new part's degree.
  if (numerator)
    r->nd = p->degree;
  else
    r->dd = p->degree;
}

// A null variable on either side takes the other's. Two different names give null, for example "s"
// and "z".
static const char* RatJointVariable(const Polynomial* n, const Polynomial* d) {
  if (d->variable == nullptr) return n->variable;
  if (n->variable == nullptr) return d->variable;
  return std::strcmp(n->variable, d->variable) == 0 ? n->variable : nullptr;
}

Rational* RatNumeDenoDef(const Polynomial* numerator, const Polynomial* denominator) {
  if (numerator->cls != POLY_REAL && numerator->cls != POLY_COMPLEX)
    PolyFail("RatNumeDenoDef()", "Invalid numerator", numerator);
  if (denominator->cls != POLY_REAL && denominator->cls != POLY_COMPLEX)
    PolyFail("RatNumeDenoDef()", "Invalid polynomials", numerator, denominator);
  PolyCheckDefined(numerator, denominator, "RatNumeDenoDef()");
  // The record starts at degree 0 and both parts are then replaced by copies, converted to complex
  // when either input is complex.
  bool complex = numerator->cls == POLY_COMPLEX || denominator->cls == POLY_COMPLEX;
  Rational* r = complex ? C_RatDef("", 0, 0) : RatDef("", 0, 0);
  RatTakePart(r, true, complex ? PolyRealToComp(numerator) : PolyDup(numerator));
  RatTakePart(r, false, complex ? PolyRealToComp(denominator) : PolyDup(denominator));
  RatSetVariable(r, RatJointVariable(numerator, denominator));
  return r;
}

// Every coefficient is 1, for example nd 2 and dd 1 give (s^2+s+1)/(s+1). Negative degrees leave
// the record undefined and the loops empty.
Rational* RatOneDef(int nd, int dd) {
  Rational* r = RatDef("", nd, dd);
  for (int k = 0; k <= r->nd; ++k) r->nume->coef->real[k] = 1.0;
  for (int k = 0; k <= r->dd; ++k) r->deno->coef->real[k] = 1.0;
  return r;
}

Rational* RatConstDef(double x) {
  Rational* r = RatDef("", 0, 0);
  r->nume->coef->real[0] = x;
  r->deno->coef->real[0] = 1.0;
  return r;
}

Rational* C_RatConstDef(ComplexValue c) {
  Rational* r = C_RatDef("", 0, 0);
  r->nume->coef->comp[0] = c;
  r->deno->coef->comp[0] = {1.0, 0.0};
  return r;
}

// p / 1 (numerator) or 1 / p, of p's class and variable.
static Rational* RatOverOne(const Polynomial* p, bool numerator, const char* function) {
  PolyCheckDefined(p, function);
  Rational* r = p->cls == POLY_COMPLEX ? C_RatDef("", 0, 0) : RatDef("", 0, 0);
  RatTakePart(r, numerator, PolyDup(p));
  // The other part stays degree 0 and is set to 1.
  Polynomial* one = numerator ? r->deno : r->nume;
  if (p->cls == POLY_COMPLEX)
    one->coef->comp[0] = {1.0, 0.0};
  else
    one->coef->real[0] = 1.0;
  RatSetVariable(r, p->variable);
  return r;
}

Rational* PolyToRat(const Polynomial* p) { return RatOverOne(p, true, "PolyToRat()"); }
Rational* RatFromDenominator(const Polynomial* p) { return RatOverOne(p, false, "RatFromDenominator()"); }

// Same class and degrees, with coefficients as RatDef makes them; an undefined r gives an
// undefined result.
Rational* RatZDef(const Rational* r) {
  Rational* z = r->cls == POLY_COMPLEX ? C_RatDef("", r->nd, r->dd) : RatDef("", r->nd, r->dd);
  return z;
}

Rational* RatDup(const Rational* r) {
  Rational* q = RatZDef(r);
  // Coefficients and each part's variable are copied only when r is defined.
  if (r->nd >= 0 && r->dd >= 0) {
    PolyCopy(q->nume, r->nume);
    PolyCopy(q->deno, r->deno);
    PolySetVariable(q->nume, r->nume->variable);
    PolySetVariable(q->deno, r->deno->variable);
  }
  return q;
}

// ---- checks and whole-rational operations --------------------------------------------------

void RatCheckDefined(const Rational* r, const char* function) {
  if (r->nd == -1 || r->dd == -1) RatFail(function, "Undefined rational", r);
}

void RatCheckDefined(const Rational* a, const Rational* b, const char* function) {
  if (a->nd == -1 || a->dd == -1 || b->nd == -1 || b->dd == -1) RatFail(function, "Undefined rational", a, b);
}

void RatSetVariable(Rational* r, const char* text) {
  PolySetVariable(r->nume, text);
  PolySetVariable(r->deno, text);
}

const char* RatVariable(const Rational* r) {
  if (r->nume && r->nume->variable) return r->nume->variable;
  if (r->deno && r->deno->variable) return r->deno->variable;
  return "s";
}

bool RatIsZero(const Rational* r) { return PolyIsZero(r->nume); }

// f applied to the numerator and the denominator; the first part is released
// when the second fails.
template <class PolyUnary>
static Rational* RatBothParts(const Rational* r, PolyUnary f, const char* function) {
  RatCheckDefined(r, function);
  Polynomial* n = f(r->nume);
  Polynomial* d = nullptr;
  Rational* q = nullptr;
  try {
    d = f(r->deno);
    q = RatNumeDenoDef(n, d);
  } catch (...) {
    PolyUndef(n);
    if (d) PolyUndef(d);
    throw;
  }
  PolyUndef(n);
  PolyUndef(d);
  return q;
}

Rational* RatCeil(const Rational* r) { return RatBothParts(r, PolyCeil, "RatCeil()"); }
Rational* RatFloor(const Rational* r) { return RatBothParts(r, PolyFloor, "RatFloor()"); }
Rational* RatRint(const Rational* r) { return RatBothParts(r, PolyRint, "RatRint()"); }
Rational* RatFixToZero(const Rational* r) { return RatBothParts(r, PolyFixToZero, "RatFixToZero()"); }

Rational* RatRoundToZero(const Rational* r, double tolerance) {
  return RatBothParts(r, [tolerance](const Polynomial* p) { return PolyRoundToZero(p, tolerance); },
                      "RatRoundToZero()");
}

Rational* RatRealToComp(const Rational* r) {
  RatCheckDefined(r, "RatRealToComp()");
  // A complex input is simply duplicated; a real one gets both parts converted.
  if (r->cls == POLY_COMPLEX) return RatDup(r);
  return RatBothParts(r, PolyRealToComp, "RatRealToComp()");
}

void RatCopy(Rational* destination, const Rational* source) {
  // Class and both degrees must match; PolyCopy then writes into the existing parts.
  if (destination->cls != source->cls) RatFail("RatCopy()", OBJ_MSG_CLASS_CONFLICT, destination, source);
  if (destination->nd != source->nd || destination->dd != source->dd)
    RatFail("RatCopy()", OBJ_MSG_SIZE_CONFLICT, destination, source);
  PolyCopy(destination->nume, source->nume);
  PolyCopy(destination->deno, source->deno);
}

// Reshapes the destination's coefficients to the source's size; the coefficient flag is set again
// after the reshape.
static void PolyCopyAll(Polynomial* destination, const Polynomial* source) {
  destination->degree = source->degree;
  destination->cls = source->cls;
  PolySetVariable(destination, source->variable);
  MatReshapeCopy(destination->coef, source->coef);
  destination->coef->flag = OBJ_POLY_COEFF_MATRIX;
}

// The parts keep their pointers but take the source's degrees, class, variable and coefficients;
// the flag is copied too.
void RatCopyAll(Rational* destination, const Rational* source) {
  destination->flag = source->flag;
  destination->cls = source->cls;
  destination->nd = source->nd;
  destination->dd = source->dd;
  PolyCopyAll(destination->nume, source->nume);
  PolyCopyAll(destination->deno, source->deno);
}

// The name and the list links stay, so each record keeps its table place with the other's
// contents.
void RatSwap(Rational* a, Rational* b) {
  std::swap(a->flag, b->flag);
  std::swap(a->cls, b->cls);
  std::swap(a->nd, b->nd);
  std::swap(a->dd, b->dd);
  std::swap(a->nume, b->nume);
  std::swap(a->deno, b->deno);
}

// The source gets destination's old contents, and those parts are then released by RatTakePart.
void RatMove(Rational* destination, Rational* source) {
  RatSwap(destination, source);
  source->flag = OBJ_TEMPORARY;
  // The source is left undefined: both parts of degree -1.
  RatTakePart(source, true, PolyDef("", -1, nullptr));
  RatTakePart(source, false, PolyDef("", -1, nullptr));
  source->cls = POLY_REAL;
}

void RatAssign(Rational* destination, Rational* source) {
  RatCheckDefined(source, "RatAssign()");
  if (destination == source) return;
  // The destination keeps its own flag. A temporary source is swapped, and a named one is copied
  // in full.
  int32_t flag = destination->flag;
  if (source->flag == OBJ_TEMPORARY)
    RatSwap(destination, source);
  else
    RatCopyAll(destination, source);
  destination->flag = flag;
  // The source becomes temporary so that the sweeps, which include OBJ_RATIONAL, can release it.
  source->flag = OBJ_TEMPORARY;
  for (ObjClassId id : {OBJ_RATIONAL, OBJ_LIST, OBJ_STRING, OBJ_POLYNOMIAL, OBJ_COMPLEX, OBJ_MATRIX})
    SweepClass(id);
}

// ---- text forms and display ------------------------------------------------------------------

void RatToText(const Rational* r, std::string* numerator, std::string* denominator, int mode,
               const char* variable) {
  // A given variable overrides the one the rational carries.
  const char* v = variable ? variable : RatVariable(r);
  if (numerator) *numerator = PolyToText(r->nume, mode, v);
  if (denominator) *denominator = PolyToText(r->deno, mode, v);
}

void RatPrint(const Rational* r, FILE* fp) {
  RatCheckDefined(r, "RatPrint()");
  std::string n, d;
  RatToText(r, &n, &d, POLY_TEXT_DISPLAY);
  const char* name = ObjName(r->name);
  long length = static_cast<long>(std::strlen(name));
  // w is the longer text's length. With name "G" the indent is 5 and w is at most 73; without a
  // name the indent is 7, w is at most 71, and the bar reads "ans".
  long w = static_cast<long>(n.size() > d.size() ? n.size() : d.size());
  long indent;
  if (name[0]) {
    indent = length + 4;
    if (length + w + 5 > 79) w = 74 - length;
  } else {
    indent = 7;
    if (w + 8 > 79) w = 71;
  }
  if (w < 0) w = 0;
  n = TextWrap(n, static_cast<int>(indent), 79);
  d = TextWrap(d, static_cast<int>(indent), 79);
  // Pads a shorter text by half the remaining width: a 5-character numerator over a 9-character
  // denominator gets 2 spaces.
  auto centre = [w](const std::string& t) {
    long size = static_cast<long>(t.size());
    return std::string(size < w ? static_cast<size_t>((w - size) / 2) : 0, ' ');
  };
  std::string lead(static_cast<size_t>(indent), ' ');
  std::string bar = std::string(name[0] ? name : "ans") + " = " + std::string(static_cast<size_t>(w + 2), '-');
  fprintf(fp, "\n%s%s%s\n%s\n%s%s%s\n", lead.c_str(), centre(n).c_str(), n.c_str(), bar.c_str(), lead.c_str(),
          centre(d).c_str(), d.c_str());
}
