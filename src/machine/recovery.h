// State of the recovery points (run loop, inline file runner, string evaluation).
#pragma once
#include <atomic>
#include <string>

#include "core/symbol.h"

extern int recovery_eval_active;    // string evaluations in progress
extern int recovery_inline_active;  // inline file runs in progress
extern int silent_flag;
extern std::atomic<int> break_counter;

// Step 3 of the recovery: flags, rest of the file skipped, code cleared; throws KivoJump.
[[noreturn]] void recover_to_top();
[[noreturn]] void error_jump_top();
// The report at the top-level point: traceback, unwinding, release of temporaries.
void report_at_top();

// Helpers that look into value objects for message texts.
std::string string_constant_text(const Symbol* s);
void complex_constant_parts(const Symbol* s, double* re, double* im);
