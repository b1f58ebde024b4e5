// The run loop and the script files.
#pragma once
#include <string>

// Compile-one-statement, execute-it loop over the current input.
void run();
// Runs a file argument, a start-up or exit file, or "-"/"--" (standard input).
// `shown` names the file in messages instead of its path (also through the
// preprocessor's line markers). False when the file could not be opened.
bool run_file(const std::string& name, const std::string& shown = "");
// Errors and interrupts reported so far (parse errors included, warnings and
// the silent abandon of `exit` inside a function not).
extern int errors_reported;
// Runs a file while another statement executes (load, automatic function loading).
void run_file_inline(const std::string& path);
// Finds a readable script along the search path; empty when there is none.
std::string find_script(const std::string& name, const std::string& hint, const char* extension);
// Runs the preprocessor on path; the name of its output, or empty (read the file directly).
std::string preprocess(const std::string& path);
