// The exit path: exit files, real-time stop, process end.
#pragma once

[[noreturn]] void exit_interpreter_path(int status, bool suppress_exit_files);

// Runs the exit scripts; installed by the driver at start-up (none before).
extern void (*g_exit_scripts)();
