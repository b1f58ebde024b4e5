/*
 * Writes warnings and errors to stderr; every exec-error and jump function then throws KivoJump,
 * which unwinds to its catcher. The Symbol arguments are never printed, and log_append discards
 * its input.
 */
#include "machine/errors.h"
#include <cstdio>

// Provisional: replaced by the full error path.
void warning(const char* message, const char* text) { fprintf(stderr, "%s%s%s\n", text ? text : "", text && *text ? ", " : "", message); }
void warning_symbols(const char* message, const Symbol*, const Symbol*) { fprintf(stderr, "%s\n", message); }
// Prints as warning does, with a non-empty text first, followed by a comma.
void execerror(const char* message, const char* text) { warning(message, text); throw KivoJump{}; }
void execerror_symbols(const char* message, const Symbol*, const Symbol*) { fprintf(stderr, "%s\n", message); throw KivoJump{}; }
void execerror_name(const char* message, Symbol*) { fprintf(stderr, "%s\n", message); throw KivoJump{}; }
void silent_abandon() { throw KivoJump{}; }
void error_jump() { throw KivoJump{}; }
std::string symbol_description(const Symbol* s) { return s->name; }
void log_append(const char*, bool) {}
