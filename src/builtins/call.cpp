// The two builtin call instructions: collect the arguments from the value
// stack, check their kinds, run the handler, release anonymous arguments and
// push the result (functions only).
#include <vector>

#include "builtins/bi_common.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/symtab.h"

Symbol* g_builtin_current;

namespace {
// The argument array: arguments in source order, slot 0 the first. Small calls
// use the inline cells; the value stack itself cannot hold them, since a
// handler (eval) may push over the popped cells.
class Arguments {
 public:
  explicit Arguments(int n) : n_(n) {
    if (n > kInline) big_.resize(static_cast<size_t>(n));
  }
  StackCell* cells() { return n_ > kInline ? big_.data() : small_; }
  int count() const { return n_; }

 private:
  static constexpr int kInline = 16;
  int n_;
  StackCell small_[kInline] = {};
  std::vector<StackCell> big_;
};

inline bool passable(const Symbol* s) {
  return s->type == VAR || s->type == CONST || s->type == FUNCTION || s->type == PROCEDURE;
}

void release_arguments(StackCell* cells, int from, int to) {
  for (int k = from; k < to; ++k) release_operand(cells[k].sym);
}

// Pops the arguments into the array. An argument that cannot be passed ends
// the call before its handler runs: the arguments not yet popped are popped
// and released, and so are those already popped, then the error is raised.
void collect(Symbol* builtin, Arguments& a, bool procedure) {
  StackCell* cells = a.cells();
  for (int k = a.count() - 1; k >= 0; --k) {
    Symbol* s = pop();
    cells[k].sym = s;
    bool unset = s->type == UNSET;
    if (!unset && passable(s)) continue;
    for (int j = 0; j < k; ++j) release_operand(pop());
    // An UNSET argument is a named variable: it survives its release, so the
    // message can still describe it.
    release_arguments(cells, k, a.count());
    if (unset && !procedure) err_used_before_set(builtin, s);
    execerror_symbols("Not suitable arguments", builtin);
  }
}
}  // namespace

[[noreturn]] void bi_not_available() {
  execerror("Not available in this version", g_builtin_current ? g_builtin_current->name.c_str() : "");
}

int bi_not_available(int, StackCell*, StackCell*) { bi_not_available(); }

/* builtin_function_call [Symbol] [count]: pops count arguments, pushes the result. */
void builtin_function_call() {
  Symbol* builtin = (pc++)->sym;
  int n = static_cast<int>((pc++)->n);
  Arguments a(n);
  collect(builtin, a, false);
  Symbol* result = new_real(0.0);
  if (builtin->u.builtin == nullptr) {
    release_arguments(a.cells(), 0, n);
    release_symbol(result);
    execerror_symbols("Not registered builtin function", builtin);
  }
  g_builtin_current = builtin;
  StackCell out{result};
  if (builtin->u.builtin(n, a.cells(), &out) != 0) {
    release_arguments(a.cells(), 0, n);
    release_symbol(result);
    execerror_symbols("Not appropriate arguments", builtin);
  }
  release_arguments(a.cells(), 0, n);
  push(result);
}

/* builtin_procedure_call [Symbol] [count]: pops count arguments, pushes nothing. */
void builtin_procedure_call() {
  Symbol* builtin = (pc++)->sym;
  int n = static_cast<int>((pc++)->n);
  Arguments a(n);
  collect(builtin, a, true);
  if (builtin->u.builtin == nullptr) {
    release_arguments(a.cells(), 0, n);
    execerror_symbols("Not registered builtin procedure", builtin);
  }
  g_builtin_current = builtin;
  if (builtin->u.builtin(n, a.cells(), nullptr) != 0) {
    release_arguments(a.cells(), 0, n);
    execerror_symbols("Not appropriate arguments", builtin);
  }
  release_arguments(a.cells(), 0, n);
}
