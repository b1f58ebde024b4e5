/*
 * Turns a Real into text, with NaN and the infinities written as fixed words and any other value
 * through a printf format, and prints Integer and Real display lines whose "name = " or "ans = "
 * label depends on the labelled display option.
 */
#include "classes/scalar.h"

#include <cmath>

#include "core/memory.h"
#include "core/options.h"

char* RealToText(double value, char* buffer, const char* format) {
  // With no buffer, REAL_TEXT_SIZE bytes are allocated.
  if (buffer == nullptr) buffer = static_cast<char*>(emalloc(REAL_TEXT_SIZE));
  if (format == nullptr) format = "%G";
  if (std::isnan(value))
    snprintf(buffer, REAL_TEXT_SIZE, "NaN");
  else if (std::isinf(value))
    snprintf(buffer, REAL_TEXT_SIZE, value > 0 ? "Inf" : "-Inf");
  else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The caller's format is used as given; snprintf cuts the text to REAL_TEXT_SIZE - 1
    // characters.
    snprintf(buffer, REAL_TEXT_SIZE, format, value);
#pragma GCC diagnostic pop
  }
  return buffer;
}

std::string RealText(double value, const char* format) {
  char buffer[REAL_TEXT_SIZE];
  // The text in the frame array is copied into the returned string before the array goes away.
  return RealToText(value, buffer, format);
}

void IntegerPrint(int32_t value, const char* name, FILE* fp) {
  if (g_opt.labelled_display) {
    if (name == nullptr || name[0] == '\0')
      fprintf(fp, "ans = ");
    else
      fprintf(fp, "%s = ", name);
  }
  fprintf(fp, "%d\n", value);
}

void RealPrint(double value, const char* name, FILE* fp) {
  char buffer[REAL_TEXT_SIZE];
  if (!g_opt.labelled_display) {
    // 1.5 gives "1.50000000E+00", 14 characters padded on the left to 16.
    fprintf(fp, "%16s\n", RealToText(value, buffer, "%16.8E"));
    return;
  }
  // "%G" gives the shorter form: 0.0001 prints as "0.0001" and 1e-5 as "1E-05".
  RealToText(value, buffer, "%G");
  if (name == nullptr || name[0] == '\0')
    fprintf(fp, "ans = %s\n", buffer);
  else
    fprintf(fp, "%s = %s\n", name, buffer);
}
