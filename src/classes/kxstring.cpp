/*
 * Keeps String records, creates and recycles them, reports errors about them, and runs the text
 * operations, which count positions from 1. kxStringTable pools spare records by length.
 * kxStringDef is the one place new records come from: every constructor and every operation that
 * returns a String goes through it, so each result is linked into the table and flagged
 * OBJ_TEMPORARY. kxStringUndef puts a record back in its pool slot, or frees it through
 * kxStringDestroy when it is too long or its slot is full. Range and index subscripts list their
 * positions first and then Gather or Scatter them, and kxStringAssign either swaps a temporary
 * source in or copies a named one.
 */
#include "classes/kxstring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "classes/matrix.h"
#include "core/errors.h"

// Table of live String records and of spare records pooled by slot. Its head is set up by
// kxStringInit.
ObjTable<kxString> kxStringTable;
// Stays null until another module installs it. The reporter calls it only when that module is
// present and the report has no context.
void (*g_kxstring_log_record)(const kxString* s) = nullptr;
kxString* TOP_KXSTRING = nullptr;
// Longest length a record may have and still be pooled. It is 1000 until kxStringInit reads
// STRING_LENGTH_MAX from the environment.
int STRING_LENGTH_MAX = 1000;

// ---- table ------------------------------------------------------------------

// Call marks: an empty String, kept as a spare between calls.
static void* kxStringPushMark() {
  // The mark is a fresh empty String built by the factory passed to PushMark, so creating a mark
  // always creates one record.
  return kxStringTable.PushMark([] { return kxStringEmpty(); });
}
static bool kxStringReleaseMark(void* mark) {
  return kxStringTable.ReleaseMark(static_cast<kxString*>(mark));
}

// Runs only once: the check sits under the table mutex, so later calls return at once. kxStringDef
// calls it first, so the first String created sets up the table without a separate start-up step.
// The head is a sentinel marked OBJ_MARK. Both limits default to 1000 when the environment gives
// none.
void kxStringInit() {
  ObjLock lock(ObjTableMutex());
  if (kxStringTable.initialised()) return;
  auto* head = static_cast<kxString*>(emalloc(sizeof(kxString)));
  *head = kxString{};
  head->name = ObjNameAlloc("TOP_KXSTRING");
  head->flag = OBJ_MARK;
  head->text = StrSave("TOP_KXSTRING");
  // The sentinel's length matches its 12-character text.
  head->length = 12;
  kxStringTable.head = kxStringTable.tail = TOP_KXSTRING = head;
  kxStringTable.table_max = ObjEnvLimit("STRING_TABLE_MAX", 1000);
  STRING_LENGTH_MAX = ObjEnvLimit("STRING_LENGTH_MAX", 1000);
  ObjClassHooks hooks;
  hooks.view = kxStringTable.View();
  hooks.sweep = kxStringSweep;
  hooks.push_mark = kxStringPushMark;
  hooks.release_mark = kxStringReleaseMark;
  hooks.unmark_from = [](void* mark) { kxStringUnmarkFrom(static_cast<kxString*>(mark)); };
  hooks.undef_from = [](void* mark) { kxStringUndefFrom(static_cast<kxString*>(mark)); };
  ObjRegisterClass(OBJ_STRING, hooks);
}

// Maps a length to its pool slot. An undefined record (length -1) goes to slot 0, and length 5
// goes to slot 6.
static size_t Slot(int length) { return static_cast<size_t>(length + 1); }

void kxStringLink(kxString* s) { kxStringTable.Link(s); }

kxString* kxStringPoolGet(int length) {
  // Lengths above STRING_LENGTH_MAX have no slot. The null result makes kxStringDef build a fresh
  // record.
  if (length > STRING_LENGTH_MAX) return nullptr;
  return kxStringTable.PoolGet(Slot(length));
}

void kxStringPoolPut(kxString* s) { kxStringTable.PoolPut(s, Slot(s->length)); }

// First looks for a pooled record of exactly this length, whose text block already fits. Failing
// that, it takes a spare from slot 0 or allocates a zeroed record, and gives it a new block of
// length + 1 bytes, or no block when length is -1. For example, length 3 with no pooled length-3
// record ends with a 4-byte block whose byte 3 is zero.
kxString* kxStringDef(const char* name, int length) {
  kxStringInit();
  // rt_task_body is read before the lock. When it is set, the record's name is left as it is.
  bool task = rt_task_body;
  // -1 is accepted and makes an undefined record with no text. Anything lower is reported as a bad
  // size.
  if (length < -1) kxStringError("kxStringDef()", OBJ_MSG_BAD_SIZE, nullptr, nullptr, true);
  ObjLock lock(ObjTableMutex());
  kxString* s = kxStringPoolGet(length);
  bool from_pool = s != nullptr;
  if (s == nullptr) {
    s = kxStringPoolGet(-1);
    from_pool = s != nullptr;
    if (s == nullptr) {
      s = static_cast<kxString*>(emalloc(sizeof(kxString)));
      *s = kxString{};
    }
    // Any block the reused record still carries is freed, because its size is not known to match
    // this length.
    if (s->text) efree(s->text);
    s->text = length >= 0 ? static_cast<char*>(emalloc(static_cast<size_t>(length) + 1)) : nullptr;
  }
  // The terminator is rewritten even for a pooled record. An undefined record has no text, so it
  // is skipped.
  if (s->text) s->text[length] = '\0';
  kxStringLink(s);
  s->length = length;
  s->flag = OBJ_TEMPORARY;
  if (!task) ObjNameNew(s->name, from_pool, name);
  return s;
}

// A default record with length -1 and no name. Reports about a failed unlink describe this record
// instead of the one passed in. Because its length is -1, the log hook skips it.
static const kxString* EmptyForReport() {
  static kxString empty;
  return &empty;
}

// Frees both blocks and clears the fields before releasing the record itself.
static void FreeRecord(kxString* s) {
  if (s->text) efree(s->text);
  if (s->name) efree(s->name);
  *s = kxString{};
  efree(s);
}

// Removes the record from the table and frees it completely. A record the table does not hold is
// reported with jump set.
void kxStringDestroy(kxString* s) {
  ObjLock lock(ObjTableMutex());
  if (!kxStringTable.Unlink(s))
    kxStringError("kxStringDestroy()", OBJ_MSG_DUPLICATE_DESTROYING, EmptyForReport(), nullptr, true);
  FreeRecord(s);
}

// Records longer than STRING_LENGTH_MAX, or whose slot is already full, are freed outright. All
// others are unlinked and pooled with their text block kept, so a later kxStringDef of the same
// length can reuse it.
void kxStringUndef(kxString* s) {
  ObjLock lock(ObjTableMutex());
  if (s->length > STRING_LENGTH_MAX || kxStringTable.SlotFull(Slot(s->length))) {
    kxStringDestroy(s);
    return;
  }
  if (!kxStringTable.Unlink(s))
    kxStringError("kxStringUndef()", "Duplicate undefing", EmptyForReport(), nullptr, true);
  s->flag = OBJ_TEMPORARY;
  kxStringPoolPut(s);
}

// Sweep calls kxStringUndef on each record it releases, so swept Strings return to the pool by the
// same rules.
void kxStringSweep() { kxStringTable.Sweep(kxStringUndef); }
void kxStringUnmarkFrom(kxString* s) { kxStringTable.UnmarkFrom(s); }
void kxStringUndefFrom(kxString* s) { kxStringTable.UndefFrom(s, kxStringUndef); }

// ---- reporter -------------------------------------------------------------------

static std::string Describe(const char* lead, const kxString* s) {
  // snprintf cuts a name that is too long for the buffer instead of overrunning it.
  char text[OBJ_CONTEXT_SIZE + 64];
  const char* name = ObjName(s->name);
  // An unnamed record is shown by length only, for example " for '(length=3)'".
  if (name[0])
    snprintf(text, sizeof text, " %s '%s(length=%d)'", lead, name, s->length);
  else
    snprintf(text, sizeof text, " %s '(length=%d)'", lead, s->length);
  return text;
}

// Each given record adds one description, led by "for" for the first and "and" for the second.
// ObjErrorText then combines them with the context, message and function name.
std::string kxStringErrorText(const char* function, const char* message, const kxString* first, const kxString* second,
                              const ObjContext& context) {
  std::string descriptions;
  if (first) descriptions += Describe("for", first);
  if (second) descriptions += Describe("and", second);
  return ObjErrorText(context, message, descriptions, function);
}

void kxStringError(const char* function, const char* message, const kxString* first, const kxString* second, bool jump,
                   const ObjContext& context) {
  // Handed to ObjReportEmit to run when the report is emitted. It writes the involved records to
  // the log only when there is no context and the hook is installed, and it skips undefined
  // records.
  auto log_records = [&] {
    if (!context.empty() || g_kxstring_log_record == nullptr) return;
    for (const kxString* s : {first, second})
      if (s && s->length != -1) g_kxstring_log_record(s);
  };
  ObjReportEmit(kxStringErrorText(function, message, first, second, context), jump, log_records);
}

void kxStringFail(const ObjContext& context, const char* function, const char* message, const kxString* first,
                  const kxString* second) {
  kxStringError(function, message, first, second, true, context);
  error_jump();  // not reached: the report above already left
}

// File-local shorthand for a report with jump set and no context, for callers that give no
// context.
[[noreturn]] static void Fail(const char* function, const char* message, const kxString* first,
                              const kxString* second = nullptr) {
  kxStringError(function, message, first, second, true);
  error_jump();
}

// ---- constructors ----------------------------------------------------------------------

static kxString* FromBytes(const char* bytes, int n) {
  kxString* s = kxStringDef("", n);
  if (n > 0) std::memcpy(s->text, bytes, static_cast<size_t>(n));
  return s;
}

// A null pointer gives an empty String, not an undefined one. The length is checked against the
// limit in size_t, before it is narrowed to int.
kxString* kxStringFromText(const char* text) {
  if (text == nullptr) return kxStringEmpty();
  const size_t n = std::strlen(text);
  if (n > static_cast<size_t>(KX_STRING_LENGTH_LIMIT)) Fail("kxStringFromText()", OBJ_MSG_LENGTH_CONFLICT, nullptr);
  return FromBytes(text, static_cast<int>(n));
}

// The copy has the source's length, so duplicating an undefined String gives another undefined
// record with no text.
kxString* kxStringDup(const kxString* s) {
  kxString* d = kxStringDef("", s->length);
  if (s->length > 0) std::memcpy(d->text, s->text, static_cast<size_t>(s->length));
  return d;
}

kxString* kxStringEmpty() { return kxStringDef("", 0); }
kxString* kxStringOfChar(char c) { return FromBytes(&c, 1); }

// ---- operations -----------------------------------------------------------------------------

static int Len(const kxString* s) { return s->length < 0 ? 0 : s->length; }
// Undefined text reads as "", so comparing or printing an undefined String behaves as it would for
// the empty String.
static const char* Text(const kxString* s) { return s->text ? s->text : ""; }

// Only length -1 counts as undefined. An empty String passes.
void kxStringCheckDefined(const kxString* s, const char* function) {
  if (s->length == -1) Fail(function, "Undefined string", s);
}

// Writes in place and requires 1 <= i <= length. An undefined String has length -1, so every i is
// refused. The report's context shows the name, length, index and character.
void kxStringSetChar(kxString* s, int i, char c) {
  if (i < 1 || i > s->length) {
    kxStringFail(ObjContext("%s(%d)(%d) = %c", ObjName(s->name), s->length, i, c), "kxStringSetChar()",
                 OBJ_MSG_INDEX_NOT_APPROPRIATE, s);
  }
  s->text[i - 1] = c;
}

// Returns a new one-character String. The source is not changed.
kxString* kxGetStringElem(const kxString* s, int i) {
  if (i < 1 || i > s->length) Fail("kxGetStringElem()", "Index is out ouf range", s);
  return kxStringOfChar(s->text[i - 1]);
}

// c must be exactly one character long. Both records appear in the report.
void kxStringSetElem(kxString* s, int i, const kxString* c) {
  if (i < 1 || i > s->length || c->length != 1) Fail("kxStringSetElem()", "Index is out ouf range", s, c);
  s->text[i - 1] = c->text[0];
}

// Copies positions i to j inclusive. An empty cut (i > j) is refused, and Cut of "hello" from 2 to
// 4 gives "ell".
kxString* kxStringCut(const kxString* s, int i, int j) {
  if (i < 1 || i > j || j > s->length) Fail("kxStringCut()", OBJ_MSG_INDEX_OUT_OF_RANGE, s);
  return FromBytes(s->text + (i - 1), j - i + 1);
}

// Overwrites in place, and t must fit: i + Len(t) - 1 <= length, summed in long so a large i
// cannot wrap. With length 5 and i = 4, a t of length 2 ends at 5 and fits, while length 3 ends at
// 6 and is refused.
void kxStringPut(kxString* s, int i, const kxString* t) {
  if (i < 1 || static_cast<long>(i) + Len(t) - 1 > s->length) Fail("kxStringPut()", OBJ_MSG_LENGTH_CONFLICT, s, t);
  if (Len(t) > 0) std::memcpy(s->text + (i - 1), t->text, static_cast<size_t>(t->length));
}

// Positions of a range first:step:last, as the ramp constructor lists them.
// A range is judged by its ends before a position is listed, so one reaching
// far outside the text is refused without being built.
static std::vector<int> RangePositions(const kxString* s, int first, int last, int step, const kxString* t,
                                       const char* function) {
  // A series only rises or only falls, so every position lies between its two ends. If it lists n
  // positions, end = first + (n - 1) * step, worked in long. For example, first 5, step -2 and n 3
  // give end 1, so 5, 3 and 1 are accepted only when both 1 and 5 lie within the text.
  const long n = MatRampCount(first, last, step);
  const long end = first + (n - 1) * static_cast<long>(step);
  if (n > 0 && (std::min<long>(first, end) < 1 || std::max<long>(first, end) > s->length))
    Fail(function, OBJ_MSG_NOT_SUITABLE_INDEX, s, t);
  // With n = 0 nothing is checked and the list is empty.
  std::vector<int> positions(static_cast<size_t>(n));
  for (long k = 0; k < n; ++k) positions[static_cast<size_t>(k)] = static_cast<int>(first + k * static_cast<long>(step));
  return positions;
}

// A value truncated toward zero to an Integer; NaN and values beyond the
// Integers give 0, which is never a position.
static int TruncatedInteger(double v) {
  // The negated comparison also catches NaN, because every comparison with NaN is false. Inside
  // the range the cast truncates, so 3.9 becomes 3 and -2.7 becomes -2.
  if (!(std::fabs(v) < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

static std::vector<int> IndexPositions(const kxString* s, const Matrix* index, const char* function) {
  // Only real matrices with at most one row are accepted. The entries are truncated here, and any
  // that fall outside are refused later by Gather or Scatter.
  if (index->cls != MAT_REAL || index->rows > 1) Fail(function, OBJ_MSG_NOT_SUITABLE_INDEX, s);
  std::vector<int> positions;
  for (long k = 0, n = MatCount(index); k < n; ++k) positions.push_back(TruncatedInteger(index->real[k]));
  return positions;
}

// Every position is checked before anything is allocated, so a bad index creates no record.
// Repeats are allowed: "abc" gathered at 3, 1, 1 gives "caa".
static kxString* Gather(const kxString* s, const std::vector<int>& positions, const char* function) {
  for (int p : positions)
    if (p < 1 || p > s->length) Fail(function, OBJ_MSG_NOT_SUITABLE_INDEX, s);
  kxString* r = kxStringDef("", static_cast<int>(positions.size()));
  for (size_t k = 0; k < positions.size(); ++k) r->text[k] = s->text[positions[k] - 1];
  return r;
}

// Positions are checked first, then t's length must equal the number of positions. If a position
// appears twice, the later character of t is the one that stays.
static void Scatter(kxString* s, const std::vector<int>& positions, const kxString* t, const char* function) {
  for (int p : positions)
    if (p < 1 || p > s->length) Fail(function, OBJ_MSG_NOT_SUITABLE_INDEX, s, t);
  if (static_cast<size_t>(Len(t)) != positions.size()) Fail(function, OBJ_MSG_LENGTH_CONFLICT, s, t);
  for (size_t k = 0; k < positions.size(); ++k) s->text[positions[k] - 1] = t->text[k];
}

kxString* kxStringGetSubString(const kxString* s, int first, int last, int step) {
  // Steps 0 and 1 with ascending ends take the contiguous path through kxStringCut. Descending
  // ends, other steps and empty ascending ranges go through RangePositions.
  if ((step == 0 || step == 1) && first <= last) return kxStringCut(s, first, last);
  return Gather(s, RangePositions(s, first, last, step, nullptr, "kxStringGetSubString()"), "kxStringGetSubString()");
}

kxString* kxStringGetSubString2(const kxString* s, const Matrix* index) {
  return Gather(s, IndexPositions(s, index, "kxStringGetSubString2()"), "kxStringGetSubString2()");
}

void kxStringSetSubString(kxString* s, int first, int last, int step, const kxString* t) {
  // An ascending cut is the series with step 1.
  if ((step == 0 || step == 1) && first <= last) step = 1;
  // As in every other case, t must have exactly one character per listed position.
  Scatter(s, RangePositions(s, first, last, step, t, "kxStringSetSubString()"), t, "kxStringSetSubString()");
}

void kxStringSetSubString2(kxString* s, const Matrix* index, const kxString* t) {
  Scatter(s, IndexPositions(s, index, "kxStringSetSubString2()"), t, "kxStringSetSubString2()");
}

// Two nonempty operands are joined, subject to the length limit. When only one is nonempty it is
// copied. When neither is, the result is undefined only if both are undefined (both lengths -1),
// so empty joined with undefined gives empty.
kxString* kxStringAdd(const kxString* a, const kxString* b) {
  int la = a->length, lb = b->length;
  if (la > 0 && lb > 0) {
    if (static_cast<long>(la) + lb > KX_STRING_LENGTH_LIMIT) Fail("kxStringAdd()", OBJ_MSG_LENGTH_CONFLICT, a, b);
    kxString* r = kxStringDef("", la + lb);
    std::memcpy(r->text, a->text, static_cast<size_t>(la));
    std::memcpy(r->text + la, b->text, static_cast<size_t>(lb));
    return r;
  }
  if (la > 0) return kxStringDup(a);
  if (lb > 0) return kxStringDup(b);
  if (la != 0 && lb != 0) return kxStringDef("", -1);
  return kxStringEmpty();
}

// An undefined s counts as length 0, so repeating it gives an empty String. "ab" repeated 3 times
// has total 6 and is filled by three 2-byte copies.
kxString* kxStringMul(const kxString* s, int n) {
  if (n < 0) Fail("kxStringMul()", "Number must be positive", s);
  if (n == 0) return kxStringEmpty();
  long total = static_cast<long>(Len(s)) * n;
  if (total > KX_STRING_LENGTH_LIMIT) Fail("kxStringMul()", OBJ_MSG_LENGTH_CONFLICT, s);
  kxString* r = kxStringDef("", static_cast<int>(total));
  for (long k = 0; k < total; k += Len(s)) std::memcpy(r->text + k, s->text, static_cast<size_t>(Len(s)));
  return r;
}

// An undefined s gives an undefined result, and the loop never runs.
kxString* kxStringReverse(const kxString* s) {
  kxString* r = kxStringDef("", s->length);
  for (int k = 0; k < s->length; ++k) r->text[k] = s->text[s->length - 1 - k];
  return r;
}

// Returns the first 1-based position of k's single character, or 0 when the character is absent or
// s is empty.
int kxStringIndex(const kxString* s, const kxString* k) {
  if (k->length != 1) Fail("kxStringIndex()", "Keyword is too long", s, k);
  for (int i = 0; i < Len(s); ++i)
    if (s->text[i] == k->text[0]) return i + 1;
  return 0;
}

// Scans from the end, so "abca" searched for "a" gives 4.
int kxStringLastIndex(const kxString* s, const kxString* k) {
  if (k->length != 1) Fail("kxStringLastIndex()", "Keyword is too long", s, k);
  for (int i = Len(s) - 1; i >= 0; --i)
    if (s->text[i] == k->text[0]) return i + 1;
  return 0;
}

// The comparison runs on Text(), so undefined and empty Strings compare equal.
int kxStringEqual(const kxString* a, const kxString* b) { return std::strcmp(Text(a), Text(b)) == 0 ? 1 : 0; }
int kxStringNotEqual(const kxString* a, const kxString* b) { return 1 - kxStringEqual(a, b); }

// strcmp's result is reduced to -1, 0 or 1.
int kxStringCompare(const kxString* a, const kxString* b) {
  int c = std::strcmp(Text(a), Text(b));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Characters are compared as unsigned bytes, one pair per position, and the result holds 1.0 for
// true and 0.0 for false. For example, "abc" < "b" compares each character with "b" and gives [1 0
// 0].
Matrix* kxStringCompareElem(const kxString* a, const kxString* b, const char* op) {
  int la = Len(a), lb = Len(b);
  if (la != lb && la != 1 && lb != 1) Fail("kxStringCompareElem()", "Length mismatch", a, b);
  // A one-character operand is repeated to the other's length (possibly 0).
  int n = la == 1 ? lb : la;
  enum { EQ, NE, LT, GT, LE, GE } kind;
  if (std::strcmp(op, "==") == 0) kind = EQ;
  else if (std::strcmp(op, "!=") == 0) kind = NE;
  else if (std::strcmp(op, "<") == 0) kind = LT;
  else if (std::strcmp(op, ">") == 0) kind = GT;
  else if (std::strcmp(op, "<=") == 0) kind = LE;
  else if (std::strcmp(op, ">=") == 0) kind = GE;
  else
    Fail("kxStringCompareElem()", OBJ_MSG_INCORRECT_OPERATOR, a, b);
  // Built only after the operator is known to be valid.
  Matrix* r = MatDef("", 1, n);
  for (int k = 0; k < n; ++k) {
    unsigned char x = static_cast<unsigned char>(a->text[la == 1 ? 0 : k]);
    unsigned char y = static_cast<unsigned char>(b->text[lb == 1 ? 0 : k]);
    bool v = false;
    switch (kind) {
      case EQ: v = x == y; break;
      case NE: v = x != y; break;
      case LT: v = x < y; break;
      case GT: v = x > y; break;
      case LE: v = x <= y; break;
      case GE: v = x >= y; break;
    }
    r->real[k] = v ? 1.0 : 0.0;
  }
  return r;
}

// Both lengths must already match, and the copy includes the terminator. When both Strings are
// undefined, the destination's block is freed.
void kxStringCopy(kxString* destination, const kxString* source) {
  if (destination->length != source->length) Fail("kxStringCopy()", OBJ_MSG_LENGTH_CONFLICT, destination, source);
  if (source->length == -1) {
    if (destination->text) efree(destination->text);
    destination->text = nullptr;
    return;
  }
  std::memcpy(destination->text, source->text, static_cast<size_t>(source->length) + 1);
}

// Reads as the C library's fgets with room for n characters, but the line
// grows with what is read: a large n costs nothing until the text is there.
kxString* kxStringFgetsStream(FILE* fp, int n) {
  std::string line;
  int c = 0;
  // Reading stops after n characters, after a line end (which is kept), or at end of file. A
  // non-positive n reads nothing.
  while (static_cast<long>(line.size()) < n && (c = getc(fp)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // kxStringFromText measures the line with strlen, so a zero byte read from the stream ends the
  // String there.
  return kxStringFromText(line.c_str());
}

kxString* kxStringGets(int n, FILE* fp) {
  kxString* s = kxStringFgetsStream(fp, n);
  // Only the last character is removed, so a line ending in "\r\n" keeps its "\r". The first
  // record is handed back through kxStringUndef.
  if (s->length > 0 && (s->text[s->length - 1] == '\n' || s->text[s->length - 1] == '\r')) {
    kxString* cut = FromBytes(s->text, s->length - 1);
    kxStringUndef(s);
    return cut;
  }
  return s;
}

// Each entry, in storage order, is truncated to an Integer and then narrowed to a char. NaN or
// entries beyond the Integers become byte 0.
kxString* MatMat2String(const Matrix* m) {
  if (m->cls != MAT_REAL) {
    MatError("MatMat2String()", MAT_MSG_NOT_REAL, m, nullptr, true);
    error_jump();
  }
  long n = MatCount(m);
  if (n > KX_STRING_LENGTH_LIMIT) {
    MatError("MatMat2String()", OBJ_MSG_LENGTH_CONFLICT, m, nullptr, true);
    error_jump();
  }
  kxString* s = kxStringDef("", static_cast<int>(n));
  for (long k = 0; k < n; ++k) s->text[k] = static_cast<char>(TruncatedInteger(m->real[k]));
  return s;
}

int StringFileWrite(const char* text, const char* file) {
  // The name "stdout" writes to standard output, which is flushed and left open. Any other name is
  // opened with "w", so an existing file is truncated.
  bool to_stdout = std::strcmp(file, "stdout") == 0;
  FILE* fp = to_stdout ? stdout : fopen(file, "w");
  if (fp == nullptr) {
    fprintf(stderr, "StringFileWrite(): Can not open %s.\n", file);
    return -1;
  }
  fputs(text, fp);
  if (to_stdout)
    fflush(fp);
  else
    fclose(fp);
  return 0;
}

int kxStringFileWrite(const kxString* s, const char* file) {
  // An undefined String has no text to write, so it is refused first.
  kxStringCheckDefined(s, "kxStringFileWrite()");
  return StringFileWrite(s->text, file);
}

// An unnamed String prints as "ans", and an undefined one prints an empty value.
void kxStringPrint(const kxString* s, FILE* fp) {
  const char* name = ObjName(s->name);
  if (name[0])
    fprintf(fp, "%s = %s\n", name, Text(s));
  else
    fprintf(fp, "ans = %s\n", Text(s));
}

// ---- assignment pattern -------------------------------------------------------------------

void kxStringMove(kxString* destination, kxString* source) {
  if (destination == source) return;
  if (destination->text) efree(destination->text);
  destination->text = source->text;
  destination->length = source->length;
  destination->flag = source->flag;
  source->text = nullptr;
  source->length = -1;
  source->flag = OBJ_TEMPORARY;
}

// Name and table links stay with each record; only text, length and flag change hands.
void kxStringSwap(kxString* a, kxString* b) {
  std::swap(a->text, b->text);
  std::swap(a->length, b->length);
  std::swap(a->flag, b->flag);
}

// The block is reallocated only when the lengths differ; equal lengths reuse the destination's
// block. The copy includes the terminator.
void kxStringCopyAll(kxString* destination, const kxString* source) {
  if (destination->length != source->length) {
    if (destination->text) efree(destination->text);
    destination->text = source->length >= 0 ? static_cast<char*>(emalloc(static_cast<size_t>(source->length) + 1)) : nullptr;
  }
  if (source->length >= 0) std::memcpy(destination->text, source->text, static_cast<size_t>(source->length) + 1);
  destination->length = source->length;
  destination->flag = source->flag;
}

// The destination keeps its own flag. A temporary source is swapped in without copying, and it
// leaves with the destination's old text, flagged temporary so the sweeps that follow can take it.
// A named source is copied. After either path, six classes are swept in the listed order.
void kxStringAssign(kxString* destination, kxString* source) {
  if (destination == source) return;
  int32_t flag = destination->flag;
  if (source->flag == OBJ_TEMPORARY) {
    kxStringSwap(destination, source);
    source->flag = OBJ_TEMPORARY;
  } else {
    kxStringCopyAll(destination, source);
  }
  destination->flag = flag;
  for (ObjClassId id : {OBJ_LIST, OBJ_RATIONAL, OBJ_POLYNOMIAL, OBJ_MATRIX, OBJ_COMPLEX, OBJ_STRING})
    SweepClass(id);
}
