// The parser's interface to the run loop, the lexer and the error path.
#pragma once
#include "core/symbol.h"
#include "machine/literals.h"

// 1 after one top-level statement was compiled, 0 at the end of the input.
int parse_statement();
// Parses and executes statements until the end of the input; false when a parse error occurred.
bool parse_and_run_all(bool for_eval);
// "parse error" and its siblings: message with the line-buffer context, lexer and parser reset.
void parse_error_report(const char* message);
extern int suppress_next_syntax_error;
// Clears the parse-time counters (loops, switches, definitions) after an error.
void parser_reset_state();
