// The start-up and exit scripts.
#pragma once

// Runs a start-up or exit script: `searched` along the search path, then `dotfile`
// in the current folder or else under HOME.
void run_session_files(const char* searched, const char* dotfile);
// The exit scripts, for g_exit_scripts.
void run_exit_scripts();
