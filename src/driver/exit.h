// The exit path: exit files, real-time stop, history save, process end.
#pragma once

[[noreturn]] void exit_interpreter_path(int status, bool suppress_exit_files);
// Runs a start-up or exit script: `searched` along the search path, then `dotfile`
// in the current folder or else under HOME.
void run_session_files(const char* searched, const char* dotfile);
