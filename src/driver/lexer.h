// The lexer: line buffer, prompt, tokens.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/symbol.h"
#include "machine/literals.h"


struct LexerState {
  // Input: a named file, standard input (no name), or an eval_string text.
  FILE* input = nullptr;
  std::string input_name;          // empty: the terminal or standard input
  // A preprocessor line marker naming marker_path sets the input name to
  // marker_shown instead (a file run under another name, e.g. the -e statement).
  std::string marker_path;
  std::string marker_shown;
  bool reading_eval = false;       // the text of an eval_string is being read
  std::string eval_text;           // pending eval_string text (consumed by one refill)
  bool eval_pending = false;

  // Line buffer: the previous refill followed by the current one.
  std::string prev_line;
  std::string cur_line;
  size_t pos = 0;                  // next character of cur_line
  // Pushed-back characters, the last pushed read first. Two are needed where a
  // "." and the digit after it go back behind an inserted comma.
  int pushed[2] = {-1, -1};
  int npushed = 0;
  bool at_eof = false;

  int prompt_due = 1;
  int bol = 1;                     // beginning of line
  int bracket_depth = 0;
  int paren_depth = 0;             // open "(" while a bracket is open
  int operator_flag = 0;
  int newline_after_error = 0;
  int statement_counter = 1;
  // Wider than an Integer: a line marker may set it to the largest line number.
  int64_t line_counter = 1;
  int pending_statement = 0;       // a ";"-terminated item waits for the next line end
};

extern LexerState lex;

// The lexer as a nested input (an inline file, an eval_string text) found it:
// saved before the input takes over and put back when it ends or fails.
struct LexerCheckpoint {
  LexerState state;
  std::string pending_error;
};
LexerCheckpoint lexer_checkpoint();
void lexer_restore(LexerCheckpoint& saved) noexcept;  // takes the saved texts over
// Step 3 of the recovery at the top-level point: the rest of the line is
// skipped (the rest of a file other than standard input too), brackets and
// flags cleared, a prompt due. Never throws.
void lexer_recover_at_top() noexcept;

// Parse-time counters the lexer reads to decide whether line ends are blanks.
extern int parse_loop_depth;
extern int parse_switch_depth;
extern int in_definition;

int yylex();
void lexer_reset_state();      // brackets, parentheses, operator flag, a pending lexical error
// The message of a lexical error that the parser has not reported yet (empty
// when there is none); taking it clears it. The lexer returns LEXERROR and
// leaves the report to the parser's error routine, so that the reductions the
// parser still makes before it detects the error are discarded with the rest.
std::string lexer_take_error();
void lexer_begin_input();      // a new input: no line read yet, nothing pushed back, a prompt due
void lexer_empty_buffer();     // discard what is left of the current line
void lexer_skip_line();        // discard the rest of the input line (errors)
std::string lexer_error_context();  // the cleaned line-buffer text for parse errors
// Puts text (followed by a line end) in the line buffer for eval_string.
void lexer_set_string(const std::string& text);
int lexer_history_lines();     // number of history lines (line editor), 0 without one
// The line number shown in messages: line counter - 1 for a file (at most the
// largest Integer), the statement counter otherwise.
int lexer_message_line();
