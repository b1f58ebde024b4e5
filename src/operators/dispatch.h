// Operator dispatch: one table per operator instruction, indexed by the pair
// of operand classes. Class modules fill the cells they implement.
#pragma once
#include "core/operator_codes.h"
#include "core/symbol.h"

using BinaryCase = Symbol* (*)(Symbol* left, Symbol* right);
using UnaryCase = Symbol* (*)(Symbol* operand);

inline constexpr char MSG_CLASS_PAIR_REFUSED[] = "Confliction between classes";

struct BinaryTable {
  const char* refusal = MSG_CLASS_PAIR_REFUSED;
  BinaryCase cases[11][11] = {};
};

struct UnaryTable {
  const char* refusal;
  UnaryCase cases[11] = {};
};

extern BinaryTable g_binary[BINARY_OP_COUNT];
extern UnaryTable g_unary[UNARY_OP_COUNT];

// Class slot of an operand: its class code, or 0 for a class keyword (CLASSNAME) operand.
inline int operand_slot(const Symbol* s) {
  return s->type == CLASSNAME ? 0 : (s->cls >= 1 && s->cls <= 10 ? s->cls : 0);
}

void register_scalar_operators();
// The cells of the other operand classes (operator_cells.cpp) and the List
// class's own (list_ops.cpp).
void operators_init();
void list_class_init();
