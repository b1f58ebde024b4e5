// Statement display and the print command's labelled output.
#include "builtins/display.h"

#include <cmath>

#include "driver/options.h"
#include "machine/errors.h"
#include "machine/value_ops.h"

// Text of a real value: "NaN", "Inf", "-Inf" or the C formatting with format.
static void real_text(double v, char* buf, size_t size, const char* format) {
  if (std::isnan(v)) {
    snprintf(buf, size, "NaN");
  } else if (std::isinf(v)) {
    snprintf(buf, size, v > 0 ? "Inf" : "-Inf");
  } else {
    snprintf(buf, size, format, v);
  }
}

DisplayHook g_display_hooks[11];

void display_value(const Symbol* s, FILE* out) {
  const char* name = s->name.empty() ? "ans" : s->name.c_str();
  const bool labelled = g_opt.labelled_display != 0;
  switch (s->cls) {
    case CLS_INTEGER:
      if (labelled) fprintf(out, "%s = ", name);
      fprintf(out, "%d\n", s->u.i);
      return;
    case CLS_REAL: {
      char buf[64];
      real_text(s->u.d, buf, sizeof buf, "%G");
      if (labelled) {
        fprintf(out, "%s = %s\n", name, buf);
      } else {
        fprintf(out, "%s\n", buf);
      }
      return;
    }
    default:
      if (s->cls >= 1 && s->cls <= 10 && g_display_hooks[s->cls]) {
        g_display_hooks[s->cls](s, out, labelled);
        return;
      }
      execerror_symbols("Not appropriate class", s);
  }
}
