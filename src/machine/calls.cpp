// Calls and returns of user functions: frames, argument binding, the per-call
// backup, reset and restore of the locals, the class marks, and the traceback.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "classes/objtable.h"
#include "core/options.h"
#include "machine/scripts.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/stack_fast.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "system/realtime_flags.h"

namespace {
constexpr char kCannotFindFunction[] = "Can't find the function";

struct SavedLocal {
  int type;
  int storage;
  int cls;
  SymbolValue u;
};

struct Frame {
  Symbol* func = nullptr;
  FuncRec* rec = nullptr;
  std::vector<SavedLocal> backup;  // grows, never shrinks: the first `saved` entries count
  size_t saved = 0;                // 0 once restored
  CodeWord* retpc = nullptr;
  StackCell* args = nullptr;       // first argument cell
  int nargs = 0;
  // The call's mark in each class table, null where the call needed none. Kept in
  // the frame rather than on the value stack, so that 255 nested calls fit in the
  // 1024 stack cells.
  void* marks[6] = {};
  bool marked = false;  // marks holds this call's marks (else nothing of it is read)
  StackCell* stack_base = nullptr;  // stack top after the arguments
  StackCell* caller_floor = nullptr;  // stack_floor of the caller, back at the return
  std::vector<std::pair<void*, std::string>> lent_names;  // object arguments and their callers' names
  Symbol* saved_call_first = nullptr;
  Symbol* saved_call_last = nullptr;
};

Frame frames[kFrameMax];
int depth;  // frames in use above the base frame 0

// The class tables a call marks, in push order (LIST_LAST, RAT_LAST, POLY_LAST,
// MAT_LAST, STR_LAST, COMP_LAST), with their classes.
struct MarkerKind {
  int cls;
  ObjClassId table;
};
constexpr MarkerKind kMarkers[6] = {{CLS_LIST, OBJ_LIST},   {CLS_RATIONAL, OBJ_RATIONAL}, {CLS_POLYNOMIAL, OBJ_POLYNOMIAL},
                                    {CLS_MATRIX, OBJ_MATRIX}, {CLS_STRING, OBJ_STRING},     {CLS_COMPLEX, OBJ_COMPLEX}};

// The locals of f a call works on; see FuncRec::slots.
const std::vector<Symbol*>& local_slots(FuncRec* f) {
  if (f->slots.empty()) {
    for (Symbol* s = f->locals_first; s && s != f->locals_last; s = s->next) {
      if (!is_local_literal(s)) f->slots.push_back(s);
    }
  }
  return f->slots;
}

bool object_value(const Symbol* s) {
  return (s->type == VAR || s->type == UNSET || s->type == CONST) && is_object_class(s->cls) && s->u.obj;
}

void backup_locals(Frame& fr) {
  const std::vector<Symbol*>& slots = local_slots(fr.rec);
  if (fr.backup.size() < slots.size()) fr.backup.resize(slots.size());
  fr.saved = slots.size();
  SavedLocal* saved = fr.backup.data();
  for (Symbol* s : slots) *saved++ = SavedLocal{s->type, s->storage, s->cls, s->u};
}

// Locals other than nargs, the parameters and the statics get fresh copies of their defaults.
void reset_locals(const FuncRec* f) {
  const size_t count = std::min(f->slots.size(), f->defaults.size());
  for (size_t i = static_cast<size_t>(f->nparams) + 1; i < count; ++i) {
    Symbol* s = f->slots[i];
    if (s->storage == 1) continue;
    const FuncRec::Default& d = f->defaults[i];
    if (d.cls != s->cls && !(s->type == FUNCTION || s->type == PROCEDURE))
      execerror_symbols("Symbol reset failed. Please report it to the Kivo developers.", s);
    s->type = d.type;
    if (is_object_class(d.cls) && d.u.obj && g_value_ops[d.cls].copy) {
      s->u.obj = g_value_ops[d.cls].copy(d.u.obj, s->name.c_str());
      if (g_value_ops[d.cls].hold) g_value_ops[d.cls].hold(s->u.obj);
    } else {
      s->u = d.u;
    }
  }
}

void restore_locals(Frame& fr) {
  const size_t kept = static_cast<size_t>(fr.rec->nparams) + 1;
  Symbol* const* slots = fr.rec->slots.data();
  const SavedLocal* saved = fr.backup.data();
  const size_t count = std::min(fr.rec->slots.size(), fr.saved);
  for (size_t i = 0; i < count; ++i) {
    Symbol* s = slots[i];
    const SavedLocal& b = saved[i];
    if (s->type == FUNCTION || s->type == PROCEDURE) {
      s->u = b.u;
      continue;
    }
    if (s->cls == CLS_INTEGER || s->cls == CLS_REAL) {
      if (s->storage == 1) continue;  // a static number keeps its value
    } else if (i >= kept && s->storage != 1 && object_value(s) && s->u.obj != b.u.obj) {
      release_value(s);
    }
    s->type = b.type;
    s->cls = b.cls;
    s->u = b.u;
  }
  fr.saved = 0;
}

// A mark shields the caller's temporaries from the sweeps inside the call. A
// table whose tail is its head, a mark or its floor holds no temporary past the
// nearest mark (records turn temporary only at the tail), so the sweeps inside
// stop where a new mark would stand: such a table gets none, and neither the call
// nor its return touches it. Real-time control always marks, so that the
// rehearsal makes every mark record the task body takes.
void push_markers(Frame& fr) {
  fr.caller_floor = stack_floor;
  fr.stack_base = stack_floor = stackp;
  const bool always = rt_rehearsal.load(std::memory_order_relaxed) || rt_task_body.load(std::memory_order_relaxed);
  const unsigned busy = always ? ~0u : ObjBusyTables();
  fr.marked = busy != 0;
  if (!fr.marked) return;
  for (int i = 0; i < 6; ++i)
    fr.marks[i] = busy & (1u << kMarkers[i].table) ? ObjPushMark(kMarkers[i].table) : nullptr;
}

void pop_markers(Frame& fr) {
  if (!fr.marked) return;
  fr.marked = false;
  for (int i = 5; i >= 0; --i) {
    void* mark = fr.marks[i];
    if (!mark) continue;
    fr.marks[i] = nullptr;
    ObjUnmarkFrom(kMarkers[i].table, mark);
    // The objects made during the call are the caller's temporaries now, left to its
    // next sweep. The mark itself holds nothing, so it goes back at once (a spare of
    // its table, or its pool): a recursion that assigns nothing would otherwise pile
    // up marks until the next top-level sweep.
    if (!ObjReleaseMark(kMarkers[i].table, mark) && g_value_ops[kMarkers[i].cls].release)
      g_value_ops[kMarkers[i].cls].release(mark);
  }
}

// Object arguments get their callers' names back.
[[gnu::noinline]] void give_back_lent_names(Frame& fr) {
  for (auto& [obj, name] : fr.lent_names) {
    for (int k = 0; k < fr.nargs; ++k) {
      Symbol* arg = fr.args[k].sym;
      if (is_object_class(arg->cls) && arg->u.obj == obj && g_value_ops[arg->cls].set_name)
        g_value_ops[arg->cls].set_name(obj, name.c_str());
    }
  }
  fr.lent_names.clear();
}

inline void give_back_names(Frame& fr) {
  if (!fr.lent_names.empty()) give_back_lent_names(fr);
}

[[noreturn]] void abandon_call(Frame& fr, const char* message, const Symbol* s1, const Symbol* s2) {
  give_back_names(fr);
  restore_locals(fr);
  depth--;
  execerror_symbols(message, s1, s2);
}

bool has_code(const Symbol* fs) { return fs->u.func && fs->u.func->code; }

// Loads the function's script when it has no code yet; false when none gave it code.
bool load_function(Symbol* fs) {
  FuncRec* f = fs->u.func;
  std::string hint = f ? f->file : "";
  std::string path = g_find_script(fs->name, hint, "kv");
  if (!path.empty()) g_run_file_inline(path);
  if (!has_code(fs) && !hint.empty()) {
    path = g_find_script(fs->name, "", "kv");
    if (!path.empty()) g_run_file_inline(path);
  }
  return has_code(fs);
}

void bind_arguments(Frame& fr, StackCell* args, int n) {
  FuncRec* f = fr.rec;
  if (!f->varargs && n != f->nparams) abandon_call(fr, MSG_INCORRECT_ARGUMENT_COUNT, fr.func, nullptr);
  if (f->varargs && n > f->nparams) abandon_call(fr, "Too many arguments", fr.func, nullptr);
  Symbol* nargs = f->locals_first;
  nargs->u.i = n;
  Symbol* param = nargs->next;
  for (int k = 0; k < n; ++k, param = param->next) {
    Symbol* arg = args[k].sym;
    if (arg->type == FUNCTION || arg->type == PROCEDURE) {
      if (param->type != arg->type) abandon_call(fr, "Confliction of the argument type", arg, param);
      if (!has_code(arg)) {
        bool found = false;
        try {
          found = load_function(arg);
        } catch (const KivoJump&) {
          give_back_names(fr);
          restore_locals(fr);
          depth--;
          throw;
        }
        if (!found) {
          warning_symbols(kCannotFindFunction, arg);
          abandon_call(fr, "Unknown error number in call()", nullptr, nullptr);
        }
      }
      param->u.func = arg->u.func;
      continue;
    }
    const bool matrices = is_matrix_class(arg->cls) && is_matrix_class(param->cls);
    if (arg->cls != param->cls && !matrices) abandon_call(fr, "Confliction of the argument class", arg, param);
    // An argument without a value (never set, or an undefined name meeting an
    // undeclared parameter, whose classes are alike unknown) cannot be passed.
    if (arg->type == UNSET || arg->type == UNDEF || arg->cls < CLS_STRING || arg->cls > CLS_LIST)
      abandon_call(fr, "Incorrect arguments", arg, param);
    if (g_opt.checkarg) param->modified = 0;
    param->type = VAR;
    if (arg->cls == CLS_INTEGER || arg->cls == CLS_REAL) {
      param->u = arg->u;
    } else {
      // Call by reference: the parameter shares the argument's object, named after the parameter.
      param->u = arg->u;
      if (matrices) param->cls = param->cls;  // the parameter keeps its declared flavour
      const ValueOps& ops = g_value_ops[arg->cls];
      // A temporary argument's object is held while the parameter names it: an
      // assignment from the parameter must copy it, not take its storage away.
      // The anonymous argument and its object go when the call returns.
      if (arg->name.empty() && arg->type == VAR && ops.hold) ops.hold(arg->u.obj);
      if (ops.set_name) {
        fr.lent_names.emplace_back(arg->u.obj, arg->name);
        ops.set_name(arg->u.obj, param->name.c_str());
      }
    }
  }
}

// The return of the innermost call: markers, names, locals, arguments, frame.
void perform_return() {
  Frame& fr = frames[depth];
  pop_markers(fr);
  give_back_names(fr);
  if (g_opt.checkarg) {
    Symbol* param = fr.rec->locals_first->next;
    for (int k = 0; k < fr.nargs && param; ++k, param = param->next) {
      if ((param->cls == CLS_STRING || (param->cls >= 4 && param->cls <= 10)) && param->modified)
        warning_symbols("Argument was modified in function", param, fr.func);
    }
  }
  restore_locals(fr);
  const bool to_top = g_call_depth < 2;
  while (stackp > fr.args) {
    Symbol* arg = (--stackp)->sym;
    if (to_top) {
      if (arg->name.empty()) release_symbol(arg);
    } else {
      release_operand_fast(arg);
    }
  }
  call_locals_first = fr.saved_call_first;
  call_locals_last = fr.saved_call_last;
  pc = fr.retpc;
  stack_floor = fr.caller_floor;
  depth--;
  unwind = Unwind::Return;
}
}  // namespace

void frame_reset() {
  depth = 0;
  release_replaced_functions();
  stack_floor = stack;
}
int frame_depth() { return depth; }

void call_function(Symbol* fs, int n, bool direct) {
  if (fs->type != FUNCTION && fs->type != PROCEDURE) execerror_symbols(kCannotFindFunction, fs);
  if (!direct && !has_code(fs)) load_function(fs);
  if (!has_code(fs)) execerror_symbols(kCannotFindFunction, fs);
  if (depth >= kCallDepthMax) execerror_symbols(direct ? "Call nested too deeply" : "Too deep nested call()", fs);
  FuncRec* f = fs->u.func;
  StackCell* args = stackp - n;
  // A recursive call may pass the function's own locals: detach them first.
  if (depth > 0 && frames[depth].rec == f) {
    for (int k = 0; k < n; ++k) {
      Symbol* a = args[k].sym;
      if (!a->name.empty() && (a->cls == CLS_INTEGER || a->cls == CLS_REAL)) {
        args[k].sym = new_value(a->cls, a->u);
      }
    }
  }
  Frame& fr = frames[++depth];
  fr.func = fs;
  fr.rec = f;
  fr.retpc = pc;
  fr.args = args;
  fr.nargs = n;
  fr.saved_call_first = call_locals_first;
  fr.saved_call_last = call_locals_last;
  fr.stack_base = stackp;
  backup_locals(fr);
  bind_arguments(fr, args, n);
  reset_locals(f);
  push_markers(fr);
  call_locals_first = f->locals_first;
  call_locals_last = f->locals_last ? f->locals_last->prev : nullptr;
  g_call_depth++;
  CodeWord* saved_pc = pc;
  execute(f->code);
  g_call_depth--;
  // Only a return ends a call's code: a `break` or `continue` never leaves the
  // function that holds it, so the caller goes on.
  unwind = Unwind::None;
  if (direct) pc = saved_pc;
}

/* call F n: calls the user function F with the n arguments on the stack. */
void call() {
  Symbol* fs = (pc++)->sym;
  int n = static_cast<int>((pc++)->n);
  call_function(fs, n, false);
}

/* return_value: pops the result, checks its class, returns, pushes a copy. */
void return_value() {
  Frame& fr = frames[depth];
  if (fr.rec->result_class == CLS_VOID) execerror_symbols("Void function returns value", fr.func);
  Symbol* v = pop_fast();
  if (v->type == UNSET) err_used_before_set(v);
  if (v->type == UNDEF) err_undefined_variable(v);
  if (v->cls != fr.rec->result_class) execerror_symbols("Incompatible classes in return", v, fr.func);
  if (v->cls == CLS_INTEGER || v->cls == CLS_REAL) {
    if (v->type == VAR && v->name.empty()) {
      // A number computed by the call is no local and nothing the return releases:
      // it is the result as it stands.
      perform_return();
      push_fast(v);
      return;
    }
    // A local, a global or a literal: its value, taken before the locals are restored.
    const SymbolValue u = v->u;
    const int cls = v->cls;
    release_operand_fast(v);
    perform_return();
    push_fast(new_value(cls, u));
    return;
  }
  SymbolValue copy = copy_value(v);
  int cls = v->cls;
  if (is_object_class(cls) && g_value_ops[cls].set_name) g_value_ops[cls].set_name(copy.obj, "");
  if (is_object_class(cls) && v->name.empty() && v->type == VAR) {
    // A temporary result is handed over as it is; its copy is not needed.
    if (g_value_ops[cls].release) g_value_ops[cls].release(copy.obj);
    copy = v->u;
    v->u = SymbolValue{};
    v->type = UNDEF;
  }
  release_operand(v);
  perform_return();
  push(new_value(cls, copy));
}

/* return_void: returns from a procedure (a function with a result refuses). */
void return_void() {
  Frame& fr = frames[depth];
  if (fr.rec->result_class != CLS_VOID) execerror_symbols("Function returns no value", fr.func);
  perform_return();
}

void unwind_calls_for_report() { unwind_calls_above(0); }

void unwind_calls_above(int base) {
  const bool was_break = break_counter > 0;
  std::string text;
  for (int k = 0; depth > base; ++k) {
    Frame& fr = frames[depth];
    if (k == 0) {
      if (was_break) {
        text += "Break was hit";
      } else if (!silent_flag) {
        text += "Error was found";
      }
      text += " in " + fr.func->name + "()";
    } else if (k <= 3) {
      text += " from " + fr.func->name + "()";
    } else if (k == 4) {
      text += " ......";
    }
    // Values pushed inside the call go; then the call returns normally.
    while (stackp > fr.stack_base) release_operand(pop());
    if (stackp < fr.args + fr.nargs) stackp = fr.args + fr.nargs;
    g_call_depth = depth;
    perform_return();
    if (depth == base) text += was_break ? ".\n" : ".\n\n";
  }
  if (!text.empty()) {
    if (!silent_flag) {
      fputs(text.c_str(), stderr);
      fflush(stderr);
    }
    if (!was_break && text.size() >= 2) {
      log_append(text.c_str(), false);
    } else {
      std::string logged = text.substr(0, text.size() - 1) + "\n\n";
      log_append(logged.c_str(), false);
    }
  } else {
    log_append("\n", false);
  }
  unwind = Unwind::None;
}
