// The object tables shared by every table class (Matrix, Complex, String,
// Polynomial, Rational, List): a doubly linked list of live records behind a
// permanent head sentinel, per-key recycle pools, the sweep of temporaries,
// marks, names and the class error reporter's common steps.
//
// Record requirements (Rec): fields `char* name`, an integral `flag`, and
// `Rec* prev`, `Rec* next`. A record is in exactly one place: linked in the
// table (prev != nullptr, since at least the head precedes it), in a pool slot
// (prev == nullptr, next chains the slot), in the table's spare marks (prev ==
// nullptr, next chains them), or freed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/memory.h"
#include "system/realtime_flags.h"

// ObjFlag: lifetime state of a record. 2 ... 5 mean "held by an owner".
enum : int { OBJ_TEMPORARY = 0, OBJ_MARK = 1 };

// Held values set by owners.
enum : int {
  OBJ_HELD_BY_LIST_STRING = 2, OBJ_HELD_BY_LIST_COMPLEX = 2, OBJ_HELD_BY_LIST_POLY = 4,
  OBJ_HELD_BY_LIST_RAT = 3, OBJ_HELD_BY_LIST_MATRIX = 3, OBJ_HELD_BY_LIST_LIST = 3,
  OBJ_VAR_STRING = 3, OBJ_VAR_COMPLEX = 3, OBJ_VAR_MATRIX = 4, OBJ_VAR_RATIONAL = 4,
  OBJ_VAR_POLYNOMIAL = 5, OBJ_VAR_LIST = 2,
  OBJ_POLY_COEFF_MATRIX = 2, OBJ_RAT_PART = 2, OBJ_RAT_ELEMENT = 2, OBJ_POLY_ELEMENT = 3,
};

constexpr size_t OBJ_CONTEXT_SIZE = 256;

// Report texts that several class modules raise, each through its own reporter.
inline constexpr char OBJ_MSG_BAD_SIZE[] = "Not appropriate column or row number";
inline constexpr char OBJ_MSG_NOT_SUITABLE_INDEX[] = "Not a suitable index";
inline constexpr char OBJ_MSG_INDEX_OUT_OF_RANGE[] = "Index is out of range";
inline constexpr char OBJ_MSG_SIZE_ERROR[] = "Size Error";
inline constexpr char OBJ_MSG_LENGTH_CONFLICT[] = "Confliction of length";
inline constexpr char OBJ_MSG_DUPLICATE_DESTROYING[] = "Duplicate destroying";
inline constexpr char OBJ_MSG_DUPLICATE_UNDEFINING[] = "Duplicate undefining";
inline constexpr char OBJ_MSG_INDEX_NOT_APPROPRIATE[] = "Index is not appropriate";
inline constexpr char OBJ_MSG_INCORRECT_OPERATOR[] = "Incorrect operator";
inline constexpr char OBJ_MSG_NOT_APPROPRIATE_ELEMENT[] = "Not appropriate element";
inline constexpr char OBJ_MSG_CLASS_CONFLICT[] = "Confliction of class";
inline constexpr char OBJ_MSG_SIZE_CONFLICT[] = "Confliction of size";
inline constexpr char OBJ_MSG_FILE_NOT_OPENED[] = "File is not opened";  // a descriptor the file table has not open
inline constexpr char OBJ_MSG_CANNOT_OPEN_FILE[] = "Can't open file";
// "Can't open file <file>": a file that a class's save, print or read cannot open.
std::string ObjCannotOpenFileText(const char* file);

// The one object-table lock: every creation and release of a record of any
// class holds it. Recursive because releasing a container releases its parts.
inline std::recursive_mutex& ObjTableMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// Guard of the object-table lock. The only other thread that touches the tables
// is the real-time task thread, so the lock is taken only while real-time control
// runs; otherwise the interpreter is alone and a lock per record would be pure
// cost. Invariant for real-time control: rt_running is set before the task thread
// starts and cleared once it has stopped touching the tables.
class ObjLock {
 public:
  explicit ObjLock(std::recursive_mutex& mutex)
      : mutex_(rt_running.load(std::memory_order_acquire) ? &mutex : nullptr) {
    if (mutex_) mutex_->lock();
  }
  ~ObjLock() {
    if (mutex_) mutex_->unlock();
  }
  ObjLock(const ObjLock&) = delete;
  ObjLock& operator=(const ObjLock&) = delete;

 private:
  std::recursive_mutex* mutex_;
};

// A table limit from the environment: unset gives the default, a negative value
// gives the default, a text that is not a number counts as 0 (leading digits count).
int ObjEnvLimit(const char* variable, int default_value);

// A copy of the text in a fresh emalloc block; a one-byte block for ""; none for none.
char* StrSave(const char* text);

// Replaces a record's name. The buffer is rewritten in place when the length is
// unchanged. Does nothing while the real-time task body executes.
constexpr size_t OBJ_NAME_MIN = 16;  // smallest name buffer of a record
char* ObjNameAlloc(const char* text);
void ObjSetNameField(char*& name, const char* text);
template <class Rec>
void ObjSetName(Rec* record, const char* text) { ObjSetNameField(record->name, text); }

// Naming step of every constructor (not called while the task body executes):
// a pooled record keeps its buffer when the length agrees; a fresh one gets StrSave.
void ObjNameNewSlow(char*& name, bool from_pool, const char* text);
inline void ObjNameNew(char*& name, bool from_pool, const char* text) {
  if (from_pool && name != nullptr && text != nullptr && text[0] == '\0') {  // a temporary from the pool
    name[0] = '\0';
    return;
  }
  ObjNameNewSlow(name, from_pool, text);
}

inline const char* ObjName(const char* name) { return name ? name : ""; }

// The operation as the user wrote it, e.g. "inv(A(3x3), 1E-10)" or "read <- \"\"",
// handed to a class reporter with the report it belongs to: the report shows it
// instead of the record descriptions (and logs no records). Cut at the class
// reporters' 256 bytes. Being an argument, it never outlives its report.
struct ObjContext {
  ObjContext() = default;
  explicit ObjContext(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool empty() const { return text[0] == '\0'; }
  char text[OBJ_CONTEXT_SIZE] = {};
};

// Class error reporter, common part. With an empty context the message is
// followed by the record descriptions; otherwise the context replaces them.
// Result: "\n<message><descriptions> in <function>.\n" or
// "\n<context> : <message> in <function>.\n".
std::string ObjErrorText(const ObjContext& context, const char* message, const std::string& descriptions,
                         const char* function);
// Prints `text` (already formatted) on standard error, a BEL on standard output,
// logs under -withlog (the text with an extra line end, then `log_records`) and
// leaves when `jump` is set. Stops real-time control first.
void ObjReportEmit(const std::string& text, bool jump, const std::function<void()>& log_records);

// What SweepTemporaries sees of a table to know, without calling its sweep, that
// the sweep would release nothing: its tail is its head, its floor or a mark.
struct ObjSweepView {
  const void* tail_field = nullptr;   // the table's `Rec* tail`
  const void* head_field = nullptr;   // the table's `Rec* head`
  const void* floor_field = nullptr;  // the table's `Rec* floor`
  size_t flag_offset = 0;
  size_t flag_size = 0;               // 2 or 4; anything else: the table is always swept
};

// Temporaries that an evaluation in progress still holds (the objects of the
// anonymous values on the value stack) and that no sweep may release: the pins.
// The machine registers where they are; a sweep asks for them only when it meets
// a temporary, so a sweep with nothing to release never looks at the stack.
struct ObjPinSource {
  void (*collect)(std::vector<const void*>& pins) = nullptr;
  // Addresses of the two pointer variables bounding the cells the collector
  // reads: equal bounds (an assignment that is a statement of its own) mean no pins.
  const void* floor_field = nullptr;
  const void* top_field = nullptr;
};
// Returns the source it replaces.
ObjPinSource ObjSetPinSource(const ObjPinSource& source);
extern ObjPinSource g_obj_pin_source;
extern bool g_obj_pins_current;  // g_obj_pins is this sweep's set
extern std::vector<const void*> g_obj_pins;
void ObjCollectPins();
// Called once per table sweep, before its walk: the set is gathered again on demand.
inline void ObjPinsStale() { g_obj_pins_current = false; }
inline bool ObjPinned(const void* record) {
  if (!g_obj_pins_current) {
    const char *floor = nullptr, *top = nullptr;
    if (g_obj_pin_source.floor_field) std::memcpy(&floor, g_obj_pin_source.floor_field, sizeof floor);
    if (g_obj_pin_source.top_field) std::memcpy(&top, g_obj_pin_source.top_field, sizeof top);
    if (floor == top) return false;
    ObjCollectPins();
  }
  for (const void* pin : g_obj_pins)
    if (pin == record) return true;
  return false;
}

template <class Rec>
struct ObjTable {
  Rec* head = nullptr;  // sentinel, flag OBJ_MARK, never freed
  Rec* tail = nullptr;  // most recently linked record
  int table_max = 1000;  // a slot holding more than this many records refuses more
  // Pool slots, grown on demand. Plain heap arrays rather than containers: the
  // pools live as long as the process and must stay reachable until its end.
  Rec** slot_first = nullptr;
  int* slot_count = nullptr;
  size_t slot_size = 0;
  // Walk cursors of a running sweep / release-from: unlinking the record a
  // cursor points at moves the cursor, so releasing a container that releases
  // its neighbours in the same table never leaves a walk on a freed record.
  Rec* back_cursor = nullptr;
  Rec* fwd_cursor = nullptr;
  // Mark records given back by returns, ready for the next call: a call makes one
  // mark per table, and taking a ready one skips the constructor and its naming.
  // They are made by the class constructor, so they are ordinary empty records.
  Rec* spare_marks = nullptr;
  // Sweep floor: no temporary lies between the nearest mark (or the head) and the
  // floor, so a sweep stops there instead of walking every held record again.
  // Null: no floor, the walk goes to the mark. Records turn temporary only where a
  // sweep will see them: new records are linked at the tail, a dropped nested
  // list is moved where the walk goes next (Drop), and taking a mark away drops
  // the floor.
  Rec* floor = nullptr;

  bool initialised() const { return head != nullptr; }

  void Link(Rec* r) {
    tail->next = r;
    r->prev = tail;
    r->next = nullptr;
    tail = r;
  }

  // false when the record is not in the table.
  bool Unlink(Rec* r) {
    if (r->prev == nullptr || r == head) return false;
    if (r == back_cursor) back_cursor = r->prev;
    if (r == fwd_cursor) fwd_cursor = r->next;
    if (r == floor) floor = r->prev;
    r->prev->next = r->next;
    if (r->next)
      r->next->prev = r->prev;
    else
      tail = r->prev;
    r->prev = r->next = nullptr;
    return true;
  }

  // An owner lets go of a held record (a list drops a nested list): it becomes a
  // temporary where the next sweep finds it whatever the floor: at the tail, or,
  // while a sweep runs (a released list drops its elements), just ahead of its
  // walk, so that one sweep frees a whole dropped nesting.
  void Drop(Rec* r) {
    r->flag = OBJ_TEMPORARY;
    if (!Unlink(r)) return;
    if (back_cursor == nullptr) {
      Link(r);
      return;
    }
    Rec* before = back_cursor;
    r->prev = before;
    r->next = before->next;
    if (before->next)
      before->next->prev = r;
    else
      tail = r;
    before->next = r;
    back_cursor = r;
  }

  // For the class hooks; the head must exist.
  ObjSweepView View() const {
    const char* base = reinterpret_cast<const char*>(head);
    const char* flag = reinterpret_cast<const char*>(&head->flag);
    return ObjSweepView{&tail, &head, &floor, static_cast<size_t>(flag - base), sizeof head->flag};
  }

  int SlotCount(size_t slot) const { return slot < slot_size ? slot_count[slot] : 0; }
  bool SlotFull(size_t slot) const { return SlotCount(slot) > table_max; }

  Rec* PoolGet(size_t slot) {
    if (rt_rehearsal) return nullptr;
    if (slot >= slot_size || slot_first[slot] == nullptr) return nullptr;
    Rec* r = slot_first[slot];
    slot_first[slot] = r->next;
    r->next = nullptr;
    --slot_count[slot];
    return r;
  }

  void PoolPut(Rec* r, size_t slot) {
    if (slot >= slot_size) GrowSlots(slot + 1);
    r->prev = nullptr;
    r->next = slot_first[slot];
    slot_first[slot] = r;
    ++slot_count[slot];
  }

  void GrowSlots(size_t wanted) {
    size_t size = slot_size ? slot_size : 64;
    while (size < wanted) size *= 2;
    slot_first = static_cast<Rec**>(slot_first ? erealloc(slot_first, size * sizeof(Rec*)) : emalloc(size * sizeof(Rec*)));
    slot_count = static_cast<int*>(slot_count ? erealloc(slot_count, size * sizeof(int)) : emalloc(size * sizeof(int)));
    for (size_t k = slot_size; k < size; ++k) {
      slot_first[k] = nullptr;
      slot_count[k] = 0;
    }
    slot_size = size;
  }

  // A mark linked at the tail: a ready spare when there is one (none in rehearsal
  // mode, where records come from constructors only), else `make()`, a constructor
  // of an empty record that links it.
  template <class Make>
  Rec* PushMark(Make make) {
    Rec* r = rt_rehearsal ? nullptr : spare_marks;
    if (r != nullptr) {
      ObjLock lock(ObjTableMutex());
      spare_marks = r->next;
      Link(r);
    } else {
      r = make();
    }
    r->flag = OBJ_MARK;
    floor = r;  // nothing after the new mark yet
    return r;
  }

  // The return of a mark (already unmarked): unlinked and kept as a spare. false
  // when it is not in the table (the caller reports it as a duplicate release).
  bool ReleaseMark(Rec* r) {
    ObjLock lock(ObjTableMutex());
    floor = nullptr;  // the caller's temporaries before the mark are in reach again
    if (!Unlink(r)) return false;
    r->flag = OBJ_TEMPORARY;
    r->next = spare_marks;
    spare_marks = r;
    return true;
  }

  // From the tail toward the head: temporaries are released, a mark or the floor
  // ends the walk; a pinned temporary stays (and keeps the floor where it was).
  // Its cost follows the records it releases, not the records held. A tail that
  // is the head, the floor or a mark has nothing before it to release, which is
  // the common case: a statement that made no object of this class.
  template <class Undef>
  void Sweep(Undef undef) {
    if (tail == floor || tail == head || tail->flag == OBJ_MARK) return;
    ObjPinsStale();
    struct Restore {  // the cursor also tells Drop whether a sweep runs
      Rec*& cursor;
      Rec* saved;
      ~Restore() { cursor = saved; }
    } restore{back_cursor, back_cursor};
    bool kept = false;
    for (Rec* r = tail; r != head && r != floor; r = back_cursor) {
      back_cursor = r->prev;
      if (r->flag == OBJ_TEMPORARY) {
        if (ObjPinned(r)) {
          kept = true;
        } else {
          ObjLock lock(ObjTableMutex());
          undef(r);
        }
      } else if (r->flag == OBJ_MARK) {
        break;
      }
    }
    if (!kept) floor = tail;
  }

  void UnmarkFrom(Rec* r) {
    floor = nullptr;
    for (; r != nullptr; r = r->next)
      if (r->flag == OBJ_MARK && r != head) r->flag = OBJ_TEMPORARY;
  }

  template <class Undef>
  void UndefFrom(Rec* r, Undef undef) {
    floor = nullptr;
    Rec* saved = fwd_cursor;
    while (r != nullptr && r != head) {
      fwd_cursor = r->next;
      undef(r);
      r = fwd_cursor;
    }
    fwd_cursor = saved;
  }
};

// Registration of each class table with the whole-interpreter operations.
// Matrix, Complex and String register themselves in their initialisers; the
// Polynomial, Rational and List modules register theirs the same way.
enum ObjClassId : int {
  OBJ_RATIONAL = 0, OBJ_POLYNOMIAL, OBJ_LIST, OBJ_STRING, OBJ_COMPLEX, OBJ_MATRIX, OBJ_CLASS_COUNT
};
struct ObjClassHooks {
  void (*sweep)() = nullptr;
  ObjSweepView view;  // optional: lets SweepTemporaries skip the sweep of an idle table
  void* (*push_mark)() = nullptr;         // a new mark record of the class (flag 1)
  // Gives back an unmarked mark record; without it the mark is released as a value.
  // false when the record was not in the table.
  bool (*release_mark)(void* mark) = nullptr;
  void (*undef_from)(void* mark) = nullptr;
  void (*unmark_from)(void* mark) = nullptr;  // marks from this one to the tail become temporaries
};
void ObjRegisterClass(ObjClassId id, const ObjClassHooks& hooks);
// One table's sweep (nothing when the class is not registered).
void SweepClass(ObjClassId id);
// The sweeps of all tables: Rational, Polynomial, List, String, Complex, Matrix.
// Nothing while the real-time task body executes.
void SweepTemporaries();
// One mark per registered table, remembered on a stack; the pop releases from
// each mark in the order List, Rational, Polynomial, Matrix, Complex, String.
void PushClassMarks();
void PopClassMarks();
// A mark record of one class (null when the class is not registered), and the
// return of a user function: every mark from it to the tail becomes a temporary.
void* ObjPushMark(ObjClassId id);
// True when a sweep of the table would stop at its tail (the head, the floor or
// a mark), so that no temporary lies past its nearest mark.
bool ObjTableIdle(ObjClassId id);
// ObjTableIdle of every table at once: bit id set where the table is not idle.
unsigned ObjBusyTables();
void ObjUnmarkFrom(ObjClassId id, void* mark);
// Gives back a mark after ObjUnmarkFrom; false when the class keeps no spares or
// the record was not in its table (the caller then releases it as a value).
bool ObjReleaseMark(ObjClassId id, void* mark);
// The marks of a nested evaluation, one per registered table, and their return as
// a call's: what was made inside becomes the temporaries of the enclosing level.
struct ObjMarkSet {
  void* marks[OBJ_CLASS_COUNT] = {};
};
ObjMarkSet ObjPushMarks();
void ObjReturnMarks(const ObjMarkSet& set);
