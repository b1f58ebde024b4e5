/*
 * Runs the exit scripts at most once unless suppressed, stops real-time work, flushes both
 * streams, then exits.
 */
#include "machine/exit.h"

#include <cstdio>
#include <cstdlib>

#include "system/realtime_flags.h"

void (*g_exit_scripts)() = nullptr;

void exit_interpreter_path(int status, bool suppress_exit_files) {
  // An exit entered again, such as from an exit script, skips the scripts.
  static bool exiting = false;
  if (!suppress_exit_files && !exiting) {
    exiting = true;
    if (g_exit_scripts) g_exit_scripts();
  }
  rt_stop();
  fflush(stdout);
  fflush(stderr);
  exit(status);
}
