// Signal handlers: interrupts abandon the statement, floating-point faults are errors.
#pragma once
#include <atomic>

#include "system/realtime.h"

extern std::atomic<int> interrupt_pending;
// True while the terminal or standard input is read (not a script file); set by
// the driver at start-up. A second interrupt leaves through the exit path there.
extern bool (*g_reading_terminal)();
void install_signal_handlers();
// Called between instructions and where long operations wait.
[[noreturn]] void take_interrupt();
// Also the point where the interpreter thread lets a waiting real-time cycle run.
// Interrupts are the interpreter thread's: the task thread leaves them pending.
inline void check_interrupt() {
  if (rt_yield_request.load(std::memory_order_relaxed)) rt_yield();
  if (interrupt_pending.load(std::memory_order_relaxed) && !rt_on_task_thread()) take_interrupt();
}
