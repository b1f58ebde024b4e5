// The inline case of the operator instructions: two Integer or Real operands
// computed without the table. It gives exactly the table cells' results; what
// it does not take (an Integer division by zero, powers, left division, other
// classes) goes on to the table, whose cells raise the messages.
#pragma once
#include "operators/dispatch.h"
#include "operators/scalar_math.h"

namespace scalar_fast {

inline bool plain_number(const Symbol* s) {
  return (s->cls == CLS_INTEGER || s->cls == CLS_REAL) && (s->type == VAR || s->type == CONST);
}

// True with the result in *cls and *u; false: the table decides.
inline bool binary(BinaryOp op, const Symbol* a, const Symbol* b, int* cls, SymbolValue* u) {
  using scalar_math::real_of;
  using scalar_math::wrap;
  if (!plain_number(a) || !plain_number(b)) return false;
  const bool ints = a->cls == CLS_INTEGER && b->cls == CLS_INTEGER;
  const double x = real_of(a->cls, a->u), y = real_of(b->cls, b->u);
  const int32_t i = a->u.i, j = b->u.i;
  auto integer = [&](int32_t v) {
    *cls = CLS_INTEGER;
    u->i = v;
    return true;
  };
  auto real = [&](double v) {
    *cls = CLS_REAL;
    u->d = v;
    return true;
  };
  auto truth = [&](bool t) { return integer(t ? 1 : 0); };
  switch (op) {
    case OP_ADD: case OP_ADD_ELEM: return ints ? integer(wrap(int64_t{i} + j)) : real(x + y);
    case OP_SUB: case OP_SUB_ELEM: return ints ? integer(wrap(int64_t{i} - j)) : real(x - y);
    case OP_MUL: return ints ? integer(wrap(int64_t{i} * j)) : real(x * y);
    case OP_DIV:
      if (!ints) return real(x / y);
      return j != 0 && integer(wrap(int64_t{i} / j));
    case OP_GT: return truth(ints ? i > j : x > y);
    case OP_GE: return truth(ints ? i >= j : x >= y);
    case OP_LT: return truth(ints ? i < j : x < y);
    case OP_LE: return truth(ints ? i <= j : x <= y);
    case OP_EQ: return truth(ints ? i == j : x == y);
    case OP_NE: return truth(ints ? i != j : x != y);
    case OP_AND: return truth(scalar_math::truth(a->cls, a->u) && scalar_math::truth(b->cls, b->u));
    case OP_OR: return truth(scalar_math::truth(a->cls, a->u) || scalar_math::truth(b->cls, b->u));
    default: return false;
  }
}

}  // namespace scalar_fast
