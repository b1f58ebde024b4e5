#include "machine/value_display.h"

#include <string>

#include "classes/datafile.h"
#include "classes/scalar.h"
#include "core/errors.h"
#include "core/options.h"
#include "core/value_ops.h"

DisplayHook g_display_hooks[11];

void display_value(const Symbol* s, FILE* out) {
  if (s->type == FUNCTION || s->type == PROCEDURE) {
    fprintf(out, "Function %s()\n", s->name.c_str());
    return;
  }
  const char* name = s->name.empty() ? "ans" : s->name.c_str();
  const bool labelled = g_opt.labelled_display != 0;
  switch (s->cls) {
    case CLS_INTEGER:
      if (labelled) fprintf(out, "%s = ", name);
      fprintf(out, "%d\n", s->u.i);
      return;
    case CLS_REAL: {
      char buf[REAL_TEXT_SIZE];
      RealToText(s->u.d, buf, "%G");
      if (labelled) {
        fprintf(out, "%s = %s\n", name, buf);
      } else {
        fprintf(out, "%s\n", buf);
      }
      return;
    }
    default:
      break;
  }
  if (s->cls < 1 || s->cls > 10 || !is_object_class(s->cls) || s->u.obj == nullptr)
    err_not_appropriate_class(s);
  if (!labelled) {
    // Without labels a value shows as its save text (under its own name, if any).
    std::string text = DataSaveText(s->cls, s->u, s->name.c_str(), false);
    fprintf(out, "%s\n", text.c_str());
    return;
  }
  if (s->cls == CLS_STRING && s->name.empty()) {
    // A literal or computed text is written exactly as it stands, no line end added.
    const char* text = g_value_ops[CLS_STRING].text ? g_value_ops[CLS_STRING].text(s->u.obj) : nullptr;
    if (text) fputs(text, out);
    return;
  }
  if (!g_display_hooks[s->cls]) err_not_appropriate_class(s);
  g_display_hooks[s->cls](s, out, labelled);
}
