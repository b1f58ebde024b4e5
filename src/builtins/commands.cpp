// Interpreter commands.
#include "driver/exit.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/symtab.h"

/* exit_interpreter n: at top level ends the program with status 0 or the
   Integer argument; inside a function abandons the statement silently. */
void exit_interpreter() {
  intptr_t n = (pc++)->n;
  int status = 0;
  if (n > 0) {
    Symbol* arg = stackp[-1].sym;
    if (arg->cls == CLS_INTEGER && (arg->type == VAR || arg->type == CONST)) status = arg->u.i;
    for (intptr_t i = 0; i < n; ++i) release_operand(pop());
  }
  if (g_call_depth > 0) silent_abandon();
  exit_interpreter_path(status, false);
}
