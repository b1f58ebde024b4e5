// Integer and Real rows of the operator tables (arithmetic in scalar_math.h).
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/dispatch.h"
#include "core/scalar_fast.h"
#include "core/scalar_math.h"

namespace {
using scalar_math::wrap;
using scalar_fast::real_of;
bool truth(const Symbol* s) { return scalar_math::truth(s->cls, s->u); }

Symbol* zero_division(Symbol* a, Symbol* b) { err_zero_division(a, b); }

// + - * / of two Integer or Real operands (scalar_fast.h).
template <typename Op>
Symbol* numeric(Symbol* a, Symbol* b) {
  int cls;
  SymbolValue u{};
  scalar_fast::arithmetic<Op>(a, b, &cls, &u);
  return new_value(cls, u);
}
Symbol* int_div(Symbol* a, Symbol* b) {
  // The divisor is checked before the quotient is formed, so an Integer pair never divides by
  // zero; a Real operand in either slot goes to numeric<Div> through the other cell.
  if (b->u.i == 0) zero_division(a, b);
  return numeric<scalar_fast::Div>(a, b);
}
Symbol* int_ldiv(Symbol* a, Symbol* b) {
  // Left division a\b divides b by a, so the zero test is on the left operand.
  if (a->u.i == 0) zero_division(a, b);
  // The quotient is taken in 64 bits before wrap, since -2147483648 / -1 is undefined in 32-bit
  // arithmetic.
  return new_int(wrap(int64_t{b->u.i} / a->u.i));
}
// Real left division is b / a in double, so a zero left operand gives an infinity or NaN rather
// than an error.
Symbol* real_ldiv(Symbol* a, Symbol* b) { return new_real(real_of(b) / real_of(a)); }

template <typename Cmp>
Symbol* compare(Symbol* a, Symbol* b) {
  return new_int(scalar_fast::compare<Cmp>(a, b) ? 1 : 0);
}
using scalar_fast::Add;
using scalar_fast::Div;
using scalar_fast::Eq;
using scalar_fast::Ge;
using scalar_fast::Gt;
using scalar_fast::Le;
using scalar_fast::Lt;
using scalar_fast::Mul;
using scalar_fast::Ne;
using scalar_fast::Pow;
using scalar_fast::Sub;

// A class keyword against an Integer: the keyword's class code compared with the value.
Symbol* keyword_eq(Symbol* a, Symbol* b) {
  // Either side may be the class keyword; the other side's Integer is the value compared with the
  // keyword's class code.
  int32_t value = a->type == CLASSNAME ? b->u.i : a->u.i;
  int code = class_of_keyword(a->type == CLASSNAME ? a->cls : b->cls);
  return new_int(value == code ? 1 : 0);
}
Symbol* keyword_ne(Symbol* a, Symbol* b) {
  // The fresh 0/1 result of keyword_eq is flipped in place, so the not-equal case reuses the same
  // lookup.
  Symbol* r = keyword_eq(a, b);
  r->u.i = !r->u.i;
  return r;
}

Symbol* logic_and(Symbol* a, Symbol* b) { return new_int(truth(a) && truth(b) ? 1 : 0); }
Symbol* logic_or(Symbol* a, Symbol* b) { return new_int(truth(a) || truth(b) ? 1 : 0); }

Symbol* int_negate(Symbol* a) { return new_int(scalar_fast::Negate::ints(a->u.i)); }
Symbol* real_negate(Symbol* a) { return new_real(scalar_fast::Negate::reals(a->u.d)); }
Symbol* int_copy(Symbol* a) { return new_int(a->u.i); }
Symbol* real_copy(Symbol* a) { return new_real(a->u.d); }
Symbol* int_inverse(Symbol* a) {
  if (a->u.i == 0) err_zero_division(a);
  // Integer division truncates, so only 1 and -1 have a nonzero inverse, for example 1 / 2 gives 0
  // and 1 / -1 gives -1.
  return new_int(1 / a->u.i);
}
Symbol* real_inverse(Symbol* a) { return new_real(1.0 / a->u.d); }
Symbol* scalar_not(Symbol* a) { return new_int(truth(a) ? 0 : 1); }

constexpr int I = CLS_INTEGER, R = CLS_REAL;

// ii fills only the Integer-Integer cell; other fills the three cells where at least one operand
// is Real.
void set_numeric(BinaryOp op, BinaryCase ii, BinaryCase other) {
  g_binary[op].cases[I][I] = ii;
  g_binary[op].cases[I][R] = other;
  g_binary[op].cases[R][I] = other;
  g_binary[op].cases[R][R] = other;
}
}  // namespace

void register_scalar_operators() {
  set_numeric(OP_ADD, numeric<Add>, numeric<Add>);
  set_numeric(OP_SUB, numeric<Sub>, numeric<Sub>);
  set_numeric(OP_MUL, numeric<Mul>, numeric<Mul>);
  set_numeric(OP_DIV, int_div, numeric<Div>);
  set_numeric(OP_LDIV, int_ldiv, real_ldiv);
  set_numeric(OP_POW, numeric<Pow>, numeric<Pow>);
  // `.+` and `.-` of two scalars are the plain operators; `.*`, `./`, `.\` and
  // `.^` take matrices only.
  set_numeric(OP_ADD_ELEM, numeric<Add>, numeric<Add>);
  set_numeric(OP_SUB_ELEM, numeric<Sub>, numeric<Sub>);
  set_numeric(OP_GT, compare<Gt>, compare<Gt>);
  set_numeric(OP_GE, compare<Ge>, compare<Ge>);
  set_numeric(OP_LT, compare<Lt>, compare<Lt>);
  set_numeric(OP_LE, compare<Le>, compare<Le>);
  set_numeric(OP_EQ, compare<Eq>, compare<Eq>);
  set_numeric(OP_NE, compare<Ne>, compare<Ne>);
  // A class-0 operand paired with an Integer, on either side, compares through keyword_eq.
  g_binary[OP_EQ].cases[0][I] = g_binary[OP_EQ].cases[I][0] = keyword_eq;
  g_binary[OP_NE].cases[0][I] = g_binary[OP_NE].cases[I][0] = keyword_ne;
  set_numeric(OP_AND, logic_and, logic_and);
  set_numeric(OP_OR, logic_or, logic_or);

  g_unary[OP_NEGATE].cases[I] = int_negate;
  g_unary[OP_NEGATE].cases[R] = real_negate;
  // A scalar is its own transpose, and for a real value conjugation changes nothing, so both
  // operators just copy it.
  g_unary[OP_TRANSPOSE].cases[I] = g_unary[OP_CONJ_TRANSPOSE].cases[I] = int_copy;
  g_unary[OP_TRANSPOSE].cases[R] = g_unary[OP_CONJ_TRANSPOSE].cases[R] = real_copy;
  g_unary[OP_INVERSE].cases[I] = int_inverse;
  g_unary[OP_INVERSE].cases[R] = real_inverse;
  // Logical not yields 1 exactly when the operand's truth is false, for either class.
  g_unary[OP_NOT].cases[I] = g_unary[OP_NOT].cases[R] = scalar_not;
}
