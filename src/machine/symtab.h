// The symbol table: the global list TOPSYM and the local list LOCAL_TOPSYM.
#pragma once
#include "core/symbol.h"

extern Symbol* TOPSYM;
extern Symbol* LOCAL_TOPSYM;
extern Symbol* END_OF_FUNCTION;
constexpr int kMarkerStorage = -1;  // storage of END_OF_FUNCTION markers: never released   // the most recent local-segment marker, or null

// Lookup context maintained by the parser and the call machinery.
extern int install_local;          // set from `Func` to the end of the definition
extern int defining_arguments;     // parameter declarations of a definition are being read
extern int eval_running;           // an eval_string is being read and run
extern int eval_failed;            // set by a parse error inside it
extern int eval_call_base;         // call and loop depths where the evaluation began
extern int eval_loop_base;
extern Symbol* local_segment_start;   // first local of the definition being read
extern Symbol* call_locals_first;     // locals of the innermost active call
extern Symbol* call_locals_last;

// Creates a Symbol from an install code (class codes 1-10, 272-281, 309, 310, 312, 313 or a token).
Symbol* install(const char* name, int code, SymbolValue value);
Symbol* install_int(const char* name, int code, int32_t v);
Symbol* install_real(const char* name, int code, double v);
Symbol* lookup(const char* name);
// The global record of that name, whatever its kind (UNDEF included), or null.
Symbol* lookup_global(const char* name);
// lookup("ans"), remembered between statements.
Symbol* lookup_ans();

// Temporaries and release.
void release_value(Symbol* s);
void release_symbol(Symbol* s);
void release_all_anonymous();
// Takes a Symbol out of its list and frees it with its value, whatever its name
// and kind (a function keeps its record): the locals of a destroyed definition.
void remove_symbol(Symbol* s);

// A string evaluation or an inline file run leaves behind, once its code is
// gone, the anonymous and undefined global Symbols it made (literals kept for
// its loops, names never given a value). nested_run_mark links a marker at the
// global tail; nested_run_end unlinks it and, with `release`, frees those made
// after it except `keep`. On the error path (release false) the top-level
// recovery frees them: some may still be on the value stack.
Symbol* nested_run_mark();
void nested_run_end(Symbol* mark, const Symbol* keep, bool release);

// The marker of one nested run for the length of a scope.
class NestedRunScope {
 public:
  NestedRunScope() : mark_(nested_run_mark()) {}
  ~NestedRunScope() {
    if (mark_) nested_run_end(mark_, nullptr, false);
  }
  // The run ended normally: its leftovers go, except `keep` (its result).
  void finish(const Symbol* keep) {
    nested_run_end(mark_, keep, true);
    mark_ = nullptr;
  }
  NestedRunScope(const NestedRunScope&) = delete;
  NestedRunScope& operator=(const NestedRunScope&) = delete;

 private:
  Symbol* mark_;
};
void move_value(Symbol* to, Symbol* from);
SymbolValue copy_value(const Symbol* s);

// A new anonymous VAR Symbol of class cls (1 ... 10) holding u: install("", cls, u).
Symbol* new_value(int cls, SymbolValue u);
// A new anonymous VAR Symbol holding an Integer or a Real.
Symbol* new_int(int32_t v);
Symbol* new_real(double v);
// A number computed by an earlier instruction, owned by the value stack cell it
// was popped from (anonymous, a variable, in the symbol list): the instruction
// that popped it may store its own numeric result in it instead of making a new
// record and releasing this one.
inline bool reusable_number(const Symbol* s) {
  return s->type == VAR && (s->cls == CLS_INTEGER || s->cls == CLS_REAL) && s->name.empty() && s->storage == 0 &&
         s->prev != nullptr;
}

void symtab_init();
void install_keywords();
void install_constants();

// Names of the classes and kinds used in messages.
const char* class_name(int cls);
// Class code denoted by a class keyword token (String 1 ... List 10, void 263), or 0.
int class_of_keyword(int token);

// Loops and calls keep CONST literals alive (their code runs again).
extern int g_call_depth;
extern int g_loop_depth;
extern int g_construct_depth;

Symbol* local_list_tail();
Symbol* global_list_tail();
void install_constants_epsilon();
// EPS, 2 to the power -52: the tolerance unit of every numerical kernel.
double kivo_eps();
