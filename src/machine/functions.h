// User functions: the function record and the call frames.
#pragma once
#include <string>
#include <vector>

#include "machine/machine.h"
#include "core/symbol.h"

struct FuncRec {
  Symbol* sym = nullptr;          // the function's global Symbol
  CodeWord* code = nullptr;       // start of the body; null while only declared
  CodeWord* code_end = nullptr;   // just after the body's final return_void
  int nparams = 0;
  bool varargs = false;           // "..." : trailing arguments may be left out
  int result_class = CLS_UNKNOWN; // class code, CLS_VOID for procedures
  std::string file;               // `require` file to load the function from
  Symbol* locals_first = nullptr; // the local segment (nargs, parameters, locals)
  Symbol* locals_last = nullptr;  // the END_OF_FUNCTION marker closing the segment
  // Values of the locals when the definition ended; a call resets the
  // non-parameter locals to fresh copies of these.
  struct Default {
    int type;
    int cls;
    SymbolValue u;
  };
  std::vector<Default> defaults;
  // The locals a call saves, resets and restores: the segment without its
  // literals, in segment order (nargs, the parameters, then the rest), so
  // slots[i] has defaults[i]. The segment does not change between the end of
  // the definition and the record's destruction; the array is made at the
  // first call.
  std::vector<Symbol*> slots;
};

// A user function called with another number of arguments than it declares.
inline constexpr char MSG_INCORRECT_ARGUMENT_COUNT[] = "Incorrect number of arguments";

constexpr int kFrameMax = 256;
constexpr int kCallDepthMax = 255;

// Literals compiled into a body live among its locals but never change: calls skip them.
inline bool is_local_literal(const Symbol* s) { return s->type == CONST && s->name.empty(); }

void frame_reset();
int frame_depth();

// Calls f with the n arguments on top of the value stack; the result of a
// function is left on the stack. Used by `call` and by builtins taking functions.
void call_function(Symbol* fs, int nargs, bool direct);

// Called by the parser for `Func` definitions and prototypes.
FuncRec* function_record(Symbol* s, int result_class);
// The local segment first ... last leaves the local list, its function records with it.
void remove_local_segment(Symbol* first, Symbol* last);
// Clears the body's words and frees its fused programs, switch tables, locals,
// defaults and the record.
void destroy_record(FuncRec* f);
// destroy_record once no call is active (the body may be running).
void defer_destroy_record(FuncRec* f);
// Records replaced while calls were active are destroyed once none is: their
// code may still be running and their locals hold the running call's values.
void release_replaced_functions();
// Traceback and unwinding of the active calls at the top-level recovery point;
// of those above frame depth `base` (the calls a real-time cycle entered).
void unwind_calls_for_report();
void unwind_calls_above(int base);
