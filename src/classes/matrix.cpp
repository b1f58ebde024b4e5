// Matrix table, reporter, constructors and storage management.
#include <cmath>
#include <cstring>

#include "classes/matrix.h"
#include "classes/matrix_internal.h"
#include "core/errors.h"

// Filled in by the polynomial and rational modules; while the pointers MatClassUsable checks are
// null, element classes 2 to 5 are refused.
MatElementHooks g_mat_element_hooks;
// Holds every linked matrix and the pool of unlinked records, filed by slot (see MatSlot).
ObjTable<Matrix> MatTable;
Matrix* TOPMAT = nullptr;
// Default until MatInit reads the environment; records with more elements than this are freed
// rather than pooled.
int MATRIX_SIZE_MAX = 50000;
// Optional; MatError calls it only for small described matrices when no context text is given.
void (*g_mat_log_record)(const Matrix* m) = nullptr;

// Pool slot key: class plus six times the element count, so each (count, class) pair gets its own
// slot because classes run 0 to 5. Example: a 3 x 4 complex matrix has 12 elements, giving 1 + 72
// = 73.
static size_t MatSlot(long count, int cls) { return static_cast<size_t>(cls) + 6 * static_cast<size_t>(count); }
// Bytes per element: a double, a complex pair, or, for the record classes, one pointer per
// element.
static size_t MatElemSize(int cls) {
  switch (MatFamily(cls)) {
    case 0: return sizeof(double);
    case 1: return sizeof(ComplexValue);
    default: return sizeof(void*);
  }
}

// ---- reporter -----------------------------------------------------------------

static std::string MatDescribe(const char* lead, const Matrix* m) {
  // A long name is cut off by snprintf rather than overrunning the buffer.
  char text[OBJ_CONTEXT_SIZE + 64];
  const char* name = ObjName(m->name);
  // An unnamed matrix is described by shape alone, e.g. " for '(2 x 3)'".
  if (name[0])
    snprintf(text, sizeof text, " %s '%s(%d x %d)'", lead, name, m->rows, m->cols);
  else
    snprintf(text, sizeof text, " %s '(%d x %d)'", lead, m->rows, m->cols);
  return text;
}

std::string MatErrorText(const char* function, const char* message, const Matrix* first, const Matrix* second,
                         const ObjContext& context) {
  std::string descriptions;
  // Either matrix may be null; the "for" text always comes before the "and" text.
  if (first) descriptions += MatDescribe("for", first);
  if (second) descriptions += MatDescribe("and", second);
  return ObjErrorText(context, message, descriptions, function);
}

void MatError(const char* function, const char* message, const Matrix* first, const Matrix* second, bool jump,
              const ObjContext& context) {
  std::string text = MatErrorText(function, message, first, second, context);
  // Runs only when there is no context and the log hook is installed, and logs only matrices of 1
  // to 100 elements, so empty and large records never reach the log.
  auto log_records = [&] {
    if (!context.empty() || g_mat_log_record == nullptr) return;
    for (const Matrix* m : {first, second})
      if (m && MatCount(m) >= 1 && MatCount(m) <= 100) g_mat_log_record(m);
  };
  ObjReportEmit(text, jump, log_records);
}

void MatFail(const char* function, const char* message, const Matrix* first, const Matrix* second) {
  MatError(function, message, first, second, true);
  error_jump();  // not reached: the report above already left
}

void MatFail(const ObjContext& context, const char* function, const char* message, const Matrix* first,
             const Matrix* second) {
  MatError(function, message, first, second, true, context);
  error_jump();
}

// Shared by the constructors; m and context are only used to describe the failure.
void MatSizeFail(const char* function, const ObjContext& context, const Matrix* m) {
  MatFail(context, function, OBJ_MSG_BAD_SIZE, m);
}

void MatClassFail(const char* function, const Matrix* m, const ObjContext& context) {
  MatFail(context, function, MAT_MSG_INCORRECT_CLASS, m);
}

// Compact form without spaces, used inside context texts such as "eig(A(3x4))".
std::string MatCtx(const Matrix* m) {
  char text[OBJ_CONTEXT_SIZE];
  snprintf(text, sizeof text, "%s(%dx%d)", ObjName(m->name), m->rows, m->cols);
  return text;
}

// A default 0 x 0 unnamed record, described by MatDestroy and MatUndef in place of a record they
// could not find in the table.
static const Matrix* MatEmptyForReport() {
  static Matrix empty;
  return &empty;
}

// A class is usable only if it is valid and, for polynomial or rational classes, every hook this
// file calls for that family is installed.
bool MatClassUsable(int cls) {
  const MatElementHooks& h = g_mat_element_hooks;
  bool ok = MatValidClass(cls);
  if (ok && MatIsPolyClass(cls))
    ok = h.poly_empty && h.poly_const && h.poly_copy && h.poly_release && h.poly_set_flag;
  if (ok && MatIsRatClass(cls))
    ok = h.rat_empty && h.rat_const && h.rat_copy && h.rat_release && h.rat_set_flag;
  return ok;
}

// m only feeds the report and may be null, as DefBody passes.
void MatRequireClass(const Matrix* m, int cls, const char* function) {
  if (!MatClassUsable(cls)) MatClassFail(function, m);
}

// ---- element records -------------------------------------------------------------

Polynomial* MatHeldPoly(Polynomial* p) {
  // Marks the record as held by a matrix element and returns it, so it can wrap the hook calls
  // that make a record.
  g_mat_element_hooks.poly_set_flag(p, OBJ_POLY_ELEMENT);
  return p;
}
Rational* MatHeldRat(Rational* r) {
  g_mat_element_hooks.rat_set_flag(r, OBJ_RAT_ELEMENT);
  return r;
}

// Treats every non-polynomial class as rational, so callers must pass a record class; slots are
// overwritten without release, so they must be null or already released.
static void MatFillEmptyElements(Matrix* m, long n) {
  const MatElementHooks& h = g_mat_element_hooks;
  for (long k = 0; k < n; ++k) {
    if (MatIsPolyClass(m->cls))
      m->poly[k] = MatHeldPoly(h.poly_empty());
    else
      m->rat[k] = MatHeldRat(h.rat_empty());
  }
}

// Releases each element record and leaves null pointers behind.
static void MatReleaseElements(Matrix* m) {
  // Plain classes hold no records, and an empty matrix has no storage.
  if (!MatIsObjClass(m->cls) || m->data == nullptr) return;
  long n = MatCount(m);
  for (long k = 0; k < n; ++k) {
    if (MatIsPolyClass(m->cls)) {
      if (m->poly[k]) g_mat_element_hooks.poly_release(m->poly[k]);
      // Null is left so a later release or copy into this slot does not release it again.
      m->poly[k] = nullptr;
    } else {
      if (m->rat[k]) g_mat_element_hooks.rat_release(m->rat[k]);
      m->rat[k] = nullptr;
    }
  }
}

static void MatFreeStorage(Matrix* m) {
  MatReleaseElements(m);
  // Element records are released before the pointer array holding them is freed.
  if (m->data) efree(m->data);
  m->data = nullptr;
}

// Fresh storage for n elements of the class (none for n = 0).
static void* MatNewStorage(long n, int cls) {
  // Keeps the rule that an empty matrix has null storage.
  if (n == 0) return nullptr;
  void* data = emalloc(static_cast<size_t>(n) * MatElemSize(cls));
  // Record slots start null so that MatCopyElem and MatZeroElem, which release a non-null old
  // record, do not release garbage.
  if (MatIsObjClass(cls)) std::memset(data, 0, static_cast<size_t>(n) * sizeof(void*));
  return data;
}

// The destination's class picks the union member for both matrices, so s must be of the same
// family; records are deep-copied, replacing and releasing any record already at kd.
void MatCopyElem(Matrix* d, long kd, const Matrix* s, long ks) {
  const MatElementHooks& h = g_mat_element_hooks;
  switch (MatFamily(d->cls)) {
    case 0: d->real[kd] = s->real[ks]; break;
    case 1: d->comp[kd] = s->comp[ks]; break;
    case 2:
      if (d->poly[kd]) h.poly_release(d->poly[kd]);
      d->poly[kd] = MatHeldPoly(h.poly_copy(s->poly[ks]));
      break;
    default:
      if (d->rat[kd]) h.rat_release(d->rat[kd]);
      d->rat[kd] = MatHeldRat(h.rat_copy(s->rat[ks]));
      break;
  }
}

// Record classes swap only pointers, so ownership stays inside the one matrix.
void MatSwapElem(Matrix* m, long k1, long k2) {
  switch (MatFamily(m->cls)) {
    case 0: std::swap(m->real[k1], m->real[k2]); break;
    case 1: std::swap(m->comp[k1], m->comp[k2]); break;
    case 2: std::swap(m->poly[k1], m->poly[k2]); break;
    default: std::swap(m->rat[k1], m->rat[k2]); break;
  }
}

void MatZeroElem(Matrix* m, long k) {
  const MatElementHooks& h = g_mat_element_hooks;
  switch (MatFamily(m->cls)) {
    case 0: m->real[k] = 0.0; break;
    case 1: m->comp[k] = {0.0, 0.0}; break;
    case 2:
      if (m->poly[k]) h.poly_release(m->poly[k]);
      // The constant's complex flag follows the class, so a MAT_CPOLY zero is a complex
      // polynomial.
      m->poly[k] = MatHeldPoly(h.poly_const({0.0, 0.0}, m->cls == MAT_CPOLY));
      break;
    default:
      if (m->rat[k]) h.rat_release(m->rat[k]);
      m->rat[k] = MatHeldRat(h.rat_const({0.0, 0.0}, m->cls == MAT_CRAT));
      break;
  }
}

// ---- table ------------------------------------------------------------------------

// Call marks: an empty real matrix, kept as a spare between calls.
static void* MatPushMark() {
  // The factory makes the empty real matrix used as the mark when none is spare.
  return MatTable.PushMark([] { return MatDef("", 0, 0); });
}
static bool MatReleaseMark(void* mark) { return MatTable.ReleaseMark(static_cast<Matrix*>(mark)); }

// Every constructor calls this; the lock and the initialised test make repeat calls return at
// once.
void MatInit() {
  ObjLock lock(ObjTableMutex());
  if (MatTable.initialised()) return;
  // The head record is built and linked before the class hooks are registered, so the table is
  // complete when the registry can first reach it.
  auto* head = static_cast<Matrix*>(emalloc(sizeof(Matrix)));
  *head = Matrix{};
  head->name = ObjNameAlloc("TOPMAT");
  head->flag = OBJ_MARK;
  MatTable.head = MatTable.tail = TOPMAT = head;
  // Both limits can be set through the environment; the defaults are 1000 and 50000.
  MatTable.table_max = ObjEnvLimit("MATRIX_TABLE_MAX", 1000);
  MATRIX_SIZE_MAX = ObjEnvLimit("MATRIX_SIZE_MAX", 50000);
  ObjClassHooks hooks;
  hooks.view = MatTable.View();
  hooks.sweep = MatSweep;
  hooks.push_mark = MatPushMark;
  hooks.release_mark = MatReleaseMark;
  hooks.unmark_from = [](void* mark) { MatUnmarkFrom(static_cast<Matrix*>(mark)); };
  hooks.undef_from = [](void* mark) { MatUndefFrom(static_cast<Matrix*>(mark)); };
  ObjRegisterClass(OBJ_MATRIX, hooks);
}

void MatLink(Matrix* m) { MatTable.Link(m); }

// A count above MATRIX_SIZE_MAX returns null without looking at the pool, matching MatUndef, which
// never pools such records.
Matrix* MatPoolGet(long count, int cls) {
  if (count > MATRIX_SIZE_MAX) return nullptr;
  return MatTable.PoolGet(MatSlot(count, cls));
}

// The slot comes from the record's current shape and class, so a pooled record's rows, cols and
// cls must describe the storage it carries.
void MatPoolPut(Matrix* m) { MatTable.PoolPut(m, MatSlot(MatCount(m), m->cls)); }

static void MatFreeRecord(Matrix* m) {
  MatFreeStorage(m);
  if (m->name) efree(m->name);
  *m = Matrix{};
  efree(m);
}

void MatDestroy(Matrix* m) {
  ObjLock lock(ObjTableMutex());
  // An unlink failure means the record is not in the table, for example a second destroy.
  if (!MatTable.Unlink(m)) MatFail("MatDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, MatEmptyForReport());
  MatFreeRecord(m);
}

void MatUndef(Matrix* m) {
  ObjLock lock(ObjTableMutex());
  long n = MatCount(m);
  // A record too large to pool, or whose slot is full, is freed instead.
  if (n > MATRIX_SIZE_MAX || MatTable.SlotFull(MatSlot(n, m->cls))) {
    MatDestroy(m);
    return;
  }
  if (!MatTable.Unlink(m)) MatFail("MatUndef()", OBJ_MSG_DUPLICATE_UNDEFINING, MatEmptyForReport());
  // A pooled polynomial or rational matrix still owns n (empty) elements.
  if (MatIsObjClass(m->cls)) {
    MatReleaseElements(m);
    // DefBody hands out a pooled record as is, so a pooled record-class matrix must already hold n
    // fresh empty records.
    MatFillEmptyElements(m, n);
  }
  m->flag = OBJ_TEMPORARY;
  MatPoolPut(m);
}

void MatSweep() {
  // No sweep while rt_task_body is set; otherwise each record the table selects goes through
  // MatUndef.
  if (rt_task_body) return;
  MatTable.Sweep(MatUndef);
}

void MatUnmarkFrom(Matrix* m) { MatTable.UnmarkFrom(m); }
void MatUndefFrom(Matrix* m) { MatTable.UndefFrom(m, MatUndef); }

// ---- constructors -------------------------------------------------------------------

namespace {
// The body of every matrix constructor, inlined into each so that a constant
// class folds its branches away (the constructors run several times per
// statement of a matrix loop).
[[gnu::always_inline]] inline Matrix* DefBody(const char* name, long rows, long cols, int cls,
                                             const char* function) {
  // Initialise first so the table exists before anything is looked up.
  MatInit();
  bool task = rt_task_body;
  // After this check rows x cols is at most 2147483647, so the product below cannot overflow.
  if (!MatSizeFits(rows, cols)) MatSizeFail(function);
  if (MatIsObjClass(cls)) MatRequireClass(nullptr, cls, function);
  ObjLock lock(ObjTableMutex());
  long n = static_cast<long>(rows) * cols;
  // A hit in the exact (count, class) slot already carries storage, and records for record
  // classes, of the right kind.
  Matrix* m = MatPoolGet(n, cls);
  bool from_pool = m != nullptr;
  if (m == nullptr) {
    // On a miss, a pooled 0-element real record is reused as a shell and given fresh storage.
    // Example: 2 x 3 complex looks in slot 1 + 36 = 37 first, then slot 0.
    m = MatPoolGet(0, MAT_REAL);
    from_pool = m != nullptr;
    if (m == nullptr) {
      m = static_cast<Matrix*>(emalloc(sizeof(Matrix)));
      *m = Matrix{};
    }
    // A pooled empty record should have no storage, but any left over is freed.
    if (m->data) efree(m->data);
    m->data = MatNewStorage(n, cls);
    m->cls = cls;
    if (MatIsObjClass(cls)) MatFillEmptyElements(m, n);
  }
  MatLink(m);
  m->rows = static_cast<int32_t>(rows);
  m->cols = static_cast<int32_t>(cols);
  m->flag = OBJ_TEMPORARY;
  m->cls = cls;
  // Names are set only outside a task body; whether the record came from the pool is passed along
  // with the name.
  if (!task) ObjNameNew(m->name, from_pool, name);
  return m;
}

// Cold path kept out of the inlined body; its context names the call, e.g. MatDef("A", -1, 3).
[[gnu::cold, gnu::noinline, noreturn]] void MatDefSizeFail(const char* name, int rows, int cols) {
  MatSizeFail("MatDef()", ObjContext("MatDef(\"%s\", %d, %d)", name ? name : "", rows, cols));
}
}  // namespace

// Out-of-line entry for callers whose class is known only at run time.
Matrix* MatDefClass(const char* name, long rows, long cols, int cls, const char* function) {
  return DefBody(name, rows, cols, cls, function);
}

Matrix* MatZDefClass(long rows, long cols, int cls, const char* function) {
  Matrix* m = MatDefClass("", rows, cols, cls, function);
  MatSetZero(m);
  return m;
}

Matrix* MatDef(const char* name, int rows, int cols) {
  // Checked here so the report carries the call's arguments; DefBody's own check then passes.
  if (!MatSizeFits(rows, cols)) MatDefSizeFail(name, rows, cols);
  return DefBody(name, rows, cols, MAT_REAL, "MatDef()");
}
Matrix* C_MatDef(const char* name, int rows, int cols) {
  // No early check: a bad size is reported by DefBody without a context text.
  return DefBody(name, rows, cols, MAT_COMPLEX, "C_MatDef()");
}
Matrix* P_MatDef(const char* name, int rows, int cols) {
  return MatDefClass(name, rows, cols, MAT_POLY, "P_MatDef()");
}
Matrix* R_MatDef(const char* name, int rows, int cols) {
  return MatDefClass(name, rows, cols, MAT_RAT, "R_MatDef()");
}

// Handles only real and complex: any class other than MAT_REAL is filled as complex.
static Matrix* ZeroDef(int rows, int cols, int cls, const char* function) {
  Matrix* m = MatDefClass("", rows, cols, cls, function);
  long n = MatCount(m);
  if (cls == MAT_REAL)
    for (long k = 0; k < n; ++k) m->real[k] = 0.0;
  else
    for (long k = 0; k < n; ++k) m->comp[k] = {0.0, 0.0};
  return m;
}

Matrix* MatZDef(int n) {
  if (!MatSizeFits(n, n)) MatSizeFail("MatZDef()", ObjContext("Z(%d)", n));
  return ZeroDef(n, n, MAT_REAL, "MatZDef()");
}
Matrix* MatZDef2(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("MatZDef2()", ObjContext("Z(%d, %d)", rows, cols));
  return ZeroDef(rows, cols, MAT_REAL, "MatZDef2()");
}
Matrix* C_MatZDef(int n) {
  if (!MatSizeFits(n, n)) MatSizeFail("C_MatZDef()", ObjContext("Z(%d)", n));
  return ZeroDef(n, n, MAT_COMPLEX, "C_MatZDef()");
}
Matrix* C_MatZDef2(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("C_MatZDef2()", ObjContext("Z(%d, %d)", rows, cols));
  return ZeroDef(rows, cols, MAT_COMPLEX, "C_MatZDef2()");
}

// Ones along the main diagonal up to min(rows, cols). Example: 2 x 3 sets storage indices 0 and 1
// x 3 + 1 = 4.
static Matrix* IdentityDef(int rows, int cols, int cls, const char* function) {
  Matrix* m = ZeroDef(rows, cols, cls, function);
  int d = rows < cols ? rows : cols;
  for (int i = 0; i < d; ++i) {
    long k = static_cast<long>(i) * cols + i;
    if (cls == MAT_REAL)
      m->real[k] = 1.0;
    else
      m->comp[k] = {1.0, 0.0};
  }
  return m;
}

Matrix* MatIDef(int n) {
  if (!MatSizeFits(n, n)) MatSizeFail("MatIDef()", ObjContext("I(%d)", n));
  return IdentityDef(n, n, MAT_REAL, "MatIDef()");
}
Matrix* MatIDef2(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("MatIDef2()", ObjContext("I(%d, %d)", rows, cols));
  return IdentityDef(rows, cols, MAT_REAL, "MatIDef2()");
}
Matrix* C_MatIDef(int n) {
  if (!MatSizeFits(n, n)) MatSizeFail("C_MatIDef()", ObjContext("I(%d)", n));
  return IdentityDef(n, n, MAT_COMPLEX, "C_MatIDef()");
}
Matrix* C_MatIDef2(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("C_MatIDef2()", ObjContext("I(%d, %d)", rows, cols));
  return IdentityDef(rows, cols, MAT_COMPLEX, "C_MatIDef2()");
}

Matrix* MatOneDef(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("MatOneDef()", ObjContext("ONE(%d, %d)", rows, cols));
  Matrix* m = MatDefClass("", rows, cols, MAT_REAL, "MatOneDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->real[k] = 1.0;
  return m;
}
Matrix* C_MatOneDef(int rows, int cols) {
  if (!MatSizeFits(rows, cols)) MatSizeFail("C_MatOneDef()", ObjContext("ONE(%d, %d)", rows, cols));
  Matrix* m = MatDefClass("", rows, cols, MAT_COMPLEX, "C_MatOneDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->comp[k] = {1.0, 0.0};
  return m;
}

// A bad size is reported by DefBody without a context, unlike the ONE constructors.
Matrix* MatFillDef(int rows, int cols, double value) {
  Matrix* m = MatDefClass("", rows, cols, MAT_REAL, "MatFillDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->real[k] = value;
  return m;
}
Matrix* C_MatFillDef(int rows, int cols, ComplexValue value) {
  Matrix* m = MatDefClass("", rows, cols, MAT_COMPLEX, "C_MatFillDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->comp[k] = value;
  return m;
}
// The matrix starts with empty records, which P_MatFillValue then fills from value.
Matrix* P_MatFillDef(int rows, int cols, const Polynomial* value) {
  Matrix* m = MatDefClass("", rows, cols, MAT_POLY, "P_MatFillDef()");
  P_MatFillValue(m, value);
  return m;
}
Matrix* R_MatFillDef(int rows, int cols, const Rational* value) {
  Matrix* m = MatDefClass("", rows, cols, MAT_RAT, "R_MatFillDef()");
  R_MatFillValue(m, value);
  return m;
}

Matrix* MatSameClassDef(const Matrix* m, long rows, long cols) {
  // The class is checked first so a failure names m rather than the new matrix.
  MatRequireClass(m, m->cls, "MatSameClassDef()");
  return MatDefClass("", rows, cols, m->cls, "MatSameClassDef()");
}
Matrix* MatSameClassZDef(const Matrix* m, long rows, long cols) {
  MatRequireClass(m, m->cls, "MatSameClassZDef()");
  return MatZDefClass(rows, cols, m->cls, "MatSameClassZDef()");
}
Matrix* MatSameDef(const Matrix* m) {
  MatRequireClass(m, m->cls, "MatSameDef()");
  return MatDefClass("", m->rows, m->cols, m->cls, "MatSameDef()");
}

// Joint element class of a product: rational family, else polynomial family,
// else complex; a complex operand makes the family's complex form.
static int MatJointClass(int a, int b) {
  // Example: MAT_POLY with MAT_COMPLEX is complex and polynomial, giving MAT_CPOLY.
  bool complex = a == MAT_COMPLEX || b == MAT_COMPLEX || a == MAT_CPOLY || b == MAT_CPOLY ||
                 a == MAT_CRAT || b == MAT_CRAT;
  if (MatIsRatClass(a) || MatIsRatClass(b)) return complex ? MAT_CRAT : MAT_RAT;
  if (MatIsPolyClass(a) || MatIsPolyClass(b)) return complex ? MAT_CPOLY : MAT_POLY;
  return complex ? MAT_COMPLEX : MAT_REAL;
}

Matrix* MatMulDef(const Matrix* a, const Matrix* b) {
  // Inner sizes must agree; the result is a->rows x b->cols, e.g. 2 x 3 times 3 x 4 gives 2 x 4.
  if (a->cols != b->rows) MatFail("MatMulDef()", OBJ_MSG_SIZE_ERROR, a, b);
  int cls = MatJointClass(a->cls, b->cls);
  return MatDefClass("", a->rows, b->cols, cls, "MatMulDef()");
}

Matrix* MatTransDef(const Matrix* m) {
  MatRequireClass(m, m->cls, "MatTransDef()");
  return MatDefClass("", m->cols, m->rows, m->cls, "MatTransDef()");
}

static void MatRequireSquareForEig(const Matrix* m, const char* function) {
  if (m->rows != m->cols) {
    // The report context names the call, e.g. "eig(A(3x4))".
    MatFail(ObjContext("eig(%s)", MatCtx(m).c_str()), function, MAT_MSG_NOT_SQUARE, m);
  }
}
Matrix* MatEigValDef(const Matrix* m) {
  MatRequireSquareForEig(m, "MatEigValDef()");
  // Eigenvalues always go into a complex column of rows x 1.
  return C_MatDef("", m->rows, 1);
}
Matrix* MatEigVecDef(const Matrix* m) {
  MatRequireSquareForEig(m, "MatEigVecDef()");
  return C_MatDef("", m->rows, m->rows);
}

Matrix* MatColumnVector(const Matrix* m, int j) {
  // j is 1-based; entry (i, j) sits at i x cols + (j - 1). Example: column 2 of a 3 x 4 matrix
  // reads storage indices 1, 5 and 9.
  if (j < 1 || j > m->cols) {
    MatFail(ObjContext("%s(:, %d)", MatCtx(m).c_str(), j), "MatColumnVector()", "Not appropriate column number", m);
  }
  Matrix* v = MatSameClassDef(m, m->rows, 1);
  for (int i = 0; i < m->rows; ++i) MatCopyElem(v, i, m, static_cast<long>(i) * m->cols + (j - 1));
  return v;
}

Matrix* MatRowVector(const Matrix* m, int i) {
  if (i < 1 || i > m->rows) {
    MatFail(ObjContext("%s(%d, :)", MatCtx(m).c_str(), i), "MatRowVector()", "Not appropriate row number", m);
  }
  Matrix* v = MatSameClassDef(m, 1, m->cols);
  // Row i (1-based) is the run (i - 1) x cols to (i - 1) x cols + cols - 1.
  for (int j = 0; j < m->cols; ++j) MatCopyElem(v, j, m, static_cast<long>(i - 1) * m->cols + j);
  return v;
}

Matrix* MatRampDef(double start, double end, double step) {
  double span = end - start;
  // A step pointing away from end gives a 1 x 0 matrix; zero span passes with any step and gives
  // one element.
  if ((span > 0 && step < 0) || (span < 0 && step > 0)) return MatDef("", 1, 0);
  double count = 1.0;
  // A zero step gives one element, start. Otherwise count = floor(|span / step|) + 1; e.g. 0 to 1
  // by 0.25 gives q = 4 and five elements 0, 0.25, ..., 1.
  if (step != 0.0) {
    double q = std::fabs(span / step);
    // A NaN bound has no elements; a range beyond the int limit cannot be held.
    if (std::isnan(q)) return MatDef("", 1, 0);
    // Keeps count below the int limit so the cast below holds.
    if (q >= 2147483646.0) MatSizeFail("MatRampDef()");
    count = std::floor(q) + 1.0;
  }
  int n = static_cast<int>(count);
  Matrix* m = MatDef("", 1, n);
  double x = start;
  for (int k = 0; k < n; ++k) {
    m->real[k] = x;
    x += step;
  }
  return m;
}

// ---- copies and moves -------------------------------------------------------------------

void MatCopy(Matrix* destination, const Matrix* source) {
  // Class, then shape must match; equal class and shape make the copy a plain element-by-element
  // one.
  if (destination->cls != source->cls) MatFail("MatCopy()", "Not same class", destination, source);
  if (destination->rows != source->rows || destination->cols != source->cols)
    MatFail("MatCopy()", MAT_MSG_NOT_SAME_SIZE, destination, source);
  if (destination == source) return;
  long n = MatCount(source);
  if (n == 0) return;
  // Real and complex elements are plain bytes and copied in one block; records are deep-copied one
  // by one.
  if (MatFamily(source->cls) <= 1) {
    std::memcpy(destination->data, source->data, static_cast<size_t>(n) * MatElemSize(source->cls));
    return;
  }
  for (long k = 0; k < n; ++k) MatCopyElem(destination, k, source, k);
}

Matrix* MatDup(const Matrix* m) {
  Matrix* d = MatSameDef(m);
  MatCopy(d, m);
  return d;
}

// Only contents, shape, class and flag change places; names and table links stay, so each record
// keeps its place in the table.
void MatSwap(Matrix* a, Matrix* b) {
  std::swap(a->rows, b->rows);
  std::swap(a->cols, b->cols);
  std::swap(a->cls, b->cls);
  std::swap(a->flag, b->flag);
  std::swap(a->data, b->data);
}

void MatMove(Matrix* destination, Matrix* source) {
  if (destination == source) return;
  // Destination's old storage and records are released before it takes over the source's.
  MatFreeStorage(destination);
  destination->rows = source->rows;
  destination->cols = source->cols;
  destination->cls = source->cls;
  destination->data = source->data;
  // The source is left an empty 0 x 0 real temporary with no storage, which MatUndef can pool in
  // slot 0.
  source->data = nullptr;
  source->rows = source->cols = 0;
  source->cls = MAT_REAL;
  source->flag = OBJ_TEMPORARY;
}

void MatReshapeCopy(Matrix* destination, const Matrix* source) {
  int32_t flag = destination->flag;
  // Destination's records go first; its pointer array itself may still be reused or pooled below.
  MatReleaseElements(destination);
  long n_old = MatCount(destination), n_new = MatCount(source);
  int c_old = destination->cls, c_new = source->cls;
  if (n_old != n_new || c_old != c_new) {
    // Storage of the right size may wait in the pool: exchange it with the
    // destination's and return the pooled record to the slot of the old storage.
    Matrix* pooled = nullptr;
    // Only plain classes are exchanged with the pool, and only when the old storage is small
    // enough to be pooled.
    if (!MatIsObjClass(c_old) && !MatIsObjClass(c_new) && n_old <= MATRIX_SIZE_MAX) {
      ObjLock lock(ObjTableMutex());
      pooled = MatPoolGet(n_new, c_new);
      if (pooled) {
        // The pooled record takes the old storage and is given its old shape and class, so
        // MatPoolPut files it under the old slot. Example: 2 x 2 real into 3 x 1 complex takes
        // from slot 19 and returns slot 24.
        std::swap(pooled->data, destination->data);
        pooled->rows = destination->rows;
        pooled->cols = destination->cols;
        pooled->cls = c_old;
        MatPoolPut(pooled);
      }
    }
    if (pooled == nullptr) {
      // No pooled storage fits: the old block is freed and a fresh one made.
      if (destination->data) efree(destination->data);
      destination->data = MatNewStorage(n_new, c_new);
    }
  }
  destination->rows = source->rows;
  destination->cols = source->cols;
  destination->cls = source->cls;
  destination->flag = source->flag;
  MatCopy(destination, source);
  // The destination keeps its own flag; only shape, class and contents come from source.
  destination->flag = flag;
}

void MatAssign(Matrix* destination, Matrix* source) {
  if (destination == source) return;
  int32_t flag = destination->flag;
  // A temporary source gives up its contents by swap instead of copy; it then holds the
  // destination's old contents and stays temporary.
  if (source->flag == OBJ_TEMPORARY) {
    MatSwap(destination, source);
    source->flag = OBJ_TEMPORARY;
  } else {
    MatReshapeCopy(destination, source);
  }
  // MatSwap exchanged flags, so the destination's own flag is put back.
  destination->flag = flag;
  SweepTemporaries();
}

void MatResize(Matrix* m, int rows, int cols) {
  // The new matrix starts zeroed; only the top-left overlap of old and new shapes is carried over.
  Matrix* grown = MatSameClassZDef(m, rows, cols);
  int r = rows < m->rows ? rows : m->rows;
  int c = cols < m->cols ? cols : m->cols;
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) {
      // Indices use each matrix's own column count. Example: 2 x 3 to 3 x 2 moves old (1, 2) from
      // 1 x 3 + 1 = 4 to 1 x 2 + 1 = 3.
      long kn = static_cast<long>(i) * cols + j, ko = static_cast<long>(i) * m->cols + j;
      switch (MatFamily(m->cls)) {
        case 0: grown->real[kn] = m->real[ko]; break;
        case 1: grown->comp[kn] = m->comp[ko]; break;
        // Records are swapped, not copied: grown takes ownership of the kept records and m gets
        // grown's zero records, which MatMove releases.
        case 2: std::swap(grown->poly[kn], m->poly[ko]); break;
        default: std::swap(grown->rat[kn], m->rat[ko]); break;
      }
    }
  // m takes grown's storage while keeping its name and flag; grown, now empty, goes back to the
  // pool.
  MatMove(m, grown);
  MatUndef(grown);
}

void MatReshape(Matrix* m, int rows, int cols) {
  // Only the element count must stay the same; storage order is row by row, so 2 x 3 to 3 x 2
  // turns old (1, 3), index 2, into (2, 1).
  if (rows < 0 || cols < 0 || static_cast<long>(rows) * cols != MatCount(m)) {
    MatFail(ObjContext("reshape(%s, %d, %d)", MatCtx(m).c_str(), rows, cols), "MatReshape()", MAT_MSG_NOT_SAME_SIZE, m);
  }
  m->rows = rows;
  m->cols = cols;
}
