// Initialisation of the value classes: the class tables, the per-class rows of
// the symbol table's value operations, the displays, and the operator tables.
#include <cstdio>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "classes/matrix_internal.h"
#include "classes/objtable.h"
#include "classes/polynomial.h"
#include "classes/rational.h"
#include "core/value_ops.h"
#include "machine/value_display.h"
#include "operators/dispatch.h"
#include "operators/matrix_functions.h"

namespace {
// The display label is the Symbol's name ("ans" when it has none), whatever
// name the object carries; the record's name is lent for the call.
template <typename Rec, typename Print>
void print_as(const Symbol* s, Rec* rec, Print print) {
  // The record's own name pointer is saved and put back after printing, so the record never keeps
  // the Symbol's buffer past this call.
  char* own = rec->name;
  rec->name = const_cast<char*>(s->name.c_str());
  print();
  rec->name = own;
}

void string_display(const Symbol* s, FILE* out, bool labelled) {
  auto* str = static_cast<kxString*>(s->u.obj);
  // Unlabelled output is the bare text on its own line; a record with no text prints an empty
  // line.
  if (!labelled) {
    fprintf(out, "%s\n", str->text ? str->text : "");
    return;
  }
  print_as(s, str, [&] { kxStringPrint(str, out); });
}

void complex_display(const Symbol* s, FILE* out, bool labelled) {
  auto* c = static_cast<Complex*>(s->u.obj);
  if (!labelled) {
    // The text is built in a local buffer of COMP_TEXT_SIZE characters and printed without a
    // label.
    char text[COMP_TEXT_SIZE];
    fprintf(out, "%s\n", CompToText(c, text, nullptr));
    return;
  }
  print_as(s, c, [&] { CompPrint(c, out); });
}

// Matrix, Array and Index share one record type, so the flavour given to MatPrint is what sets
// them apart; the labelled flag is ignored and the Symbol's name is always lent.
void matrix_display(const Symbol* s, FILE* out, bool) {
  auto* m = static_cast<Matrix*>(s->u.obj);
  int flavour = s->cls == CLS_ARRAY ? MAT_FLAVOUR_ARRAY : s->cls == CLS_INDEX ? MAT_FLAVOUR_INDEX : MAT_FLAVOUR_MATRIX;
  print_as(s, m, [&] { MatPrint(m, flavour, out); });
}

void poly_display(const Symbol* s, FILE* out, bool labelled) {
  auto* p = static_cast<Polynomial*>(s->u.obj);
  if (!labelled) {
    // Unlabelled output is the save-form text written with an empty name.
    fprintf(out, "%s\n", PolySaveText(p, "", false).c_str());
    return;
  }
  print_as(s, p, [&] { PolyPrint(p, out); });
}

void rat_display(const Symbol* s, FILE* out, bool labelled) {
  auto* r = static_cast<Rational*>(s->u.obj);
  if (!labelled) {
    fprintf(out, "%s\n", RatSaveText(r, "", false).c_str());
    return;
  }
  print_as(s, r, [&] { RatPrint(r, out); });
}

// One instantiation per record type fills the set_name slot of that class's row.
template <typename Rec>
void set_name(void* obj, const char* name) {
  ObjSetName(static_cast<Rec*>(obj), name);
}

// The held value is fixed per class at compile time, for example OBJ_VAR_STRING for strings, and
// is written into the record's flag field.
template <typename Rec, int32_t held>
void hold(void* obj) {
  static_cast<Rec*>(obj)->flag = held;
}

// Copies are made under their new name at once, so that a pooled record's
// name buffer is reused instead of being renamed twice.
void* string_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const kxString*>(obj);
  // The new record is created with the source's length, then the contents are copied into it.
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
  // The copy keeps the source's element class, so a complex, polynomial or rational matrix stays
  // one.
  Matrix* m = MatDefClass(name, source->rows, source->cols, source->cls, "MatDup()");
  MatCopy(m, source);
  return m;
}

void* poly_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const Polynomial*>(obj);
  // A POLY_COMPLEX source gives a complex polynomial. Coefficients are copied only for degree 0 or
  // more; a degree -1 source leaves the new record as created.
  Polynomial* p = source->cls == POLY_COMPLEX ? C_PolyDef(name, source->degree, source->variable)
                                              : PolyDef(name, source->degree, source->variable);
  if (source->degree >= 0) MatCopy(p->coef, source->coef);
  return p;
}
void* rat_copy(const void* obj, const char* name) {
  const auto* source = static_cast<const Rational*>(obj);
  Rational* r = source->cls == POLY_COMPLEX ? C_RatDef(name, source->nd, source->dd) : RatDef(name, source->nd, source->dd);
  // Coefficients and the variable of each part are copied only when both numerator and denominator
  // degrees are 0 or more; otherwise the fresh record is returned as created.
  if (source->nd >= 0 && source->dd >= 0) {
    RatCopy(r, source);
    PolySetVariable(r->nume, source->nume->variable);
    PolySetVariable(r->deno, source->deno->variable);
  }
  return r;
}

// The element kind is ignored. A defined String gets length 0, a declared-but-unset one length -1.
void* string_empty(int, bool defined, const char* name) { return kxStringDef(name, defined ? 0 : -1); }
// A Complex starts at 0+0i whether or not it counts as defined.
void* complex_empty(int, bool, const char* name) { return CompDef(name, 0.0, 0.0); }
void* matrix_empty(int kind, bool, const char* name) {
  // The kind comes from the keyword's prefix: 1 complex, 2 polynomial, 4 rational, anything else
  // real; every variant starts with 0 rows and 0 columns.
  switch (kind) {
    case 1: return C_MatDef(name, 0, 0);
    case 2: return P_MatDef(name, 0, 0);
    case 4: return R_MatDef(name, 0, 0);
    default: return MatDef(name, 0, 0);
  }
}

// Declared: the constant 0 (0/1 for a rational) when defined, else degree -1.
void* poly_empty(int kind, bool defined, const char* name) {
  // Kind 1 gives a complex polynomial; no variable is given. For example a defined Copolynomial is
  // C_PolyDef(name, 0, nullptr).
  return kind == 1 ? C_PolyDef(name, defined ? 0 : -1, nullptr) : PolyDef(name, defined ? 0 : -1, nullptr);
}
void* rat_empty(int kind, bool defined, const char* name) {
  int degree = defined ? 0 : -1;
  // Both parts get the same degree. When defined, only the denominator's constant coefficient is
  // written, as 1.0 or 1+0i, which makes the value 0/1.
  Rational* r = kind == 1 ? C_RatDef(name, degree, degree) : RatDef(name, degree, degree);
  if (defined) {
    if (kind == 1)
      r->deno->coef->comp[0] = {1.0, 0.0};
    else
      r->deno->coef->real[0] = 1.0;
  }
  return r;
}

// `$`: a new temporary s each time it runs.
void* poly_variable(const char* text) { return PolyMonomial(1.0, text); }

// Literals live as long as their CONST Symbol: held, so that sweeps leave them alone.
void* string_literal(const char* text) {
  kxString* s = kxStringFromText(text);
  // The same flag value that hold<kxString, OBJ_VAR_STRING> writes.
  s->flag = OBJ_VAR_STRING;
  return s;
}
// The pointer may be null, which string_display allows for.
const char* string_text(const void* obj) { return static_cast<const kxString*>(obj)->text; }
void complex_parts(const void* obj, double* re, double* im) {
  const auto* c = static_cast<const Complex*>(obj);
  *re = c->re;
  *im = c->im;
}

void poly_release(void* obj) { PolyUndef(static_cast<Polynomial*>(obj)); }
void rat_release(void* obj) { RatUndef(static_cast<Rational*>(obj)); }

Polynomial* poly_round(const Polynomial* p, MatRoundMode mode) {
  // Ceil, floor and fix map to their own functions; any other mode rounds to nearest.
  switch (mode) {
    case MAT_ROUND_CEIL: return PolyCeil(p);
    case MAT_ROUND_FLOOR: return PolyFloor(p);
    case MAT_ROUND_FIX: return PolyFixToZero(p);
    default: return PolyRint(p);
  }
}
Rational* rat_round(const Rational* r, MatRoundMode mode) {
  // Same mapping as poly_round: any mode other than ceil, floor or fix rounds to nearest.
  switch (mode) {
    case MAT_ROUND_CEIL: return RatCeil(r);
    case MAT_ROUND_FLOOR: return RatFloor(r);
    case MAT_ROUND_FIX: return RatFixToZero(r);
    default: return RatRint(r);
  }
}

// The element hooks through which matrices of polynomials and rationals reach the classes.
void install_poly_element_hooks() {
  MatElementHooks& h = g_mat_element_hooks;
  // An element slot's empty polynomial has no name and degree -1.
  h.poly_empty = [] { return PolyDef("", -1, nullptr); };
  // A non-complex constant takes only the real part of c.
  h.poly_const = [](ComplexValue c, bool complex) { return complex ? C_PolyConstDef(c) : PolyConstDef(c.re); };
  h.poly_copy = PolyDup;
  h.poly_release = PolyUndef;
  h.poly_set_flag = [](Polynomial* p, int flag) { p->flag = flag; };
  h.poly_part = [](const Polynomial* p, bool imaginary) { return imaginary ? PolyImagPart(p) : PolyRealPart(p); };
  h.poly_round_to_zero = PolyRoundToZero;
  h.poly_set_var = PolySetVariable;
  h.poly_text = [](const Polynomial* p) { return PolyToText(p, POLY_TEXT_DISPLAY); };
  h.poly_describe = PolyDescribe;
  // Both parts of an empty element rational have degree -1.
  h.rat_empty = [] { return RatDef("", -1, -1); };
  h.rat_const = [](ComplexValue c, bool complex) { return complex ? C_RatConstDef(c) : RatConstDef(c.re); };
  h.rat_from_poly = PolyToRat;
  h.rat_copy = RatDup;
  h.rat_release = RatUndef;
  h.rat_set_flag = [](Rational* r, int flag) { r->flag = flag; };
  h.rat_part = [](const Rational* r, bool imaginary) { return imaginary ? RatImagPart(r) : RatRealPart(r); };
  h.rat_round_to_zero = RatRoundToZero;
  h.rat_set_var = RatSetVariable;
  h.rat_numerator_text = [](const Rational* r) {
    // RatToText is given a null destination for the part not wanted, so each hook builds only one
    // text.
    std::string n;
    RatToText(r, &n, nullptr, POLY_TEXT_DISPLAY);
    return n;
  };
  h.rat_denominator_text = [](const Rational* r) {
    std::string d;
    RatToText(r, nullptr, &d, POLY_TEXT_DISPLAY);
    return d;
  };
  h.rat_describe = RatDescribe;

  // The arithmetic and rounding used when matrix functions act on polynomial or rational elements.
  MatFuncElementOps& f = g_mat_func_element_ops;
  f.poly_add = PolyAdd;
  f.poly_sub = PolySub;
  f.poly_mul = PolyMul;
  f.poly_scale = PolyScale;
  f.poly_round = poly_round;
  f.rat_add = RatAdd;
  f.rat_sub = RatSub;
  f.rat_mul = RatMul;
  f.rat_scale = RatScale;
  f.rat_round = rat_round;
  f.rat_numerator = RatNume;
  f.rat_denominator = RatDeno;
}

void string_release(void* obj) { kxStringUndef(static_cast<kxString*>(obj)); }
void complex_release(void* obj) { CompUndef(static_cast<Complex*>(obj)); }
void matrix_release(void* obj) { MatUndef(static_cast<Matrix*>(obj)); }
}  // namespace


// Each class module is initialised first, then the value-operation rows, element hooks, display
// hooks and operator tables are filled. No row is written here for Integer, Real or List, and the
// unused index 0 is left alone.
void classes_init() {
  CompInit();
  MatInit();
  kxStringInit();
  PolyInit();
  RatInit();
  // String is the only row with a text getter; its from_text slot makes held literals.
  g_value_ops[CLS_STRING] = {string_release, string_copy, set_name<kxString>, hold<kxString, OBJ_VAR_STRING>,
                             string_empty, string_literal, string_text, nullptr};
  g_value_ops[CLS_COMPLEX] = {complex_release, complex_copy, set_name<Complex>, hold<Complex, OBJ_VAR_COMPLEX>,
                              complex_empty, nullptr, nullptr, complex_parts};
  const ValueOps matrix_ops = {matrix_release, matrix_copy, set_name<Matrix>, hold<Matrix, OBJ_VAR_MATRIX>,
                               matrix_empty, nullptr, nullptr, nullptr};
  // The chained assignment gives Matrix, Array and Index identical rows.
  g_value_ops[CLS_MATRIX] = g_value_ops[CLS_ARRAY] = g_value_ops[CLS_INDEX] = matrix_ops;
  // For polynomials the from_text slot is poly_variable, which makes a new monomial on every call.
  g_value_ops[CLS_POLYNOMIAL] = {poly_release, poly_copy, set_name<Polynomial>, hold<Polynomial, OBJ_VAR_POLYNOMIAL>,
                                 poly_empty, poly_variable, nullptr, nullptr};
  g_value_ops[CLS_RATIONAL] = {rat_release, rat_copy, set_name<Rational>, hold<Rational, OBJ_VAR_RATIONAL>,
                               rat_empty, nullptr, nullptr, nullptr};
  install_poly_element_hooks();
  DataFilePolyInit();
  g_display_hooks[CLS_STRING] = string_display;
  g_display_hooks[CLS_POLYNOMIAL] = poly_display;
  g_display_hooks[CLS_RATIONAL] = rat_display;
  g_display_hooks[CLS_COMPLEX] = complex_display;
  // The three matrix classes share one display, which picks the flavour from the Symbol's class.
  g_display_hooks[CLS_MATRIX] = g_display_hooks[CLS_ARRAY] = g_display_hooks[CLS_INDEX] = matrix_display;
  register_scalar_operators();
  list_class_init();
  operators_init();
}
