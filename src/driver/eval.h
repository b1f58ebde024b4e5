// String evaluation.
#pragma once
#include "core/symbol.h"

// Compiles and runs program text; yields its value as a new anonymous Symbol.
Symbol* eval_string(const char* text);
