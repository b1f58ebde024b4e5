/*
 * Keeps List records: fixed-length arrays of class codes and values, pooled by length in ListTable
 * in the same way as Strings. Integers and Reals live in their slots; other elements are copies
 * the list owns, flagged OBJ_HELD_BY_LIST_*, stored through StoreCopy and removed through
 * ListElementRelease. Polynomial and Rational elements rely on the hooks in g_mat_element_hooks
 * for copying and on g_list_element_hooks for comparing, and a missing hook becomes a class error.
 * ListGetElement returns a copy, while ListGetElementP points into the slot. Range, index and
 * nested subscripts are built on ListSetObject, ListCut and ListPut. ListAssign swaps in a
 * temporary source or copies a named one, then sweeps.
 */
#include "classes/list.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "classes/scalar.h"
#include "core/errors.h"

// Live Lists and spare Lists pooled by length. Slot n holds records whose arrays have n entries.
ObjTable<List> ListTable;
List* TOPLIST = nullptr;
int LIST_LENGTH_MAX = 1000;
// The polynomial and rational equality hooks used by the comparisons. A missing hook makes the
// comparison fail as a class error.
ListElementHooks g_list_element_hooks;

// ---- table ------------------------------------------------------------------

// Call marks: an empty List, kept as a spare between calls.
static void* ListPushMark() {
  // Each mark is a new empty List.
  return ListTable.PushMark([] { return ListDef("", 0); });
}
static bool ListReleaseMark(void* mark) { return ListTable.ReleaseMark(static_cast<List*>(mark)); }

// Runs once under the table mutex, and ListDef calls it first. Unlike Strings, no unmark_from hook
// is registered for this class.
void ListInit() {
  ObjLock lock(ObjTableMutex());
  if (ListTable.initialised()) return;
  auto* head = static_cast<List*>(emalloc(sizeof(List)));
  *head = List{};
  head->name = ObjNameAlloc("TOPLIST");
  head->flag = OBJ_MARK;
  ListTable.head = ListTable.tail = TOPLIST = head;
  // Lists share the per-slot capacity of the polynomial pool.
  ListTable.table_max = ObjEnvLimit("POLYNOMIAL_TABLE_MAX", 1000);
  LIST_LENGTH_MAX = ObjEnvLimit("LIST_LENGTH_MAX", 1000);
  ObjClassHooks hooks;
  hooks.view = ListTable.View();
  hooks.sweep = ListSweep;
  hooks.push_mark = ListPushMark;
  hooks.release_mark = ListReleaseMark;
  hooks.undef_from = [](void* mark) { ListUndefFrom(static_cast<List*>(mark)); };
  ObjRegisterClass(OBJ_LIST, hooks);
}

void ListLink(List* l) { ListTable.Link(l); }

// The slot is the length itself, because a List has no undefined length. Negative lengths, or
// lengths above LIST_LENGTH_MAX, have no slot.
List* ListPoolGet(int length) {
  if (length < 0 || length > LIST_LENGTH_MAX) return nullptr;
  return ListTable.PoolGet(static_cast<size_t>(length));
}

void ListPoolPut(List* l) { ListTable.PoolPut(l, static_cast<size_t>(l->length)); }

// Sets fresh arrays of n empty slots (CLS_UNKNOWN with a zeroed value), or null arrays for n = 0.
// Old arrays are not freed here, so callers release them first.
static void AllocArrays(List* l, int n) {
  l->length = n;
  if (n == 0) {
    l->classes = nullptr;
    l->elements = nullptr;
    return;
  }
  l->classes = static_cast<int16_t*>(emalloc(sizeof(int16_t) * static_cast<size_t>(n)));
  l->elements = static_cast<SymbolValue*>(emalloc(sizeof(SymbolValue) * static_cast<size_t>(n)));
  for (int k = 0; k < n; ++k) {
    l->classes[k] = CLS_UNKNOWN;
    l->elements[k] = SymbolValue{};
  }
}

// Leaves the record with length 0 and no arrays, the form that slot 0 holds.
static void FreeArrays(List* l) {
  if (l->classes) efree(l->classes);
  if (l->elements) efree(l->elements);
  l->classes = nullptr;
  l->elements = nullptr;
  l->length = 0;
}

// A pooled record of exactly length n is reused with its arrays, and its slots are already empty
// because ListUndef released them. Otherwise a record from slot 0, or a new zeroed one, gets fresh
// arrays. A negative n is reported before the lock is taken.
List* ListDef(const char* name, int n) {
  ListInit();
  bool task = rt_task_body;
  if (n < 0) {
    ListFail(ObjContext("ListDef(\"%s\", %d)", name ? name : "", n), "ListDef()", OBJ_MSG_BAD_SIZE);
  }
  ObjLock lock(ObjTableMutex());
  List* l = ListPoolGet(n);
  bool from_pool = l != nullptr;
  if (l == nullptr) {
    // For n = 0, slot 0 was already tried at the line above, so it is not tried again.
    l = n > 0 ? ListPoolGet(0) : nullptr;
    from_pool = l != nullptr;
    if (l == nullptr) {
      l = static_cast<List*>(emalloc(sizeof(List)));
      *l = List{};
    }
    AllocArrays(l, n);
  }
  ListLink(l);
  l->flag = OBJ_TEMPORARY;
  if (!task) ObjNameNew(l->name, from_pool, name);
  return l;
}

// Same length, with every slot empty.
List* ListDefLike(const List* l) { return ListDef("", l->length); }

// Every held record is duplicated, so the two lists share no elements.
List* ListDup(const List* l) {
  List* d = ListDefLike(l);
  ListCopy(d, l);
  return d;
}

static const List* EmptyForReport() {
  static List empty;
  return &empty;
}

// Each element is released first, so held records go back to their own classes before the arrays
// and the name are freed.
void ListDestroy(List* l) {
  ObjLock lock(ObjTableMutex());
  if (!ListTable.Unlink(l)) ListFail("ListDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, EmptyForReport());
  for (int i = 1; i <= l->length; ++i) ListElementRelease(l, i);
  FreeArrays(l);
  if (l->name) efree(l->name);
  *l = List{};
  efree(l);
}

// Follows the String policy: lists that are too long, or whose slot is full, are destroyed. Others
// are unlinked, their elements released, and the arrays kept for the next list of this length.
void ListUndef(List* l) {
  ObjLock lock(ObjTableMutex());
  if (l->length > LIST_LENGTH_MAX || ListTable.SlotFull(static_cast<size_t>(l->length))) {
    ListDestroy(l);
    return;
  }
  if (!ListTable.Unlink(l)) ListFail("ListUndef()", OBJ_MSG_DUPLICATE_UNDEFINING, EmptyForReport());
  for (int i = 1; i <= l->length; ++i) ListElementRelease(l, i);
  l->flag = OBJ_TEMPORARY;
  ListPoolPut(l);
}

void ListSweep() { ListTable.Sweep(ListUndef); }
void ListUnmarkFrom(List* l) { ListTable.UnmarkFrom(l); }
void ListUndefFrom(List* l) { ListTable.UndefFrom(l, ListUndef); }

// ---- reporter -------------------------------------------------------------------

std::string ListCtxName(const List* l) {
  const char* name = ObjName(l->name);
  return name[0] ? name : "{...}";
}

// For example, an unnamed list of 3 is shown as "(3 element(s))" in quotes, after the lead.
static std::string Describe(const char* lead, const List* l) {
  char text[OBJ_CONTEXT_SIZE + 64];
  const char* name = ObjName(l->name);
  if (name[0])
    snprintf(text, sizeof text, "%s\"%s (%d element(s))\"", lead, name, l->length);
  else
    snprintf(text, sizeof text, "%s\"(%d element(s))\"", lead, l->length);
  return text;
}

// Without a context the text is the message plus descriptions of the lists. With a context, the
// context and message replace the descriptions. Both forms end with " in " and the function name.
std::string ListErrorText(const char* function, const char* message, const List* first, const List* second,
                          const ObjContext& context) {
  std::string text = "\n";
  if (context.empty()) {
    text += message;
    text += " ";
    if (first) text += Describe("in ", first);
    if (second) text += Describe(" and ", second);
  } else {
    text += context.text;
    text += " : ";
    text += message;
    text += " ";
  }
  text += " in ";
  text += function;
  text += ".\n";
  return text;
}

void ListError(const char* function, const char* message, const List* first, const List* second, bool jump,
               const ObjContext& context) {
  // List records are never written to the error log.
  ObjReportEmit(ListErrorText(function, message, first, second, context), jump, nullptr);
}

// Report without context. Both overloads end in error_jump.
void ListFail(const char* function, const char* message, const List* first, const List* second) {
  ListError(function, message, first, second, true);
  error_jump();  // not reached: the report above already left
}

void ListFail(const ObjContext& context, const char* function, const char* message, const List* first,
              const List* second) {
  ListError(function, message, first, second, true, context);
  error_jump();
}

namespace {
// A nesting depth below 1 in a deep subscript or a nested list constructor.
[[noreturn]] void ListDepthFail(const char* function, const List* l = nullptr) {
  ListFail(function, "Depth must be positive", l);
}

// An element or requested class a List cannot hold or compare.
[[noreturn]] void ListClassFail(const char* function, const List* first = nullptr, const List* second = nullptr) {
  ListFail(function, "Incorrect class", first, second);
}
}  // namespace

// Any code without a case, including CLS_UNKNOWN, is named "Undefined".
const char* ListClassName(int code) {
  switch (code) {
    case CLS_STRING: return "String";
    case CLS_INTEGER: return "Integer";
    case CLS_REAL: return "Real";
    case CLS_COMPLEX: return "Complex";
    case CLS_POLYNOMIAL: return "Polynomial";
    case CLS_RATIONAL: return "Rational";
    case CLS_MATRIX: return "Matrix";
    case CLS_ARRAY: return "Array";
    case CLS_INDEX: return "Index";
    case CLS_LIST: return "List";
    case CLS_VOID: return "void Func";
    case 312: return "Buitin-Func";
    case 313: return "Buitin-Proc";
    default: return "Undefined";
  }
}

// ---- element records ----------------------------------------------------------------

static bool IsListClass(int cls) { return cls >= CLS_STRING && cls <= CLS_LIST; }

// Lets a missing polynomial or rational hook surface as a class error about the list, not as a
// null call.
static void RequireHook(bool present, const char* function, const List* l) {
  if (!present) ListClassFail(function, l);
}

// A held copy of a value for storing in a list slot.
static SymbolValue CopyForSlot(int cls, const SymbolValue& v, const List* l, const char* function) {
  SymbolValue out{};
  const MatElementHooks& h = g_mat_element_hooks;
  switch (cls) {
    case CLS_INTEGER: case CLS_REAL: return v;
    case CLS_STRING: {
      kxString* s = kxStringDup(static_cast<const kxString*>(v.obj));
      s->flag = OBJ_HELD_BY_LIST_STRING;
      out.obj = s;
      return out;
    }
    case CLS_COMPLEX: {
      Complex* c = CompDup(static_cast<const Complex*>(v.obj));
      c->flag = OBJ_HELD_BY_LIST_COMPLEX;
      out.obj = c;
      return out;
    }
    case CLS_POLYNOMIAL: {
      RequireHook(h.poly_copy && h.poly_set_flag, function, l);
      Polynomial* p = h.poly_copy(v.poly);
      h.poly_set_flag(p, OBJ_HELD_BY_LIST_POLY);
      out.poly = p;
      return out;
    }
    case CLS_RATIONAL: {
      RequireHook(h.rat_copy && h.rat_set_flag, function, l);
      Rational* r = h.rat_copy(v.rat);
      h.rat_set_flag(r, OBJ_HELD_BY_LIST_RAT);
      out.rat = r;
      return out;
    }
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: {
      Matrix* m = MatDup(v.mat);
      m->flag = OBJ_HELD_BY_LIST_MATRIX;
      out.mat = m;
      return out;
    }
    case CLS_LIST: {
      List* d = ListDup(v.list);
      d->flag = OBJ_HELD_BY_LIST_LIST;
      out.list = d;
      return out;
    }
    default: return out;
  }
}

// Used when a list adopts a record without copying it. Polynomial and Rational flags are set only
// when the hook exists.
static void SetHeldFlag(int cls, SymbolValue v) {
  const MatElementHooks& h = g_mat_element_hooks;
  switch (cls) {
    case CLS_STRING: static_cast<kxString*>(v.obj)->flag = OBJ_HELD_BY_LIST_STRING; break;
    case CLS_COMPLEX: static_cast<Complex*>(v.obj)->flag = OBJ_HELD_BY_LIST_COMPLEX; break;
    case CLS_POLYNOMIAL: if (h.poly_set_flag) h.poly_set_flag(v.poly, OBJ_HELD_BY_LIST_POLY); break;
    case CLS_RATIONAL: if (h.rat_set_flag) h.rat_set_flag(v.rat, OBJ_HELD_BY_LIST_RAT); break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: v.mat->flag = OBJ_HELD_BY_LIST_MATRIX; break;
    case CLS_LIST: v.list->flag = OBJ_HELD_BY_LIST_LIST; break;
    default: break;
  }
}

// An unnamed temporary copy of an element (records) or the value (scalars).
static SymbolValue CopyOut(int cls, const SymbolValue& v) {
  SymbolValue out{};
  const MatElementHooks& h = g_mat_element_hooks;
  switch (cls) {
    case CLS_STRING: out.obj = kxStringDup(static_cast<const kxString*>(v.obj)); break;
    case CLS_COMPLEX: out.obj = CompDup(static_cast<const Complex*>(v.obj)); break;
    case CLS_POLYNOMIAL: out.poly = h.poly_copy ? h.poly_copy(v.poly) : nullptr; break;
    case CLS_RATIONAL: out.rat = h.rat_copy ? h.rat_copy(v.rat) : nullptr; break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: out.mat = MatDup(v.mat); break;
    case CLS_LIST: out.list = ListDup(v.list); break;
    default: out = v; break;
  }
  return out;
}

// The slot is emptied before its record is released, so the list never points at a released
// record. i is not checked here; every caller passes 1 to length.
void ListElementRelease(List* l, int i) {
  int k = i - 1;
  int cls = l->classes[k];
  SymbolValue v = l->elements[k];
  l->classes[k] = CLS_UNKNOWN;
  l->elements[k] = SymbolValue{};
  const MatElementHooks& h = g_mat_element_hooks;
  switch (cls) {
    case CLS_STRING: kxStringUndef(static_cast<kxString*>(v.obj)); break;
    case CLS_COMPLEX: CompUndef(static_cast<Complex*>(v.obj)); break;
    case CLS_POLYNOMIAL: if (h.poly_release) h.poly_release(v.poly); break;
    case CLS_RATIONAL: if (h.rat_release) h.rat_release(v.rat); break;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: MatUndef(v.mat); break;
    // A nested list goes with the next list sweep (or the running one), together
    // with its own elements.
    case CLS_LIST: ListTable.Drop(v.list); break;
    default: break;
  }
}

// ---- construction from values ---------------------------------------------------------

List* ListElementsDef(std::initializer_list<ListItem> items) {
  for (const ListItem& item : items)
    if (!IsListClass(item.cls)) ListClassFail("ListElementsDef()");
  List* l = ListDef("", static_cast<int>(items.size()));
  int i = 1;
  for (const ListItem& item : items) ListSetObject(l, i++, item.cls, &item.value);
  return l;
}

// ---- elements -------------------------------------------------------------------------

static void StoreCopy(List* l, int i, int cls, const SymbolValue* value, const char* function) {
  // Index and class are checked before anything changes, so a failed store leaves the slot as it
  // was.
  if (i < 1 || i > l->length) {
    ListFail(ObjContext("%s(%d) = \"\"", ObjName(l->name), i), function, OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  }
  // CLS_UNKNOWN is allowed, and storing it empties the slot.
  if (cls != CLS_UNKNOWN && !IsListClass(cls)) ListClassFail(function, l);
  // The copy is made before the old element goes, so that storing an element
  // of the list into the list itself stays sound.
  SymbolValue copy{};
  if (cls != CLS_UNKNOWN) copy = CopyForSlot(cls, *value, l, function);
  ListElementRelease(l, i);
  l->classes[i - 1] = static_cast<int16_t>(cls);
  l->elements[i - 1] = copy;
}

// Stores a copy, so the caller keeps its own record.
void ListSetObject(List* l, int i, int cls, const SymbolValue* value) {
  StoreCopy(l, i, cls, value, "ListSetObject()");
}

// Takes the value by value but still stores a copy. A record passed here stays owned by the
// caller, who must release it.
void ListSetElement(List* l, int i, int cls, SymbolValue value) {
  StoreCopy(l, i, cls, &value, "ListSetElement()");
}

// Takes ownership without copying and marks the record as held. The class is not checked. Its
// reports name ListSetElement().
void ListAdoptElement(List* l, int i, int cls, SymbolValue value) {
  if (i < 1 || i > l->length) {
    ListFail(ObjContext("%s(%d) = \"\"", ObjName(l->name), i), "ListSetElement()", OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  }
  ListElementRelease(l, i);
  l->classes[i - 1] = static_cast<int16_t>(cls);
  l->elements[i - 1] = value;
  SetHeldFlag(cls, value);
}

// An empty slot never matches. A CLS_UNKNOWN request accepts any class, and a matrix-class request
// accepts any element that is_matrix_class counts. All other requests need an exact match.
static bool ClassAccepts(int requested, int actual) {
  if (actual == CLS_UNKNOWN) return false;
  if (requested == CLS_UNKNOWN) return true;
  if (is_matrix_class(requested)) return is_matrix_class(actual);
  return requested == actual;
}

// The context is built only when a check fails.
static void CheckRead(const List* l, int i, int cls, const char* function) {
  auto context = [&] {
    if (ObjName(l->name)[0]) return ObjContext("%s(%d, %s)", l->name, i, ListClassName(cls));
    return ObjContext("{...}(%d, %s)", i, ListClassName(cls));
  };
  if (i < 1 || i > l->length) ListFail(context(), function, OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  if (!ClassAccepts(cls, l->classes[i - 1])) ListFail(context(), function, "Mismatched element class", l);
}

// The caller owns the returned copy. For a Polynomial or Rational, the copy hook is checked before
// CopyOut, so the caller never gets a null record.
SymbolValue ListGetElement(const List* l, int i, int cls) {
  CheckRead(l, i, cls, "ListGetElement()");
  int actual = l->classes[i - 1];
  if ((actual == CLS_POLYNOMIAL && !g_mat_element_hooks.poly_copy) ||
      (actual == CLS_RATIONAL && !g_mat_element_hooks.rat_copy))
    ListClassFail("ListGetElement()", l);
  return CopyOut(actual, l->elements[i - 1]);
}

// The pointer is into the list's slot array, so it is no longer valid after ListResize, which
// frees that array.
SymbolValue* ListGetElementP(List* l, int i, int cls) {
  CheckRead(l, i, cls, "ListGetElementP()");
  return &l->elements[i - 1];
}

int ListGetClass(const List* l, int i) {
  if (i < 1 || i > l->length) {
    ListFail(ObjName(l->name)[0] ? ObjContext("typeof(%s, %d)", l->name, i) : ObjContext("typeof({...}, %d)", i),
             "ListGetClass()", OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  }
  return l->classes[i - 1];
}

// Builds a List of Integers holding the class codes. They are written directly, because Integers
// need no held copy.
List* ListGetClasses(const List* l) {
  List* r = ListDef("", l->length);
  for (int k = 0; k < l->length; ++k) {
    r->classes[k] = CLS_INTEGER;
    r->elements[k].i = l->classes[k];
  }
  return r;
}

// Only grows the list; n <= length leaves it unchanged. Existing values move to the new arrays as
// they are, with no copies, and the added slots start empty.
void ListResize(List* l, int n) {
  if (n <= l->length) return;
  auto* classes = static_cast<int16_t*>(emalloc(sizeof(int16_t) * static_cast<size_t>(n)));
  auto* elements = static_cast<SymbolValue*>(emalloc(sizeof(SymbolValue) * static_cast<size_t>(n)));
  for (int k = 0; k < n; ++k) {
    classes[k] = k < l->length ? l->classes[k] : static_cast<int16_t>(CLS_UNKNOWN);
    elements[k] = k < l->length ? l->elements[k] : SymbolValue{};
  }
  if (l->classes) efree(l->classes);
  if (l->elements) efree(l->elements);
  l->classes = classes;
  l->elements = elements;
  l->length = n;
}

// Grows by one slot, then copies the value into it.
void ListAppend(List* l, int cls, const SymbolValue* value) {
  ListResize(l, l->length + 1);
  ListSetObject(l, l->length, cls, value);
}

// ---- nested access --------------------------------------------------------------------

List* ListGetDeepListP(List* l, int depth, const int* path) {
  List* cur = l;
  for (int d = 0; d < depth - 1; ++d) {
    int p = path[d];
    if (p < 1) ListFail("ListGetDeepListP()", "Length must be > 0", l);
    if (p <= cur->length && cur->classes[p - 1] != CLS_LIST) ListFail("ListGetDeepListP()", "Mismatched element", l);
    cur = ListGetElementP(cur, p, CLS_LIST)->list;
  }
  return cur;
}

// Checks only that the last path entry is not above the inner length. Entries below 1 are left to
// the accessor called next.
static List* DeepTarget(List* l, int depth, const int* path, const char* function) {
  if (depth < 1) ListDepthFail(function, l);
  List* inner = ListGetDeepListP(l, depth, path);
  if (path[depth - 1] > inner->length) ListFail(function, OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  return inner;
}

SymbolValue ListGetDeepElement2(List* l, int depth, const int* path, int cls) {
  List* inner = DeepTarget(l, depth, path, "ListGetDeepElement2()");
  return ListGetElement(inner, path[depth - 1], cls);
}

void ListSetDeepObject2(List* l, int depth, const int* path, int cls, const SymbolValue* value) {
  List* inner = DeepTarget(l, depth, path, "ListSetDeepObject2()");
  ListSetObject(inner, path[depth - 1], cls, value);
}

int ListGetDeepClass2(List* l, int depth, const int* path) {
  List* inner = DeepTarget(l, depth, path, "ListGetDeepClass2()");
  return ListGetClass(inner, path[depth - 1]);
}

// A non-list element has length 0. The check for i below 1 is here because DeepTarget only checks
// the upper bound.
int ListGetDeepLength2(List* l, int depth, const int* path) {
  List* inner = DeepTarget(l, depth, path, "ListGetDeepLength2()");
  int i = path[depth - 1];
  if (i < 1) ListFail("ListGetDeepLength2()", OBJ_MSG_INDEX_OUT_OF_RANGE, l);
  return inner->classes[i - 1] == CLS_LIST ? inner->elements[i - 1].list->length : 0;
}

// ---- ranges ---------------------------------------------------------------------------

List* ListCut(const List* l, int from, int to) {
  if (from < 1 || from > to || to > l->length) {
    ListFail(ObjName(l->name)[0] ? ObjContext("%s(%d:%d)", l->name, from, to) : ObjContext("{...}(%d:%d)", from, to),
             "ListCut()", OBJ_MSG_SIZE_ERROR, l);
  }
  List* r = ListDef("", to - from + 1);
  for (int k = from; k <= to; ++k) ListSetObject(r, k - from + 1, l->classes[k - 1], &l->elements[k - 1]);
  return r;
}

// Overwrites in place; the sum is worked in long so it cannot wrap. An empty src fits whenever 1
// <= at <= length + 1.
void ListPut(List* dst, int at, const List* src) {
  if (at < 1 || static_cast<long>(at) + src->length - 1 > dst->length) {
    ListFail(ObjContext("%s(%d) = %s", ObjName(dst->name), at, ObjName(src->name)), "ListPut()", "Length Error", dst);
  }
  for (int k = 1; k <= src->length; ++k)
    ListSetObject(dst, at + k - 1, src->classes[k - 1], &src->elements[k - 1]);
}

// The positions of an index vector, rounded (halves away from zero) and
// checked against 1 ... length; false when the index does not suit.
static bool IndexPositions(const Matrix* index, int length, std::vector<int>* out) {
  if (index->cls != MAT_REAL) return false;
  if (!(index->rows == 1 || index->cols == 1 || MatIsEmpty(index))) return false;
  long n = MatCount(index);
  out->clear();
  for (long k = 0; k < n; ++k) {
    double p = std::round(index->real[k]);
    if (!(p >= 1 && p <= length)) return false;
    out->push_back(static_cast<int>(p));
  }
  return true;
}

// The result has one copy per position, so a repeated position gives separate copies.
List* ListGetSubElements(const List* l, const Matrix* index) {
  std::vector<int> pos;
  if (!IndexPositions(index, l->length, &pos)) {
    ListFail(ObjContext("%s(%s)", ObjName(l->name), ObjName(index->name)), "ListGetSubElements()",
             OBJ_MSG_NOT_SUITABLE_INDEX, l);
  }
  List* r = ListDef("", static_cast<int>(pos.size()));
  for (size_t k = 0; k < pos.size(); ++k)
    ListSetObject(r, static_cast<int>(k) + 1, l->classes[pos[k] - 1], &l->elements[pos[k] - 1]);
  return r;
}

// The number of positions must equal src's length. When a position appears twice, the later source
// element is the one left.
void ListSetSubElements(List* l, const Matrix* index, const List* src) {
  std::vector<int> pos;
  if (!IndexPositions(index, l->length, &pos) || static_cast<long>(pos.size()) != src->length) {
    ListFail(ObjContext("%s(%s) = %s", ObjName(l->name), ObjName(index->name), ObjName(src->name)),
             "ListSetSubElements()", OBJ_MSG_NOT_SUITABLE_INDEX, l);
  }
  for (size_t k = 0; k < pos.size(); ++k)
    ListSetObject(l, pos[k], src->classes[k], &src->elements[k]);
}

// A series subscript is judged by its ends before its positions are listed: every
// position lies between the first and the last, so a far-off range costs nothing.
static void RequireSeriesInside(const List* l, int from, int to, int step, const char* function,
                                const char* assigned) {
  const long count = MatRampCount(from, to, step);
  if (count == 0) return;
  const long last = from + (count - 1) * static_cast<long>(step);
  if (from >= 1 && from <= l->length && last >= 1 && last <= l->length) return;
  ListFail(assigned ? ObjContext("%s() = %s", ObjName(l->name), assigned) : ObjContext("%s()", ObjName(l->name)),
           function, OBJ_MSG_NOT_SUITABLE_INDEX, l);
}

// Ascending ranges with step 0 or 1 are copied by ListCut. Other series are checked, then read
// through a temporary ramp index, which is released afterwards.
List* ListGetSubElements2(const List* l, int from, int to, int step) {
  if ((step == 0 || step == 1) && from <= to) return ListCut(l, from, to);
  RequireSeriesInside(l, from, to, step, "ListGetSubElements()", nullptr);
  Matrix* ramp = MatRampDef(from, to, step);
  List* r = ListGetSubElements(l, ramp);
  MatUndef(ramp);
  return r;
}

void ListSetSubElements2(List* l, int from, int to, int step, const List* src) {
  if ((step == 0 || step == 1) && from <= to) {
    // The check is worked in long so that wide ranges cannot wrap.
    if (static_cast<long>(to) - from + 1 != src->length)
      ListFail("ListSetSubElements2()", OBJ_MSG_NOT_SUITABLE_INDEX, l, src);
    ListPut(l, from, src);
    return;
  }
  RequireSeriesInside(l, from, to, step, "ListSetSubElements()", ObjName(src->name));
  Matrix* ramp = MatRampDef(from, to, step);
  ListSetSubElements(l, ramp, src);
  MatUndef(ramp);
}

// Outer levels of a nested index take each entry truncated toward zero.
static int TruncatedEntry(const Matrix* index, long k) {
  double v = index->cls == MAT_REAL ? index->real[k] : 0.0;
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<int>(v);
}

static void RequireRealIndex(const Matrix* index, List* l, const char* function) {
  if (index->cls != MAT_REAL) {
    ListFail(ObjContext("%s(%s)", ObjName(l->name), ObjName(index->name)), function, OBJ_MSG_NOT_SUITABLE_INDEX, l);
  }
}

// Depth 1 is a plain index subscript. Deeper, a single entry recurses into that element without
// wrapping the result. Several entries gather one result per entry: a one-element result is stored
// as its element, a longer one as a nested list. For example, l({1,2})(3) gives {l(1)(3),
// l(2)(3)}.
List* ListGetDeepSubElement2(List* l, int depth, Matrix* const* indexes) {
  if (depth < 1) ListDepthFail("ListGetDeepSubElement2()", l);
  if (depth == 1) return ListGetSubElements(l, indexes[0]);
  RequireRealIndex(indexes[0], l, "ListGetDeepSubElement2()");
  long n = MatCount(indexes[0]);
  if (n == 1) {
    List* inner = ListGetElementP(l, TruncatedEntry(indexes[0], 0), CLS_LIST)->list;
    return ListGetDeepSubElement2(inner, depth - 1, indexes + 1);
  }
  List* result = ListDef("", static_cast<int>(n));
  for (long k = 0; k < n; ++k) {
    List* inner = ListGetElementP(l, TruncatedEntry(indexes[0], k), CLS_LIST)->list;
    List* r = ListGetDeepSubElement2(inner, depth - 1, indexes + 1);
    if (r->length == 1)
      ListSetObject(result, static_cast<int>(k) + 1, r->classes[0], &r->elements[0]);
    else
      ListSetElement(result, static_cast<int>(k) + 1, CLS_LIST, SymbolValue{.list = r});
    // The stores above copied r, so the temporary can be released.
    ListUndef(r);
  }
  return result;
}

// At depth 1, several entries store by index. A single entry is rounded: a one-element src is
// stored as its element, and a longer src is stored as a copy nested in that slot. Deeper, one
// entry recurses with the whole src. With several entries, entry k receives src's element k when
// it is a List, or else a one-element cut of src.
void ListSetDeepSubElement2(List* l, int depth, Matrix* const* indexes, const List* src) {
  if (depth < 1) ListDepthFail("ListSetDeepSubElement2()", l);
  RequireRealIndex(indexes[0], l, "ListSetDeepSubElement2()");
  long n = MatCount(indexes[0]);
  if (depth == 1) {
    if (n != 1) {
      ListSetSubElements(l, indexes[0], src);
      return;
    }
    int p = static_cast<int>(std::round(indexes[0]->real[0]));
    if (src->length == 1)
      ListSetSubElements2(l, p, p, 1, src);
    else
      ListSetElement(l, p, CLS_LIST, SymbolValue{.list = const_cast<List*>(src)});
    return;
  }
  if (n == 1) {
    List* inner = ListGetElementP(l, TruncatedEntry(indexes[0], 0), CLS_LIST)->list;
    ListSetDeepSubElement2(inner, depth - 1, indexes + 1, src);
    return;
  }
  for (long k = 0; k < n; ++k) {
    List* inner = ListGetElementP(l, TruncatedEntry(indexes[0], k), CLS_LIST)->list;
    int sk = static_cast<int>(k) + 1;
    if (sk <= src->length && src->classes[k] == CLS_LIST) {
      ListSetDeepSubElement2(inner, depth - 1, indexes + 1, src->elements[k].list);
    } else {
      // ListCut refuses an sk beyond src's length, so src needs at least one element per entry.
      List* part = ListCut(src, sk, sk);
      ListSetDeepSubElement2(inner, depth - 1, indexes + 1, part);
      ListUndef(part);
    }
  }
}

// ---- whole lists ------------------------------------------------------------------------

void ListCopy(List* dst, const List* src) {
  // Lengths must already match. Each element is copied into the existing slot.
  if (dst->length != src->length) ListFail("ListCopy()", OBJ_MSG_LENGTH_CONFLICT, src, dst);
  for (int i = 1; i <= src->length; ++i) ListSetObject(dst, i, src->classes[i - 1], &src->elements[i - 1]);
}

// Releases every destination element first. The arrays are reshaped only when the lengths differ;
// when the destination had no arrays and a pooled list of length n exists, its arrays are taken.
// Slots are emptied before ListCopy, so its releases find nothing to free.
void ListCopyAll(List* dst, const List* src) {
  if (dst == src) return;
  for (int i = 1; i <= dst->length; ++i) ListElementRelease(dst, i);
  int n = src->length;
  dst->flag = src->flag;
  if (n != dst->length) {
    bool had_arrays = dst->classes != nullptr;
    FreeArrays(dst);
    List* pooled = (!had_arrays && n > 0) ? ListPoolGet(n) : nullptr;
    if (pooled != nullptr) {
      // Take the pooled record's arrays; the emptied record waits in slot 0.
      dst->classes = pooled->classes;
      dst->elements = pooled->elements;
      dst->length = n;
      pooled->classes = nullptr;
      pooled->elements = nullptr;
      pooled->length = 0;
      ListPoolPut(pooled);
    } else {
      AllocArrays(dst, n);
    }
  }
  for (int k = 0; k < n; ++k) {
    dst->classes[k] = CLS_UNKNOWN;
    dst->elements[k] = SymbolValue{};
  }
  ListCopy(dst, src);
}

// The destination takes the source's arrays, and the source is left empty and temporary. Moving a
// list onto itself returns early; otherwise its own elements would be released.
void ListMove(List* dst, List* src) {
  if (dst == src) return;
  for (int i = 1; i <= dst->length; ++i) ListElementRelease(dst, i);
  FreeArrays(dst);
  dst->length = src->length;
  dst->flag = src->flag;
  dst->classes = src->classes;
  dst->elements = src->elements;
  src->length = 0;
  src->flag = OBJ_TEMPORARY;
  src->classes = nullptr;
  src->elements = nullptr;
}

void ListSwap(List* a, List* b) {
  std::swap(a->length, b->length);
  std::swap(a->flag, b->flag);
  std::swap(a->classes, b->classes);
  std::swap(a->elements, b->elements);
}

// The destination keeps its flag. A temporary source is swapped in and leaves flagged temporary,
// holding the destination's old elements; a named one is copied. The sweep is skipped while a task
// body runs.
void ListAssign(List* dst, List* src) {
  if (dst == src) return;
  int16_t flag = dst->flag;
  if (src->flag == OBJ_TEMPORARY) {
    ListSwap(dst, src);
    dst->flag = flag;
    src->flag = OBJ_TEMPORARY;
  } else {
    ListCopyAll(dst, src);
    dst->flag = flag;
  }
  if (rt_task_body) return;
  for (ObjClassId id : {OBJ_POLYNOMIAL, OBJ_RATIONAL, OBJ_STRING, OBJ_LIST, OBJ_COMPLEX, OBJ_MATRIX}) SweepClass(id);
}

// Concatenates copies of both operands' elements.
List* ListAdd(const List* a, const List* b) {
  List* r = ListDef("", a->length + b->length);
  for (int k = 0; k < a->length; ++k) ListSetObject(r, k + 1, a->classes[k], &a->elements[k]);
  for (int k = 0; k < b->length; ++k) ListSetObject(r, a->length + k + 1, b->classes[k], &b->elements[k]);
  return r;
}

// The total is worked in long, and one above the Integer range is refused. n = 0 gives an empty
// list. Each of the n copies goes in with ListPut.
List* ListMul(const List* l, int n) {
  if (n < 0) ListFail("ListMul()", "multiplier must be >= 0", l);
  long total = static_cast<long>(l->length) * n;
  if (total > 0x7fffffffL) ListFail("ListMul()", "multiplier must be >= 0", l);
  List* r = ListDef("", static_cast<int>(total));
  for (int k = 1; k <= n; ++k) ListPut(r, (k - 1) * l->length + 1, l);
  return r;
}

// lengths gives the size of each level. Depth 1 fills Integer zeros. Deeper, one inner template is
// copied into each slot and then released, so depth 2 with {2, 3} gives {{0,0,0},{0,0,0}}.
List* ListMakeList2(int depth, const int* lengths) {
  if (depth < 1) ListDepthFail("ListMakeList2()");
  List* r = ListDef("", lengths[0]);
  if (depth == 1) {
    for (int k = 0; k < r->length; ++k) ListSetElement(r, k + 1, CLS_INTEGER, SymbolValue{.i = 0});
    return r;
  }
  List* inner = ListMakeList2(depth - 1, lengths + 1);
  for (int k = 0; k < r->length; ++k) ListSetElement(r, k + 1, CLS_LIST, SymbolValue{.list = inner});
  ListUndef(inner);
  return r;
}

// ---- comparisons --------------------------------------------------------------------------

static bool MatricesEqual(const Matrix* a, const Matrix* b, const List* la, const List* lb) {
  if (a->cls != b->cls || a->rows != b->rows || a->cols != b->cols) return false;
  long n = MatCount(a);
  switch (a->cls) {
    case MAT_REAL:
      for (long k = 0; k < n; ++k)
        if (a->real[k] != b->real[k]) return false;
      return true;
    case MAT_COMPLEX:
      for (long k = 0; k < n; ++k)
        if (a->comp[k].re != b->comp[k].re || a->comp[k].im != b->comp[k].im) return false;
      return true;
    case MAT_POLY: case MAT_CPOLY:
      RequireHook(g_list_element_hooks.poly_equal != nullptr, "ListIsElemEqual()", la);
      for (long k = 0; k < n; ++k)
        if (!g_list_element_hooks.poly_equal(a->poly[k], b->poly[k])) return false;
      return true;
    default:
      RequireHook(g_list_element_hooks.rat_equal != nullptr, "ListIsElemEqual()", lb);
      for (long k = 0; k < n; ++k)
        if (!g_list_element_hooks.rat_equal(a->rat[k], b->rat[k])) return false;
      return true;
  }
}

// Different classes never match, so Integer 1 and Real 1.0 are unequal. Two empty slots are equal.
// Nested lists compare by recursion.
int ListIsElemEqual(const List* a, const List* b, int i) {
  if (i < 1 || i > a->length || i > b->length) ListFail("ListIsElemEqual()", "Incorrect length", a, b);
  int ca = a->classes[i - 1], cb = b->classes[i - 1];
  if (ca != cb) return 0;
  const SymbolValue& x = a->elements[i - 1];
  const SymbolValue& y = b->elements[i - 1];
  switch (ca) {
    case CLS_UNKNOWN: return 1;
    case CLS_STRING: return kxStringCompare(static_cast<const kxString*>(x.obj), static_cast<const kxString*>(y.obj)) == 0;
    case CLS_INTEGER: return x.i == y.i;
    case CLS_REAL: return x.d == y.d;
    case CLS_COMPLEX: {
      auto* p = static_cast<const Complex*>(x.obj);
      auto* q = static_cast<const Complex*>(y.obj);
      return p->re == q->re && p->im == q->im;
    }
    case CLS_POLYNOMIAL:
      RequireHook(g_list_element_hooks.poly_equal != nullptr, "ListIsElemEqual()", a);
      return g_list_element_hooks.poly_equal(x.poly, y.poly) ? 1 : 0;
    case CLS_RATIONAL:
      RequireHook(g_list_element_hooks.rat_equal != nullptr, "ListIsElemEqual()", a);
      return g_list_element_hooks.rat_equal(x.rat, y.rat) ? 1 : 0;
    case CLS_MATRIX: case CLS_ARRAY: case CLS_INDEX: return MatricesEqual(x.mat, y.mat, a, b) ? 1 : 0;
    case CLS_LIST: return ListIsEqual(x.list, y.list);
    default: ListClassFail("ListIsElemEqual()", a, b);
  }
}

// Lists of different lengths are unequal at once, and the first unequal element ends the scan.
int ListIsEqual(const List* a, const List* b) {
  if (a->length != b->length) return 0;
  for (int i = 1; i <= a->length; ++i)
    if (!ListIsElemEqual(a, b, i)) return 0;
  return 1;
}

int ListIsNotEqual(const List* a, const List* b) { return !ListIsEqual(a, b); }

static bool IsNumber(int cls) { return cls == CLS_INTEGER || cls == CLS_REAL; }
// Integers are widened to double, so mixed Integer and Real pairs compare by value.
static double NumberOf(int cls, const SymbolValue& v) { return cls == CLS_INTEGER ? v.i : v.d; }

// "==" and "!=" use elementwise equality and accept any class. The other operators need Integer or
// Real on both sides; "||" and "&&" treat nonzero as true. The partly filled result is released
// before a class failure.
Matrix* ListCompareElem(const List* a, const List* b, const char* op) {
  if (a->length != b->length) ListFail("ListCompareElem()", "Mismatch length", a, b);
  static const char* const kOps[] = {"==", "!=", ">", ">=", "<", "<=", "||", "&&"};
  int which = -1;
  for (int k = 0; k < 8; ++k)
    if (std::strcmp(op, kOps[k]) == 0) which = k;
  if (which < 0) ListFail("ListCompareElem()", OBJ_MSG_INCORRECT_OPERATOR, a, b);
  Matrix* r = MatDef("", 1, a->length);
  for (int k = 1; k <= a->length; ++k) {
    bool v = false;
    if (which <= 1) {
      v = ListIsElemEqual(a, b, k) != 0;
      if (which == 1) v = !v;
    } else {
      int ca = a->classes[k - 1], cb = b->classes[k - 1];
      if (!IsNumber(ca) || !IsNumber(cb)) {
        MatUndef(r);
        ListFail("ListCompareElem()", "Incorrect class element", a, b);
      }
      double x = NumberOf(ca, a->elements[k - 1]), y = NumberOf(cb, b->elements[k - 1]);
      switch (which) {
        case 2: v = x > y; break;
        case 3: v = x >= y; break;
        case 4: v = x < y; break;
        case 5: v = x <= y; break;
        case 6: v = x != 0 || y != 0; break;
        default: v = x != 0 && y != 0; break;
      }
    }
    r->real[k - 1] = v ? 1.0 : 0.0;
  }
  return r;
}

// The value is wrapped in a one-element list and repeated to l's length, then compared element by
// element. If the comparison leaves by exception, the repeated list is released and the exception
// is rethrown.
Matrix* ListCompareElem2(const List* l, int cls, SymbolValue value, const char* op) {
  if (!IsListClass(cls)) ListClassFail("ListCompareElem2()", l);
  List* one = ListElementsDef({ListItem{cls, value}});
  List* repeated = ListMul(one, l->length);
  ListUndef(one);
  Matrix* r = nullptr;
  try {
    r = ListCompareElem(l, repeated, op);
  } catch (...) {
    ListUndef(repeated);
    throw;
  }
  ListUndef(repeated);
  return r;
}

// Every element must be a number. A result entry is 1 for zero or NaN, and 0 otherwise.
Matrix* ListNotElem(const List* l) {
  for (int k = 0; k < l->length; ++k)
    if (!IsNumber(l->classes[k])) ListFail("ListNotElem()", "Incorrect class element", l);
  Matrix* r = MatDef("", 1, l->length);
  for (int k = 0; k < l->length; ++k) {
    double x = NumberOf(l->classes[k], l->elements[k]);
    r->real[k] = (x == 0 || std::isnan(x)) ? 1.0 : 0.0;
  }
  return r;
}

// Compares class codes only, never values. equal selects matching or non-matching positions.
static Matrix* ClassCompare(const List* l, int code, bool equal) {
  Matrix* r = MatDef("", 1, l->length);
  for (int k = 0; k < l->length; ++k) r->real[k] = ((l->classes[k] == code) == equal) ? 1.0 : 0.0;
  return r;
}

Matrix* ListClassEqual(const List* l, int code) { return ClassCompare(l, code, true); }
Matrix* ListClassNotEqual(const List* l, int code) { return ClassCompare(l, code, false); }

// ---- display ------------------------------------------------------------------------------

std::string ListDisplayText(const List* l) {
  std::string text = "{";
  char buffer[COMP_TEXT_SIZE];
  for (int k = 0; k < l->length; ++k) {
    if (k > 0) text += ", ";
    const SymbolValue& v = l->elements[k];
    switch (l->classes[k]) {
      case CLS_STRING: {
        const char* t = static_cast<const kxString*>(v.obj)->text;
        text += "\"";
        text += t ? t : "";
        text += "\"";
        break;
      }
      case CLS_INTEGER: text += std::to_string(v.i); break;
      case CLS_REAL: text += RealToText(v.d, buffer, "%G"); break;
      case CLS_COMPLEX: text += CompToText(static_cast<const Complex*>(v.obj), buffer, "%G"); break;
      case CLS_POLYNOMIAL: text += "POLYNOMIAL"; break;
      case CLS_RATIONAL: text += "RATIONAL"; break;
      case CLS_MATRIX: text += "MATRIX"; break;
      case CLS_ARRAY: text += "ARRAY"; break;
      case CLS_INDEX: text += "INDEX"; break;
      case CLS_LIST: text += ListDisplayText(v.list); break;
      default: text += "UNDEF"; break;
    }
  }
  text += "}";
  return text;
}

// An unnamed list prints as "ans".
void ListPrint(const List* l, FILE* fp) {
  const char* name = ObjName(l->name);
  fprintf(fp, "%s = %s\n", name[0] ? name : "ans", ListDisplayText(l).c_str());
}
