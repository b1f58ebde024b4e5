// Literal values built through the class table.
#pragma once
#include <cstddef>

#include "core/symbol.h"

// Characters of a name or a string literal (after its escapes are decoded).
constexpr size_t kLiteralMax = 511;

// Anonymous String constant for a string literal.
Symbol* make_string_constant(const char* text);
Symbol* make_polynomial_s();
