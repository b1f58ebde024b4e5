// Function definitions being read.
#pragma once
#include "core/symbol.h"

// True when s belongs to the local segment of the definition being read.
bool in_local_segment(const Symbol* s);
// True when s is nargs or a parameter of the definition being read.
bool is_parameter(const Symbol* s);
// Drops a definition left unfinished by an error: its code and local segment.
void definition_abandon();
