#include "machine/machine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "machine/literals.h"
#include "machine/value_display.h"
#include "machine/functions.h"
#include "machine/fused.h"
#include "machine/recovery.h"
#include "machine/signals.h"
#include "machine/exit.h"
#include "core/errors.h"
#include "machine/switch_table.h"
#include "machine/stack_fast.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "classes/objtable.h"
#include "core/scalar_math.h"

namespace {
constexpr InstructionInfo kInstructions[] = {
#define KIVO_INSTRUCTION_ROW(name, operands) {#name, &name, operands},
    KIVO_INSTRUCTIONS(KIVO_INSTRUCTION_ROW)
#undef KIVO_INSTRUCTION_ROW
};

int program_size;

// The objects of the anonymous values on the value stack: an enclosing expression
// still holds them while a nested assignment sweeps (x = A + (y = B)). The
// caller's cells are left out: the call's marks already shield their objects.
void collect_stack_pins(std::vector<const void*>& pins) {
  for (const StackCell* c = stack_floor; c < stackp; ++c) {
    const Symbol* s = c->sym;
    if (s != nullptr && s->name.empty() && is_object_class(s->cls) && s->u.obj != nullptr) pins.push_back(s->u.obj);
  }
}
}  // namespace

const InstructionInfo* instruction_info(Inst routine) {
  static const std::unordered_map<Inst, const InstructionInfo*> by_routine = [] {
    std::unordered_map<Inst, const InstructionInfo*> m;
    for (const auto& row : kInstructions) m.emplace(row.routine, &row);
    return m;
  }();
  auto it = by_routine.find(routine);
  return it == by_routine.end() ? nullptr : it->second;
}

CodeWord* prog;
CodeWord* progp;
CodeWord* pc;
CodeWord* progbase;
CodeWord* saved_progbase;

StackCell stack[kStackSize];
StackCell* stackp = stack;
StackCell* stack_floor = stack;

Unwind unwind = Unwind::None;

void code_init(int requested_size) {
  program_size = requested_size < kDefaultProgramSize / 10 ? kDefaultProgramSize : requested_size;
  prog = static_cast<CodeWord*>(calloc(static_cast<size_t>(program_size), sizeof(CodeWord)));
  if (!prog) {
    fprintf(stderr, "\n%s : %s\n", "code_init()", "Out of memory !!");
    exit(1);
  }
  progp = progbase = pc = prog;
  ObjSetPinSource(ObjPinSource{collect_stack_pins, &stack_floor, &stackp});
}

static CodeWord* append(CodeWord w) {
  if (progp >= prog + program_size - 1) execerror("\n\nProgram is too big. Use -Np option.\n", "");
  CodeWord* at = progp++;
  // Code can be left above progp without a release (a nested run that defined
  // functions moves the statement-area start back): its program goes when its
  // word is written over.
  if (at->inst == scalar_run) release_code(at, at + 1);
  *at = w;
  return at;
}

bool code_has_room(int words) { return progp + words < prog + program_size - 1; }
CodeWord* code_store_end() { return prog + program_size; }

CodeWord* code_inst(Inst inst) { CodeWord w; w.inst = inst; return append(w); }
CodeWord* code_sym(Symbol* s) { CodeWord w; w.sym = s; return append(w); }
CodeWord* code_int(intptr_t n) { CodeWord w; w.n = n; return append(w); }
CodeWord* code_pos(CodeWord* p) { CodeWord w; w.pos = p; return append(w); }

// A full stack abandons the statement: a long literal or argument list must not
// cost the workspace. The value not pushed is an anonymous Symbol that the
// recovery releases with the others.
void push(Symbol* s) {
  if (stackp >= stack + kStackSize) {
    fflush(stdout);
    fputs("Stack too deep\n", stderr);
    fflush(stderr);
    error_jump();
  }
  (stackp++)->sym = s;
}

Symbol* pop() {
  if (stackp <= stack) {
    fprintf(stderr, "Stack underflow\n");
    exit_interpreter_path(-5, true);
  }
  return (--stackp)->sym;
}

void release_operand(Symbol* s) {
  if (s->name.empty() || s->type == UNDEF) release_symbol(s);
}

void machine_reset() {
  stackp = stack;
  if (saved_progbase) {
    progbase = saved_progbase;
    saved_progbase = nullptr;
  }
  release_code(progbase, progp);
  progp = progbase;
  frame_reset();
  unwind = Unwind::None;
}

// An operand word (a Symbol, a position, a count, a table) never equals an
// instruction routine, so every word equal to scalar_run is one.
[[gnu::noinline]] void release_code(CodeWord* from, CodeWord* to) {
  for (CodeWord* w = from; w < to; ++w) {
    if (w->inst == scalar_run) {
      delete_fused_program(w[1].ptr);
      w[1].n = 0;
    }
    w->n = 0;
  }
}

void clear_statement_code(CodeWord* start) {
  release_code(start, progp);
  progp = progbase;
}

void machine_error_reset() {
  if (saved_progbase) {
    progbase = saved_progbase;
    saved_progbase = nullptr;
  }
  clear_statement_code(progbase);
}

void execute(CodeWord* p) {
  with_heap_errors([p] {
    for (pc = p; pc->inst && unwind == Unwind::None;) {
      Inst routine = pc->inst;
      ++pc;
      routine();
      check_interrupt();
    }
  });
  if (saved_progbase) {
    progbase = saved_progbase;
    saved_progbase = nullptr;
  }
  if (g_call_depth == 0 && g_construct_depth == 0) release_code(p, pc);
}

/* push_symbol S: pushes Symbol S. */
void push_symbol() { push_fast((pc++)->sym); }

/* push_s: pushes the Polynomial s (degree 1, coefficient 1). */
void push_s() { push(make_polynomial_s()); }

static void store_ans(Symbol* value) {
  Symbol* ans = lookup_ans();
  if (!ans || ans->type == UNDEF) {
    release_operand_fast(value);
    execerror("Missing variable 'ans'", "");
  }
  push_fast(value);
  push_fast(ans);
  assign();
  release_operand_fast(pop_fast());
}

/* display_expression: pops a value, displays it, stores it in ans. */
void display_expression() {
  if (eval_running) return;
  Symbol* v = pop_fast();
  if (v->type == UNDEF) err_undefined_variable(v);
  if (v->type == UNSET) err_used_before_set(v);
  display_value(v, stdout);
  if (g_call_depth > 0) {
    release_operand_fast(v);
    return;
  }
  store_ans(v);
}

/* assign_ans: pops a value and stores it in ans without display. */
void assign_ans() {
  Symbol* v = pop_fast();
  if (g_call_depth > 0) {
    release_operand_fast(v);
    return;
  }
  if (v->type == UNDEF) err_undefined_variable(v);
  store_ans(v);
}

// An Integer is true when non-zero, a Real when it is neither 0 nor NaN.
static bool is_scalar_number(const Symbol* v) {
  return (v->cls == CLS_INTEGER || v->cls == CLS_REAL) && v->type != UNDEF;
}
static bool scalar_truth(const Symbol* v) { return scalar_math::truth(v->cls, v->u); }

// Runs condition code and tests its value: Integer non-zero, Real neither 0 nor NaN.
static bool condition(CodeWord* code, const char* message, bool check_unset) {
  if (code->inst == scalar_run) {
    FusedValue fused;
    if (fused_value(code, &fused)) return scalar_math::truth(fused.cls, fused.u);
  } else {
    execute(code);
  }
  Symbol* v = pop_fast();
  if (check_unset && v->type == UNSET) err_used_before_set(v);
  if (!is_scalar_number(v)) execerror_symbols(message, v);
  const bool truth = scalar_truth(v);
  release_operand_fast(v);
  return truth;
}

// Only a statement of the run loop itself: a loop inside an `if` still has the
// rest of the statement's literals to run, and a string evaluation or an inline
// file runs inside a statement whose values are on the stack (they release
// their own leftovers when they end).
static void loop_finished() {
  if (g_call_depth == 0 && g_loop_depth == 0 && g_construct_depth == 0 && !eval_running &&
      recovery_inline_active == 0)
    release_all_anonymous();
}

// Common end of while, for and switch: the construct is left for `next`
// unless a return is under way, and the anonymous values of a finished
// top-level loop are released.
static void leave_loop(CodeWord* next) {
  g_construct_depth--;
  g_loop_depth--;
  if (unwind == Unwind::Return) return;
  pc = next;
  unwind = Unwind::None;
  loop_finished();
}

/* if_exec [then] [else] [next], condition, STOP, then, STOP[, else, STOP] */
void if_exec() {
  CodeWord* base = pc;
  g_construct_depth++;
  bool truth = condition(base + 3, "if-condition must be integer or real number", true);
  if (truth) {
    execute(base[kIfThen].pos);
  } else if (base[kIfElse].pos) {
    execute(base[kIfElse].pos);
  }
  g_construct_depth--;
  if (unwind != Unwind::Return) pc = base[kIfNext].pos;
}

/* while_exec [body] [next], condition, STOP, body, STOP */
void while_exec() {
  CodeWord* base = pc;
  g_construct_depth++;
  g_loop_depth++;
  bool truth = condition(base + 2, "while-condition must be integer or real number", true);
  while (truth) {
    const FusedLoopEnd fused_end = run_fused_loop(base + 2, base[kWhileBody].pos, nullptr);
    if (fused_end == FusedLoopEnd::Finished) break;
    if (fused_end == FusedLoopEnd::NotFused) execute(base[kWhileBody].pos);
    if (unwind == Unwind::Return || unwind == Unwind::Break) break;
    unwind = Unwind::None;
    check_interrupt();
    truth = condition(base + 2, "while-condition must be integer or real number", false);
  }
  leave_loop(base[kWhileNext].pos);
}

/* do_exec [body] [next] [loop], body, STOP, while_exec [body] [next], condition, STOP, STOP */
void do_exec() {
  CodeWord* base = pc;
  g_construct_depth++;
  g_loop_depth++;
  execute(base[kDoBody].pos);
  g_construct_depth--;
  g_loop_depth--;
  if (unwind == Unwind::Return) return;
  if (unwind == Unwind::Break) {
    pc = base[kDoNext].pos;
  } else {
    unwind = Unwind::None;
    g_construct_depth++;
    execute(base[kDoLoop].pos);
    g_construct_depth--;
    if (unwind == Unwind::Return) return;
    pc = base[kDoNext].pos;
  }
  unwind = Unwind::None;
  loop_finished();
}

/* for_exec [body] [next] [condition] [step], init, STOP, condition, STOP, step, STOP, body, STOP */
void for_exec() {
  CodeWord* base = pc;
  CodeWord* init = base + 4;
  CodeWord* cond = base[kForCond].pos;
  CodeWord* step = base[kForStep].pos;
  g_construct_depth++;
  g_loop_depth++;
  if (init->inst) {
    execute(init);
    release_operand_fast(pop_fast());
  }
  const char* message = "for-condition must be integer or real number";
  bool truth = !cond->inst || condition(cond, message, false);
  while (truth) {
    const FusedLoopEnd fused_end = run_fused_loop(cond, base[kForBody].pos, step->inst ? step : nullptr);
    if (fused_end == FusedLoopEnd::Finished) break;
    if (fused_end == FusedLoopEnd::NotFused) execute(base[kForBody].pos);
    if (unwind == Unwind::Return || unwind == Unwind::Break) break;
    unwind = Unwind::None;
    check_interrupt();  // an empty body and a fused step and condition execute nothing that polls
    if (const int fused_truth = fused_step_and_condition(cond, step->inst ? step : nullptr); fused_truth >= 0) {
      truth = fused_truth != 0;
      continue;
    }
    if (step->inst) {
      FusedValue fused;
      if (step->inst != scalar_run) {
        execute(step);
        release_operand_fast(pop_fast());
      } else if (!fused_value(step, &fused)) {
        release_operand_fast(pop_fast());
      }
    }
    truth = !cond->inst || condition(cond, message, false);
  }
  leave_loop(base[kForNext].pos);
}

/* switch_exec [label table] [next], condition, STOP, bodies each ended by STOP */
void switch_exec() {
  CodeWord* base = pc;
  const SwitchTable* table = static_cast<const SwitchTable*>(base[kSwitchTable].ptr);
  g_construct_depth++;
  g_loop_depth++;
  execute(base + 2);
  Symbol* v = pop();
  if (v->type == UNSET) err_used_before_set(v);
  if (v->cls != CLS_INTEGER || v->type == UNDEF) execerror_symbols("switch-condition must be integer", v);
  int32_t value = v->u.i;
  release_operand(v);
  bool left = false;
  bool matched = false;
  for (int i = 0; i < table->count && !left; ++i) {
    if (!matched && table->labels[i].value != value) continue;
    matched = true;
    execute(table->labels[i].body);
    if (unwind == Unwind::Return || unwind == Unwind::Break) left = true;
  }
  if (!left && table->has_default) execute(table->default_body);
  leave_loop(base[kSwitchNext].pos);
}

/* break_exec: leaves the innermost loop or switch. */
void break_exec() { unwind = Unwind::Break; }

/* continue_exec: ends the current iteration. */
void continue_exec() { unwind = Unwind::Continue; }

// The literals of code that is skipped go as they would after running, which
// happens only in code that cannot run again (no loop or call is active).
static void release_skipped_literals(CodeWord* from, CodeWord* to) {
  if (g_call_depth > eval_call_base || g_loop_depth > eval_loop_base) return;
  for (CodeWord* w = from; w < to;) {
    if (w->inst == push_symbol) {
      Symbol* s = w[1].sym;
      if (s->type == CONST && s->name.empty()) release_symbol(s);
    }
    const InstructionInfo* info = instruction_info(w->inst);
    w += 1 + (info ? info->operands : 0);
  }
}

/* and_test [end] (or_test [end]): a is left on the stack; a false (true) a
   skips the right operand's code to `end`, the closing logical_and
   (logical_or), and pushes Integer 0 for it. */
static void short_circuit(bool skip_when) {
  Symbol* a = stackp[-1].sym;
  CodeWord* end = (pc++)->pos;
  if (a->cls == CLS_ARRAY) return;  // element-wise: both operands are evaluated
  if (!is_scalar_number(a)) err_not_an_appropriate_class(a);
  if (scalar_truth(a) != skip_when) return;
  release_skipped_literals(pc, end);
  pc = end;
  push(new_int(0));
}

void and_test() { short_circuit(false); }
void or_test() { short_circuit(true); }
