// Real-time control builtins: the task slot and its cycle (marks, on-line flag,
// errors caught on the task thread), the period, the timers and the I/O ports.
// Threads, the timer and the interpreter lock are in system/realtime.cpp.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "builtins/bi_common.h"
#include "classes/objtable.h"
#include "core/errors.h"
#include "machine/exit.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "platform/ports.h"
#include "system/realtime.h"

namespace {

Symbol* g_task_slot = nullptr;  // the registered task procedure
bool g_task_reentry = false;    // set while func_rt_task runs the procedure

bool is_procedure(const Symbol* s) { return s->type == PROCEDURE && s->u.func != nullptr; }

// The task callback after rtSetTask: one call of the procedure in the slot.
void func_rt_task() {
  if (g_task_reentry) {
    fputs("Time out was found in func_rt_task().\n", stderr);
    fflush(stderr);
    g_task_reentry = false;
    return;
  }
  Symbol* task = g_task_slot;
  // The procedure may have been cleared or redefined as something else since
  // rtSetTask: the cycle then runs the empty routine.
  if (task == nullptr || !is_procedure(task)) return;
  if (task->u.func->nparams != 0) execerror_symbols(MSG_INCORRECT_ARGUMENT_COUNT, task);
  g_task_reentry = true;
  call_function(task, 0, true);
  g_task_reentry = false;
}

// Runs the task callback once between class marks, `flag` set meanwhile, and
// releases every object made since the marks. An error inside it has printed its
// message and stopped control: here the calls it entered are unwound (with their
// traceback) and the machine put back as the interrupted code left it. Returns
// false after an error.
bool run_between_marks(std::atomic<bool>& flag) {
  const MachineCheckpoint checkpoint = machine_checkpoint();
  const Unwind saved_unwind = unwind;
  const int base = frame_depth();
  bool ok = true;
  Symbol* symbols = nested_run_mark();
  PushClassMarks();
  flag.store(true);
  try {
    if (RtRoutine callback = rt_task_callback.load()) callback();
  } catch (const KivoJump&) {
    ok = false;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    rt_stop();
    g_task_reentry = false;
    recovery_step([base] { unwind_calls_above(base); });
  }
  flag.store(false);
  // The anonymous Symbols first (an error may leave some off the stack), then
  // the objects: those Symbols still refer to some of them.
  recovery_step([&checkpoint] {
    while (stackp > checkpoint.stack_top) release_operand(pop());
  });
  recovery_step([symbols] { nested_run_end(symbols, nullptr, true); });
  recovery_step(PopClassMarks);
  machine_restore(checkpoint);
  unwind = saved_unwind;
  return ok;
}

// One control cycle on the task thread (interpreter lock held).
void control_cycle() {
  if (rt_timeout.load() || rt_task_body.load()) {
    rt_stop();
    return;
  }
  run_between_marks(rt_task_body);
}

bool port_arg(int n, StackCell* a, int count) {
  if (n != count) return false;
  for (int k = 0; k < count; ++k)
    if (!bi_is_int(a[k].sym)) return false;
  return true;
}

// The port of argument 0, checked; the port space opened.
uint16_t port_address(StackCell* a, const char* where) {
  const int32_t port = a[0].sym->u.i;
  if (port < 0 || port > PORT_MAX) execerror("Port address is out of range", where);
  std::string message;
  if (!ports_ready(&message)) execerror(message.c_str(), where);
  return static_cast<uint16_t>(port);
}

int put_flag(int n, StackCell* r, const std::atomic<bool>& flag) {
  if (n != 0) return -1;
  return bi_put_int(r, flag.load() ? 1 : 0);
}

}  // namespace

int bi_rtSetTask(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_procedure(a[0].sym)) return -1;
  g_task_slot = a[0].sym;
  rt_set_cycle(control_cycle);
  rt_task_callback.store(func_rt_task);
  return bi_put_int(r, 0);
}

int bi_rtSetClock(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !bi_is_number(a[0].sym)) return -1;
  const double seconds = bi_number(a[0].sym);
  // The period is a count of milliseconds in 32 bits.
  if (!(seconds >= 0.0 && seconds <= 4.0e6)) return -1;
  return bi_put_real(r, rt_set_clock(seconds));
}

int bi_rtStart(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  // The rehearsal: with the pools closed, the objects one cycle makes are fresh
  // records, and their release leaves the pools holding exactly those sizes.
  if (!run_between_marks(rt_rehearsal)) error_jump();  // reported already
  if (rt_running.load()) return 0;
  rt_task_body.store(false);
  rt_running.store(true);
  rt_timeout.store(false);
  if (rt_rehearsal.load()) {
    fputs("rtStopRehearsal() must be called when rtStartRehearsal() is called.\n", stderr);
    exit_interpreter_path(-1, true);
  }
  rt_set_cycle(control_cycle);
  rt_start_threads();
  return 0;
}

int bi_rtStop(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  rt_stop();
  rt_task_callback.store(nullptr);
  return 0;
}

int bi_rtStartRehearsal(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  rt_rehearsal.store(true);
  return 0;
}

int bi_rtStopRehearsal(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  rt_rehearsal.store(false);
  if (!rt_task_body.load()) SweepTemporaries();
  return 0;
}

int bi_rtSetBreak(int n, StackCell* a, StackCell* r) {
  if (n != 1 || !is_procedure(a[0].sym)) return -1;
  rt_break_default.store(false);
  return bi_put_int(r, 0);
}

int bi_rtIsRunning(int n, StackCell*, StackCell* r) { return put_flag(n, r, rt_running); }
int bi_rtIsOnLine(int n, StackCell*, StackCell* r) { return put_flag(n, r, rt_task_body); }
int bi_rtIsTimeOut(int n, StackCell*, StackCell* r) { return put_flag(n, r, rt_timeout); }
int bi_rtIsRehearsal(int n, StackCell*, StackCell* r) { return put_flag(n, r, rt_rehearsal); }

int bi_settimer(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  rt_timer_mark();
  return 0;
}

int bi_gettimer(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  return bi_put_real(r, rt_timer_seconds());
}

int bi_clock(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  const time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  Matrix* m = MatDef("", 1, 6);
  const double parts[6] = {t.tm_year + 1900.0, t.tm_mon + 1.0, static_cast<double>(t.tm_mday),
                           static_cast<double>(t.tm_hour), static_cast<double>(t.tm_min),
                           static_cast<double>(t.tm_sec)};
  for (int k = 0; k < 6; ++k) m->real[k] = parts[k];
  return bi_put_matrix(r, CLS_MATRIX, m);
}

int bi_Inportb(int n, StackCell* a, StackCell* r) {
  if (!port_arg(n, a, 1)) return -1;
  return bi_put_int(r, static_cast<int8_t>(port_in8(port_address(a, "Inportb()"))));
}

int bi_Inport(int n, StackCell* a, StackCell* r) {
  if (!port_arg(n, a, 1)) return -1;
  return bi_put_int(r, port_in16(port_address(a, "Inport()")));
}

int bi_Outportb(int n, StackCell* a, StackCell*) {
  if (!port_arg(n, a, 2)) return -1;
  port_out8(port_address(a, "Outportb()"), static_cast<uint8_t>(a[1].sym->u.i & 0xff));
  return 0;
}

int bi_Outport(int n, StackCell* a, StackCell*) {
  if (!port_arg(n, a, 2)) return -1;
  port_out16(port_address(a, "Outport()"), static_cast<uint16_t>(a[1].sym->u.i & 0xffff));
  return 0;
}
