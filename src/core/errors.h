// The error path: message lines, warnings, recovery and the traceback.
#pragma once
#include <new>
#include <stdexcept>

#include "core/symbol.h"

// Thrown to leave for the innermost recovery point (run loop, inline file
// runner or string evaluation). Nothing else reaches a recovery point: a failure
// of the C++ heap is turned into this one on its way (with_heap_errors).
struct KivoJump {};

// The message line: ["\"%s\", " input] ["line %d: "] [context] message "\n", on
// standard error and, under -withlog, in the log.
void warning(const char* message, const char* text);
void warning_symbols(const char* message, const Symbol* s1, const Symbol* s2 = nullptr);
[[noreturn]] void execerror(const char* message, const char* text);
[[noreturn]] void execerror_symbols(const char* message, const Symbol* s1, const Symbol* s2 = nullptr);
// The message with the Symbol's name as text; the Symbol is released first.
[[noreturn]] void execerror_name(const char* message, Symbol* s);
[[noreturn]] void silent_abandon();

// Messages raised from many places, each text by one routine.
inline constexpr char MSG_UNDEFINED_VARIABLE[] = "Undefined variable";
inline constexpr char MSG_USED_BEFORE_SET[] = "Variable may be used before set";
[[noreturn]] void err_undefined_variable(Symbol* s);  // names s, then releases it
[[noreturn]] void err_undefined_symbol(const Symbol* s);  // describes s, which stays
[[noreturn]] void err_undefined_variable(const char* name);
void warn_undefined_variable(const char* name);
[[noreturn]] void err_used_before_set(const Symbol* s, const Symbol* s2 = nullptr);
void warn_used_before_set(const Symbol* s);
[[noreturn]] void err_not_appropriate_class(const Symbol* s);
[[noreturn]] void err_not_appropriate_class(const char* name);
[[noreturn]] void err_not_an_appropriate_class(const Symbol* s);
inline constexpr char MSG_NOT_AN_APPROPRIATE_CLASS[] = "Not an appropriate class";  // also the unary operators' table
[[noreturn]] void err_zero_division(const Symbol* a, const Symbol* b = nullptr);
[[noreturn]] void err_cannot_open_file(const char* path);
[[noreturn]] void err_cannot_find_file(const char* name);  // a script or data file the search did not find
// Leaves for the innermost recovery point after a report already printed
// (class reporters, allocator). It only throws: the point that catches puts its
// checkpoint back and the run loop skips the rest of the input line.
[[noreturn]] void error_jump();
// A failure of the C++ heap (std::bad_alloc, or a container asked to outgrow its
// limit): reported as the allocator reports its own, then error_jump().
[[noreturn]] void heap_exhausted();
// Runs f; a failure of the C++ heap inside it becomes heap_exhausted().
template <class F>
void with_heap_errors(F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    heap_exhausted();
  } catch (const std::length_error&) {
    heap_exhausted();
  }
}

// "Symbol description" used in message contexts: "x(Real)", "3(Integer)", ...
std::string symbol_description(const Symbol* s);

// Appends text to "Kivo_log.txt" (under -withlog only); with_time adds the ctime line first.
void log_append(const char* text, bool with_time);
