// The recovery points (run loop, inline file runner, string evaluation) and
// the state each of them puts back when an error reaches it.
#pragma once
#include <atomic>
#include <string>

#include "core/errors.h"
#include "core/symbol.h"
#include "machine/machine.h"

struct LexerCheckpoint;

extern int recovery_eval_active;    // string evaluations in progress
extern int recovery_inline_active;  // inline file runs in progress
extern int silent_flag;
extern std::atomic<int> break_counter;

// The machine as a recovery point found it before it ran code. Reporters only
// print and throw; the point that catches the error restores this itself.
struct MachineCheckpoint {
  StackCell* stack_top = nullptr;
  StackCell* stack_floor = nullptr;
  int frame_depth = 0;
  CodeWord* pc = nullptr;
  CodeWord* progbase = nullptr;
  CodeWord* progp = nullptr;
  CodeWord* saved_progbase = nullptr;
  int call_depth = 0;
  int loop_depth = 0;
  int construct_depth = 0;
  int eval_running = 0;
  int eval_call_base = 0;
  int eval_loop_base = 0;
  int eval_nesting = 0;    // recovery_eval_active
  int inline_nesting = 0;  // recovery_inline_active

  bool operator==(const MachineCheckpoint&) const = default;
};

MachineCheckpoint machine_checkpoint() noexcept;
// After a nested run that ended normally: the code store, the program counter
// and the evaluation state back as they were (definitions stay, as below); the
// value stack keeps what the run left, for its caller to check and take.
void machine_leave_nested(const MachineCheckpoint& checkpoint) noexcept;
// Puts the checkpoint back. Code compiled since then is dropped, except function
// definitions: they moved the statement-area start past the checkpoint's free
// position and stay, the area starting after them at the next reset. Calls
// entered since the checkpoint and still active belong to the top-level report
// (it prints them in the traceback and unwinds them), so while any is active the
// value stack, the frame floor and the depths are left to it. Never throws.
void machine_restore(const MachineCheckpoint& checkpoint) noexcept;

// A nested run that ended normally left as many frames and values as it found:
// else "Frame Error" or "Stack Error" naming where.
void check_nested_run_balance(int frame_depth, const StackCell* stack_top, const char* where);

// Runs one step of a recovery, which must not leave: a report raised inside it
// (a record released twice, the heap exhausted) is printed and the step tried
// again from where it stopped, so the retries are bounded.
template <class Step>
void recovery_step(Step step) noexcept {
  for (int attempt = 0; attempt < 64; ++attempt) {
    try {
      step();
      return;
    } catch (const KivoJump&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
}

// A nested point (inline file, string evaluation) after an error: a definition
// left open is abandoned, the lexer and the machine put back for the input that
// started the run. The caller then passes the error outwards.
void recover_nested(LexerCheckpoint& lexer, const MachineCheckpoint& machine) noexcept;

// The report at the top-level point: traceback, unwinding, release of temporaries.
void report_at_top();

// Helpers that look into value objects for message texts.
std::string string_constant_text(const Symbol* s);
void complex_constant_parts(const Symbol* s, double* re, double* im);
