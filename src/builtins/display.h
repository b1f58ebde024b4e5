// The value display shared by statement display and the print command.
#pragma once
#include <cstdio>

#include "machine/symbol.h"

void display_value(const Symbol* s, FILE* out);

// Display of the object classes, filled in by their modules: (symbol, stream, labelled).
using DisplayHook = void (*)(const Symbol* s, FILE* out, bool labelled);
extern DisplayHook g_display_hooks[11];
