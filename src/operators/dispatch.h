// Operator dispatch: one table per operator instruction, indexed by the pair
// of operand classes. Class modules fill the cells they implement.
#pragma once
#include "core/symbol.h"

using BinaryCase = Symbol* (*)(Symbol* left, Symbol* right);
using UnaryCase = Symbol* (*)(Symbol* operand);

struct BinaryTable {
  const char* refusal = "Confliction between classes";
  BinaryCase cases[11][11] = {};
};

struct UnaryTable {
  const char* refusal;
  UnaryCase cases[11] = {};
};

enum BinaryOp {
  OP_ADD, OP_ADD_ELEM, OP_SUB, OP_SUB_ELEM, OP_MUL, OP_MUL_ELEM, OP_DIV, OP_DIV_ELEM, OP_LDIV,
  OP_LDIV_ELEM, OP_POW, OP_POW_ELEM, OP_GT, OP_GE, OP_LT, OP_LE, OP_GT_ELEM, OP_GE_ELEM, OP_LT_ELEM,
  OP_LE_ELEM, OP_EQ, OP_NE, OP_EQ_ELEM, OP_NE_ELEM, OP_AND, OP_OR, OP_AND_ELEM, OP_OR_ELEM,
  BINARY_OP_COUNT
};
enum UnaryOp { OP_NEGATE, OP_TRANSPOSE, OP_CONJ_TRANSPOSE, OP_INVERSE, OP_INVERSE_ELEM, OP_NOT, OP_NOT_ELEM,
               UNARY_OP_COUNT };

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
