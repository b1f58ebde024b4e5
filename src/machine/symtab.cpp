#include "machine/symtab.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/errors.h"
#include "core/value_ops.h"

Symbol* TOPSYM;
Symbol* LOCAL_TOPSYM;
Symbol* END_OF_FUNCTION;

int install_local;
int defining_arguments;
int eval_running;
int eval_failed;
int eval_call_base;
int eval_loop_base;
Symbol* local_segment_start;
Symbol* call_locals_first;
Symbol* call_locals_last;

int g_call_depth;
int g_loop_depth;
int g_construct_depth;

ValueOps g_value_ops[11];

namespace {
Symbol* global_tail;
Symbol* local_tail;
// Released Symbol records, reused by install and the scalar constructors. A plain
// array whose growth stays out of line: release_symbol runs for nearly every
// operand and should not pay for a general container push.
Symbol** free_pool;
size_t free_count;
size_t free_capacity;

[[gnu::noinline]] void grow_free_pool() {
  size_t capacity = free_capacity ? free_capacity * 2 : 256;
  auto** grown = static_cast<Symbol**>(std::realloc(free_pool, capacity * sizeof(Symbol*)));
  if (!grown) throw std::bad_alloc();
  free_pool = grown;
  free_capacity = capacity;
}

inline void pool_put(Symbol* s) {
  if (free_count == free_capacity) grow_free_pool();
  free_pool[free_count++] = s;
}

// The last Symbol that lookup found in the global list (store_ans looks `ans` up
// after every top-level statement, loop bodies included). It is forgotten when it
// leaves its list or when a Symbol of the same name is installed (which would
// shadow it); anonymous temporaries come and go without touching it.
Symbol* lookup_memo;
// `ans` as lookup_ans last found it, forgotten on the same occasions.
Symbol* ans_memo;
// Markers of the nested runs in progress, innermost last.
std::vector<Symbol*> nested_marks;

// Name equality without strlen and memcmp calls: lookups compare short names
// against the global list, and `ans` after every top-level statement. Names hold
// no NUL, so the text ends where `text` has its NUL.
inline bool same_name(const std::string& name, const char* text) {
  const char* p = name.c_str();
  const size_t n = name.size();
  for (size_t k = 0; k < n; ++k)
    if (p[k] != text[k] || text[k] == '\0') return false;
  return text[n] == '\0';
}

Symbol* new_record() {
  if (free_count > 0) return free_pool[--free_count];
  return new Symbol;
}

void link_tail(Symbol* s, bool local) {
  Symbol*& tail = local ? local_tail : global_tail;
  s->prev = tail;
  s->next = nullptr;
  tail->next = s;
  tail = s;
}

void unlink(Symbol* s) {
  if (s == lookup_memo) lookup_memo = nullptr;
  if (s == ans_memo) ans_memo = nullptr;
  if (s->prev) s->prev->next = s->next;
  if (s->next) s->next->prev = s->prev;
  if (global_tail == s) global_tail = s->prev;
  if (local_tail == s) local_tail = s->prev;
  s->prev = s->next = nullptr;
}

Symbol* make_sentinel(const char* name) {
  Symbol* s = new Symbol;
  s->name = name;
  s->type = CONST;
  s->cls = CLS_REAL;
  s->u.d = 0.0;
  return s;
}
}  // namespace

void symtab_init() {
  if (TOPSYM) return;
  TOPSYM = make_sentinel("TOPSYM");
  LOCAL_TOPSYM = make_sentinel("LOCAL_TOPSYM");
  global_tail = TOPSYM;
  local_tail = LOCAL_TOPSYM;
}

Symbol* local_list_tail() { return local_tail; }
Symbol* global_list_tail() { return global_tail; }

Symbol* install(const char* name, int code, SymbolValue value) {
  Symbol* s = new_record();
  if (name && *name) {
    s->name.assign(name);
    if (lookup_memo && lookup_memo->name == s->name) lookup_memo = nullptr;
    if (ans_memo && s->name == "ans") ans_memo = nullptr;
  } else {
    s->name.clear();  // records come back from the pool nameless: no copy for temporaries
  }
  s->storage = 0;
  s->modified = 0;
  s->aux = 0;
  s->u = value;
  if (code >= 1 && code <= 10) {
    s->type = VAR;
    s->cls = code;
  } else if (code >= INST_CONST_STRING && code <= INST_CONST_INDEX) {
    static constexpr int const_class[] = {CLS_STRING, CLS_INTEGER, CLS_REAL, CLS_COMPLEX, CLS_LIST,
                                          CLS_POLYNOMIAL, CLS_RATIONAL, CLS_MATRIX, CLS_ARRAY, CLS_INDEX};
    s->type = CONST;
    s->cls = const_class[code - INST_CONST_STRING];
  } else if (code == INST_FUNCTION) {
    s->type = FUNCTION;
    s->cls = CLS_UNKNOWN;
  } else if (code == INST_PROCEDURE) {
    s->type = PROCEDURE;
    s->cls = CLS_UNKNOWN;
  } else {
    s->type = code;
    s->cls = code;
  }
  link_tail(s, install_local != 0);
  return s;
}

Symbol* install_int(const char* name, int code, int32_t v) {
  SymbolValue u{};
  u.i = v;
  return install(name, code, u);
}

Symbol* install_real(const char* name, int code, double v) {
  SymbolValue u{};
  u.d = v;
  return install(name, code, u);
}

// Every operation makes one of these: the short road through install.
Symbol* new_value(int cls, SymbolValue u) {
  Symbol* s = new_record();
  s->name.clear();
  s->storage = 0;
  s->modified = 0;
  s->aux = 0;
  s->u = u;
  s->type = VAR;
  s->cls = cls;
  link_tail(s, install_local != 0);
  return s;
}

Symbol* new_int(int32_t v) {
  SymbolValue u{};
  u.i = v;
  return new_value(CLS_INTEGER, u);
}

Symbol* new_real(double v) {
  SymbolValue u{};
  u.d = v;
  return new_value(CLS_REAL, u);
}

Symbol* lookup(const char* name) {
  if (install_local) {
    // The segment of the definition being read: back to the previous marker.
    for (Symbol* s = local_tail; s && s != LOCAL_TOPSYM; s = s->prev) {
      if (s == END_OF_FUNCTION) break;
      if (!s->name.empty() && s->name == name) return s;
    }
  } else if (eval_running && g_call_depth > 0 && call_locals_first) {
    for (Symbol* s = call_locals_last; s; s = s->prev) {
      if (!s->name.empty() && s->name == name) return s;
      if (s == call_locals_first) break;
    }
  }
  const bool plain = !install_local;
  if (plain && lookup_memo && same_name(lookup_memo->name, name)) return lookup_memo;
  for (Symbol* s = global_tail; s && s != TOPSYM; s = s->prev) {
    if (s->name.empty() || !same_name(s->name, name)) continue;
    if (install_local && !defining_arguments && s->type == UNDEF) return nullptr;
    if (plain) lookup_memo = s;
    return s;
  }
  return nullptr;
}

Symbol* lookup_global(const char* name) {
  for (Symbol* s = global_tail; s && s != TOPSYM; s = s->prev)
    if (!s->name.empty() && same_name(s->name, name)) return s;
  return nullptr;
}

Symbol* lookup_ans() {
  if (install_local || (eval_running && g_call_depth > 0)) return lookup("ans");
  if (!ans_memo) ans_memo = lookup("ans");
  return ans_memo;
}

void release_value(Symbol* s) {
  if (s->type == FUNCTION || s->type == PROCEDURE) {
    warning_symbols("The content of function is destroyed", s);
    return;
  }
  if (is_object_class(s->cls) && s->u.obj) {
    if (g_value_ops[s->cls].release) g_value_ops[s->cls].release(s->u.obj);
    s->u.obj = nullptr;
  }
}

// Kept out of release_symbol, whose common case (a scalar temporary) then needs
// no call and no saved registers.
[[gnu::noinline]] static void release_object_of(Symbol* s) {
  if (s->type != FUNCTION && s->type != PROCEDURE && s->type != UNDEF && s->type != UNSET &&
      g_value_ops[s->cls].release)
    g_value_ops[s->cls].release(s->u.obj);
}

// A record out of its list, back to the pool.
static inline void pool_record(Symbol* s) {
  s->u = SymbolValue{};
  s->type = UNDEF;
  s->cls = CLS_UNKNOWN;
  s->storage = 0;
  s->modified = 0;
  if (!s->name.empty()) s->name.clear();
  pool_put(s);
}

static inline bool is_linked(const Symbol* s) {
  return s->prev != nullptr || s->next != nullptr || s == global_tail || s == local_tail;
}

static inline void free_record(Symbol* s) {
  unlink(s);
  if (is_object_class(s->cls) && s->u.obj) {
    try {
      release_object_of(s);
    } catch (...) {  // a record released twice is reported; the unlinked Symbol still goes back
      pool_record(s);
      throw;
    }
  }
  pool_record(s);
}

void release_symbol(Symbol* s) {
  if (s->storage == kMarkerStorage) return;
  // A literal stays while the code holding it may run again: inside a call or a loop,
  // counted from where the current string evaluation began (its own loops keep theirs).
  if (s->type == CONST && (g_call_depth > eval_call_base || g_loop_depth > eval_loop_base)) return;
  if (!s->name.empty() && s->type != UNDEF) return;
  if (!is_linked(s)) return;
  free_record(s);
}

void remove_symbol(Symbol* s) {
  if (is_linked(s)) unlink(s);
  if (is_object_class(s->cls) && s->u.obj && s->type != FUNCTION && s->type != PROCEDURE &&
      g_value_ops[s->cls].release)
    g_value_ops[s->cls].release(s->u.obj);
  pool_record(s);
}

Symbol* nested_run_mark() {
  Symbol* mark = new_record();
  mark->name.clear();
  mark->storage = kMarkerStorage;
  mark->modified = 0;
  mark->aux = 0;
  mark->u = SymbolValue{};
  mark->type = UNDEF;
  mark->cls = CLS_UNKNOWN;
  link_tail(mark, false);
  nested_marks.push_back(mark);
  return mark;
}

void nested_run_end(Symbol* mark, const Symbol* keep, bool release) {
  if (release) {
    for (Symbol* s = global_tail; s && s != mark && s != TOPSYM;) {
      Symbol* prev = s->prev;
      if (s != keep && s->storage != kMarkerStorage && (s->name.empty() || s->type == UNDEF)) free_record(s);
      s = prev;
    }
  }
  if (is_linked(mark)) unlink(mark);
  pool_record(mark);
  std::erase(nested_marks, mark);
}

void release_all_anonymous() {
  // A nested run's release stops at its marker: what is older belongs to the
  // statement that started the run.
  Symbol* head = install_local ? LOCAL_TOPSYM : nested_marks.empty() ? TOPSYM : nested_marks.back();
  Symbol* s = install_local ? local_tail : global_tail;
  while (s && s != head) {
    Symbol* prev = s->prev;
    if (s->name.empty() || s->type == UNDEF) {
      release_symbol(s);
    }
    s = prev;
  }
}

void move_value(Symbol* to, Symbol* from) {
  if (to == from) return;
  if (from->cls < 1 || from->cls > 10) err_not_appropriate_class(from);
  if (!(is_object_class(to->cls) && is_object_class(from->cls) && to->u.obj == from->u.obj)) {
    if (to->type != UNDEF && to->type != UNSET) release_value(to);
  }
  to->u = from->u;
  to->cls = from->cls;
  to->type = from->type;
  from->u = SymbolValue{};
  from->type = UNDEF;
  from->cls = CLS_UNKNOWN;
}

SymbolValue copy_value(const Symbol* s) {
  SymbolValue v{};
  if (s->type == FUNCTION || s->type == PROCEDURE) {
    warning_symbols("The content of function is duped", s);
    return s->u;
  }
  if (s->cls == CLS_INTEGER || s->cls == CLS_REAL) return s->u;
  if (is_object_class(s->cls) && g_value_ops[s->cls].copy) {
    v.obj = g_value_ops[s->cls].copy(s->u.obj, s->name.c_str());
    return v;
  }
  err_not_appropriate_class(s);
}

const char* class_name(int cls) {
  static constexpr const char* names[] = {"Undefined", "String", "Integer", "Real", "Complex", "Polynomial",
                                          "Rational", "Matrix", "Array", "Index", "List"};
  return (cls >= 1 && cls <= 10) ? names[cls] : names[0];
}

namespace {
double machine_epsilon;
}

void install_constants_epsilon() { machine_epsilon = std::ldexp(1.0, -52); }

void install_constants() {
  struct NamedReal {
    const char* name;
    double value;
  };
  static constexpr NamedReal kRealConstants[] = {{"PI", 3.141592653589793}};
  for (const auto& c : kRealConstants) install_real(c.name, INST_CONST_REAL, c.value);
  install_int("PID", INST_CONST_INTEGER, static_cast<int32_t>(getpid()));
  install_real("EPS", INST_CONST_REAL, machine_epsilon);
  volatile double zero = 0.0, minus_one = -1.0;
  install_real("Inf", INST_CONST_REAL, std::log(zero));
  install_real("NaN", INST_CONST_REAL, std::sqrt(minus_one));
  install_real("ans", CLS_REAL, 0.0);
}

double kivo_eps() { return machine_epsilon; }
