// Helpers called from the grammar's actions.
#pragma once
#include "machine/machine.h"
#include "core/symbol.h"

struct SubscriptList;

extern int statement_ready;

inline CodeWord* code_stop() { return code_int(0); }
void statement_line_end();
void statement_line_end_empty();
[[noreturn]] void exit_at_parse_time();
void check_in_definition(Symbol* keyword);
void check_in_loop(Symbol* keyword);
void check_defined(Symbol* name);
[[noreturn]] void undeclared_function(Symbol* name);
void assign_to_name(Symbol* name);
void emit_matrix_subscript(const SubscriptList& subs, bool assignment);

// Control constructs. Each `*_begin` emits the instruction with its operand
// words and returns the instruction's position; the later emitters end a part
// (with STOP) and write the positions the instruction jumps to.
CodeWord* if_begin();
void if_condition_end(CodeWord* at);
void if_then_end();
// else_start: where the else part begins, null without one.
void if_end(CodeWord* at, CodeWord* else_start);

CodeWord* while_begin();
void while_condition_end(CodeWord* at);
void while_end(CodeWord* at);

// A do loop runs its body once, then a while loop over the same body.
CodeWord* do_begin();
CodeWord* do_body_end(CodeWord* at);  // returns the position of that while loop
void do_end(CodeWord* at, CodeWord* loop);

CodeWord* for_begin();
void for_init_end(CodeWord* at);
void for_condition_end(CodeWord* at);
void for_step_end(CodeWord* at);
void for_end(CodeWord* at);

// `a && b`, `a || b`: test (and_test, or_test) after a; closing (logical_and,
// logical_or) after b, where a skipped b resumes.
CodeWord* short_circuit_begin(Inst test);
void short_circuit_end(CodeWord* at, Inst closing);

CodeWord* switch_begin();
void switch_end(CodeWord* switch_word);
void switch_label(Symbol* keyword, Symbol* label, bool negate);
void switch_class_label(Symbol* keyword, Symbol* class_keyword);
void switch_default(Symbol* keyword);

void decl_item(Symbol* name, bool prototype, bool ellipsis);
void declare(Symbol* class_keyword, int storage_keyword, Symbol* require_file);

void definition_begin();
void definition_name(Symbol* name);
void definition_param(Symbol* name);
void definition_head(Symbol* class_keyword, long nparams, long ellipsis);
void definition_end();
