#include "machine/signals.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "driver/lexer.h"
#include "machine/errors.h"
#include "machine/recovery.h"

std::atomic<int> interrupt_pending{0};
static std::atomic<int> fpe_pending{0};

extern "C" void kivo_die(int sig) {
  if (break_counter.load() > 0) {
    (void)!write(2, "\n", 1);
    // A second interrupt ends the program; from a handler only the immediate exit is safe.
    _exit(lex.input_name.empty() ? sig : 1);
  }
  break_counter.fetch_add(1);
  interrupt_pending.store(1);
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
  sa.sa_flags = SA_RESTART;
  if (sigaction(sig, &sa, nullptr) != 0) warning(message, context);
}

void install_signal_handlers() {
  feclearexcept(FE_ALL_EXCEPT);  // all floating-point exceptions stay masked
  install_one(SIGFPE, fpecatch, "Can't catch SIGFPE", "fpecatch()");
  install_one(SIGINT, kivo_die, "Can't catch SIGINT", "kivo_die()");
  install_one(SIGTERM, kivo_die, "Can't catch SIGTERM", "kivo_die()");
}

void take_interrupt() {
  interrupt_pending.store(0);
  if (fpe_pending.exchange(0)) execerror("Floating point exception", "");
  recover_to_top();
}
