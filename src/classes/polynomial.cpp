/*
 * Manages polynomial records held in the linked table PolyTable. PolyInit builds the TOPPOLY head
 * and registers the sweep and mark hooks. Constructors take a record from the pool slot of its
 * degree and class, else from the slot of undefined real records, else the heap, and give it a
 * zeroed 1 x (degree + 1) coefficient matrix; PolyUndef returns records to the pools or frees
 * them. PolyInit, the constructors, PolyUndef and PolyDestroy hold the shared object-table mutex.
 * Failed checks report through PolyError and leave by the error jump, and operations returning a
 * polynomial fill a new temporary record.
 */
#include "classes/polynomial.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "classes/scalar.h"
#include "core/errors.h"
#include "numerics/kernel_types.h"

// Table of every live polynomial record, with its pools and marks; PolyInit sets its head and size
// limit.
ObjTable<Polynomial> PolyTable;
// Head sentinel set by PolyInit: a mark record of degree 0 with a 1 x 1 real coefficient matrix.
Polynomial* TOPPOLY = nullptr;
// Largest degree a pool slot serves; PolyInit reads it from the environment with 1000 as the
// default.
int POLYNOMIAL_DEGREE_MAX = 1000;
// Stays null until a data-file module installs it; PolyError then logs each described, defined
// record through it.
void (*g_poly_log_record)(const Polynomial* p) = nullptr;

// ---- table --------------------------------------------------------------------

// A mark owns no coefficient matrix: a spare mark outlives the matrix marks of the
// level that made it, so anything it owned could be released under it.
static void* PolyPushMark() {
  // A mark is an undefined real record (degree -1), drawn from slot 0 of the pool when one is
  // there and linked like any other record.
  return PolyTable.PushMark([] {
    Polynomial* p = PolyPoolGet(-1, POLY_REAL);  // pooled records own no matrix
    if (p == nullptr) {
      p = static_cast<Polynomial*>(emalloc(sizeof(Polynomial)));
      *p = Polynomial{};
    }
    p->degree = -1;
    p->cls = POLY_REAL;
    PolyLink(p);
    return p;
  });
}
// Only passes the mark, cast back to a record, to the table's release.
static bool PolyReleaseMark(void* mark) { return PolyTable.ReleaseMark(static_cast<Polynomial*>(mark)); }

static Matrix* PolyNewCoef(int degree, int cls, const char* name) {
  // The matrix is 1 row by degree + 1 columns, so degree -1 gives the 1 x 0 matrix of an undefined
  // record.
  Matrix* m = cls == POLY_COMPLEX ? C_MatDef(name, 1, degree + 1) : MatDef(name, 1, degree + 1);
  // The flag marks the matrix as owned by a polynomial; PolyFreeRecord and PolyUndef set it back
  // to temporary before MatUndef.
  m->flag = OBJ_POLY_COEFF_MATRIX;
  MatSetZero(m);
  return m;
}

void PolyInit() {
  ObjLock lock(ObjTableMutex());
  // Checked under the lock, so only the first call builds the head and registers the class.
  if (PolyTable.initialised()) return;
  // Coefficients live in matrices, so the matrix table is set up first.
  MatInit();
  auto* head = static_cast<Polynomial*>(emalloc(sizeof(Polynomial)));
  *head = Polynomial{};
  head->name = ObjNameAlloc("TOPPOLY");
  head->variable = StrSave("s");
  head->flag = OBJ_MARK;
  head->degree = 0;
  head->coef = PolyNewCoef(0, POLY_REAL, "TOPPOLY");
  PolyTable.head = PolyTable.tail = TOPPOLY = head;
  PolyTable.table_max = ObjEnvLimit("POLYNOMIAL_TABLE_MAX", 1000);
  POLYNOMIAL_DEGREE_MAX = ObjEnvLimit("POLYNOMIAL_DEGREE_MAX", 1000);
  ObjClassHooks hooks;
  hooks.view = PolyTable.View();
  hooks.sweep = PolySweep;
  hooks.push_mark = PolyPushMark;
  hooks.release_mark = PolyReleaseMark;
  hooks.unmark_from = [](void* mark) { PolyUnmarkFrom(static_cast<Polynomial*>(mark)); };
  hooks.undef_from = [](void* mark) { PolyUndefFrom(static_cast<Polynomial*>(mark)); };
  ObjRegisterClass(OBJ_POLYNOMIAL, hooks);
}

// Maps each (degree, class) pair to its own pool slot, since cls is 0 or 1: degree -1 real is 0,
// degree 0 complex is 1 + 2 = 3, degree 2 real is 6.
static size_t PolySlot(int degree, int cls) { return static_cast<size_t>(cls) + 2 * static_cast<size_t>(degree + 1); }

void PolyLink(Polynomial* p) { PolyTable.Link(p); }

Polynomial* PolyPoolGet(int degree, int cls) {
  // Degrees beyond POLYNOMIAL_DEGREE_MAX have no slot and always yield nullptr, which sends
  // constructors to the fallback path.
  if (degree < -1 || degree > POLYNOMIAL_DEGREE_MAX) return nullptr;
  return PolyTable.PoolGet(PolySlot(degree, cls));
}

void PolyPoolPut(Polynomial* p) { PolyTable.PoolPut(p, PolySlot(p->degree, p->cls)); }

// Stands in for the record in duplicate-release reports, as an undefined, unnamed record.
static const Polynomial* PolyEmptyForReport() {
  static Polynomial empty;
  return &empty;
}

// Releases the matrix, name and variable, clears the record and frees it.
static void PolyFreeRecord(Polynomial* p) {
  if (p->coef) {
    p->coef->flag = OBJ_TEMPORARY;
    MatUndef(p->coef);
  }
  if (p->name) efree(p->name);
  if (p->variable) efree(p->variable);
  *p = Polynomial{};
  efree(p);
}

void PolyDestroy(Polynomial* p) {
  ObjLock lock(ObjTableMutex());
  if (!PolyTable.Unlink(p))
    PolyError("PolyDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, PolyEmptyForReport(), nullptr, true);
  PolyFreeRecord(p);
}

void PolyUndef(Polynomial* p) {
  ObjLock lock(ObjTableMutex());
  // Records too large for a slot, or whose slot is full, are freed outright rather than pooled.
  if (p->degree > POLYNOMIAL_DEGREE_MAX || PolyTable.SlotFull(PolySlot(p->degree, p->cls))) {
    PolyDestroy(p);
    return;
  }
  // Unlink fails for a record already released, which is reported with a jump before any pooling.
  if (!PolyTable.Unlink(p)) PolyError("PolyUndef()", OBJ_MSG_DUPLICATE_UNDEFINING, PolyEmptyForReport(), nullptr, true);
  // The coefficient matrix goes back to the matrix pools: a pooled record outlives
  // the level that made it, and the end of a real-time cycle releases every matrix
  // made in the cycle.
  if (p->coef) {
    p->coef->flag = OBJ_TEMPORARY;
    MatUndef(p->coef);
    p->coef = nullptr;
  }
  // A pooled record keeps its name and variable strings; PolyDefClass hands the name back to
  // ObjNameNew with from_pool set.
  p->flag = OBJ_TEMPORARY;
  PolyPoolPut(p);
}

// Sweeps the table with PolyUndef, so swept records go back to the pools as well.
void PolySweep() { PolyTable.Sweep(PolyUndef); }
void PolyUnmarkFrom(Polynomial* p) { PolyTable.UnmarkFrom(p); }
void PolyUndefFrom(Polynomial* p) { PolyTable.UndefFrom(p, PolyUndef); }

// ---- reporter ---------------------------------------------------------------------

static std::string PolyDescribeIn(const char* lead, const Polynomial* p) {
  char text[OBJ_CONTEXT_SIZE + 128];
  const char* name = ObjName(p->name);
  // Unnamed records omit the name: a record named P with no variable and degree 2 gives " for
  // 'P(s^2)'", unnamed " for '(s^2)'".
  if (name[0])
    snprintf(text, sizeof text, " %s '%s(%s^%d)'", lead, name, PolyVariable(p), p->degree);
  else
    snprintf(text, sizeof text, " %s '(%s^%d)'", lead, PolyVariable(p), p->degree);
  return text;
}

std::string PolyDescribe(const Polynomial* p) {
  char text[OBJ_CONTEXT_SIZE + 128];
  // Same shape as the described form, but the name part is always written, even when empty.
  snprintf(text, sizeof text, "%s(%s^%d)", ObjName(p->name), PolyVariable(p), p->degree);
  return text;
}

std::string PolyErrorText(const char* function, const char* message, const Polynomial* first, const Polynomial* second,
                          const ObjContext& context) {
  std::string descriptions;
  if (first) descriptions += PolyDescribeIn("for", first);
  if (second) descriptions += PolyDescribeIn("and", second);
  // Records are described as " for ..." then " and ...", and ObjErrorText joins them with the
  // context, message and function.
  return ObjErrorText(context, message, descriptions, function);
}

void PolyError(const char* function, const char* message, const Polynomial* first, const Polynomial* second, bool jump,
               const ObjContext& context) {
  // Logs the save form of each defined operand, only when no context was given and a logging hook
  // is installed; it is handed to ObjReportEmit as its callback.
  auto log_records = [&] {
    if (!context.empty() || g_poly_log_record == nullptr) return;
    for (const Polynomial* p : {first, second})
      if (p && p->degree != -1) g_poly_log_record(p);
  };
  ObjReportEmit(PolyErrorText(function, message, first, second, context), jump, log_records);
}

void PolyFail(const char* function, const char* message, const Polynomial* first, const Polynomial* second) {
  PolyError(function, message, first, second, true);
  // Keeps the function from returning, as its [[noreturn]] declaration requires.
  error_jump();  // not reached: the report above already left
}

void PolyFail(const ObjContext& context, const char* function, const char* message, const Polynomial* first,
              const Polynomial* second) {
  PolyError(function, message, first, second, true, context);
  // Same as above for the overload that takes a context.
  error_jump();
}

// ---- constructors -------------------------------------------------------------------

static Polynomial* PolyDefClass(const char* name, int degree, const char* variable, int cls, const char* function) {
  PolyInit();
  // Any degree below -1 is taken as undefined.
  if (degree < -1) degree = -1;
  // degree + 1 coefficients must be a matrix size.
  if (degree >= INT_MAX - 1) PolyFail(function, OBJ_MSG_SIZE_ERROR);
  // Read before the lock; in a real-time task body the name and variable are left as the reused
  // record had them.
  bool task = rt_task_body;
  ObjLock lock(ObjTableMutex());
  // Exact slot first; a record put back by PolyUndef has no matrix, so the else branch below makes
  // one.
  Polynomial* p = PolyPoolGet(degree, cls);
  bool from_pool = p != nullptr;
  if (p != nullptr) {
    if (p->coef)
      MatSetZero(p->coef);
    else
      p->coef = PolyNewCoef(degree, cls, "");
  } else {
    // Fallback to slot 0, the undefined real records that marks also come from; any matrix such a
    // record holds has the wrong size, so it is replaced.
    p = PolyPoolGet(-1, POLY_REAL);
    from_pool = p != nullptr;
    if (p == nullptr) {
      p = static_cast<Polynomial*>(emalloc(sizeof(Polynomial)));
      *p = Polynomial{};
    }
    if (p->coef) {
      p->coef->flag = OBJ_TEMPORARY;
      MatUndef(p->coef);
      p->coef = nullptr;
    }
    p->coef = PolyNewCoef(degree, cls, "");
  }
  // The record is linked before its fields are set, all while the table lock is held.
  PolyLink(p);
  p->degree = degree;
  p->flag = OBJ_TEMPORARY;
  p->cls = cls;
  if (!task) {
    // A pooled record's old name string is handed to ObjNameNew for reuse, as from_pool tells it.
    ObjNameNew(p->name, from_pool, name);
    PolySetVariable(p, variable);
  }
  return p;
}

Polynomial* PolyDef(const char* name, int degree, const char* variable) {
  return PolyDefClass(name, degree, variable, POLY_REAL, "PolyDef()");
}
Polynomial* C_PolyDef(const char* name, int degree, const char* variable) {
  return PolyDefClass(name, degree, variable, POLY_COMPLEX, "C_PolyDef()");
}

Polynomial* PolyConstDef(double x) {
  // Degree 0 with the single coefficient set: PolyConstDef(2.5) is the constant 2.5.
  Polynomial* p = PolyDef("", 0, nullptr);
  p->coef->real[0] = x;
  return p;
}
Polynomial* C_PolyConstDef(ComplexValue c) {
  Polynomial* p = C_PolyDef("", 0, nullptr);
  p->coef->comp[0] = c;
  return p;
}
Polynomial* PolyMonomial(double x, const char* variable) {
  // Degree 1 with power 0 left zero: PolyMonomial(3, "z") is 3 z.
  Polynomial* p = PolyDef("", 1, variable);
  p->coef->real[1] = x;
  return p;
}
Polynomial* C_PolyMonomial(ComplexValue c, const char* variable) {
  Polynomial* p = C_PolyDef("", 1, variable);
  p->coef->comp[1] = c;
  return p;
}
Polynomial* PolyOneDef(int degree, const char* variable) {
  Polynomial* p = PolyDef("", degree, variable);
  // Every coefficient is 1: degree 2 gives 1 + s + s^2.
  for (int k = 0; k <= p->degree; ++k) p->coef->real[k] = 1.0;
  return p;
}
Polynomial* C_PolyOneDef(int degree, const char* variable) {
  Polynomial* p = C_PolyDef("", degree, variable);
  for (int k = 0; k <= p->degree; ++k) p->coef->comp[k] = {1.0, 0.0};
  return p;
}

Polynomial* PolyCoefDef(const Matrix* m, const char* variable) {
  // Only a single row of real or complex class is accepted; the failure jumps.
  if (m->rows != 1 || (m->cls != MAT_REAL && m->cls != MAT_COMPLEX)) {
    MatError("PolyCoefDef()", "Not a row vector", m, nullptr, true);
    error_jump();
  }
  bool complex = m->cls == MAT_COMPLEX;
  // n columns give degree n - 1, so [1 2 3] is 1 + 2 s + 3 s^2 and a 1 x 0 row gives an undefined
  // record.
  Polynomial* p = complex ? C_PolyDef("", m->cols - 1, variable) : PolyDef("", m->cols - 1, variable);
  size_t bytes = static_cast<size_t>(m->cols) * (complex ? sizeof(ComplexValue) : sizeof(double));
  // Zero bytes only for a 1 x 0 row, where there is nothing to copy.
  if (bytes) std::memcpy(p->coef->data, m->data, bytes);
  return p;
}

Polynomial* PolyZDef(const Polynomial* p, int degree) {
  // Zero polynomial of the given degree with p's class and variable.
  return p->cls == POLY_COMPLEX ? C_PolyDef("", degree, p->variable) : PolyDef("", degree, p->variable);
}

Polynomial* PolyMulDef(const Polynomial* a, const Polynomial* b) {
  PolyCheckVariables(a, b, "PolyMulDef()");
  // Summed in long, so two degrees near INT_MAX cannot overflow int; degrees 3 and 4 give 7.
  long degree = static_cast<long>(a->degree) + b->degree;
  if (degree >= INT_MAX - 1) {
    PolyFail(ObjContext("%s * %s", PolyDescribe(a).c_str(), PolyDescribe(b).c_str()), "PolyMulDef()",
             OBJ_MSG_SIZE_ERROR, a, b);
  }
  const char* variable = PolyJointVariable(a, b);
  // The result is complex when either factor is.
  bool complex = a->cls == POLY_COMPLEX || b->cls == POLY_COMPLEX;
  return complex ? C_PolyDef("", static_cast<int>(degree), variable)
                 : PolyDef("", static_cast<int>(degree), variable);
}

Polynomial* PolyDup(const Polynomial* p) {
  Polynomial* q = PolyZDef(p, p->degree);
  // An undefined source has nothing to copy; the result is then undefined too.
  if (p->degree >= 0) MatCopy(q->coef, p->coef);
  return q;
}

// ---- access and checks ------------------------------------------------------------------

void PolySetValue(Polynomial* p, int k, double x) {
  // The class fault is reported first when both class and index are wrong.
  if (p->cls != POLY_REAL || k < 0 || k > p->degree) {
    PolyFail(ObjContext("%s(%s^%d)(%d) = %g", ObjName(p->name), PolyVariable(p), p->degree, k, x), "PolySetValue()",
             p->cls != POLY_REAL ? "Not a real polynomial" : OBJ_MSG_INDEX_NOT_APPROPRIATE, p);
  }
  p->coef->real[k] = x;
}

void C_PolySetValue(Polynomial* p, int k, ComplexValue c) {
  if (p->cls != POLY_COMPLEX || k < 0 || k > p->degree) {
    PolyFail(ObjContext("%s(%s^%d)(%d) = (%g,%g)", ObjName(p->name), PolyVariable(p), p->degree, k, c.re, c.im),
             "C_PolySetValue()", p->cls != POLY_COMPLEX ? "Not a complex polynomial" : OBJ_MSG_INDEX_NOT_APPROPRIATE,
             p);
  }
  p->coef->comp[k] = c;
}

// The pointer reaches into the coefficient matrix, so it is valid only while p keeps that matrix.
double* PolyGetPtr(Polynomial* p, int k) {
  if (p->cls != POLY_REAL || k < 0 || k > p->degree) {
    PolyFail(ObjContext("%s(%s^%d)(%d)", ObjName(p->name), PolyVariable(p), p->degree, k), "PolyGetPtr()",
             p->cls != POLY_REAL ? "Not a real polynomial" : OBJ_MSG_NOT_SUITABLE_INDEX, p);
  }
  return &p->coef->real[k];
}

// No checks: callers keep k within 0..degree.
ComplexValue PolyCoefValue(const Polynomial* p, int k) {
  if (p->cls == POLY_COMPLEX) return p->coef->comp[k];
  return {p->coef->real[k], 0.0};
}

Matrix* PolyCoef(const Polynomial* p) {
  PolyCheckDefined(p, "PolyCoef()");
  // An independent copy; changing it leaves p alone.
  Matrix* m = p->cls == POLY_COMPLEX ? C_MatDef("", 1, p->degree + 1) : MatDef("", 1, p->degree + 1);
  MatCopy(m, p->coef);
  return m;
}

void PolySetVariable(Polynomial* p, const char* text) {
  // In a real-time task body the variable is never changed.
  if (rt_task_body) return;
  if (text == nullptr || text[0] == '\0') {
    if (p->variable) efree(p->variable);
    p->variable = nullptr;
    return;
  }
  // The same text keeps the present string and frees nothing.
  if (p->variable && std::strcmp(p->variable, text) == 0) return;
  if (p->variable) efree(p->variable);
  p->variable = StrSave(text);
}

// Records with no variable share the default "s".
const char* PolyVariable(const Polynomial* p) { return p->variable ? p->variable : "s"; }

void PolyCheckDefined(const Polynomial* p, const char* function) {
  if (p->degree == -1) PolyFail(function, POLY_MSG_UNDEFINED, p);
}

void PolyCheckDefined(const Polynomial* a, const Polynomial* b, const char* function) {
  if (a->degree == -1 || b->degree == -1) PolyFail(function, POLY_MSG_UNDEFINED, a, b);
}

void PolyCheckVariables(const Polynomial* a, const Polynomial* b, const char* function) {
  // A record with no variable matches any other; only two different texts fail.
  if (a->variable && b->variable && std::strcmp(a->variable, b->variable) != 0)
    PolyFail(function, "Variables are distinct", a, b);
}

const char* PolyJointVariable(const Polynomial* a, const Polynomial* b) {
  return a->variable ? a->variable : b->variable;
}

bool PolyIsZero(const Polynomial* p) {
  // Only a degree-0 record with a zero coefficient counts: degree -1, or degree 2 with all zeros,
  // gives false.
  if (p->degree != 0) return false;
  ComplexValue c = PolyCoefValue(p, 0);
  return c.re == 0.0 && c.im == 0.0;
}

// ---- whole-polynomial operations --------------------------------------------------------

void PolyCopy(Polynomial* destination, const Polynomial* source) {
  // Class and degree must match exactly; nothing is reshaped.
  if (destination->cls != source->cls) PolyFail("PolyCopy()", OBJ_MSG_CLASS_CONFLICT, destination, source);
  if (destination->degree != source->degree) PolyFail("PolyCopy()", OBJ_MSG_SIZE_CONFLICT, destination, source);
  if (source->degree >= 0) MatCopy(destination->coef, source->coef);
}

void PolyPartCopy(Polynomial* destination, int d1, int d2, const Polynomial* source, int s1, int s2) {
  if (destination->cls != source->cls) PolyFail("PolyPartCopy()", OBJ_MSG_CLASS_CONFLICT, destination, source);
  // Ranges are inclusive and must be of equal length; an empty range such as d1 = 3, d2 = 2, s1 =
  // 0, s2 = -1 passes and copies nothing.
  if (d1 < 0 || s1 < 0 || d2 - d1 != s2 - s1 || d2 > destination->degree || s2 > source->degree)
    PolyFail("PolyPartCopy()", OBJ_MSG_SIZE_CONFLICT, destination, source);
  size_t size = destination->cls == POLY_COMPLEX ? sizeof(ComplexValue) : sizeof(double);
  // memmove allows overlap when destination and source are one record; d1 = 1, d2 = 3 moves 3
  // coefficients.
  if (d2 >= d1)
    std::memmove(static_cast<char*>(destination->coef->data) + size * d1,
                 static_cast<const char*>(source->coef->data) + size * s1, size * (d2 - d1 + 1));
}

void PolyMove(Polynomial* destination, Polynomial* source) {
  // Destination takes source's matrix, degree, flag and class and releases its own matrix; names
  // and variables stay where they were.
  Matrix* old = destination->coef;
  destination->degree = source->degree;
  destination->flag = source->flag;
  destination->cls = source->cls;
  destination->coef = source->coef;
  source->coef = nullptr;
  if (old) {
    old->flag = OBJ_TEMPORARY;
    MatUndef(old);
  }
  // Source is left undefined with a fresh 1 x 0 real matrix, so it still owns a matrix.
  source->degree = -1;
  source->coef = MatDef("", 1, 0);
  source->coef->flag = OBJ_POLY_COEFF_MATRIX;
  source->cls = POLY_REAL;
}

// Names and table links stay put, so each record keeps its place in the table.
void PolySwap(Polynomial* a, Polynomial* b) {
  std::swap(a->degree, b->degree);
  std::swap(a->flag, b->flag);
  std::swap(a->cls, b->cls);
  std::swap(a->variable, b->variable);
  std::swap(a->coef, b->coef);
}

void PolyAssign(Polynomial* destination, Polynomial* source) {
  PolyCheckDefined(source, "PolyAssign()");
  // Self-assignment returns before anything changes or is swept.
  if (destination == source) return;
  int32_t flag = destination->flag;
  // A temporary source gives its contents by swapping, and receives destination's old contents;
  // otherwise they are copied and reshaped.
  if (source->flag == OBJ_TEMPORARY) {
    PolySwap(destination, source);
  } else {
    destination->degree = source->degree;
    destination->cls = source->cls;
    PolySetVariable(destination, source->variable);
    MatReshapeCopy(destination->coef, source->coef);
    destination->coef->flag = OBJ_POLY_COEFF_MATRIX;
  }
  // Destination keeps its own flag; source is marked temporary so the sweeps below can reclaim it.
  destination->flag = flag;
  source->flag = OBJ_TEMPORARY;
  // Sweeps six classes, polynomials among them, so the temporary source goes back to the pools
  // here.
  for (ObjClassId id : {OBJ_RATIONAL, OBJ_LIST, OBJ_STRING, OBJ_POLYNOMIAL, OBJ_COMPLEX, OBJ_MATRIX})
    SweepClass(id);
}

Polynomial* PolyCut(const Polynomial* p, int low, int high) {
  if (low < 0 || low > high || high > p->degree) {
    PolyFail(ObjContext("%s(%s^%d)(%d:%d)", ObjName(p->name), PolyVariable(p), p->degree, high, low), "PolyCut()",
             OBJ_MSG_SIZE_ERROR, p);
  }
  // Coefficients keep their powers: for 1 + 2 s + 3 s^2 + 4 s^3, cut (1, 2) gives 2 s + 3 s^2 of
  // degree 2, with power 0 zero.
  Polynomial* q = PolyZDef(p, high);
  PolyPartCopy(q, low, high, p, low, high);
  return q;
}

static bool PolyCoefDroppable(const Polynomial* p, int k, double tolerance) {
  ComplexValue c = PolyCoefValue(p, k);
  // NaN compares false: it is kept, as an infinity is.
  return std::fabs(c.re) <= tolerance && std::fabs(c.im) <= tolerance;
}

Polynomial* PolySimplify(const Polynomial* p, double tolerance) {
  PolyCheckDefined(p, "PolySimplify()");
  int k = p->degree;
  while (k > 0 && PolyCoefDroppable(p, k, tolerance)) --k;
  return PolyCut(p, 0, k);
}

using CoefMap = double (*)(double);

static Polynomial* PolyRoundWith(const Polynomial* p, CoefMap f, const char* function) {
  PolyCheckDefined(p, function);
  Polynomial* q = PolyDup(p);
  // Complex coefficients are rounded in each part separately.
  if (q->cls == POLY_COMPLEX) {
    for (int k = 0; k <= q->degree; ++k) q->coef->comp[k] = {f(q->coef->comp[k].re), f(q->coef->comp[k].im)};
  } else {
    for (int k = 0; k <= q->degree; ++k) q->coef->real[k] = f(q->coef->real[k]);
  }
  // The rounded copy is trimmed and then released: floor of 0.5 + 0.3 s gives [0, 0], trimmed to
  // the degree-0 zero.
  Polynomial* r = PolySimplify(q, KERNEL_EPS);
  PolyUndef(q);
  return r;
}

Polynomial* PolyCeil(const Polynomial* p) { return PolyRoundWith(p, [](double x) { return std::ceil(x); }, "PolyCeil()"); }
Polynomial* PolyFloor(const Polynomial* p) {
  return PolyRoundWith(p, [](double x) { return std::floor(x); }, "PolyFloor()");
}
Polynomial* PolyFixToZero(const Polynomial* p) {
  return PolyRoundWith(p, [](double x) { return std::trunc(x); }, "PolyFixToZero()");
}
Polynomial* PolyRint(const Polynomial* p) {
  return PolyRoundWith(p, [](double x) { return std::round(x); }, "PolyRint()");
}

Polynomial* PolyRoundToZero(const Polynomial* p, double tolerance) {
  PolyCheckDefined(p, "PolyRoundToZero()");
  // A negative tolerance is the Euclidean norm of the coefficients times KERNEL_EPS: [3, 4] gives
  // 5 * KERNEL_EPS.
  if (tolerance < 0) {
    double sum = 0;
    for (int k = 0; k <= p->degree; ++k) {
      ComplexValue c = PolyCoefValue(p, k);
      sum += c.re * c.re + c.im * c.im;
    }
    tolerance = std::sqrt(sum) * KERNEL_EPS;
  }
  Polynomial* q = PolyDup(p);
  for (int k = 0; k <= q->degree; ++k) {
    if (q->cls == POLY_COMPLEX) {
      ComplexValue& c = q->coef->comp[k];
      // Each part is zeroed on its own, strictly below the tolerance.
      if (std::fabs(c.re) < tolerance) c.re = 0.0;
      if (std::fabs(c.im) < tolerance) c.im = 0.0;
    } else if (std::fabs(q->coef->real[k]) < tolerance) {
      q->coef->real[k] = 0.0;
    }
  }
  // Trimmed with the same tolerance, compared inclusively.
  Polynomial* r = PolySimplify(q, tolerance);
  PolyUndef(q);
  return r;
}

// ---- complex conversions ------------------------------------------------------------------

Polynomial* PolyRealToComp(const Polynomial* p) {
  PolyCheckDefined(p, "PolyRealToComp()");
  // A complex input is duplicated unchanged.
  if (p->cls == POLY_COMPLEX) return PolyDup(p);
  Polynomial* q = C_PolyDef("", p->degree, p->variable);
  for (int k = 0; k <= p->degree; ++k) q->coef->comp[k] = {p->coef->real[k], 0.0};
  return q;
}

static Polynomial* PolyPart(const Polynomial* p, bool imaginary, const char* function) {
  PolyCheckDefined(p, function);
  // The result is always real; the imaginary part of a real polynomial trims to the degree-0 zero.
  Polynomial* q = PolyDef("", p->degree, p->variable);
  for (int k = 0; k <= p->degree; ++k) {
    ComplexValue c = PolyCoefValue(p, k);
    q->coef->real[k] = imaginary ? c.im : c.re;
  }
  Polynomial* r = PolySimplify(q, KERNEL_EPS);
  PolyUndef(q);
  return r;
}

Polynomial* PolyRealPart(const Polynomial* p) { return PolyPart(p, false, "PolyRealPart()"); }
Polynomial* PolyImagPart(const Polynomial* p) { return PolyPart(p, true, "PolyImagPart()"); }

Polynomial* PolyRealAndImag(const Polynomial* re, const Polynomial* im) {
  PolyCheckDefined(re, im, "PolyRealAndImag()");
  if (re->cls != POLY_REAL || im->cls != POLY_REAL) {
    PolyFail(ObjContext("(%s, %s)", PolyDescribe(re).c_str(), PolyDescribe(im).c_str()), "PolyRealAndImag()",
             "Not a real Polynomial", re->cls != POLY_REAL ? re : im);
  }
  // The result has the larger degree; powers above the shorter operand's degree keep the zeros
  // C_PolyDef wrote.
  int degree = re->degree > im->degree ? re->degree : im->degree;
  // The real operand's variable wins when both have one.
  Polynomial* q = C_PolyDef("", degree, re->variable ? re->variable : im->variable);
  for (int k = 0; k <= re->degree; ++k) q->coef->comp[k].re = re->coef->real[k];
  for (int k = 0; k <= im->degree; ++k) q->coef->comp[k].im = im->coef->real[k];
  return q;
}

// ---- text forms ---------------------------------------------------------------------------

static std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
static std::string Fmt(const char* format, ...) {
  // Results longer than 511 characters are cut short by vsnprintf.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Each term carries its leading " + " or " - "; a term of power 2 or more at the top degree gets
// none, or "- " when negative.
static std::string RealTermText(double c, int k, int degree, int mode, const char* v) {
  if (c == 0.0) return "";
  bool negative = c < 0;
  // A unit coefficient prints no number: -1 at power 1 gives " - s".
  bool unit = c == 1.0 || c == -1.0;
  std::string t = RealText(std::fabs(c), "%G");
  const char* sign = negative ? " - " : " + ";
  if (k == 0) return sign + t;
  bool save = mode == POLY_TEXT_SAVE;
  if (k == 1) {
    if (unit) return sign + std::string(v);
    if (save) return sign + t + "*" + v;
    // In display mode a negative linear term has no blank before the variable while a positive one
    // has: -2 gives " - 2s", 2 gives " + 2 s", with numbers as RealText writes them.
    return negative ? " - " + t + v : " + " + t + " " + v;
  }
  std::string power = Fmt("%s^%d", v, k);
  std::string product = unit ? power : t + (save ? "*" : " ") + power;
  if (k < degree) return sign + product;
  return negative ? "- " + product : product;
}

// Complex terms are always joined with " + " and written as a (re,im) pair.
static std::string ComplexTermText(ComplexValue c, int k, int degree, int mode, const char* v) {
  if (c.re == 0.0 && c.im == 0.0) return "";
  std::string t = "(" + RealText(c.re, "%G") + "," + RealText(c.im, "%G") + ")";
  const char* times = mode == POLY_TEXT_SAVE ? "*" : " ";
  if (k == 0) return " + " + t;
  if (k == 1) return " + " + t + times + v;
  std::string product = t + times + Fmt("%s^%d", v, k);
  return k < degree ? " + " + product : product;
}

std::string PolyToText(const Polynomial* p, int mode, const char* variable) {
  // An explicit variable overrides the record's own.
  const char* v = variable ? variable : PolyVariable(p);
  if (p->degree < 0) return "0";
  bool complex = p->cls == POLY_COMPLEX;
  // The save form of exactly the variable alone, 0 + 1 s, is the constructor call text.
  if (!complex && mode == POLY_TEXT_SAVE && p->degree == 1 && p->coef->real[0] == 0.0 && p->coef->real[1] == 1.0)
    return Fmt("Polynomial(\"%s\")", v);
  std::string text;
  for (int k = 0; k <= p->degree; ++k) {
    std::string term = complex ? ComplexTermText(p->coef->comp[k], k, p->degree, mode, v)
                               : RealTermText(p->coef->real[k], k, p->degree, mode, v);
    // Prepending puts the highest power first: [1, -2, 3] in display mode builds "3 s^2 - 2s + 1".
    text = term + text;
  }
  if (text.empty()) return "0";
  // A leading separator left by a lower term is stripped; " - " keeps its minus as "- ".
  if (text.compare(0, 3, " + ") == 0) return text.substr(3);
  if (text.compare(0, 3, " - ") == 0) return text.substr(1);
  return text;
}

std::string TextWrap(const std::string& text, int indent, int width, const char* separator) {
  std::string out;
  // Room left on a line after the indent: a name P gives indent 4 and 75 characters at width 79.
  long limit = static_cast<long>(width) - indent;
  long running = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size()) {
      char c = text[end++];
      // Pieces end just after each sign, except at text position 0 and after e, E, "(" or ",", so
      // exponents and complex pairs stay whole.
      if ((c == '+' || c == '-') && end >= 2) {
        char before = text[end - 2];
        if (before != 'e' && before != 'E' && before != '(' && before != ',') break;
      }
    }
    long length = static_cast<long>(end - start);
    // A piece longer than a whole line is never split; the first stays on the first line.
    if (running > 0 && running + length > limit) {
      out += separator;
      out.append(static_cast<size_t>(indent > 0 ? indent : 0), ' ');
      running = 0;
    }
    out.append(text, start, end - start);
    running += length;
    start = end;
  }
  return out;
}

void PolyPrint(const Polynomial* p, FILE* fp) {
  const char* name = ObjName(p->name);
  // The indent equals the "name = " prefix, and 6 matches "ans = ", so wrapped lines align under
  // the first term.
  int indent = name[0] ? static_cast<int>(std::strlen(name)) + 3 : 6;
  std::string text = TextWrap(PolyToText(p, POLY_TEXT_DISPLAY), indent, 79);
  fprintf(fp, "%s = %s\n", name[0] ? name : "ans", text.c_str());
}
