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

// The conversions that make or take a Polynomial or Rational (poly_convert.cpp).
// `token` is the class keyword's token; x is the popped, set operand.
struct Symbol;
Symbol* ClassTransToPolynomial(int token, Symbol* x);  // Polynomial, CoPolynomial
Symbol* ClassTransToRational(int token, Symbol* x);    // Rational, CoRational
Symbol* ClassTransPolyToString(Symbol* x);
// The coefficient row of the Polynomial x in the level's order; target Matrix or Array.
Matrix* ClassTransPolyToMatrix(Symbol* x, int target);
Symbol* ClassTransPolyToIndex(Symbol* x);
// A copy of the Polynomial or Rational x in the variable named by the text.
Symbol* ClassTransRenameVariable(int token, Symbol* x, const char* variable);
