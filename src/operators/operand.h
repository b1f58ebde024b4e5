// Helpers shared by the operator, subscript and assignment instructions:
// result Symbols and the reading of scalar operands.
#pragma once
#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "machine/errors.h"
#include "machine/symtab.h"

// A new anonymous VAR Symbol holding a temporary record of class `cls`.
inline Symbol* new_object(int cls, void* obj) {
  SymbolValue u{};
  u.obj = obj;
  return install("", cls, u);
}
inline Symbol* new_matrix(int cls, Matrix* m) { return new_object(cls, m); }
inline Symbol* new_complex(ComplexValue c) { return new_object(CLS_COMPLEX, CompDef("", c.re, c.im)); }
inline Symbol* new_string(kxString* s) { return new_object(CLS_STRING, s); }

inline bool is_number(const Symbol* s) { return s->cls == CLS_INTEGER || s->cls == CLS_REAL; }
inline double real_of(const Symbol* s) { return s->cls == CLS_INTEGER ? s->u.i : s->u.d; }
// Integer, Real or Complex as a complex value.
inline ComplexValue complex_of(const Symbol* s) {
  if (s->cls == CLS_COMPLEX) return CV(s->u.comp->re, s->u.comp->im);
  return CV(real_of(s), 0.0);
}

inline void require_set(const Symbol* s) {
  if (s->type == UNSET) execerror_symbols("Variable may be used before set", s);
}
