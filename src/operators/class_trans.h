// Class conversions `Classname(x)` and `Classname(x, y)`: the instructions
// class_trans and class_trans2 (declared in machine/machine.h) and the value
// readings they share with anything else that turns text or numbers into a class.
#pragma once
#include <cstdint>

#include "classes/kxstring.h"
#include "classes/matrix.h"

// The leading decimal integer of a text: optional white space and sign, then
// digits; 0 when there are none. A value beyond the 32-bit range is clamped.
int32_t ClassTransTextToInteger(const char* text);

// The leading floating-point number of a text (as strtod reads it); 0 when none.
double ClassTransTextToReal(const char* text);

// A real rounded to the nearest integer, halves away from zero, as a 32-bit
// integer. NaN and values beyond the range give INT32_MIN, the integer the
// processor's conversion yields for them, so the result never depends on
// undefined behaviour.
int32_t ClassTransRealToInteger(double x);

// A new temporary 1 x n real matrix of the string's character codes, each byte
// read as a signed value (-128 ... 127). An undefined string gives 1 x 0.
Matrix* ClassTransTextToCodes(const kxString* s);
