// Integer and Real scalars: their text form and display. The values live in
// the Symbol, not in a table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Capacity of a caller's buffer for RealToText and of the block it allocates.
constexpr size_t REAL_TEXT_SIZE = 64;

// "NaN", "Inf", "-Inf", or the value formatted with `format` ("%G" when none).
// Writes into `buffer` (REAL_TEXT_SIZE bytes) or, when none is given, into a
// fresh emalloc block that the caller frees. Returns the text.
char* RealToText(double value, char* buffer, const char* format);
std::string RealText(double value, const char* format = nullptr);

// Display lines: "ans = ..." for an unnamed value, else "<name> = ...".
// Without the labelled display an Integer shows its bare value and a Real its
// save text (the value in "%16.8E", right-aligned in 16 columns).
void IntegerPrint(int32_t value, const char* name, FILE* fp = stdout);
void RealPrint(double value, const char* name, FILE* fp = stdout);
