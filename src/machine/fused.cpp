#include "machine/fused.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "machine/signals.h"
#include "machine/stack_fast.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "classes/element_access.h"
#include "core/scalar_fast.h"
#include "core/scalar_math.h"

// How a program is made: the ordinary sequence is read once with a stack of
// entries, each either a Symbol the sequence would push (a variable, a literal,
// or a variable an assignment or a prefix increment left behind) or a slot
// holding a computed value. Pushes emit nothing; every operator becomes one
// step that reads its operands from Symbols or slots and writes a slot (or,
// when an assignment takes the value, the variable). The Symbols the program
// uses as numbers are checked once before a run: read ones must be Integer or
// Real variables or constants, changed ones Integer or Real variables. The
// steps themselves only give such variables Integer or Real values and store
// numbers into matrix elements, so the check holds for the whole run, and a
// program that fails it runs the ordinary sequence from its start. The steps
// that can still hand over (an Integer division by zero, an assignment that
// would change a variable's class inside a function, `ans` that cannot take
// the value, an element that is not inside a real matrix or array) keep the
// entries the sequence would have on its stack there.

namespace {

// The steps, one per instruction a program stands for:
// X(instruction, operands it pops, Kind, can hand over). The step and its run
// body's label are named after the instruction.
#define KIVO_FUSED_STEPS(X)                                                                                    \
  X(add, 2, Value, false) X(add_elem, 2, Value, false) X(subtract, 2, Value, false)                            \
  X(subtract_elem, 2, Value, false) X(multiply, 2, Value, false) X(divide, 2, Value, true)                    \
  X(power, 2, Value, false) X(gt, 2, Value, false) X(ge, 2, Value, false) X(lt, 2, Value, false)             \
  X(le, 2, Value, false) X(eq, 2, Value, false) X(ne, 2, Value, false) X(negate, 1, Value, false)            \
  X(logical_not, 1, Value, false) X(assign, 2, Assign, true) X(assign_ans, 1, Ans, true)                      \
  X(pre_increment, 1, Increment, false) X(pre_decrement, 1, Increment, false)                                 \
  X(post_increment, 1, PostIncrement, false) X(post_decrement, 1, PostIncrement, false)                       \
  X(subscript_1, 2, Element, true) X(subscript_2, 3, Element, true) X(assign_1, 3, Store, true)              \
  X(assign_2, 4, Store, true)

// What a step leaves where the ordinary sequence has its result: Value and
// Element a computed value; Assign and Increment the variable; PostIncrement the
// variable's old value; Store the value stored; Ans nothing.
enum class Kind : uint8_t { Value, Assign, Ans, Increment, PostIncrement, Element, Store };

enum class Step : uint8_t {
#define KIVO_FUSED_STEP_NAME(name, operands, kind, hands_over) name,
  KIVO_FUSED_STEPS(KIVO_FUSED_STEP_NAME)
#undef KIVO_FUSED_STEP_NAME
};

struct Form {
  Inst inst;
  int operands;
  Kind kind;
  bool hands_over;
};
// Indexed by Step.
constexpr Form kForms[] = {
#define KIVO_FUSED_FORM(name, operands, kind, hands_over) {&::name, operands, Kind::kind, hands_over},
    KIVO_FUSED_STEPS(KIVO_FUSED_FORM)
#undef KIVO_FUSED_FORM
};

struct HandOver {
  CodeWord* resume;                  // the instruction of the ordinary sequence
  std::vector<const Symbol*> entries;  // its stack there, bottom first (slots or Symbols)
};

struct StepWord {
  Step op;
  Symbol* dst;       // result slot
  const Symbol* a;   // operands, Symbols or slots (a only for unary steps and Ans; the value for Assign;
  const Symbol* b;   // the positions of an element step, a and b for a(i, j))
  const Symbol* c;   // the value an element store stores
  Symbol* base;      // the matrix of an element step
  Symbol* var;       // Assign and the increments: the variable changed
  int hand_over;     // index into FusedProgram::hand_overs, or -1
  // A step that computes a value can also do the assignment that takes it: var is
  // then set and assigns true, and assign_hand_over is the assignment's hand-over.
  bool assigns;
  int assign_hand_over;
  int ans_hand_over; // an assignment followed by assign_ans of its variable: that store's hand-over, else -1
  const struct FusedProgram* owner;  // the program whose hand-overs the indices name
};

struct Guard {
  Symbol* sym;
  bool changed;  // assigned or incremented: must be a variable
};

constexpr int kMaxDepth = 16;

// Computed values live in slots: records shaped like Symbols, so that a step
// reads an operand the same way whether it is a variable or an intermediate
// result. A program never runs inside itself (it makes no calls), so each has
// its own slots.
struct FusedProgram {
  CodeWord* at;     // the scalar_run word
  CodeWord* end;    // the word after the ordinary sequence
  bool statement;   // ends in assign_ans; otherwise leaves the value `result`
  bool has_literal; // reads an anonymous literal
  const Symbol* result;
  std::vector<Guard> guards;
  std::vector<StepWord> steps;
  std::vector<HandOver> hand_overs;
  // A loop condition's program keeps the steps of its whole loop (body, step,
  // condition), made at the loop's first fast run, and those of the step and
  // the condition alone, for loops whose body is ordinary code.
  mutable std::vector<StepWord> loop_steps;
  mutable std::vector<StepWord> tail_steps;
  Symbol slots[kMaxDepth];

  bool is_slot(const Symbol* s) const { return s >= slots && s < slots + kMaxDepth; }
};

inline bool is_number(int cls) { return cls == CLS_INTEGER || cls == CLS_REAL; }

// The ordinary sequence releases an anonymous literal after its use unless
// the code holding it can run again (a loop or a call is active).
inline bool literals_kept() { return g_call_depth > eval_call_base || g_loop_depth > eval_loop_base; }

bool guards_hold(const FusedProgram& p) {
  for (const Guard& g : p.guards) {
    const Symbol* s = g.sym;
    if (!is_number(s->cls)) return false;
    if (s->type != VAR && (g.changed || s->type != CONST)) return false;
  }
  return true;
}

inline FusedValue int_value(int32_t i) {
  FusedValue r{CLS_INTEGER, {}};
  r.u.i = i;
  return r;
}
inline FusedValue real_value(double d) {
  FusedValue r{CLS_REAL, {}};
  r.u.d = d;
  return r;
}

// The operators' own definitions (scalar_fast.h), on the step's operands.
template <typename Op>
[[gnu::always_inline]] inline FusedValue arithmetic(const StepWord& w) {
  FusedValue r;
  scalar_fast::arithmetic<Op>(w.a, w.b, &r.cls, &r.u);
  return r;
}
template <typename Op>
[[gnu::always_inline]] inline FusedValue compare(const StepWord& w) {
  return int_value(scalar_fast::compare<Op>(w.a, w.b) ? 1 : 0);
}

// `ans` can take a number without the checks of assign_ans.
inline bool ans_takes_number(const Symbol* ans) {
  return (ans->type == VAR || ans->type == UNSET) && !(is_object_class(ans->cls) && ans->u.obj);
}

// What a run of steps needs to know besides the steps.
struct RunContext {
  Symbol* checked_ans = nullptr;          // `ans`, known to take a number, or null: look it up
  bool in_call = g_call_depth > 0;        // a user function is running (no step changes that)
  const Symbol* repeat_while = nullptr;   // a loop: after the last step, start again while this is true
};

// Stores a number into `ans` as assign_ans does; false when assign_ans must do it.
[[gnu::always_inline]] inline bool store_ans(const Symbol* value, const RunContext& run) {
  if (run.in_call) return true;  // inside a call the value is only dropped
  Symbol* ans = run.checked_ans;
  if (!ans) {
    ans = lookup_ans();
    if (!ans || (ans != value && !ans_takes_number(ans))) return false;
  }
  if (ans != value) {
    ans->u = value->u;
    ans->cls = value->cls;
  }
  ans->type = VAR;
  ans->modified = 1;
  return true;
}

template <int kDelta, bool kPostfix>
[[gnu::always_inline]] inline void increment(const StepWord& w) {
  Symbol* var = w.var;
  if (kPostfix) {
    w.dst->cls = var->cls;
    w.dst->u = var->u;
  }
  if (var->cls == CLS_INTEGER)
    var->u.i = scalar_fast::Add::ints(var->u.i, kDelta);
  else
    var->u.d = scalar_fast::Add::reals(var->u.d, kDelta);
}

constexpr int kRanToEnd = -1;

// The element an element step reads: of a set matrix or array (a variable or a
// constant), at Integer positions; null when the subscript instruction must decide.
[[gnu::always_inline]] inline double* readable_element(const StepWord& w) {
  const Symbol* a = w.base;
  if ((a->type != VAR && a->type != CONST) || w.a->cls != CLS_INTEGER) return nullptr;
  if (!w.b) return plain_real_element(a, w.a->u.i);
  if (w.b->cls != CLS_INTEGER) return nullptr;
  return plain_real_element(a, w.a->u.i, w.b->u.i);
}

// The element an element store writes: of a matrix or array variable.
[[gnu::always_inline]] inline double* writable_element(const StepWord& w) {
  const Symbol* a = w.base;
  if (a->type != VAR || a->name.empty() || w.a->cls != CLS_INTEGER) return nullptr;
  if (!w.b) return plain_real_element(a, w.a->u.i);
  if (w.b->cls != CLS_INTEGER) return nullptr;
  return plain_real_element(a, w.a->u.i, w.b->u.i);
}

// A computed value goes to the step's slot, or to the variable of the assignment
// that takes it (and from there to ans). Returns kRanToEnd or a hand-over index.
[[gnu::always_inline]] inline int deliver(const StepWord& w, FusedValue r, const RunContext& run) {
  if (!w.assigns) {
    w.dst->u = r.u;
    w.dst->cls = r.cls;
    return kRanToEnd;
  }
  Symbol* var = w.var;
  if (run.in_call && var->cls != r.cls) {
    // inside a function a variable keeps its class: only Integer into Real widens here
    if (var->cls != CLS_REAL) {
      w.dst->u = r.u;  // the value the assignment instruction finds
      w.dst->cls = r.cls;
      return w.assign_hand_over;
    }
    var->u.d = r.u.i;
  } else {
    var->u = r.u;
    var->cls = r.cls;
  }
  var->modified = 1;
  if (w.ans_hand_over >= 0 && !store_ans(var, run)) return w.ans_hand_over;
  return kRanToEnd;
}

// Runs count steps. Returns kRanToEnd, or the index of the hand-over where the
// ordinary sequence takes over (nothing of that instruction has been done) in
// the hand-overs of (*at)->owner; *at is only written then, so that the steps
// store nothing but the values they compute. Threaded: every step ends in a
// jump of its own to the next step's code, which the processor predicts far
// better than the one jump of a switch. With run.repeat_while the steps are a
// loop's: after the last one the run starts again while that value is true.
[[gnu::noinline]] int run_steps(const StepWord* first, int count, const RunContext& context, const StepWord** at) {
  // A copy the compiler keeps in registers: the caller's is on the stack, where
  // reading it after every store would risk false dependencies on those stores.
  const RunContext run = context;
  static const void* const kCode[] = {
#define KIVO_FUSED_LABEL(name, operands, kind, hands_over) &&name,
      KIVO_FUSED_STEPS(KIVO_FUSED_LABEL)
#undef KIVO_FUSED_LABEL
  };
  const StepWord* step = first;
  const StepWord* const end = first + count;
  FusedValue r;
  int k;
#define KIVO_NEXT_STEP()                                   \
  do {                                                     \
    if (++step == end) goto finished;                      \
    goto* kCode[static_cast<int>(step->op)];               \
  } while (0)
#define KIVO_DELIVER_AND_NEXT()                                          \
  do {                                                                   \
    if ((k = deliver(*step, r, run)) != kRanToEnd) goto handing;         \
    KIVO_NEXT_STEP();                                                    \
  } while (0)
#define KIVO_HAND_OVER(index) \
  do {                        \
    k = (index);              \
    goto handing;             \
  } while (0)

  if (step == end) return kRanToEnd;
  goto* kCode[static_cast<int>(step->op)];
add:
add_elem:
  r = arithmetic<scalar_fast::Add>(*step);
  KIVO_DELIVER_AND_NEXT();
subtract:
subtract_elem:
  r = arithmetic<scalar_fast::Sub>(*step);
  KIVO_DELIVER_AND_NEXT();
multiply:
  r = arithmetic<scalar_fast::Mul>(*step);
  KIVO_DELIVER_AND_NEXT();
divide:
  if (step->a->cls == CLS_INTEGER && step->b->cls == CLS_INTEGER && step->b->u.i == 0)
    KIVO_HAND_OVER(step->hand_over);  // the ordinary sequence's "Zero division"
  r = arithmetic<scalar_fast::Div>(*step);
  KIVO_DELIVER_AND_NEXT();
power:
  r = arithmetic<scalar_fast::Pow>(*step);
  KIVO_DELIVER_AND_NEXT();
gt:
  r = compare<scalar_fast::Gt>(*step);
  KIVO_DELIVER_AND_NEXT();
ge:
  r = compare<scalar_fast::Ge>(*step);
  KIVO_DELIVER_AND_NEXT();
lt:
  r = compare<scalar_fast::Lt>(*step);
  KIVO_DELIVER_AND_NEXT();
le:
  r = compare<scalar_fast::Le>(*step);
  KIVO_DELIVER_AND_NEXT();
eq:
  r = compare<scalar_fast::Eq>(*step);
  KIVO_DELIVER_AND_NEXT();
ne:
  r = compare<scalar_fast::Ne>(*step);
  KIVO_DELIVER_AND_NEXT();
negate:
  r = step->a->cls == CLS_INTEGER ? int_value(scalar_fast::Negate::ints(step->a->u.i))
                                  : real_value(scalar_fast::Negate::reals(step->a->u.d));
  KIVO_DELIVER_AND_NEXT();
logical_not:
  r = int_value(scalar_math::truth(step->a->cls, step->a->u) ? 0 : 1);
  KIVO_DELIVER_AND_NEXT();
assign:
  if (step->a == step->var) {  // x = x: nothing moves
    step->var->modified = 1;
    if (step->ans_hand_over >= 0 && !store_ans(step->var, run)) KIVO_HAND_OVER(step->ans_hand_over);
    KIVO_NEXT_STEP();
  }
  r.cls = step->a->cls;
  r.u = step->a->u;
  KIVO_DELIVER_AND_NEXT();
pre_increment:
  increment<1, false>(*step);
  KIVO_NEXT_STEP();
pre_decrement:
  increment<-1, false>(*step);
  KIVO_NEXT_STEP();
post_increment:
  increment<1, true>(*step);
  KIVO_NEXT_STEP();
post_decrement:
  increment<-1, true>(*step);
  KIVO_NEXT_STEP();
assign_ans:
  if (!store_ans(step->a, run)) KIVO_HAND_OVER(step->hand_over);
  KIVO_NEXT_STEP();
subscript_1:
subscript_2:
  if (double* e = readable_element(*step)) {
    r = real_value(*e);
    KIVO_DELIVER_AND_NEXT();
  }
  KIVO_HAND_OVER(step->hand_over);
assign_1:
assign_2:
  if (double* e = writable_element(*step)) {
    *e = scalar_fast::real_of(step->c);
    step->base->modified = 1;
    KIVO_NEXT_STEP();
  }
  KIVO_HAND_OVER(step->hand_over);
finished:
  if (run.repeat_while && scalar_math::truth(run.repeat_while->cls, run.repeat_while->u)) {
    check_interrupt();
    step = first;
    goto* kCode[static_cast<int>(step->op)];
  }
  return kRanToEnd;
handing:
  *at = step;
  return k;
#undef KIVO_NEXT_STEP
#undef KIVO_DELIVER_AND_NEXT
#undef KIVO_HAND_OVER
}

// The Symbol the ordinary sequence would have for an entry.
Symbol* as_symbol(const FusedProgram& p, const Symbol* r) {
  if (!p.is_slot(r)) return const_cast<Symbol*>(r);
  return r->cls == CLS_INTEGER ? new_int(r->u.i) : new_real(r->u.d);
}

// Pushes the stack the ordinary sequence has at hand-over k; returns where it continues.
CodeWord* hand_over(const FusedProgram& p, int k) {
  const HandOver& h = p.hand_overs[static_cast<size_t>(k)];
  for (const Symbol* r : h.entries) push_fast(as_symbol(p, r));
  return h.resume;
}

// Runs p; returns null when it ran to its end, else where the ordinary sequence takes over.
inline CodeWord* run(const FusedProgram& p) {
  if ((p.has_literal && !literals_kept()) || !guards_hold(p)) return p.at + 2;
  const StepWord* at;
  const int k = run_steps(p.steps.data(), static_cast<int>(p.steps.size()), RunContext{}, &at);
  return k == kRanToEnd ? nullptr : hand_over(p, k);
}

// The step standing for instruction inst, or -1.
int step_of(Inst inst) {
  for (size_t k = 0; k < std::size(kForms); ++k)
    if (kForms[k].inst == inst) return static_cast<int>(k);
  return -1;
}

// Steps that compute a value into their slot.
bool produces_value(Step op) {
  const Kind kind = kForms[static_cast<int>(op)].kind;
  return kind == Kind::Value || kind == Kind::Element;
}

void add_guard(FusedProgram& p, Symbol* s, bool changed) {
  if (s->type == CONST && s->name.empty()) return;  // a literal never changes
  for (Guard& g : p.guards)
    if (g.sym == s) {
      g.changed = g.changed || changed;
      return;
    }
  p.guards.push_back({s, changed});
}

// Reads the ordinary sequence [start, stop) into p; false when it does not qualify.
bool translate(FusedProgram& p, CodeWord* start, CodeWord* stop) {
  std::vector<const Symbol*> stack;
  // An operand used as a number: a slot, or a Symbol that must hold an Integer or a
  // Real when the program runs. A literal of another class never does; nor, most
  // likely, will a variable that holds another class now (it would only fail its
  // guard at every run).
  auto number = [&p](const Symbol* s, bool changed) {
    if (p.is_slot(s)) return true;
    if ((s->type == CONST || s->type == VAR || s->type == UNSET) && !is_number(s->cls)) return false;
    add_guard(p, const_cast<Symbol*>(s), changed);
    return true;
  };
  // The variable an assignment or an increment changes: pushed by name, never a slot.
  auto variable = [&p, &number](const Symbol* s) -> Symbol* {
    if (p.is_slot(s) || s->name.empty() || !number(s, true)) return nullptr;
    return const_cast<Symbol*>(s);
  };
  for (CodeWord* w = start; w < stop;) {
    if (w->inst == push_symbol) {
      Symbol* s = w[1].sym;
      if (s->type != VAR && s->type != CONST && s->type != UNDEF && s->type != UNSET) return false;
      if (s->type == CONST && s->name.empty()) p.has_literal = true;
      stack.push_back(s);
      w += 2;
      if (stack.size() > static_cast<size_t>(kMaxDepth)) return false;
      continue;
    }
    const int op = step_of(w->inst);
    if (op < 0) return false;
    const Form& f = kForms[op];
    if (stack.size() < static_cast<size_t>(f.operands)) return false;
    if (f.kind == Kind::Ans && (!p.statement || w + 1 != stop)) return false;
    StepWord step{static_cast<Step>(op), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, false, -1, -1, &p};
    if (f.hands_over) {
      step.hand_over = static_cast<int>(p.hand_overs.size());
      p.hand_overs.push_back({w, stack});
    }
    // The operands, in push order.
    const Symbol* in[4];
    for (int k = f.operands - 1; k >= 0; --k) {
      in[k] = stack.back();
      stack.pop_back();
    }
    step.dst = &p.slots[stack.size()];
    switch (f.kind) {
      case Kind::Assign:  // the value, then the variable
        step.a = in[0];
        step.var = variable(in[1]);
        if (!step.var || !number(step.a, false)) return false;
        stack.push_back(step.var);
        step.assigns = true;
        step.assign_hand_over = step.hand_over;
        break;
      case Kind::Increment:
      case Kind::PostIncrement:
        step.a = in[0];
        step.var = variable(in[0]);
        if (!step.var) return false;
        stack.push_back(f.kind == Kind::Increment ? step.var : step.dst);
        break;
      case Kind::Ans:
        step.a = in[0];
        if (!number(step.a, false)) return false;
        break;
      case Kind::Element:
      case Kind::Store: {
        // The matrix is pushed by name, then one or two positions (b null for
        // one), then for a store the value; the class, the size and the
        // positions are checked when the step runs.
        if (p.is_slot(in[0])) return false;
        step.base = const_cast<Symbol*>(in[0]);
        const int positions = f.operands - (f.kind == Kind::Store ? 2 : 1);
        step.a = in[1];
        if (!number(step.a, false)) return false;
        if (positions == 2) {
          step.b = in[2];
          if (!number(step.b, false)) return false;
        }
        if (f.kind == Kind::Store) {
          step.c = in[1 + positions];
          if (!number(step.c, false)) return false;
          stack.push_back(step.c);  // the store leaves the value it stored
        } else {
          stack.push_back(step.dst);
        }
        break;
      }
      case Kind::Value:
        step.a = in[0];
        if (!number(step.a, false)) return false;
        if (f.operands == 2) {
          step.b = in[1];
          if (!number(step.b, false)) return false;
        }
        stack.push_back(step.dst);
        break;
    }
    StepWord* last = p.steps.empty() ? nullptr : &p.steps.back();
    if (f.kind == Kind::Ans && last && last->assigns && last->var == step.a && last->ans_hand_over < 0) {
      last->ans_hand_over = step.hand_over;  // the assignment's variable goes to ans
    } else if (f.kind == Kind::Assign && last && !last->assigns && last->dst == step.a && produces_value(last->op)) {
      last->assigns = true;  // the value goes straight to the variable
      last->var = step.var;
      last->assign_hand_over = step.hand_over;
    } else {
      p.steps.push_back(step);
    }
    w += 1;
  }
  if (p.statement)
    return stack.empty() && !p.steps.empty() && (p.steps.back().op == Step::assign_ans || p.steps.back().ans_hand_over >= 0);
  // A lone operand is worth it only as a loop's condition (`while (running)`), which
  // lets the whole loop run fused; those are the value programs made here.
  if (stack.size() != 1 || !number(stack.back(), false)) return false;
  p.result = stack.back();
  return true;
}

// The statement programs that make up a loop body, when the body is nothing
// else and they are few enough; returns their number (0 for an empty body), or -1.
constexpr int kMaxBodyPrograms = 32;
int body_programs(CodeWord* body, const FusedProgram** out) {
  int n = 0;
  CodeWord* w = body;
  while (w->inst == scalar_run) {
    if (n == kMaxBodyPrograms) return -1;
    const auto* p = static_cast<const FusedProgram*>(w[1].ptr);
    out[n++] = p;
    w = p->end;
  }
  return w->inst == nullptr ? n : -1;
}

// A condition or step program that runs to its end whenever its guards hold.
bool never_hands_over(const FusedProgram* p) { return p->hand_overs.empty(); }

// The programs of a loop's condition and step (sp null: no step), when both are
// fused code that never hands over and can run now.
bool loop_control(CodeWord* cond, CodeWord* step, const FusedProgram*& cp, const FusedProgram*& sp) {
  if (cond->inst != scalar_run || (step && step->inst != scalar_run)) return false;
  cp = static_cast<const FusedProgram*>(cond[1].ptr);
  sp = step ? static_cast<const FusedProgram*>(step[1].ptr) : nullptr;
  if (!never_hands_over(cp) || (sp && !never_hands_over(sp))) return false;
  return literals_kept() && guards_hold(*cp) && (!sp || guards_hold(*sp));
}

}  // namespace

FusedLoopEnd run_fused_loop(CodeWord* cond, CodeWord* body, CodeWord* step) {
  if (body->inst != scalar_run && body->inst != nullptr) return FusedLoopEnd::NotFused;
  const FusedProgram *cp, *sp;
  if (!loop_control(cond, step, cp, sp)) return FusedLoopEnd::NotFused;
  const FusedProgram* programs[kMaxBodyPrograms];
  const int count = body_programs(body, programs);
  if (count < 0) return FusedLoopEnd::NotFused;
  // Only these programs run from here on and they keep every guard, so the
  // guards are checked once; a hand-over runs ordinary code, which ends this.
  for (int j = 0; j < count; ++j)
    if (!guards_hold(*programs[j])) return FusedLoopEnd::NotFused;
  // Nothing but these programs changes `ans` meanwhile, and they store numbers.
  RunContext run;
  run.checked_ans = run.in_call ? nullptr : lookup_ans();
  if (run.checked_ans && !ans_takes_number(run.checked_ans)) run.checked_ans = nullptr;
  std::vector<StepWord>& steps = cp->loop_steps;
  if (steps.empty()) {
    for (int j = 0; j < count; ++j) steps.insert(steps.end(), programs[j]->steps.begin(), programs[j]->steps.end());
    if (sp) steps.insert(steps.end(), sp->steps.begin(), sp->steps.end());
    steps.insert(steps.end(), cp->steps.begin(), cp->steps.end());
  }
  run.repeat_while = cp->result;
  // Only body steps can hand over: the condition's and the step's never do.
  const StepWord* at;
  const int k = run_steps(steps.data(), static_cast<int>(steps.size()), run, &at);
  if (k == kRanToEnd) return FusedLoopEnd::Finished;
  execute(hand_over(*at->owner, k));  // the rest of the body runs as ordinary code
  return FusedLoopEnd::AfterBody;
}

int fused_step_and_condition(CodeWord* cond, CodeWord* step) {
  const FusedProgram *cp, *sp;
  if (!loop_control(cond, step, cp, sp)) return -1;
  std::vector<StepWord>& steps = cp->tail_steps;
  if (steps.empty()) {
    if (sp) steps.insert(steps.end(), sp->steps.begin(), sp->steps.end());
    steps.insert(steps.end(), cp->steps.begin(), cp->steps.end());
  }
  const StepWord* at;
  run_steps(steps.data(), static_cast<int>(steps.size()), RunContext{}, &at);  // never hands over
  return scalar_math::truth(cp->result->cls, cp->result->u) ? 1 : 0;
}

/* scalar_run P: runs fused program P; the ordinary sequence follows. */
void scalar_run() {
  const FusedProgram& p = *static_cast<const FusedProgram*>(pc->ptr);
  if (CodeWord* resume = run(p)) {
    pc = resume;
    return;
  }
  if (!p.statement) push_fast(as_symbol(p, p.result));
  pc = p.end;
}

bool fused_value(CodeWord* code, FusedValue* out) {
  const FusedProgram& p = *static_cast<const FusedProgram*>(code[1].ptr);
  if (CodeWord* resume = run(p)) {
    execute(resume);
    return false;
  }
  out->cls = p.result->cls;
  out->u = p.result->u;
  return true;
}

bool g_fuse_scalar_code = true;

void fuse_scalar_code(CodeWord* start, bool statement) {
  CodeWord* const stop = progp;
  // Near a full store the two words are better left to the ordinary code.
  if (!g_fuse_scalar_code || start >= stop || !code_has_room(2)) return;
  auto p = std::make_unique<FusedProgram>();
  p->statement = statement;
  p->has_literal = false;
  p->result = nullptr;
  if (!translate(*p, start, stop)) return;

  const ptrdiff_t words = stop - start;
  code_int(0);
  code_int(0);
  std::memmove(static_cast<void*>(start + 2), start, static_cast<size_t>(words) * sizeof(CodeWord));
  start[0].inst = scalar_run;
  for (HandOver& h : p->hand_overs) h.resume += 2;
  p->at = start;
  p->end = progp;
  start[1].ptr = p.release();  // owned by the word from here on
}

void delete_fused_program(void* program) { delete static_cast<FusedProgram*>(program); }
