// The run loop and the script files.
#pragma once
#include <string>

// Compile-one-statement, execute-it loop over the current input.
void run();
// Runs a file argument, a start-up or exit file, or "-"/"--" (standard input).
void run_file(const std::string& name);
// Runs a file while another statement executes (load, automatic function loading).
void run_file_inline(const std::string& path);
// Finds a readable script along the search path; empty when there is none.
std::string find_script(const std::string& name, const std::string& hint, const char* extension);
// Runs the preprocessor on path; the name of its output, or empty (read the file directly).
std::string preprocess(const std::string& path);
