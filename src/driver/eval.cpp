#include "driver/eval.h"

#include "classes/objtable.h"
#include "core/errors.h"
#include "driver/lexer.h"
#include "driver/parser.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"

Symbol* eval_string(const char* text) {
  StackCell* saved_sp = stackp;
  int saved_fp = frame_depth();
  NestedRunScope leftovers;

  if (text && *text) {
    LexerCheckpoint lexer = lexer_checkpoint();
    const MachineCheckpoint machine = machine_checkpoint();
    // The evaluation is bracketed by marks as a call is: its sweeps stop there and
    // spare what the caller still holds outside the value stack (the builtin's
    // own arguments); what it leaves joins the caller's temporaries.
    const ObjMarkSet marks = ObjPushMarks();
    bool parsed = false;
    try {
      recovery_eval_active++;
      eval_running = 1;
      eval_call_base = g_call_depth;
      eval_loop_base = g_loop_depth;
      lex.reading_eval = true;
      lex.eval_pending = false;
      lexer_begin_input();
      lexer_set_string(text);
      progbase = progp;
      parsed = parse_and_run_all(true);
    } catch (const KivoJump&) {
      recovery_step([&marks] { ObjReturnMarks(marks); });
      recover_nested(lexer, machine);
      throw;
    }
    ObjReturnMarks(marks);
    lexer_restore(lexer);
    if (!parsed) {
      // The parse error is reported; the caller's statement is abandoned.
      machine_restore(machine);
      throw KivoJump{};
    }
    machine_leave_nested(machine);
  }

  Symbol* result = nullptr;
  if (stackp > saved_sp) {
    Symbol* v = pop();
    if (v->type == UNDEF) err_undefined_variable(v);
    SymbolValue copy = copy_value(v);
    result = install("", v->cls, copy);
    release_operand(v);
  } else {
    result = new_int(0);
  }
  check_nested_run_balance(saved_fp, saved_sp, "eval_string()");
  leftovers.finish(result);
  return result;
}
