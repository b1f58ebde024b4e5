// The value display shared by statement display and the print command.
#pragma once
#include <cstdio>

#include "core/symbol.h"

// Shows a value as an expression statement or `print` does: a function name,
// labelled display (the default), or the save text without the label.
void display_value(const Symbol* s, FILE* out);

// Display of the object classes (1 ... 10), set at start-up: (symbol, stream, labelled).
using DisplayHook = void (*)(const Symbol* s, FILE* out, bool labelled);
extern DisplayHook g_display_hooks[11];
