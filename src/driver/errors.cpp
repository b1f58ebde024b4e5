// Message lines, warnings, and the way out to the innermost recovery point.
#include "core/errors.h"

#include <cstdio>
#include <ctime>

#include "core/memory.h"
#include "driver/lexer.h"
#include "core/options.h"
#include "driver/parser.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "system/realtime_flags.h"

// Incremented by eval_string while a string evaluation runs.
int recovery_eval_active;
int recovery_inline_active;
// Set to 1 by silent_abandon just before it throws; nothing in this file clears it.
int silent_flag;
std::atomic<int> break_counter{0};

static const char* kLogName = "Kivo_log.txt";

// Opens the log in append mode and closes it again on each call, so every message reaches the file
// at once. When with_time is set, ctime's text, which ends in its own newline, comes before the
// message. Nothing is written unless withlog is set, and a failed open is reported on stderr and
// the text dropped.
void log_append(const char* text, bool with_time) {
  if (!g_opt.withlog) return;
  FILE* log = fopen(kLogName, "a");
  if (!log) {
    fprintf(stderr, "Can't open %s.\n", kLogName);
    return;
  }
  if (with_time) {
    time_t now = time(nullptr);
    fputs(ctime(&now), log);
  }
  fputs(text, log);
  fclose(log);
}

// Function entries read "Func <class>", with void for procedures and void-class functions. That
// text is held in a thread_local string, so the pointer stays valid only until the next function
// entry is named on the same thread; symbol_description copies it at once.
static const char* symbol_class_name(const Symbol* s) {
  switch (s->type) {
    case FUNCTION: case PROCEDURE: {
      static thread_local std::string text;
      text = std::string("Func ") + (s->cls == CLS_VOID || s->type == PROCEDURE ? "void" : class_name(s->cls));
      return text.c_str();
    }
    case BUILTIN_FUNC: return "Buitin-Func";
    case BUILTIN_PROC: return "Buitin-Proc";
    case VAR: case CONST: case UNSET: return class_name(s->cls);
    default: return "Undefined";
  }
}

// A named symbol shows its name and an anonymous constant shows its value; anything else shows
// only its class in parentheses. For example, an unnamed Integer constant 7 gives "7(" followed by
// the class name and ")". The 640-byte buffer truncates longer text, such as a long string
// constant.
std::string symbol_description(const Symbol* s) {
  char buf[640];
  const char* cname = symbol_class_name(s);
  if (!s->name.empty()) {
    snprintf(buf, sizeof buf, "%s(%s)", s->name.c_str(), cname);
  } else if (s->type == CONST && s->cls == CLS_STRING) {
    snprintf(buf, sizeof buf, "\"%s\"(%s)", string_constant_text(s).c_str(), cname);
  } else if (s->type == CONST && s->cls == CLS_INTEGER) {
    snprintf(buf, sizeof buf, "%d(%s)", s->u.i, cname);
  } else if (s->type == CONST && s->cls == CLS_REAL) {
    snprintf(buf, sizeof buf, "%g(%s)", s->u.d, cname);
  } else if (s->type == CONST && s->cls == CLS_COMPLEX) {
    double re = 0, im = 0;
    complex_constant_parts(s, &re, &im);
    snprintf(buf, sizeof buf, "(%g,%g)(%s)", re, im, cname);
  } else {
    snprintf(buf, sizeof buf, "(%s)", cname);
  }
  return buf;
}

static std::string message_line(const char* message, const std::string& context) {
  std::string line;
  char buf[64];
  if (!lex.input_name.empty() && lex.input != stdin) {
    line += "\"" + lex.input_name + "\", ";
  }
  if (g_call_depth == 0) {
    snprintf(buf, sizeof buf, "line %d: ", lexer_message_line());
    line += buf;
  }
  line += context;
  line += message;
  line += "\n";
  return line;
}

// Standard output is flushed first so the message appears after any output still pending; every
// message is also logged with a time stamp.
static void print_line(const std::string& line) {
  fflush(stdout);
  fputs(line.c_str(), stderr);
  fflush(stderr);
  log_append(line.c_str(), true);
}

static std::string text_context(const char* text) {
  return text && *text ? std::string(text) + ", " : std::string();
}

// Joins both descriptions with ", " and adds a trailing ", " for the message to follow; it is
// empty when both symbols are null.
static std::string symbol_context(const Symbol* s1, const Symbol* s2) {
  std::string context;
  if (s1) context += symbol_description(s1);
  if (s2) context += (context.empty() ? "" : ", ") + symbol_description(s2);
  if (!context.empty()) context += ", ";
  return context;
}

// Only reports; execution goes on. The execerror variants add error_jump.
void warning(const char* message, const char* text) {
  rt_stop();
  print_line(message_line(message, text_context(text)));
}

void warning_symbols(const char* message, const Symbol* s1, const Symbol* s2) {
  rt_stop();
  print_line(message_line(message, symbol_context(s1, s2)));
}

void execerror(const char* message, const char* text) {
  warning(message, text);
  error_jump();
}

void execerror_symbols(const char* message, const Symbol* s1, const Symbol* s2) {
  warning_symbols(message, s1, s2);
  error_jump();
}

void execerror_name(const char* message, Symbol* s) {
  std::string name = s->name;
  warning(message, name.c_str());
  // The symbol is released after its name is reported and before the jump, because the jump skips
  // any code after it.
  release_symbol(s);
  error_jump();
}

constexpr const char* kUndefinedVariable = MSG_UNDEFINED_VARIABLE;
constexpr const char* kUsedBeforeSet = MSG_USED_BEFORE_SET;
static const char kNotAppropriateClass[] = "Not appropriate class";

void err_undefined_variable(Symbol* s) { execerror_name(kUndefinedVariable, s); }
void err_undefined_variable(const char* name) { execerror(kUndefinedVariable, name); }
void err_undefined_symbol(const Symbol* s) { execerror_symbols(kUndefinedVariable, s); }
void warn_undefined_variable(const char* name) { warning(kUndefinedVariable, name); }
void err_used_before_set(const Symbol* s, const Symbol* s2) { execerror_symbols(kUsedBeforeSet, s, s2); }
void warn_used_before_set(const Symbol* s) { warning_symbols(kUsedBeforeSet, s); }
void err_not_appropriate_class(const Symbol* s) { execerror_symbols(kNotAppropriateClass, s); }
void err_not_appropriate_class(const char* name) { execerror(kNotAppropriateClass, name); }
void err_not_an_appropriate_class(const Symbol* s) { execerror_symbols(MSG_NOT_AN_APPROPRIATE_CLASS, s); }
void err_zero_division(const Symbol* a, const Symbol* b) { execerror_symbols("Zero division", a, b); }
void err_cannot_open_file(const char* path) { execerror("Can't open file", path); }
void err_cannot_find_file(const char* name) { execerror("Can't find the file", name); }

// Leaves through the same throw as an error, but prints no message.
void silent_abandon() {
  silent_flag = 1;
  throw KivoJump{};
}

// Every error path ends here: KivoJump unwinds to the innermost catch, such as eval_string's
// handler, which restores state and rethrows.
void error_jump() {
  rt_stop();
  throw KivoJump{};
}

void heap_exhausted() {
  rt_stop();
  fflush(stdout);
  fputs(MemErrorText("operator new()", "Out of memory !!").c_str(), stderr);
  fflush(stderr);
  error_jump();
}
