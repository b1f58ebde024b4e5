// User functions: the function record and the call frames.
#pragma once
#include <string>

#include "machine/machine.h"
#include "machine/symbol.h"

struct FuncRec {
  Symbol* sym = nullptr;          // the function's global Symbol
  CodeWord* code = nullptr;       // start of the body; null while only declared
  int nparams = 0;
  bool varargs = false;           // "..." : trailing arguments may be left out
  int result_class = CLS_UNKNOWN; // class code, CLS_VOID for procedures
  std::string file;               // `require` file to load the function from
  Symbol* locals_first = nullptr; // the local segment (nargs, parameters, locals)
  Symbol* locals_last = nullptr;
};

constexpr int kFrameMax = 256;
constexpr int kCallDepthMax = 255;

void frame_reset();
int frame_depth();

// Called by the parser for `Func` definitions and prototypes.
FuncRec* function_record(Symbol* s, int result_class);
void definition_abandon();
// Traceback and unwinding of the active calls at the top-level recovery point.
void unwind_calls_for_report();
