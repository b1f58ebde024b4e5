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
