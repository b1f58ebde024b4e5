// The operator codes: one per binary and unary operator instruction, the index
// of the operator's dispatch table and of its inline Integer/Real case.
#pragma once

enum BinaryOp {
  OP_ADD, OP_ADD_ELEM, OP_SUB, OP_SUB_ELEM, OP_MUL, OP_MUL_ELEM, OP_DIV, OP_DIV_ELEM, OP_LDIV,
  OP_LDIV_ELEM, OP_POW, OP_POW_ELEM, OP_GT, OP_GE, OP_LT, OP_LE, OP_GT_ELEM, OP_GE_ELEM, OP_LT_ELEM,
  OP_LE_ELEM, OP_EQ, OP_NE, OP_EQ_ELEM, OP_NE_ELEM, OP_AND, OP_OR, OP_AND_ELEM, OP_OR_ELEM,
  BINARY_OP_COUNT
};
enum UnaryOp { OP_NEGATE, OP_TRANSPOSE, OP_CONJ_TRANSPOSE, OP_INVERSE, OP_INVERSE_ELEM, OP_NOT, OP_NOT_ELEM,
               UNARY_OP_COUNT };
