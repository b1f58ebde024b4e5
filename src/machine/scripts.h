// Script files and program text are found, compiled and run by the driver; the
// layers below reach them through these, which the driver sets at start-up.
#pragma once
#include <string>

#include "core/symbol.h"

// The path of the script `name` (with `extension` when it has none): `hint`
// first, then the search path; empty when there is none.
extern std::string (*g_find_script)(const std::string& name, const std::string& hint, const char* extension);
// Runs a script file inside the running statement (automatic loading, `load`).
extern void (*g_run_file_inline)(const std::string& path);
// Compiles and runs program text; yields its value as a new anonymous Symbol.
extern Symbol* (*g_eval_string)(const char* text);
