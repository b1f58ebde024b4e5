// The parser's interface to the run loop, the lexer and the error path.
#pragma once
#include "machine/symbol.h"

// 1 after one top-level statement was compiled, 0 at the end of the input.
int parse_statement();
// Parses and executes statements until the end of the input; false when a parse error occurred.
bool parse_and_run_all(bool for_eval);
// "parse error" and its siblings: message with the line-buffer context, lexer and parser reset.
void parse_error_report(const char* message);
extern int suppress_next_syntax_error;
extern int eval_failed;
// Clears the parse-time counters (loops, switches, definitions) after an error.
void parser_reset_state();
// Anonymous String constant for a string literal.
Symbol* make_string_constant(const char* text);
Symbol* make_polynomial_s();
