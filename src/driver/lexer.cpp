/*
 * Turns input text into grammar tokens for the parser, reading from a file, from the terminal
 * (through the line editor or fgets) or from a string given to lexer_set_string. getch, ungetch
 * and peekch work on the current line plus a two-character pushback; refill fetches the next line
 * and keeps the previous one for error context. yylex skips blanks, comments, line markers and
 * shell escapes, then classifies the next character. A shared operator flag and the bracket and
 * parenthesis depths decide when a line end counts as a blank and when blanks inside brackets
 * become commas. Checkpoints let nested evaluation save and restore the whole lexer state.
 */
#include "driver/lexer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/options.h"
#include "driver/history.h"
#include "driver/lineedit.h"
#include "driver/parser.h"
#include "core/errors.h"
#include "machine/signals.h"
#include "machine/symtab.h"
#include "platform/shell.h"
#include "system/realtime.h"
#include "grammar.tab.h"

LexerState lex;
// Read by line_ends_are_blanks: while any of these is nonzero, line ends are skipped like blanks.
int parse_loop_depth;
int parse_switch_depth;
int in_definition;

namespace {
// fgets reads at most this many characters plus the terminator, so a longer line arrives over
// several refills. A string to evaluate must fit in one such line.
constexpr size_t kRefillMax = 511;   // characters per refill
std::string prompt_text;
std::string pending_error;  // a lexical error waiting for the parser's report

// Standard input under a set name does not count as the terminal, and neither does string
// evaluation.
bool reading_terminal() { return lex.input_name.empty() && !lex.reading_eval; }

// Returns false at end of input. An evaluation string is supplied once, and the next call ends it.
// With the line editor the prompt is passed to the editor; otherwise it goes to stderr (unless
// nofep) before the blocking fgets. A read interrupted by a signal clears the stream error, checks
// for an interrupt and tries again.
bool refill() {
  if (lex.reading_eval) {
    if (!lex.eval_pending) return false;
    lex.prev_line = lex.cur_line;
    lex.cur_line = lex.eval_text;
    lex.eval_pending = false;
    lex.pos = 0;
    return true;
  }
  if (!lex.input || lex.at_eof) return false;
  if (lex.input == stdin && lineedit_in_use()) {
    std::string line;
    std::string prompt;
    // The swap empties prompt_text, so each prompt is shown only once.
    prompt.swap(prompt_text);
    if (!lineedit_read_line(prompt, &line)) {
      lex.at_eof = true;
      return false;
    }
    lex.prev_line = lex.cur_line;
    // A newline is appended so an edited line ends its statement just as an fgets line does.
    lex.cur_line = line + "\n";
    lex.pos = 0;
    return true;
  }
  if (lex.input == stdin && !g_opt.nofep && !prompt_text.empty()) {
    fputs(prompt_text.c_str(), stderr);
    fflush(stderr);
  }
  prompt_text.clear();
  char buf[kRefillMax + 1];
  for (;;) {
    errno = 0;
    if (RtIdle idle; fgets(buf, sizeof buf, lex.input)) break;  // the real-time task may run meanwhile
    if (errno == EINTR && !feof(lex.input)) {
      clearerr(lex.input);
      check_interrupt();  // an interrupt while waiting for input
      continue;
    }
    lex.at_eof = true;
    return false;
  }
  lex.prev_line = lex.cur_line;
  lex.cur_line = buf;
  lex.pos = 0;
  return true;
}

int getch() {
  // Pushed-back characters come back first, the most recent first.
  if (lex.npushed > 0) return lex.pushed[--lex.npushed];
  while (lex.pos >= lex.cur_line.size()) {
    if (!refill()) return EOF;
  }
  // The unsigned char cast keeps bytes above 127 apart from EOF.
  return static_cast<unsigned char>(lex.cur_line[lex.pos++]);
}

void ungetch(int c) {
  // At most two characters can be held. A third is dropped, and EOF is never stored.
  if (c != EOF && lex.npushed < 2) lex.pushed[lex.npushed++] = c;
}

int peekch() {
  int c = getch();
  ungetch(c);
  return c;
}

void count_line() {
  lex.line_counter++;
  lex.bol = 1;
}

// Operands set the operator flag to 0 unless a parenthesis is open inside brackets.
void operand_done() {
  if (!(lex.bracket_depth > 0 && lex.paren_depth > 0)) lex.operator_flag = 0;
}

// A line end is skipped while the statement cannot have ended: inside a definition, loop, switch
// or brackets, or right after an operator. So "a = b +" followed by a new line continues the
// expression.
bool line_ends_are_blanks() {
  return in_definition || parse_loop_depth > 0 || parse_switch_depth > 0 || lex.bracket_depth > 0 ||
         lex.operator_flag;
}

// Skips to the end of the current line (the line end itself is consumed).
void discard_line() {
  int c;
  while ((c = getch()) != EOF && c != '\n') {
  }
  if (c == '\n') count_line();
}

// "# N "file"" and "#line N "file"": true when it was a well-formed marker.
bool read_line_marker() {
  // Called just after a '#' at the start of a line. On failure, only the character that broke the
  // pattern is pushed back, and yylex then warns and drops the line.
  int c = getch();
  if (c == 'l') {
    const char* rest = "ine";
    for (const char* p = rest; *p; ++p) {
      if ((c = getch()) != *p) {
        ungetch(c);
        return false;
      }
    }
    c = getch();
  }
  while (c == ' ' || c == '\t') c = getch();
  if (!isdigit(c)) {
    ungetch(c);
    return false;
  }
  int number = 0;
  bool in_range = true;
  while (isdigit(c)) {
    const int digit = c - '0';
    // The new value number*10+digit stays within INT_MAX exactly when number is at most
    // (INT_MAX-digit)/10. With digit 7 that bound is 214748364, giving 2147483647. Once out of
    // range, the remaining digits are still consumed.
    if (number > (INT_MAX - digit) / 10) in_range = false;
    if (in_range) number = number * 10 + digit;
    c = getch();
  }
  if (!in_range) {
    ungetch(c);
    return false;  // a line number no Integer can hold: not a marker
  }
  while (c == ' ' || c == '\t') c = getch();
  if (c != '"') {
    ungetch(c);
    return false;
  }
  std::string file;
  while ((c = getch()) != '"') {
    if (c == '\n' || c == EOF) {
      ungetch(c);
      return false;
    }
    // A doubled backslash in the file name becomes a single one.
    if (c == '\\' && peekch() == '\\') getch();
    file += static_cast<char>(c);
  }
  // The marker names the number of the line that follows it: after the marker's
  // own line end the counter stands one below that number, as at the start of a file.
  discard_line();
  lex.line_counter = number;
  // When the marker names the file recorded in marker_path, the name shown in messages is
  // marker_shown instead.
  lex.input_name = !lex.marker_shown.empty() && file == lex.marker_path ? lex.marker_shown : file;
  return true;
}

int symbol_token(Symbol* s) {
  switch (s->type) {
    case CLASSNAME: return s->cls;
    case UNDEF: return UNDEFNAME;
    case FUNCTION: return FUNC;
    case PROCEDURE: return PROC;
    case BUILTIN_FUNC: return BUILTIN;
    case BUILTIN_PROC: return BUILTINPROC;
    case VAR: case CONST: case UNSET: break;
    default: return s->type;  // statement keywords carry their token
  }
  // Variables and constants map by class index 1 to 10 to that class's operand token; any other
  // index gives UNDEFNAME.
  static constexpr int by_class[] = {UNDEFNAME, STR, INT, REAL, CPX, POLY, RAT, MAT, ARR, IDX, LIST};
  return (s->cls >= 1 && s->cls <= 10) ? by_class[s->cls] : UNDEFNAME;
}

// A leading "0x" reads hex digits with strtoul, narrowed to 32 bits, so 0xFFFFFFFF becomes -1. A
// leading 0 followed by a digit reads octal, stopping at the first 8 or 9, so "0718" gives 7*8+1 =
// 57. Any other number is decimal, and it becomes a real when it contains a dot or an exponent.
int read_number(int c) {
  std::string text;
  if (c == '0' && (peekch() == 'x' || peekch() == 'X')) {
    getch();
    while (isxdigit(c = getch())) text += static_cast<char>(c);
    ungetch(c);
    yylval.sym = install_int("", INST_CONST_INTEGER, static_cast<int32_t>(strtoul(text.c_str(), nullptr, 16)));
    operand_done();
    return INT;
  }
  if (c == '0' && isdigit(peekch())) {
    while (isdigit(c = getch())) text += static_cast<char>(c);
    ungetch(c);
    uint32_t v = 0;
    for (char d : text) {
      if (d == '8' || d == '9') break;
      v = v * 8 + static_cast<uint32_t>(d - '0');
    }
    yylval.sym = install_int("", INST_CONST_INTEGER, static_cast<int32_t>(v));
    operand_done();
    return INT;
  }
  bool is_real = false;
  for (;;) {
    if (isdigit(c) || c == '.') {
      if (c == '.') is_real = true;
      text += static_cast<char>(c);
      c = getch();
    } else if (c == 'e' || c == 'E') {
      is_real = true;
      text += static_cast<char>(c);
      c = getch();
      if (c == '+' || c == '-') {
        text += static_cast<char>(c);
        c = getch();
      }
      while (isdigit(c)) {
        text += static_cast<char>(c);
        c = getch();
      }
      break;
    } else {
      break;
    }
  }
  ungetch(c);
  operand_done();
  if (!is_real) {
    yylval.sym = install_int("", INST_CONST_INTEGER, static_cast<int32_t>(strtoll(text.c_str(), nullptr, 10)));
    return INT;
  }
  yylval.sym = install_real("", INST_CONST_REAL, strtod(text.c_str(), nullptr));
  return REAL;
}

int read_string() {
  // Pairs each letter with its control character. A match counts only at an even offset, that is
  // on a letter, so "\n" gives a newline.
  static constexpr char escapes[] = "a\ab\bf\fn\nr\rt\tv\v";
  std::string text;
  int c;
  while ((c = getch()) != '"') {
    // An unclosed string is an immediate error rather than a LEXERROR; the line end is pushed back
    // first.
    if (c == '\n' || c == EOF) {
      ungetch(c);
      execerror("Missing quote", "");
    }
    if (c == '\\') {
      int d = getch();
      if (d == '"' || d == '\\' || d == '\'' || d == '?') {
        c = d;
      } else {
        // d is tested against 0 because strchr would find the table's terminator. An unknown
        // escape such as "\q" keeps the backslash, and q is then read again as an ordinary
        // character.
        const char* e = (d != EOF && d != 0) ? strchr(escapes, d) : nullptr;
        if (e && (e - escapes) % 2 == 0) {
          c = e[1];
        } else {
          ungetch(d);  // the backslash stands for itself
        }
      }
    }
    if (text.size() >= kLiteralMax) execerror("String is too long", "");
    text += static_cast<char>(c);
  }
  yylval.sym = make_string_constant(text.c_str());
  operand_done();
  return STR;
}

// Errors reported like parse errors. LEXERROR fits no rule, so the parser
// reports the message (yyerror) once its pending reductions are done, then
// recovers at the line end.
int lexical_parse_error(const std::string& message) {
  pending_error = message;
  return LEXERROR;
}

int two_char(int second, int if_match, int otherwise) {
  int c = getch();
  if (c == second) return if_match;
  ungetch(c);
  return otherwise;
}

}  // namespace

void lexer_reset_state() {
  lex.bracket_depth = 0;
  lex.paren_depth = 0;
  lex.operator_flag = 0;
  pending_error.clear();
}

// Holds a full copy of the lexer state and the pending error. lexer_restore consumes it, moving
// the state out and swapping the pending errors.
LexerCheckpoint lexer_checkpoint() { return LexerCheckpoint{lex, pending_error}; }

void lexer_restore(LexerCheckpoint& saved) noexcept {
  lex = std::move(saved.state);
  pending_error.swap(saved.pending_error);
}

// Makes the next yylex return a newline before anything else, and resets the depths and flags. A
// file being read is wound to its end so the rest of it is abandoned, and the buffered line is
// dropped.
void lexer_recover_at_top() noexcept {
  lex.newline_after_error = 1;
  lex.prompt_due = 1;
  lex.bol = 1;
  lexer_reset_state();
  if (lex.input && lex.input != stdin && !lex.reading_eval) fseek(lex.input, 0, SEEK_END);
  lexer_empty_buffer();
}

std::string lexer_take_error() {
  std::string message;
  message.swap(pending_error);
  return message;
}

void lexer_begin_input() {
  lex.prev_line.clear();  // messages show only this input's text
  lex.cur_line.clear();
  lex.pos = 0;
  lex.npushed = 0;
  lex.prompt_due = 1;
  lex.bol = 1;
  lex.pending_statement = 0;
  lex.marker_path.clear();
  lex.marker_shown.clear();
}

void lexer_empty_buffer() {
  // Marks the current line as used up, so the next getch refills; prev_line is kept for error
  // context.
  lex.pos = lex.cur_line.size();
  lex.npushed = 0;
}

void lexer_skip_line() {
  // If a newline is among the pushed-back characters, the line end has already been read, so
  // clearing the pushback is enough. Otherwise the buffer is skipped past its next newline, which
  // is counted.
  for (int i = lex.npushed - 1; i >= 0; --i) {
    if (lex.pushed[i] == '\n') {
      lex.npushed = 0;
      return;
    }
  }
  lex.npushed = 0;
  if (lex.pos < lex.cur_line.size()) {
    size_t nl = lex.cur_line.find('\n', lex.pos);
    lex.pos = nl == std::string::npos ? lex.cur_line.size() : nl + 1;
    if (nl != std::string::npos) count_line();
  }
}

// Joins the previous and current lines, trims leading blanks, drops the final newline and turns
// inner newlines and tabs into spaces, giving one line of context.
std::string lexer_error_context() {
  std::string text = lex.prev_line + lex.cur_line;
  size_t start = text.find_first_not_of(" \t");
  text = start == std::string::npos ? std::string() : text.substr(start);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  for (char& ch : text) {
    if (ch == '\n' || ch == '\t') ch = ' ';
  }
  return text;
}

void lexer_set_string(const std::string& text) {
  // Accepts up to 510 characters, which with the added newline still fit in one line.
  if (text.size() + 1 > kRefillMax) {
    fprintf(stderr, "\n%s : %s\n", "set_string(...)", "String is too long");
    error_jump();
  }
  lex.eval_text = text + "\n";
  lex.eval_pending = true;
}

// History is loaded only with the line editor and history enabled, and at most once.
int lexer_history_lines() { return lineedit_in_use() && !g_opt.nohist ? history_load_once() : 0; }

int lexer_message_line() {
  if (lex.input_name.empty() || lex.input == stdin) return lex.statement_counter;
  // File lines are line_counter minus one, clamped into int range.
  return static_cast<int>(std::clamp<int64_t>(lex.line_counter - 1, INT_MIN, INT_MAX));
}

int yylex() {
  // A LEXERROR that the parser dropped while it was recovering from an earlier
  // error still gets its report.
  if (!pending_error.empty()) parse_error_report(lexer_take_error().c_str());
  if (lex.newline_after_error) {
    lex.newline_after_error = 0;
    return '\n';
  }
  if (lex.prompt_due && reading_terminal() && lex.input == stdin) {
    lex.prompt_due = 0;
    // At the first prompt, numbering continues after the loaded history: 20 loaded lines make the
    // first prompt (21).
    if (!g_opt.nohist && lex.statement_counter == 1) lex.statement_counter = lexer_history_lines() + 1;
    if (!lex.reading_eval && !in_definition) {
      char buf[32];
      snprintf(buf, sizeof buf, " Kivo (%d) ", lex.statement_counter);
      // With nofep the prompt is printed on stdout now; otherwise refill shows it or passes it to
      // the editor.
      if (g_opt.nofep) {
        fflush(stdout);
        fflush(stderr);
        fputs(buf, stdout);
        fflush(stdout);
      } else {
        prompt_text = buf;
      }
    }
  } else {
    prompt_text.clear();
  }

  int c;
  for (;;) {
    c = getch();
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '\n' && line_ends_are_blanks()) {
      count_line();
      continue;
    }
    if (c == EOF) {
      lex.prompt_due = 1;
      lex.bol = 1;
      return 0;
    }
    // At the start of a line, "#!" lines are skipped, line markers are applied, and any other '#'
    // line is warned about and dropped.
    if (lex.bol && c == '#') {
      int d = peekch();
      if (d == '!') {
        discard_line();
        continue;
      }
      if (read_line_marker()) continue;
      warning("Line starts with #", "");
      discard_line();
      continue;
    }
    // At the start of a terminal line, "!" runs the rest of the line as a shell command.
    if (lex.bol && c == '!' && reading_terminal()) {
      std::string command;
      while ((c = getch()) != EOF && c != '\n') command += static_cast<char>(c);
      if (c == '\n') count_line();
      if (g_opt.verbose) fprintf(stderr, "%s\n", command.c_str());
      shell_run(command.c_str(), false);
      lex.prompt_due = 1;
      continue;
    }
    if (c == '/') {
      int d = getch();
      if (d == '*') {
        // Block comments count the line ends inside them; an unclosed block runs to the end of
        // input.
        int prev = 0;
        while ((c = getch()) != EOF) {
          if (c == '\n') count_line();
          if (prev == '*' && c == '/') break;
          prev = c;
        }
        continue;
      }
      if (d == '/') {
        while ((c = getch()) != EOF && c != '\n') {
        }
        // The newline is pushed back so it still ends the statement.
        ungetch(c);
        continue;
      }
      ungetch(d);
    }
    break;
  }
  lex.bol = 0;

  // A dot not followed by an element-wise operator is pushed back and read as a number, so ".5" is
  // a real. Transpose leaves the operator flag at 0 because an operand may follow it.
  if (c == '.') {
    int d = getch();
    int tok = 0;
    switch (d) {
      case '+': tok = EADD; break;
      case '-': tok = ESUB; break;
      case '*': tok = EMUL; break;
      case '/': tok = EDIV; break;
      case '\\': tok = ELDIV; break;
      case '^': tok = EPOW; break;
      case '~': tok = ETRANS; break;
      case '<': tok = two_char('=', ELE, ELT); break;
      case '>': tok = two_char('=', EGE, EGT); break;
      case '=':
        if (getch() != '=') execerror("'.=' is not defined", "");
        tok = EEQ;
        break;
      case '!': tok = two_char('=', ENE, ENOT); break;
      case '&':
        if (getch() != '&') execerror("'.&' is not defined", "");
        tok = EAND;
        break;
      case '|':
        if (getch() != '|') execerror("'.|' is not defined", "");
        tok = EOR;
        break;
      case '.':
        if (getch() != '.') execerror("Double dots is not defined", "");
        tok = ELLIPSIS;
        break;
      default: ungetch(d); break;
    }
    if (tok) {
      lex.operator_flag = tok == ETRANS ? 0 : 1;
      return tok;
    }
  }

  // Blanks separate the elements of a matrix row: insert the comma.
  if (lex.bracket_depth > 0 && !lex.operator_flag &&
      (isalnum(c) || c == '_' || c == '?' || c == '"' || c == '$' || c == '!' || c == '.')) {
    ungetch(c);
    lex.operator_flag = 1;
    return ',';
  }

  if (isdigit(c) || c == '.') return read_number(c);

  if (isalpha(c) || c == '_' || c == '?') {
    std::string name(1, static_cast<char>(c));
    while (isalnum(c = getch()) || c == '_') {
      if (name.size() >= kLiteralMax) execerror("Name too long", "");
      name += static_cast<char>(c);
    }
    ungetch(c);
    Symbol* s = lookup(name.c_str());
    if (!s) s = install(name.c_str(), UNDEF, SymbolValue{});
    yylval.sym = s;
    int tok = symbol_token(s);
    operand_done();  // every name, keywords and class names included, ends an operand
    return tok;
  }

  if (c == '"') return read_string();

  // Taken before the switch so that ']' sees the depths as they stood before its own decrement.
  const bool paren_in_brackets = lex.bracket_depth > 0 && lex.paren_depth > 0;
  switch (c) {
    case '\n':
      count_line();
      lex.prompt_due = 1;
      lex.operator_flag = 0;
      return '\n';
    case '&': lex.operator_flag = 1; return two_char('&', AND, '&');
    case '=': lex.operator_flag = 1; return two_char('=', EQ, '=');
    case '|': lex.operator_flag = 1; return two_char('|', OR, '|');
    case '!': lex.operator_flag = 1; return two_char('=', NE, '!');
    case '<': {
      int d = getch();
      if (d == '=') { lex.operator_flag = 1; return LE; }
      if (d == '-') return LARROW;
      if (d == '<') return LSHIFT;
      ungetch(d);
      lex.operator_flag = 1;
      return '<';
    }
    case '>': {
      int d = getch();
      if (d == '=') { lex.operator_flag = 1; return GE; }
      if (d == '>') return RSHIFT;
      ungetch(d);
      lex.operator_flag = 1;
      return '>';
    }
    case '+': {
      int d = getch();
      if (d == '+') return INCR;
      ungetch(d);
      lex.operator_flag = 1;
      return '+';
    }
    case '-': {
      int d = getch();
      if (d == '-') return DECR;
      if (d == '>') return RARROW;
      ungetch(d);
      lex.operator_flag = 1;
      return '-';
    }
    case '*': case ',': case '/': case '\\': case '^':
      lex.operator_flag = 1;
      return c;
    case '[':
      lex.bracket_depth++;
      lex.operator_flag = 1;
      return '[';
    case ']':
      if (lex.bracket_depth > 0) lex.bracket_depth--;
      if (!paren_in_brackets) lex.operator_flag = 0;
      return ']';
    case '(':
      if (lex.bracket_depth > 0) {
        lex.paren_depth++;
        lex.operator_flag = 1;
      }
      return '(';
    case ')':
      if (lex.bracket_depth > 0) {
        // A ')' with no matching '(' inside brackets resets the depth to 0 and is reported through
        // the parser.
        if (--lex.paren_depth < 0) {
          lex.paren_depth = 0;
          return lexical_parse_error("Too many parentheses ')'");
        }
        if (lex.paren_depth == 0) lex.operator_flag = 0;
      } else {
        lex.operator_flag = 0;
      }
      return ')';
    case ':':
      // Inside brackets a colon expects an operand next; elsewhere it does not.
      lex.operator_flag = lex.bracket_depth > 0 ? 1 : 0;
      return ':';
    case '#': case '\'': case '}': case '~':
      if (!paren_in_brackets) lex.operator_flag = 0;
      return c;
    case '$':
      if (!paren_in_brackets) lex.operator_flag = 0;
      return DOLLAR;
    case ';': case '{':
      return c;
    default: {
      char msg[64];
      // Shows the character and its code in hex.
      snprintf(msg, sizeof msg, "Undefined Character '%c'(%0x)", c, static_cast<unsigned>(c));
      return lexical_parse_error(msg);
    }
  }
}
