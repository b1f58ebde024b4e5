// Checkpoints of the machine state taken and restored by the recovery points.
#include "machine/recovery.h"

#include "machine/functions.h"
#include "machine/symtab.h"

// Copies each global that the recovery points put back, plus frame_depth(). It is taken before
// nested code runs, so restore and the balance check compare against it.
MachineCheckpoint machine_checkpoint() noexcept {
  MachineCheckpoint cp;
  cp.stack_top = stackp;
  cp.stack_floor = stack_floor;
  cp.frame_depth = frame_depth();
  cp.pc = pc;
  cp.progbase = progbase;
  cp.progp = progp;
  cp.saved_progbase = saved_progbase;
  cp.call_depth = g_call_depth;
  cp.loop_depth = g_loop_depth;
  cp.construct_depth = g_construct_depth;
  cp.eval_running = eval_running;
  cp.eval_call_base = eval_call_base;
  cp.eval_loop_base = eval_loop_base;
  cp.eval_nesting = recovery_eval_active;
  cp.inline_nesting = recovery_inline_active;
  return cp;
}

void machine_leave_nested(const MachineCheckpoint& cp) noexcept {
  // Keeps the higher statement-area start. If definitions compiled since moved it past the
  // checkpoint's free position (say 140 against 100), it stays 140; else the checkpoint's saved
  // value returns.
  CodeWord* defined_to = saved_progbase ? saved_progbase : progbase;
  saved_progbase = defined_to > cp.progp ? defined_to : cp.saved_progbase;
  progbase = cp.progbase;
  // The free position only moves up, to at least the checkpoint's.
  if (progp < cp.progp) progp = cp.progp;
  pc = cp.pc;
  eval_running = cp.eval_running;
  eval_call_base = cp.eval_call_base;
  eval_loop_base = cp.eval_loop_base;
  recovery_eval_active = cp.eval_nesting;
  recovery_inline_active = cp.inline_nesting;
}

void machine_restore(const MachineCheckpoint& cp) noexcept {
  machine_leave_nested(cp);
  if (frame_depth() > cp.frame_depth) return;
  stackp = cp.stack_top;
  stack_floor = cp.stack_floor;
  g_call_depth = cp.call_depth;
  g_loop_depth = cp.loop_depth;
  g_construct_depth = cp.construct_depth;
}

// Frames are compared before values, so an imbalance of both reports Frame Error.
void check_nested_run_balance(int depth, const StackCell* stack_top, const char* where) {
  if (frame_depth() != depth) execerror("Frame Error", where);
  if (stackp != stack_top) execerror("Stack Error", where);
}
