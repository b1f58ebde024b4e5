// The operator instructions: pop the operands, pick the case by class pair, push the result.
#include "operators/dispatch.h"

#include "core/errors.h"
#include "machine/machine.h"
#include "machine/stack_fast.h"
#include "machine/symtab.h"
#include "core/scalar_fast.h"

// Both tables are indexed by operator; each entry holds a refusal message and a case table indexed
// by operand slot. Cases start null, and a null case raises the entry's refusal message naming the
// operands.
BinaryTable g_binary[BINARY_OP_COUNT];
// The seven listed entries give only refusal messages; their case tables start empty, so every
// unary operator refuses until a case is filled in.
UnaryTable g_unary[UNARY_OP_COUNT] = {
    {MSG_NOT_AN_APPROPRIATE_CLASS, {}},
    {MSG_NOT_AN_APPROPRIATE_CLASS, {}},
    {MSG_NOT_AN_APPROPRIATE_CLASS, {}},
    {MSG_NOT_AN_APPROPRIATE_CLASS, {}},
    {MSG_NOT_AN_APPROPRIATE_CLASS, {}},
    {"Class error", {}},
    {"Class error", {}},
};

namespace {
// An unset operand is reported as used before set, and an undefined one as an undefined variable.
void check_set(Symbol* s) {
  if (s->type == UNSET) err_used_before_set(s);
  if (s->type == UNDEF) err_undefined_variable(s);
}

// Operators on two set numbers take the scalar fast path; every other pair goes through the case
// table.
template <BinaryOp op>
inline void binary() {
  Symbol* right = pop_fast();
  Symbol* left = pop_fast();
  int cls;
  SymbolValue u{};
  if (scalar_fast::binary(op, left, right, &cls, &u)) {  // two set numbers
    Symbol* result;
    // The left != right tests matter when the same Symbol was pushed twice, as in x + x. Reusing
    // it as the result and then releasing the other operand would release the result itself.
    if (left != right && reusable_number(left)) {
      result = left;
      release_operand_fast(right);
    } else if (left != right && reusable_number(right)) {
      result = right;
      release_operand_fast(left);
    } else {
      result = new_value(cls, u);
      release_operand_fast(left);
      release_operand_fast(right);
    }
    // A reused operand may still hold another class, such as the integer in 2 + 0.5, so the class
    // and value are always written over.
    result->cls = cls;
    result->u = u;
    push_fast(result);
    return;
  }
  // Slots are read before the set checks, but no case runs unless both checks pass.
  const int left_slot = operand_slot(left), right_slot = operand_slot(right);
  check_set(left);
  check_set(right);
  BinaryCase f = g_binary[op].cases[left_slot][right_slot];
  if (!f) execerror_symbols(g_binary[op].refusal, left, right);
  // A case may return one of its operands as the result; that operand is not released.
  Symbol* result = f(left, right);
  if (result != left) release_operand_fast(left);
  if (result != right) release_operand_fast(right);
  push_fast(result);
}

inline void unary(UnaryOp op) {
  Symbol* operand = pop_fast();
  check_set(operand);
  UnaryCase f = g_unary[op].cases[operand_slot(operand)];
  if (!f) execerror_symbols(g_unary[op].refusal, operand);
  Symbol* result = f(operand);
  if (result != operand) release_operand_fast(operand);
  push_fast(result);
}
}  // namespace

void add() { binary<OP_ADD>(); }
void add_elem() { binary<OP_ADD_ELEM>(); }
void subtract() { binary<OP_SUB>(); }
void subtract_elem() { binary<OP_SUB_ELEM>(); }
void multiply() { binary<OP_MUL>(); }
void multiply_elem() { binary<OP_MUL_ELEM>(); }
void divide() { binary<OP_DIV>(); }
void divide_elem() { binary<OP_DIV_ELEM>(); }
void left_divide() { binary<OP_LDIV>(); }
void left_divide_elem() { binary<OP_LDIV_ELEM>(); }
void power() { binary<OP_POW>(); }
void power_elem() { binary<OP_POW_ELEM>(); }
void gt() { binary<OP_GT>(); }
void ge() { binary<OP_GE>(); }
void lt() { binary<OP_LT>(); }
void le() { binary<OP_LE>(); }
void gt_elem() { binary<OP_GT_ELEM>(); }
void ge_elem() { binary<OP_GE_ELEM>(); }
void lt_elem() { binary<OP_LT_ELEM>(); }
void le_elem() { binary<OP_LE_ELEM>(); }
void eq() { binary<OP_EQ>(); }
void ne() { binary<OP_NE>(); }
void eq_elem() { binary<OP_EQ_ELEM>(); }
void ne_elem() { binary<OP_NE_ELEM>(); }
void logical_and() { binary<OP_AND>(); }
void logical_or() { binary<OP_OR>(); }
void logical_and_elem() { binary<OP_AND_ELEM>(); }
void logical_or_elem() { binary<OP_OR_ELEM>(); }
void negate() { unary(OP_NEGATE); }
void transpose() { unary(OP_TRANSPOSE); }
void conj_transpose() { unary(OP_CONJ_TRANSPOSE); }
void inverse() { unary(OP_INVERSE); }
void inverse_elem() { unary(OP_INVERSE_ELEM); }
void logical_not() { unary(OP_NOT); }
void logical_not_elem() { unary(OP_NOT_ELEM); }

// Increments change a named scalar variable in place.
static void increment(int delta, bool postfix) {
  Symbol* v = pop_fast();
  if (v->type == UNSET) err_used_before_set(v);
  // Undefined names, constants and anonymous values all fail here.
  if (v->type != VAR || v->name.empty()) execerror_symbols("Not a variable", v);
  Symbol* old = nullptr;
  if (v->cls == CLS_INTEGER) {
    if (postfix) old = new_int(v->u.i);
    v->u.i = scalar_fast::Add::ints(v->u.i, delta);
  } else if (v->cls == CLS_REAL) {
    if (postfix) old = new_real(v->u.d);
    v->u.d = scalar_fast::Add::reals(v->u.d, delta);
  } else {
    execerror_symbols("Not a scalar", v);
  }
  push_fast(postfix ? old : v);
}

void pre_increment() { increment(1, false); }
void pre_decrement() { increment(-1, false); }
void post_increment() { increment(1, true); }
void post_decrement() { increment(-1, true); }
