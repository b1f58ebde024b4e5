// Signal handlers: interrupts abandon the statement, floating-point faults are errors.
#pragma once
#include <atomic>

extern std::atomic<int> interrupt_pending;
// True while the terminal or standard input is read (not a script file); set by
// the driver at start-up. A second interrupt leaves through the exit path there.
extern bool (*g_reading_terminal)();
void install_signal_handlers();
// Called between instructions and where long operations wait.
[[noreturn]] void take_interrupt();
inline void check_interrupt() {
  if (interrupt_pending.load(std::memory_order_relaxed)) take_interrupt();
}
