// Integer and Real operators: the one definition of what + - * / and the
// comparisons give for two Integer or Real operands, used by the operator table's
// cells, by the inline case of the operator instructions and by fused code.
// Integer pairs stay Integer (32-bit two's complement, wrapping); any Real makes
// the pair Real. An Integer division by zero is never computed here: the table's
// cell raises "Zero division" and the other two hand the case on to it.
// Increments are additions of 1 or -1.
#pragma once
#include "core/operator_codes.h"
#include "core/scalar_math.h"
#include "core/symbol.h"

namespace scalar_fast {

struct Add {
  static int32_t ints(int32_t x, int32_t y) { return scalar_math::wrap(int64_t{x} + y); }
  static double reals(double x, double y) { return x + y; }
};
struct Sub {
  static int32_t ints(int32_t x, int32_t y) { return scalar_math::wrap(int64_t{x} - y); }
  static double reals(double x, double y) { return x - y; }
};
struct Mul {
  static int32_t ints(int32_t x, int32_t y) { return scalar_math::wrap(int64_t{x} * y); }
  static double reals(double x, double y) { return x * y; }
};
struct Div {  // ints: y != 0
  static int32_t ints(int32_t x, int32_t y) { return scalar_math::wrap(int64_t{x} / y); }
  static double reals(double x, double y) { return x / y; }
};
struct Pow {  // computed in doubles; an Integer pair truncates the result
  static int32_t ints(int32_t x, int32_t y) { return scalar_math::truncate_to_int(scalar_math::real_power(x, y)); }
  static double reals(double x, double y) { return scalar_math::real_power(x, y); }
};
struct Negate {
  static int32_t ints(int32_t x) { return scalar_math::wrap(-int64_t{x}); }
  static double reals(double x) { return -x; }
};
// Orderings: Integer pairs as integers, otherwise as doubles (a NaN makes them false).
struct Gt { template <typename T> static bool test(T x, T y) { return x > y; } };
struct Ge { template <typename T> static bool test(T x, T y) { return x >= y; } };
struct Lt { template <typename T> static bool test(T x, T y) { return x < y; } };
struct Le { template <typename T> static bool test(T x, T y) { return x <= y; } };
struct Eq { template <typename T> static bool test(T x, T y) { return x == y; } };
struct Ne { template <typename T> static bool test(T x, T y) { return x != y; } };

inline bool plain_number(const Symbol* s) {
  return (s->cls == CLS_INTEGER || s->cls == CLS_REAL) && (s->type == VAR || s->type == CONST);
}

// Operands known to be Integer or Real. Only the member the class names is read:
// an Integer just stored as 4 bytes and read back as 8 would stall the store
// forwarding.
[[gnu::always_inline]] inline double real_of(const Symbol* s) {
  if (s->cls == CLS_INTEGER) return s->u.i;
  return s->u.d;
}
template <typename Op>
[[gnu::always_inline]] inline void arithmetic(const Symbol* a, const Symbol* b, int* cls, SymbolValue* u) {
  if (a->cls == CLS_INTEGER && b->cls == CLS_INTEGER) {
    *cls = CLS_INTEGER;
    u->i = Op::ints(a->u.i, b->u.i);
  } else {
    *cls = CLS_REAL;
    u->d = Op::reals(real_of(a), real_of(b));
  }
}
template <typename Op>
[[gnu::always_inline]] inline bool compare(const Symbol* a, const Symbol* b) {
  if (a->cls == CLS_INTEGER && b->cls == CLS_INTEGER) return Op::test(a->u.i, b->u.i);
  return Op::test(real_of(a), real_of(b));
}

// The inline case of an operator instruction. True with the result in *cls and
// *u; false: the table decides (other classes, unset or undefined operands,
// class keywords, an Integer division by zero, powers, left division).
inline bool binary(BinaryOp op, const Symbol* a, const Symbol* b, int* cls, SymbolValue* u) {
  if (!plain_number(a) || !plain_number(b)) return false;
  auto truth = [&](bool t) {
    *cls = CLS_INTEGER;
    u->i = t ? 1 : 0;
    return true;
  };
  switch (op) {
    case OP_ADD: case OP_ADD_ELEM: arithmetic<Add>(a, b, cls, u); return true;
    case OP_SUB: case OP_SUB_ELEM: arithmetic<Sub>(a, b, cls, u); return true;
    case OP_MUL: arithmetic<Mul>(a, b, cls, u); return true;
    case OP_DIV:
      if (a->cls == CLS_INTEGER && b->cls == CLS_INTEGER && b->u.i == 0) return false;
      arithmetic<Div>(a, b, cls, u);
      return true;
    case OP_GT: return truth(compare<Gt>(a, b));
    case OP_GE: return truth(compare<Ge>(a, b));
    case OP_LT: return truth(compare<Lt>(a, b));
    case OP_LE: return truth(compare<Le>(a, b));
    case OP_EQ: return truth(compare<Eq>(a, b));
    case OP_NE: return truth(compare<Ne>(a, b));
    case OP_AND: return truth(scalar_math::truth(a->cls, a->u) && scalar_math::truth(b->cls, b->u));
    case OP_OR: return truth(scalar_math::truth(a->cls, a->u) || scalar_math::truth(b->cls, b->u));
    default: return false;
  }
}

}  // namespace scalar_fast
