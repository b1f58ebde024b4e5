// Interpreter and machine builtins: eval, exist, machine_endian, version.
#include <bit>

#include "builtins/bi_common.h"
#include "core/options.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/scripts.h"
#include "machine/symtab.h"

// eval(s): runs the String as statements and yields the value left by the
// last one (Integer 0 when none). A text that does not parse has had its
// parse error reported inside the evaluation; the statement that called eval
// is then abandoned with "Syntax error in string evaluation". eval(f, x) of a
// Polynomial, Rational or polynomial Matrix is bi_poly_eval.
// Evaluations nest on the C stack (each one parses and runs); the limit keeps
// `s = "eval(s)"; eval(s)` an error instead of a stack overflow.
constexpr int kEvalDepthMax = 255;

int bi_eval(int n, StackCell* a, StackCell* r) {
  if (n == 1 && bi_is_string(a[0].sym)) {
    if (recovery_eval_active >= kEvalDepthMax) execerror("Too deep nested eval()", "");
    Symbol* value = nullptr;
    try {
      eval_failed = 0;
      value = g_eval_string(bi_text(a[0].sym));
    } catch (const KivoJump&) {
      if (!eval_failed) throw;
      eval_failed = 0;
      execerror("Syntax error in string evaluation", "");
    }
    move_value(r->sym, value);
    r->sym->type = VAR;
    release_symbol(value);
    return 0;
  }
  if (n == 2) return bi_poly_eval(a[0].sym, a[1].sym, r);
  return -1;
}

// exist(name): 2 for a local variable of the running user function, else 1
// for a global variable, else 0. Only variables count (not constants,
// unset declarations, functions or builtins).
int bi_exist(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_string(a[0].sym)) return -1;
  const char* name = bi_text(a[0].sym);
  if (g_call_depth > 0 && call_locals_first) {
    for (Symbol* s = call_locals_first; s; s = s->next) {
      if (s->type == VAR && s->name == name) return bi_put_int(r, 2);
      if (s == call_locals_last) break;
    }
  }
  for (Symbol* s = TOPSYM->next; s; s = s->next)
    if (s->type == VAR && s->name == name) return bi_put_int(r, 1);
  return bi_put_int(r, 0);
}

int bi_machine_endian(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  return bi_put_int(r, std::endian::native == std::endian::little ? 0 : 1);
}

// version([level]): the compatibility level as a Real; 4 and 5 set it, any
// other number leaves it.
int bi_version(int n, StackCell* a, StackCell* r) {
  if (n > 1) return -1;
  if (n == 1) {
    if (!bi_is_number(a[0].sym)) return -1;
    double level = bi_number(a[0].sym);
    if (level == 4.0 || level == 5.0) g_opt.compat_level = static_cast<int>(level);
  }
  return bi_put_real(r, g_opt.compat_level);
}
