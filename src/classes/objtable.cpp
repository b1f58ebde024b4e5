#include "classes/objtable.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/options.h"
#include "core/errors.h"

int ObjEnvLimit(const char* variable, int default_value) {
  const char* text = std::getenv(variable);
  if (text == nullptr) return default_value;
  long value = std::strtol(text, nullptr, 10);  // no digits: 0
  if (value < 0) return default_value;
  if (value > 0x7fffffffL) value = 0x7fffffffL;
  return static_cast<int>(value);
}

char* StrSave(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(emalloc(n));
  std::memcpy(copy, text, n);
  return copy;
}

// Name buffers hold at least OBJ_NAME_MIN bytes, so that a pooled record
// renamed between short names (a variable's name, "ans", the empty name of a
// temporary) keeps its buffer and a loop does not call the heap.
char* ObjNameAlloc(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  char* name = static_cast<char*>(emalloc(n + 1 > OBJ_NAME_MIN ? n + 1 : OBJ_NAME_MIN));
  std::memcpy(name, text, n + 1);
  return name;
}

void ObjSetNameField(char*& name, const char* text) {
  if (rt_task_body) return;
  if (text == nullptr) text = "";
  if (text[0] == '\0' && name != nullptr) {  // temporaries: nearly every record made
    name[0] = '\0';
    return;
  }
  size_t n = std::strlen(text);
  if (name != nullptr && (n < OBJ_NAME_MIN || std::strlen(name) >= n)) {
    std::memcpy(name, text, n + 1);
    return;
  }
  if (name != nullptr) efree(name);
  name = ObjNameAlloc(text);
}

void ObjNameNewSlow(char*& name, bool from_pool, const char* text) {
  if (from_pool && name != nullptr) {
    ObjSetNameField(name, text);
    return;
  }
  name = ObjNameAlloc(text);
}

std::string ObjErrorText(const ObjContext& context, const char* message, const std::string& descriptions,
                         const char* function) {
  std::string text = "\n";
  if (context.empty()) {
    text += message;
    text += descriptions;
  } else {
    text += context.text;
    text += " : ";
    text += message;
  }
  text += " in ";
  text += function;
  text += ".\n";
  return text;
}

void ObjReportEmit(const std::string& text, bool jump, const std::function<void()>& log_records) {
  if (rt_running) rt_stop();
  fputs(text.c_str(), stderr);
  fflush(stderr);
  fputc(7, stdout);
  fflush(stdout);
  if (g_opt.withlog) {
    log_append((text + "\n").c_str(), true);
    if (log_records) log_records();
  }
  if (jump) error_jump();
}

std::string ObjCannotOpenFileText(const char* file) { return std::string(OBJ_MSG_CANNOT_OPEN_FILE) + " " + file; }

ObjContext::ObjContext(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
}

namespace {
std::array<ObjClassHooks, OBJ_CLASS_COUNT> g_class_hooks{};
std::vector<std::array<void*, OBJ_CLASS_COUNT>> g_mark_stack;

// The sweeps of the registered tables in sweep order (Rational, Polynomial, List,
// String, Complex, Matrix), rebuilt at each registration: every assignment runs
// them, and unregistered classes then cost nothing.
constexpr ObjClassId kSweepOrder[] = {OBJ_RATIONAL, OBJ_POLYNOMIAL, OBJ_LIST, OBJ_STRING, OBJ_COMPLEX, OBJ_MATRIX};
struct SweepEntry {
  void (*sweep)();
  const void* tail_field;   // the table's `Rec* tail`
  const void* head_field;   // the table's `Rec* head`
  const void* floor_field;  // the table's `Rec* floor`
  size_t flag_offset;
  size_t flag_size;         // 2 or 4, else the table is never taken as idle
  unsigned bit;             // 1 << the table's class
};
SweepEntry g_sweeps[OBJ_CLASS_COUNT];
int g_sweep_count = 0;
int g_sweep_index[OBJ_CLASS_COUNT] = {-1, -1, -1, -1, -1, -1};  // by class; -1: not registered
// Classes that take marks but have no sweep: always busy for ObjBusyTables.
unsigned g_unswept_marking = 0;

// Stand-ins for a class registered without a view: a tail that is not the head and
// a flag width that no record has.
const char g_no_table[2] = {};
const char* const g_no_tail = &g_no_table[0];
const char* const g_no_head = &g_no_table[1];
const char* const g_no_floor = nullptr;

const char* record_at(const void* field) {
  const char* r;
  std::memcpy(&r, field, sizeof r);
  return r;
}

// True when the table's sweep would release nothing: its tail is its head, its
// floor or a mark.
inline bool table_idle(const SweepEntry& e) {
  const char* tail = record_at(e.tail_field);
  if (tail == record_at(e.head_field) || tail == record_at(e.floor_field)) return true;
  if (e.flag_size == sizeof(int32_t)) {
    int32_t f;
    std::memcpy(&f, tail + e.flag_offset, sizeof f);
    return f == OBJ_MARK;
  }
  if (e.flag_size == sizeof(int16_t)) {
    int16_t f;
    std::memcpy(&f, tail + e.flag_offset, sizeof f);
    return f == OBJ_MARK;
  }
  return false;
}
}  // namespace

ObjPinSource g_obj_pin_source;
bool g_obj_pins_current = false;
std::vector<const void*> g_obj_pins;

ObjPinSource ObjSetPinSource(const ObjPinSource& source) {
  ObjPinSource previous = g_obj_pin_source;
  g_obj_pin_source = source;
  g_obj_pins_current = false;
  return previous;
}

void ObjCollectPins() {
  g_obj_pins.clear();
  if (g_obj_pin_source.collect) g_obj_pin_source.collect(g_obj_pins);
  g_obj_pins_current = true;
}

void ObjRegisterClass(ObjClassId id, const ObjClassHooks& hooks) {
  g_class_hooks[id] = hooks;
  g_sweep_count = 0;
  g_unswept_marking = 0;
  for (ObjClassId k : kSweepOrder) {
    const unsigned bit = 1u << k;
    if (g_class_hooks[k].sweep) {
      g_sweep_index[k] = g_sweep_count;
      const ObjSweepView& v = g_class_hooks[k].view;
      g_sweeps[g_sweep_count++] =
          v.tail_field ? SweepEntry{g_class_hooks[k].sweep, v.tail_field, v.head_field,
                                    v.floor_field ? v.floor_field : &g_no_floor, v.flag_offset, v.flag_size, bit}
                       : SweepEntry{g_class_hooks[k].sweep, &g_no_tail, &g_no_head, &g_no_floor, 0, 0, bit};
    } else {
      g_sweep_index[k] = -1;
      if (g_class_hooks[k].push_mark) g_unswept_marking |= bit;
    }
  }
}

void SweepClass(ObjClassId id) {
  if (g_class_hooks[id].sweep) g_class_hooks[id].sweep();
}

void SweepTemporaries() {
  if (rt_task_body) return;
  // Most statements make no object of most classes: such a table ends at its head
  // or at the current call's mark, and its sweep would stop at once.
  const int n = g_sweep_count;
  for (int k = 0; k < n; ++k)
    if (!table_idle(g_sweeps[k])) g_sweeps[k].sweep();
}

void PushClassMarks() {
  std::array<void*, OBJ_CLASS_COUNT> marks{};
  for (ObjClassId id : {OBJ_STRING, OBJ_COMPLEX, OBJ_MATRIX, OBJ_POLYNOMIAL, OBJ_RATIONAL, OBJ_LIST})
    if (g_class_hooks[id].push_mark) marks[id] = g_class_hooks[id].push_mark();
  g_mark_stack.push_back(marks);
}

void PopClassMarks() {
  if (g_mark_stack.empty()) return;
  std::array<void*, OBJ_CLASS_COUNT> marks = g_mark_stack.back();
  g_mark_stack.pop_back();
  for (ObjClassId id : {OBJ_LIST, OBJ_RATIONAL, OBJ_POLYNOMIAL, OBJ_MATRIX, OBJ_COMPLEX, OBJ_STRING})
    if (marks[id] != nullptr && g_class_hooks[id].undef_from) g_class_hooks[id].undef_from(marks[id]);
}

bool ObjTableIdle(ObjClassId id) {
  const int k = g_sweep_index[id];
  return k < 0 ? g_class_hooks[id].push_mark == nullptr : table_idle(g_sweeps[k]);
}

// Every call asks: the registered tables only, in sweep order.
unsigned ObjBusyTables() {
  unsigned busy = g_unswept_marking;
  const int n = g_sweep_count;
  for (int k = 0; k < n; ++k)
    if (!table_idle(g_sweeps[k])) busy |= g_sweeps[k].bit;
  return busy;
}

void* ObjPushMark(ObjClassId id) {
  return g_class_hooks[id].push_mark ? g_class_hooks[id].push_mark() : nullptr;
}

void ObjUnmarkFrom(ObjClassId id, void* mark) {
  if (mark && g_class_hooks[id].unmark_from) g_class_hooks[id].unmark_from(mark);
}

bool ObjReleaseMark(ObjClassId id, void* mark) {
  return mark && g_class_hooks[id].release_mark && g_class_hooks[id].release_mark(mark);
}

ObjMarkSet ObjPushMarks() {
  ObjMarkSet set;
  for (ObjClassId id : {OBJ_STRING, OBJ_COMPLEX, OBJ_MATRIX, OBJ_POLYNOMIAL, OBJ_RATIONAL, OBJ_LIST})
    set.marks[id] = ObjPushMark(id);
  return set;
}

// A mark that cannot be kept as a spare stays linked as a temporary: the next
// sweep of the enclosing level frees it.
void ObjReturnMarks(const ObjMarkSet& set) {
  for (ObjClassId id : {OBJ_LIST, OBJ_RATIONAL, OBJ_POLYNOMIAL, OBJ_MATRIX, OBJ_COMPLEX, OBJ_STRING}) {
    ObjUnmarkFrom(id, set.marks[id]);
    ObjReleaseMark(id, set.marks[id]);
  }
}
