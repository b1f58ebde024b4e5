// Fused scalar code.
//
// A statement or condition made only of variables, literals, arithmetic,
// comparisons, assignments and increments compiles, besides its ordinary
// instruction sequence, to a compact program of steps that works on plain
// Integer and Real values instead of a Symbol per intermediate result. The
// `scalar_run` word in front of the sequence runs that program; the sequence
// itself stays in place behind it. Whenever a step meets anything else (an
// operand of another class, an undefined or unset variable, a division of
// Integers by zero, `ans` holding an object), the program hands over to the
// sequence at that step's instruction, with the values computed so far pushed
// as Symbols, so every result and every message is the sequence's own.
#pragma once
#include "machine/machine.h"

// A value computed by fused code.
struct FusedValue {
  int cls;  // CLS_INTEGER or CLS_REAL
  SymbolValue u;
};

// Programs are made while this is set (the default); the tests clear it to
// compare with the ordinary sequences alone.
extern bool g_fuse_scalar_code;

// Fuses the code from start to the end of the store when all of it qualifies.
// statement: the code is an expression statement ending in assign_ans;
// otherwise it is an expression whose single value is left on the stack.
// The words move up by two to make room for the `scalar_run` word and its
// program; positions before start are untouched.
void fuse_scalar_code(CodeWord* start, bool statement);

// Evaluates the value code at `code`, whose first word is `scalar_run`. True:
// the value is in *out and nothing was pushed. False: the ordinary sequence ran
// (from where the program handed over) and its value is on the stack.
bool fused_value(CodeWord* code, FusedValue* out);

// A loop whose condition, body and step (null for a while loop) are all fused
// code runs here, from just before its body, for as long as every program runs
// to its end. NotFused: nothing ran. Finished: the condition came out false.
// AfterBody: a program handed over, the body has been finished by the ordinary
// code, and the loop goes on from there (step, then condition) the ordinary way.
enum class FusedLoopEnd { NotFused, Finished, AfterBody };
FusedLoopEnd run_fused_loop(CodeWord* cond, CodeWord* body, CodeWord* step);

// The step (null for none) and then the condition of a loop, when both are
// fused code that cannot hand over and their guards hold: runs them and returns
// the condition's truth, 1 or 0. Otherwise -1, and nothing ran.
int fused_step_and_condition(CodeWord* cond, CodeWord* step);

// A program belongs to the `scalar_run` word whose operand names it: the code
// store deletes it through this when it releases that word (release_code).
void delete_fused_program(void* program);
