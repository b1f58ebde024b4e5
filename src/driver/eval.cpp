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
  CodeWord* saved_pc = pc;
  StackCell* saved_sp = stackp;
  int saved_fp = frame_depth();
  CodeWord* saved_base = progbase;
  CodeWord* saved_free = progp;
  LexerState saved_lexer = lex;
  bool failed = false;
  NestedRunScope leftovers;

  if (text && *text) {
    int was_running = eval_running;
    int was_call_base = eval_call_base, was_loop_base = eval_loop_base;
    eval_running = 1;
    eval_call_base = g_call_depth;
    eval_loop_base = g_loop_depth;
    // The evaluation is bracketed by marks as a call is: its sweeps stop there and
    // spare what the caller still holds outside the value stack (the builtin's
    // own arguments); what it leaves joins the caller's temporaries.
    const ObjMarkSet marks = ObjPushMarks();
    try {
      lex.reading_eval = true;
      lex.eval_pending = false;
      lexer_begin_input();
      lexer_set_string(text);
      progbase = progp;
      failed = !parse_and_run_all(true);
    } catch (const KivoJump&) {
      failed = true;
    }
    ObjReturnMarks(marks);
    eval_running = was_running;
    eval_call_base = was_call_base;
    eval_loop_base = was_loop_base;
  }

  pc = saved_pc;
  lex = saved_lexer;
  if (progbase != saved_base && progp != saved_free && !failed && progbase > saved_free) {
    saved_progbase = progbase;  // definitions made by the text stay; the rest goes at the next reset
  }
  progbase = saved_base;
  progp = saved_free > progp ? saved_free : progp;

  Symbol* result = nullptr;
  if (!failed) {
    if (stackp > saved_sp) {
      Symbol* v = pop();
      if (v->type == UNDEF) execerror_name("Undefined variable", v);
      SymbolValue copy = copy_value(v);
      result = install("", v->cls, copy);
      release_operand(v);
    } else {
      result = new_int(0);
    }
  }
  if (failed) {
    stackp = saved_sp;
    error_jump_top();
  }
  if (frame_depth() != saved_fp) execerror("Frame Error", "eval_string()");
  if (stackp != saved_sp) execerror("Stack Error", "eval_string()");
  leftovers.finish(result);
  return result;
}
