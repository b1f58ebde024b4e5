#include "machine/signals.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "core/errors.h"
#include "machine/exit.h"
#include "machine/recovery.h"
#include "platform/console.h"

std::atomic<int> interrupt_pending{0};
bool (*g_reading_terminal)() = nullptr;
static std::atomic<int> fpe_pending{0};

static std::atomic<int> exit_signal{0};

extern "C" void kivo_die(int sig) {
  if (exit_signal.load() != 0) _exit(1);  // the exit path did not come in time: leave at once
  if (break_counter.load() > 0) {
    (void)!write(2, "\n", 1);
    exit_signal.store(sig);  // the interpreter thread takes the exit path at its next check
  } else {
    break_counter.fetch_add(1);
  }
  interrupt_pending.store(1);
  console_wake();  // a key wait that began after the last check returns now
}

extern "C" void fpecatch(int) {
  feclearexcept(FE_ALL_EXCEPT);
  fpe_pending.store(1);
  interrupt_pending.store(1);
}

static void install_one(int sig, void (*handler)(int), const char* message, const char* context) {
  struct sigaction old {};
  sigaction(sig, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // ignored by the parent: stays ignored
  struct sigaction sa {};
  sa.sa_handler = handler;
  // No SA_RESTART: a blocking read returns so that the interrupt is taken at once.
  sa.sa_flags = handler == fpecatch ? SA_RESTART : 0;
  if (sigaction(sig, &sa, nullptr) != 0) warning(message, context);
}

void install_signal_handlers() {
  console_wake_init();
  feclearexcept(FE_ALL_EXCEPT);  // all floating-point exceptions stay masked
  install_one(SIGFPE, fpecatch, "Can't catch SIGFPE", "fpecatch()");
  install_one(SIGINT, kivo_die, "Can't catch SIGINT", "kivo_die()");
  install_one(SIGTERM, kivo_die, "Can't catch SIGTERM", "kivo_die()");
}

void take_interrupt() {
  interrupt_pending.store(0);
  if (int sig = exit_signal.load()) {
    // The second interrupt: the terminal or standard input leaves through the exit
    // path with the signal number, a script file ends at once with status 1.
    if (!g_reading_terminal || g_reading_terminal()) exit_interpreter_path(sig, false);
    fflush(stdout);
    _exit(1);
  }
  if (fpe_pending.exchange(0)) execerror("Floating point exception", "");
  throw KivoJump{};  // no message now: the report prints "Break was hit" and the BREAK lines
}
