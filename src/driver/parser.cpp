// The parser's support: statement bookkeeping, checks made while compiling,
// switch tables, declarations and definitions, and parse-error recovery.
#include "driver/parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/codegen.h"
#include "machine/exit.h"
#include "driver/lexer.h"
#include "core/options.h"
#include "driver/run.h"
#include "driver/declare.h"
#include "driver/definitions.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/fused.h"
#include "machine/switch_table.h"
#include "machine/symtab.h"
#include "grammar.tab.h"

// Cleared by parse_statement before each parse; a nonzero value after yyparse makes it report a
// complete statement.
int statement_ready;
// Set after a report already made during compilation, so that yyerror stays silent for the next
// syntax error. A pending lexical error clears it instead.
int suppress_next_syntax_error;

namespace {
// Innermost switch last; cleared together with decl_items on reset and after a parse error.
std::vector<SwitchTable*> open_switches;
std::vector<DeclItem> decl_items;
}  // namespace

// A line end after a statement always advances the statement counter.
void statement_line_end() {
  lex.statement_counter++;
  lex.pending_statement = 0;
}

// An empty line end counts only when a ';'-terminated item is waiting for it.
void statement_line_end_empty() {
  if (lex.pending_statement) {
    lex.statement_counter++;
    lex.pending_statement = 0;
  }
}

void exit_at_parse_time() { exit_interpreter_path(0, false); }

void check_in_definition(Symbol* keyword) {
  if (!in_definition) execerror_symbols("Used outside definition", keyword);
}

void check_in_loop(Symbol* keyword) {
  // An open switch also counts, so break inside a switch that is outside any loop passes.
  if (parse_loop_depth == 0 && parse_switch_depth == 0) execerror_symbols("Used outside loop", keyword);
}

// An unknown name is an error here only inside a definition.
void check_defined(Symbol* name) {
  if (in_definition) err_undefined_symbol(name);
}

void undeclared_function(Symbol* name) {
  std::string text = name->name + "()";
  execerror("Undeclared function or undefined variable", text.c_str());
}

void assign_to_name(Symbol* name) {
  // Outside a definition an undefined name can be assigned to. The code emitted is push_symbol,
  // the name, then assign.
  if (name->type == UNDEF && in_definition) err_undefined_symbol(name);
  code_inst(push_symbol);
  code_sym(name);
  code_inst(assign);
}

// Example: two subscripts of kinds range and expression (1, 0) select two[1][0], that is
// subscript_range_col or assign_range_col, followed by the first subscript's count.
void emit_matrix_subscript(const SubscriptList& subs, bool assignment) {
  // Rows: kinds of the first two subscripts (expr, range, whole); columns: plain or block form.
  struct Form { Inst read, write; };
  static const Form one[3] = {{subscript_1, assign_1}, {subscript_range, assign_range}, {nullptr, nullptr}};
  static const Form two[3][3] = {
      {{subscript_2, assign_2}, {subscript_row_range, assign_row_range}, {subscript_row_all, assign_row_all}},
      {{subscript_range_col, assign_range_col}, {subscript_range_range, assign_range_range},
       {subscript_range_all, assign_range_all}},
      {{subscript_all_col, assign_all_col}, {subscript_all_range, assign_all_range}, {nullptr, nullptr}}};
  static const Form block[3][3] = {
      {{block_subscript_s_s, block_assign_s_s}, {block_subscript_s_r, block_assign_s_r},
       {block_subscript_s_all, block_assign_s_all}},
      {{block_subscript_r_s, block_assign_r_s}, {block_subscript_r_r, block_assign_r_r},
       {block_subscript_r_all, block_assign_r_all}},
      {{block_subscript_all_s, block_assign_all_s}, {block_subscript_all_r, block_assign_all_r}, {nullptr, nullptr}}};
  const Form* form = nullptr;
  const SubscriptPart* p = subs.part;
  if (subs.n == 1) {
    form = &one[p[0].kind];
  } else if (subs.n == 2) {
    form = &two[p[0].kind][p[1].kind];
  } else if (p[2].kind == 0) {
    if (g_opt.checkblock) warning("Block-matrix is used", "");
    form = &block[p[0].kind][p[1].kind];
  }
  Inst inst = form ? (assignment ? form->write : form->read) : nullptr;
  // With no form (one whole subscript, two wholes, or a third subscript of another kind) the error
  // is reported here. The next syntax error is then suppressed, and a 0 word fills the
  // instruction's place.
  if (!inst) {
    parse_error_report("parse error");
    suppress_next_syntax_error = 1;
    code_int(0);
    return;
  }
  code_inst(inst);
  // Only range subscripts carry an operand, their count, in subscript order.
  for (int i = 0; i < subs.n && i < 2; ++i) {
    if (p[i].kind == 1) code_int(p[i].count);
  }
}

namespace {
// The operand word `k` of the instruction at `at`.
CodeWord& operand(CodeWord* at, int k) { return at[1 + k]; }

// Returns the instruction's address. Its operand words start as 0 and are patched through
// operand(at, k) once the targets are known.
CodeWord* emit_with_operands(Inst inst, int operands) {
  CodeWord* at = code_inst(inst);
  for (int k = 0; k < operands; ++k) code_int(0);
  return at;
}
}  // namespace

CodeWord* if_begin() { return emit_with_operands(if_exec, 3); }

void if_condition_end(CodeWord* at) {
  // at + 4 is the first word after the instruction and its three operands, where the condition
  // code starts.
  fuse_scalar_code(at + 4, false);
  code_stop();
  // The then-part starts after the condition's STOP.
  operand(at, kIfThen).pos = progp;
}

void if_then_end() { code_stop(); }

void if_end(CodeWord* at, CodeWord* else_start) {
  // Without an else, the else operand stays 0.
  if (else_start) {
    code_stop();
    operand(at, kIfElse).pos = else_start;
  }
  operand(at, kIfNext).pos = progp;
}

CodeWord* while_begin() {
  // The depth lets check_in_loop accept break and continue inside the loop.
  parse_loop_depth++;
  return emit_with_operands(while_exec, 2);
}

void while_condition_end(CodeWord* at) {
  fuse_scalar_code(at + 3, false);
  code_stop();
  operand(at, kWhileBody).pos = progp;
}

void while_end(CodeWord* at) {
  code_stop();
  operand(at, kWhileNext).pos = progp;
  parse_loop_depth--;
}

CodeWord* do_begin() {
  parse_loop_depth++;
  CodeWord* at = emit_with_operands(do_exec, 3);
  // The body starts right after the do word's three operands.
  operand(at, kDoBody).pos = progp;
  return at;
}

// The while word built here reuses the do's body as its own, so the body code is compiled only
// once. The depth is raised a second time, and do_end lowers it by two.
CodeWord* do_body_end(CodeWord* at) {
  code_stop();
  parse_loop_depth++;
  CodeWord* loop = emit_with_operands(while_exec, 2);
  operand(loop, kWhileBody).pos = operand(at, kDoBody).pos;
  operand(at, kDoLoop).pos = loop;
  return loop;
}

// The loop's condition, then STOP, then the STOP that ends the do's loop code.
void do_end(CodeWord* at, CodeWord* loop) {
  // loop + 3 is the first word after the while word and its two operands.
  fuse_scalar_code(loop + 3, false);
  code_stop();
  operand(loop, kWhileNext).pos = progp;
  code_stop();
  operand(at, kDoNext).pos = progp;
  parse_loop_depth -= 2;
}

CodeWord* for_begin() {
  parse_loop_depth++;
  return emit_with_operands(for_exec, 4);
}

void for_init_end(CodeWord* at) {
  code_stop();
  operand(at, kForCond).pos = progp;
}

void for_condition_end(CodeWord* at) {
  // The condition starts where for_init_end recorded it.
  fuse_scalar_code(operand(at, kForCond).pos, false);
  code_stop();
  operand(at, kForStep).pos = progp;
}

void for_step_end(CodeWord* at) {
  CodeWord* step = operand(at, kForStep).pos;
  // The step's value is discarded, so a step ending in i++ (i--) runs as ++i
  // (--i): the same change of i without a copy of its old value. The last word
  // of an expression is an instruction or an operand (a Symbol or a count),
  // never equal to an instruction otherwise.
  if (progp > step && progp[-1].inst == post_increment) progp[-1].inst = pre_increment;
  else if (progp > step && progp[-1].inst == post_decrement) progp[-1].inst = pre_decrement;
  fuse_scalar_code(step, false);
  code_stop();
  operand(at, kForBody).pos = progp;
}

void for_end(CodeWord* at) {
  code_stop();
  operand(at, kForNext).pos = progp;
  parse_loop_depth--;
}

// Takes one operand, set later by short_circuit_end to the address of the closing instruction,
// which code_inst returns.
CodeWord* short_circuit_begin(Inst test) { return emit_with_operands(test, 1); }

void short_circuit_end(CodeWord* at, Inst closing) { operand(at, kShortCircuitEnd).pos = code_inst(closing); }

namespace {
// Tables by the position of their switch word, in ascending order: a new one is
// registered at the next free position after those at or beyond it were freed.
// Never destroyed: the tables of live functions stay reachable to the end.
auto& switch_tables = *new std::vector<std::pair<const CodeWord*, SwitchTable*>>;

// Binary search for the first entry at or after p; it is valid only while the entries stay sorted.
auto switch_table_at(const CodeWord* p) {
  return std::lower_bound(switch_tables.begin(), switch_tables.end(), p,
                          [](const auto& entry, const CodeWord* q) { return entry.first < q; });
}
}  // namespace

void register_switch_table(const CodeWord* at, SwitchTable* table) {
  // Freeing every table at or after at first keeps the order. With tables at 10, 40 and 70,
  // registering at 40 deletes those at 40 and 70, then appends the new one.
  release_switch_tables(at);
  switch_tables.emplace_back(at, table);
}

// Deletes the tables in [from, to), or from from to the end when to is null.
void release_switch_tables(const CodeWord* from, const CodeWord* to) {
  auto first = switch_table_at(from);
  auto last = to ? switch_table_at(to) : switch_tables.end();
  for (auto it = first; it != last; ++it) delete it->second;
  switch_tables.erase(first, last);
}

size_t switch_tables_held() { return switch_tables.size(); }

CodeWord* switch_begin() {
  // The limit is checked before the depth grows, so at most kSwitchDepthMax switches nest.
  if (parse_switch_depth >= kSwitchDepthMax) execerror("Switch too deep", "");
  parse_switch_depth++;
  auto* table = new SwitchTable;
  // Registered at progp, the position the switch word is about to take.
  register_switch_table(progp, table);
  open_switches.push_back(table);
  CodeWord* at = emit_with_operands(switch_exec, 2);
  operand(at, kSwitchTable).ptr = table;
  return at;
}

void switch_end(CodeWord* switch_word) {
  if (open_switches.empty()) execerror("Switch too shallow", "");
  SwitchTable* table = open_switches.back();
  // A STOP closes the last body only when a label opened one.
  if (table->count > 0 || table->has_default) code_stop();
  open_switches.pop_back();
  parse_switch_depth--;
  operand(switch_word, kSwitchNext).pos = progp;
}

// Called for each label; the first label of a switch opens its body without a STOP.
static SwitchTable* current_switch(Symbol* keyword) {
  if (parse_switch_depth == 0 || open_switches.empty()) execerror_symbols("Used outside switch", keyword);
  SwitchTable* table = open_switches.back();
  if (table->count > 0 || table->has_default) code_stop();  // closes the previous body
  return table;
}

static void add_label(Symbol* keyword, int32_t value) {
  SwitchTable* table = current_switch(keyword);
  // The label array holds at most kSwitchLabelMax entries, and one more is an error.
  if (table->count >= kSwitchLabelMax) execerror_symbols("Switch label too deep", keyword);
  table->labels[table->count++] = SwitchLabel{value, progp};
}

void switch_label(Symbol* keyword, Symbol* label, bool negate) {
  // Only integer constants qualify; with negate, a label of 3 gives the value -3.
  if (label->type != CONST) execerror_symbols("Label must be constant or class name", label);
  if (label->cls != CLS_INTEGER) execerror_symbols("Label must be an integer", label);
  add_label(keyword, negate ? -label->u.i : label->u.i);
}

void switch_class_label(Symbol* keyword, Symbol* class_keyword) {
  // The value is the class number of the keyword's class, so class labels and integer labels share
  // one table.
  add_label(keyword, class_of_keyword(class_keyword->cls));
}

void switch_default(Symbol* keyword) {
  SwitchTable* table = current_switch(keyword);
  // A second default is an error; repeated integer labels are not checked here.
  if (table->has_default) execerror_symbols("Duplicate switch label", keyword);
  table->has_default = true;
  table->default_body = progp;
}

void decl_item(Symbol* name, bool prototype, bool ellipsis) {
  decl_items.push_back(DeclItem{name, prototype, ellipsis});
}

void declare(Symbol* class_keyword, int storage_keyword, Symbol* require_file) {
  // The swap leaves decl_items empty before declare_items runs, so the items of one declaration
  // never carry over to the next, even when it fails.
  std::vector<DeclItem> items;
  items.swap(decl_items);
  // Any storage keyword other than extern or static counts as ordinary.
  int storage = storage_keyword == EXTERN ? DECL_EXTERN : storage_keyword == STATIC ? DECL_STATIC : DECL_ORDINARY;
  declare_items(class_keyword->cls, items, storage, require_file);
}

void parser_reset_state() {
  parse_loop_depth = 0;
  parse_switch_depth = 0;
  open_switches.clear();
  decl_items.clear();
  defining_arguments = 0;
  // A definition in progress is abandoned before the flag is cleared.
  if (in_definition) definition_abandon();
  in_definition = 0;
  install_local = 0;
}

void yyerror(const char* message) {
  // A pending lexical error is reported in place of the parser's message, and it also clears any
  // suppression.
  if (std::string lexical = lexer_take_error(); !lexical.empty()) {
    suppress_next_syntax_error = 0;
    parse_error_report(lexical.c_str());
    return;
  }
  if (suppress_next_syntax_error) {
    suppress_next_syntax_error = 0;
    return;
  }
  if (strcmp(message, "memory exhausted") == 0) message = "parser stack overflow";
  // The parser generator's standard wordings are renamed to the messages printed here.
  if (strcmp(message, "syntax error") == 0) message = "parse error";
  parse_error_report(message);
}

void parse_error_report(const char* message) {
  // The context is taken first, before lexer_empty_buffer discards the line.
  std::string context = lexer_error_context();
  warning(message, context.c_str());
  errors_reported++;
  lexer_reset_state();
  lex.newline_after_error = 1;
  lex.prompt_due = 1;
  lex.bol = 1;
  if (eval_running) eval_failed = 1;
  // A file other than standard input jumps to its end, so none of the rest of it is parsed. Eval
  // text and standard input lose only the current line.
  if (lex.input && lex.input != stdin && !lex.reading_eval) fseek(lex.input, 0, SEEK_END);
  lexer_empty_buffer();
  lex.line_counter++;
  bool was_defining = in_definition;
  parse_loop_depth = 0;
  parse_switch_depth = 0;
  open_switches.clear();
  decl_items.clear();
  // Abandoning a definition resets the definition flags; otherwise the machine's error state is
  // reset.
  if (was_defining) {
    definition_abandon();
    in_definition = 0;
    install_local = 0;
    defining_arguments = 0;
  } else {
    machine_error_reset();
  }
  release_all_anonymous();
}

int yyparse();

// Repeats yyparse until a statement is complete, returning 1, or the parse ends without one,
// returning 0. A return of 2 from yyparse, stack exhaustion, leads to another try.
int parse_statement() {
  statement_ready = 0;
  for (;;) {
    int rc = yyparse();
    if (statement_ready) return 1;
    if (rc == 2) continue;  // stack overflow: the statement was abandoned, parse on
    return 0;
  }
}
