// Literal and message helpers that look into value objects through the class table.
#include "machine/literals.h"

#include <string>

#include "core/errors.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "core/value_ops.h"

// The object comes from the String class's from_text entry and is installed under an empty name,
// so the result is an anonymous constant. It stops with a message when that class has no from_text
// yet.
Symbol* make_string_constant(const char* text) {
  const ValueOps& ops = g_value_ops[CLS_STRING];
  if (!ops.from_text) execerror("String values are not available yet", "");
  SymbolValue v{};
  v.obj = ops.from_text(text);
  return install("", INST_CONST_STRING, v);
}

Symbol* make_polynomial_s() {
  const ValueOps& ops = g_value_ops[CLS_POLYNOMIAL];
  if (!ops.from_text) execerror("Polynomial values are not available yet", "");
  SymbolValue v{};
  v.obj = ops.from_text("s");
  return install("", CLS_POLYNOMIAL, v);
}

std::string string_constant_text(const Symbol* s) {
  const ValueOps& ops = g_value_ops[CLS_STRING];
  // A non-String Symbol, a missing object or a class without a text routine all give the empty
  // string.
  if (s->cls != CLS_STRING || !s->u.obj || !ops.text) return "";
  const char* t = ops.text(s->u.obj);
  return t ? t : "";
}

void complex_constant_parts(const Symbol* s, double* re, double* im) {
  *re = *im = 0.0;
  const ValueOps& ops = g_value_ops[CLS_COMPLEX];
  if (s->cls == CLS_COMPLEX && s->u.obj && ops.parts) ops.parts(s->u.obj, re, im);
}
