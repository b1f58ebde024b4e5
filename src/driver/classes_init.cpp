// Initialisation of the value classes: the class tables, the per-class rows of
// the symbol table's value operations, the displays, and the operator tables.
#include <cstdio>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "classes/matrix_internal.h"
#include "classes/objtable.h"
#include "core/value_ops.h"
#include "machine/value_display.h"
#include "operators/dispatch.h"

namespace {
// The display label is the Symbol's name ("ans" when it has none), whatever
// name the object carries; the record's name is lent for the call.
template <typename Rec, typename Print>
void print_as(const Symbol* s, Rec* rec, Print print) {
  char* own = rec->name;
  rec->name = const_cast<char*>(s->name.c_str());
  print();
  rec->name = own;
}

void string_display(const Symbol* s, FILE* out, bool labelled) {
  auto* str = static_cast<kxString*>(s->u.obj);
  if (!labelled) {
    fprintf(out, "%s\n", str->text ? str->text : "");
    return;
  }
  print_as(s, str, [&] { kxStringPrint(str, out); });
}

void complex_display(const Symbol* s, FILE* out, bool labelled) {
  auto* c = static_cast<Complex*>(s->u.obj);
  if (!labelled) {
    char text[COMP_TEXT_SIZE];
    fprintf(out, "%s\n", CompToText(c, text, nullptr));
    return;
  }
  print_as(s, c, [&] { CompPrint(c, out); });
}

void matrix_display(const Symbol* s, FILE* out, bool) {
  auto* m = static_cast<Matrix*>(s->u.obj);
  int flavour = s->cls == CLS_ARRAY ? MAT_FLAVOUR_ARRAY : s->cls == CLS_INDEX ? MAT_FLAVOUR_INDEX : MAT_FLAVOUR_MATRIX;
  print_as(s, m, [&] { MatPrint(m, flavour, out); });
}

template <typename Rec>
void set_name(void* obj, const char* name) {
  ObjSetName(static_cast<Rec*>(obj), name);
}

template <typename Rec, int32_t held>
void hold(void* obj) {
  static_cast<Rec*>(obj)->flag = held;
}

// Copies are made under their new name at once, so that a pooled record's
// name buffer is reused instead of being renamed twice.
void* string_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const kxString*>(obj);
  kxString* s = kxStringDef(name, source->length);
  kxStringCopy(s, source);
  return s;
}
void* complex_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const Complex*>(obj);
  return CompDef(name, source->re, source->im);
}
void* matrix_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const Matrix*>(obj);
  Matrix* m = MatDefClass(name, source->rows, source->cols, source->cls, "MatDup()");
  MatCopy(m, source);
  return m;
}

void* string_empty(int, bool defined, const char* name) { return kxStringDef(name, defined ? 0 : -1); }
void* complex_empty(int, bool, const char* name) { return CompDef(name, 0.0, 0.0); }
void* matrix_empty(int kind, bool, const char* name) {
  switch (kind) {
    case 1: return C_MatDef(name, 0, 0);
    case 2: return P_MatDef(name, 0, 0);
    case 4: return R_MatDef(name, 0, 0);
    default: return MatDef(name, 0, 0);
  }
}

// Literals live as long as their CONST Symbol: held, so that sweeps leave them alone.
void* string_literal(const char* text) {
  kxString* s = kxStringFromText(text);
  s->flag = OBJ_VAR_STRING;
  return s;
}
const char* string_text(const void* obj) { return static_cast<const kxString*>(obj)->text; }
void complex_parts(const void* obj, double* re, double* im) {
  const auto* c = static_cast<const Complex*>(obj);
  *re = c->re;
  *im = c->im;
}

void string_release(void* obj) { kxStringUndef(static_cast<kxString*>(obj)); }
void complex_release(void* obj) { CompUndef(static_cast<Complex*>(obj)); }
void matrix_release(void* obj) { MatUndef(static_cast<Matrix*>(obj)); }
}  // namespace


void classes_init() {
  CompInit();
  MatInit();
  kxStringInit();
  g_value_ops[CLS_STRING] = {string_release, string_copy, set_name<kxString>, hold<kxString, OBJ_VAR_STRING>,
                             string_empty, string_literal, string_text, nullptr};
  g_value_ops[CLS_COMPLEX] = {complex_release, complex_copy, set_name<Complex>, hold<Complex, OBJ_VAR_COMPLEX>,
                              complex_empty, nullptr, nullptr, complex_parts};
  const ValueOps matrix_ops = {matrix_release, matrix_copy, set_name<Matrix>, hold<Matrix, OBJ_VAR_MATRIX>,
                               matrix_empty, nullptr, nullptr, nullptr};
  g_value_ops[CLS_MATRIX] = g_value_ops[CLS_ARRAY] = g_value_ops[CLS_INDEX] = matrix_ops;
  g_display_hooks[CLS_STRING] = string_display;
  g_display_hooks[CLS_COMPLEX] = complex_display;
  g_display_hooks[CLS_MATRIX] = g_display_hooks[CLS_ARRAY] = g_display_hooks[CLS_INDEX] = matrix_display;
  register_scalar_operators();
  list_class_init();
  operators_init();
}
