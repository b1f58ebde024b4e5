// String operators, subscripts and sub-assignments.
#include <algorithm>
#include <cmath>

#include "machine/machine.h"
#include "operators/dispatch.h"
#include "operators/operand.h"
#include "operators/submatrix.h"

namespace {

constexpr int S = CLS_STRING;

const kxString* text_of(const Symbol* s) { return s->u.str; }

Symbol* str_add(Symbol* a, Symbol* b) { return new_string(kxStringAdd(text_of(a), text_of(b))); }
// The count stands on the right; a Real count is truncated toward zero, and
// one beyond the Integers counts as the largest Integer (NaN as negative).
Symbol* str_repeat(Symbol* a, Symbol* b) {
  double n = real_of(b);
  int count = b->cls == CLS_INTEGER ? b->u.i
              : std::isnan(n)       ? -1
                                    : static_cast<int>(std::clamp(std::trunc(n), -1.0, 2147483647.0));
  return new_string(kxStringMul(text_of(a), count));
}
Symbol* str_eq(Symbol* a, Symbol* b) { return new_int(kxStringEqual(text_of(a), text_of(b)) ? 1 : 0); }
Symbol* str_ne(Symbol* a, Symbol* b) { return new_int(kxStringEqual(text_of(a), text_of(b)) ? 0 : 1); }
template <const char* op>
Symbol* str_compare_elem(Symbol* a, Symbol* b) {
  return new_matrix(CLS_ARRAY, kxStringCompareElem(text_of(a), text_of(b), op));
}
constexpr char kGt[] = ">", kGe[] = ">=", kLt[] = "<", kLe[] = "<=", kEq[] = "==", kNe[] = "!=";

Symbol* str_reverse(Symbol* a) { return new_string(kxStringReverse(text_of(a))); }
Symbol* str_copy(Symbol* a) { return new_string(kxStringDup(text_of(a))); }

// Positions of a String subscript that is an Index or a mask, as a temporary index list.
Matrix* listed_positions(const Symbol* sub) {
  if (sub->cls == CLS_ARRAY) return MatIndexOneElem(sub->u.mat);
  return MatDup(sub->u.mat);
}

bool is_position(const Symbol* s) { return s->cls == CLS_INTEGER || s->cls == CLS_INDEX || s->cls == CLS_ARRAY; }

// Pops the n range parts of a string range (left to right into part[]); each must be an Integer.
void pop_string_range(int n, int part[3], Symbol* popped[3], Symbol* base) {
  for (int k = n - 1; k >= 0; --k) popped[k] = pop();
  for (int k = 0; k < n; ++k) {
    require_set(popped[k]);
    if (popped[k]->cls != CLS_INTEGER) err_argument_not_integer(base, popped[k]);
    part[k] = popped[k]->u.i;
  }
}

}  // namespace

void register_string_operators() {
  g_binary[OP_ADD].cases[S][S] = str_add;
  g_binary[OP_ADD_ELEM].cases[S][S] = str_add;
  g_binary[OP_MUL].cases[S][CLS_INTEGER] = str_repeat;
  g_binary[OP_MUL].cases[S][CLS_REAL] = str_repeat;
  g_binary[OP_EQ].cases[S][S] = str_eq;
  g_binary[OP_NE].cases[S][S] = str_ne;
  g_binary[OP_GT_ELEM].cases[S][S] = str_compare_elem<kGt>;
  g_binary[OP_GE_ELEM].cases[S][S] = str_compare_elem<kGe>;
  g_binary[OP_LT_ELEM].cases[S][S] = str_compare_elem<kLt>;
  g_binary[OP_LE_ELEM].cases[S][S] = str_compare_elem<kLe>;
  g_binary[OP_EQ_ELEM].cases[S][S] = str_compare_elem<kEq>;
  g_binary[OP_NE_ELEM].cases[S][S] = str_compare_elem<kNe>;
  g_unary[OP_NEGATE].cases[S] = str_reverse;
  g_unary[OP_INVERSE].cases[S] = str_reverse;
  g_unary[OP_TRANSPOSE].cases[S] = str_copy;
  g_unary[OP_CONJ_TRANSPOSE].cases[S] = str_copy;
}

/* string_subscript: pops the String s, then the subscript i; pushes s(i). */
void string_subscript() {
  Symbol* s = pop();
  Symbol* i = pop();
  require_set(s);
  require_set(i);
  if (!is_position(i)) err_argument_not_integer(s, i);
  kxString* r;
  if (i->cls == CLS_INTEGER) {
    r = kxGetStringElem(text_of(s), i->u.i);
  } else {
    Matrix* positions = listed_positions(i);
    r = kxStringGetSubString2(text_of(s), positions);
    MatUndef(positions);
  }
  Symbol* result = new_string(r);
  release_operand(i);
  release_operand(s);
  push(result);
}

/* string_range [n]: pops the String, then n range parts; pushes the sub-string. */
void string_range() {
  int n = static_cast<int>((pc++)->n);
  Symbol* s = pop();
  require_set(s);
  if (n < 0 || n > 3) execerror_symbols("Incorrect range of string", s);
  int part[3] = {0, 0, 0};
  Symbol* popped[3] = {nullptr, nullptr, nullptr};
  pop_string_range(n, part, popped, s);
  const kxString* t = text_of(s);
  kxString* r = nullptr;
  switch (n) {
    case 0: r = kxStringDup(t); break;
    case 1: r = kxStringCut(t, part[0], t->length); break;
    case 2: r = kxStringGetSubString(t, part[0], part[1], part[0] <= part[1] ? 1 : -1); break;
    default: r = kxStringGetSubString(t, part[0], part[2], part[1]); break;
  }
  Symbol* result = new_string(r);
  for (int k = 0; k < n; ++k) release_operand(popped[k]);
  release_operand(s);
  push(result);
}

/* assign_string: pops the String variable s, the value t and the subscript i; s(i) = t; pushes t. */
void assign_string() {
  Symbol* s = pop();
  Symbol* t = pop();
  Symbol* i = pop();
  require_set(i);
  require_set(t);
  if (!is_position(i)) execerror_symbols("Argument must be integer, index, or array", s, i);
  if (s->type != VAR || s->name.empty()) err_symbol_not_variable(s);
  if (t->cls != CLS_STRING) execerror_symbols("Right-hand side must be string", s, t);
  if (i->cls == CLS_INTEGER) {
    kxStringPut(s->u.str, i->u.i, text_of(t));
  } else {
    Matrix* positions = listed_positions(i);
    kxStringSetSubString2(s->u.str, positions, text_of(t));
    MatUndef(positions);
  }
  s->modified = 1;
  release_operand(i);
  push(t);
}

/* assign_string_range [n]: pops the String variable, the value and n range parts. */
void assign_string_range() {
  int n = static_cast<int>((pc++)->n);
  Symbol* s = pop();
  Symbol* t = pop();
  require_set(t);
  if (n < 0 || n > 3) execerror_symbols("Incorrect range of string", s);
  int part[3] = {0, 0, 0};
  Symbol* popped[3] = {nullptr, nullptr, nullptr};
  pop_string_range(n, part, popped, s);
  if (s->type != VAR || s->name.empty()) err_symbol_not_variable(s);
  if (t->cls != CLS_STRING) execerror_symbols("Right-hand side must be string", s, t);
  switch (n) {
    case 0: kxStringPut(s->u.str, 1, text_of(t)); break;
    case 1: kxStringPut(s->u.str, part[0], text_of(t)); break;
    case 2: kxStringSetSubString(s->u.str, part[0], part[1], part[0] <= part[1] ? 1 : -1, text_of(t)); break;
    default: kxStringSetSubString(s->u.str, part[0], part[2], part[1], text_of(t)); break;
  }
  s->modified = 1;
  for (int k = 0; k < n; ++k) release_operand(popped[k]);
  push(t);
}
