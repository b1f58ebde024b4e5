// The operator-table cells of every pair that involves a Polynomial or a
// Rational: the scalar ladder Integer < Real < Complex < Polynomial <
// Rational, the products and quotients with matrices, the unary operators and
// the equality tests. Each cell receives operands whose classes its table
// position guarantees; a pair without a cell is refused by the dispatch.
#include <cmath>

#include "classes/polynomial.h"
#include "classes/list.h"
#include "classes/matrix_internal.h"
#include "classes/rational.h"
#include "operators/class_trans.h"
#include "operators/dispatch.h"
#include "operators/linear.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_definite.h"
#include "operators/operand.h"
#include "operators/poly_matrix.h"

namespace {

constexpr int I = CLS_INTEGER, R = CLS_REAL, C = CLS_COMPLEX, P = CLS_POLYNOMIAL, Q = CLS_RATIONAL,
              M = CLS_MATRIX, A = CLS_ARRAY, X = CLS_INDEX;
constexpr int kScalars[] = {I, R, C, P, Q};

void set(BinaryOp op, int left, int right, BinaryCase f) { g_binary[op].cases[left][right] = f; }

// A scalar operand (Integer, Real, Complex or Polynomial) as a Polynomial.
const Polynomial* poly_of(const Symbol* s, PolyScratch& scratch) {
  if (s->cls == P) return s->u.poly;
  if (s->cls == C) return scratch.hold(C_PolyConstDef(complex_of(s)));
  return scratch.hold(PolyConstDef(real_of(s)));
}
// Any scalar operand as a Rational (a number or a Polynomial over 1).
const Rational* rat_of(const Symbol* s, RatScratch& scratch) {
  if (s->cls == Q) return s->u.rat;
  if (s->cls == P) return scratch.hold(PolyToRat(s->u.poly));
  if (s->cls == C) return scratch.hold(C_RatConstDef(complex_of(s)));
  return scratch.hold(RatConstDef(real_of(s)));
}

Symbol* new_poly(Polynomial* p) { return new_object(P, p); }
Symbol* new_rat(Rational* r) { return new_object(Q, r); }

// ---- polynomial results -------------------------------------------------------------

template <Polynomial* (*Op)(const Polynomial*, const Polynomial*)>
Symbol* poly_binary(Symbol* a, Symbol* b) {
  PolyScratch ha, hb;
  return new_poly(Op(poly_of(a, ha), poly_of(b, hb)));
}
// The Polynomial dividend times the constant polynomial of the reciprocal of
// the number divisor (for a Complex, of CompInv).
Polynomial* poly_over_number(const Polynomial* p, const Symbol* number) {
  PolyScratch h;
  const Polynomial* reciprocal;
  if (number->cls == C) {
    Complex* inv = CompInv(number->u.comp);
    ComplexValue c = CV(inv->re, inv->im);
    CompUndef(inv);
    reciprocal = h.hold(C_PolyConstDef(c));
  } else {
    reciprocal = h.hold(PolyConstDef(1.0 / real_of(number)));
  }
  return PolyMul(p, reciprocal);
}
Symbol* poly_div_number(Symbol* a, Symbol* b) { return new_poly(poly_over_number(a->u.poly, b)); }
Symbol* number_ldiv_poly(Symbol* a, Symbol* b) { return new_poly(poly_over_number(b->u.poly, a)); }
// p ^ n: a Polynomial for n >= 0, the Rational (1/p)^-n for n < 0.
Symbol* poly_pow(Symbol* a, Symbol* b) {
  const int n = b->u.i;
  if (n >= 0) return new_poly(PolyPow(a->u.poly, n));
  RatScratch h;
  return new_rat(RatPow(h.hold(RatFromDenominator(a->u.poly)), -n));
}

// ---- rational results ---------------------------------------------------------------

template <Rational* (*Op)(const Rational*, const Rational*)>
Symbol* rat_binary(Symbol* a, Symbol* b) {
  RatScratch ha, hb;
  return new_rat(Op(rat_of(a, ha), rat_of(b, hb)));
}
// A Polynomial divisor with a number or Polynomial dividend: the fraction itself.
Symbol* fraction(Symbol* dividend, Symbol* divisor) {
  PolyScratch h;
  return new_rat(RatNumeDenoDef(poly_of(dividend, h), divisor->u.poly));
}
Symbol* poly_fraction(Symbol* a, Symbol* b) { return fraction(a, b); }
Symbol* poly_fraction_left(Symbol* a, Symbol* b) { return fraction(b, a); }
Symbol* rat_ldiv(Symbol* a, Symbol* b) { return rat_binary<RatDiv>(b, a); }
Symbol* rat_pow(Symbol* a, Symbol* b) { return new_rat(RatPow(a->u.rat, b->u.i)); }

// ---- equality -------------------------------------------------------------------------

// Coefficient rows equal in the matrix sense: same kind, same length, every
// difference exactly zero.
bool poly_equal(const Polynomial* a, const Polynomial* b) {
  Matrix* x = PolyCoef(a);
  Matrix* y = PolyCoef(b);
  const bool equal = MatEqual(x, y);
  MatUndef(x);
  MatUndef(y);
  return equal;
}
template <bool equal>
Symbol* poly_eq(Symbol* a, Symbol* b) {
  return new_int(poly_equal(a->u.poly, b->u.poly) == equal ? 1 : 0);
}
template <bool equal>
Symbol* rat_eq(Symbol* a, Symbol* b) {
  const bool same = poly_equal(a->u.rat->nume, b->u.rat->nume) && poly_equal(a->u.rat->deno, b->u.rat->deno);
  return new_int(same == equal ? 1 : 0);
}

// ---- with matrices ----------------------------------------------------------------------

Symbol* matrix_side(Symbol* a, Symbol* b) { return is_matrix_class(a->cls) ? a : b; }
Symbol* scalar_side(Symbol* a, Symbol* b) { return is_matrix_class(a->cls) ? b : a; }

// m times the Polynomial or Rational s (MatScaleP, MatScaleR).
Matrix* scale_by(const Matrix* m, const Symbol* s) {
  return s->cls == P ? MatScaleP(m, s->u.poly) : MatScaleR(m, s->u.rat);
}
// m times the reciprocal of the Polynomial or Rational s: MatScaleR by 1/p or RatInv(q).
Matrix* scale_by_reciprocal(const Matrix* m, const Symbol* s) {
  RatScratch h;
  const Rational* reciprocal = h.hold(s->cls == P ? RatFromDenominator(s->u.poly) : RatInv(s->u.rat));
  return MatScaleR(m, reciprocal);
}
Symbol* mat_scale(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  return new_matrix(m->cls, scale_by(m->u.mat, scalar_side(a, b)));
}
Symbol* mat_div_scalar(Symbol* a, Symbol* b) { return new_matrix(a->cls, scale_by_reciprocal(a->u.mat, b)); }
Symbol* scalar_ldiv_mat(Symbol* a, Symbol* b) { return new_matrix(b->cls, scale_by_reciprocal(b->u.mat, a)); }
// The scalar times MatInv of a Matrix divisor, or times the element
// reciprocals of an Array divisor.
Matrix* scalar_times(const Symbol* s, const Matrix* m, bool array) {
  Matrix* inv = !array ? MatInv(m, MatInvTolerance(m)) : MatIsObjClass(m->cls) ? P_MatInvElem(m) : MatInvElem(m);
  Matrix* r = scale_by(inv, s);
  MatUndef(inv);
  return r;
}
Symbol* scalar_div_mat(Symbol* a, Symbol* b) { return new_matrix(b->cls, scalar_times(a, b->u.mat, b->cls == A)); }
Symbol* mat_ldiv_scalar(Symbol* a, Symbol* b) { return new_matrix(a->cls, scalar_times(b, a->u.mat, a->cls == A)); }

// `.+` and `.-` of a matrix and a Polynomial or Rational; flag 1 when the scalar is on the left.
Symbol* mat_add_scalar(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  Matrix* r = s->cls == P ? MatAdd_Polynomial(m->u.mat, s->u.poly) : MatAdd_Rational(m->u.mat, s->u.rat);
  return new_matrix(m->cls, r);
}
Symbol* mat_sub_scalar(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  const int flag = m == a ? 0 : 1;
  Matrix* r = s->cls == P ? MatSub_Polynomial(m->u.mat, s->u.poly, flag)
                          : MatSub_Rational(m->u.mat, s->u.rat, flag);
  return new_matrix(m->cls, r);
}

// A Polynomial or Rational base with an Array exponent: the base filled to the
// exponent's size, raised element by element.
Symbol* scalar_pow_each(Symbol* a, Symbol* b) {
  const Matrix* e = b->u.mat;
  Matrix* base = a->cls == P ? P_MatFillDef(e->rows, e->cols, a->u.poly) : R_MatFillDef(e->rows, e->cols, a->u.rat);
  Matrix* r = P_MatPowElemEach(base, e);
  MatUndef(base);
  return new_matrix(b->cls, r);
}

// `.==` and `.!=` of a matrix and a Polynomial or Rational: the scalar filled to
// the matrix's size, compared element by element.
template <bool equal>
Symbol* compare_filled(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  const Matrix* shape = m->u.mat;
  Matrix* filled = s->cls == P ? P_MatFillDef(shape->rows, shape->cols, s->u.poly)
                               : R_MatFillDef(shape->rows, shape->cols, s->u.rat);
  Matrix* r = m == a ? P_MatCompareElem(shape, filled, equal ? "==" : "!=")
                     : P_MatCompareElem(filled, shape, equal ? "==" : "!=");
  MatUndef(filled);
  return new_matrix(A, r);
}

// ---- unary ------------------------------------------------------------------------------

Symbol* poly_negate(Symbol* a) { return new_poly(PolyNegate(a->u.poly)); }
Symbol* poly_copy(Symbol* a) { return new_poly(PolyDup(a->u.poly)); }
Symbol* poly_conj(Symbol* a) { return new_poly(PolyConj(a->u.poly)); }
Symbol* poly_inverse(Symbol* a) { return new_rat(RatFromDenominator(a->u.poly)); }
Symbol* rat_negate(Symbol* a) { return new_rat(RatNegate(a->u.rat)); }
Symbol* rat_copy(Symbol* a) { return new_rat(RatDup(a->u.rat)); }
Symbol* rat_conj(Symbol* a) { return new_rat(RatConj(a->u.rat)); }
Symbol* rat_inverse(Symbol* a) { return new_rat(RatInv(a->u.rat)); }

void register_scalar_pairs() {
  for (int x : kScalars)
    for (int y : kScalars) {
      if (x != P && x != Q && y != P && y != Q) continue;
      const bool rational = x == Q || y == Q;
      for (BinaryOp op : {OP_ADD, OP_ADD_ELEM})
        set(op, x, y, rational ? rat_binary<RatAdd> : poly_binary<PolyAdd>);
      for (BinaryOp op : {OP_SUB, OP_SUB_ELEM})
        set(op, x, y, rational ? rat_binary<RatSub> : poly_binary<PolySub>);
      set(OP_MUL, x, y, rational ? rat_binary<RatMul> : poly_binary<PolyMul>);
      // Division: a Rational on either side gives RatDiv; a Polynomial divisor the
      // fraction; a Polynomial dividend over a number the scaled polynomial.
      if (rational) {
        set(OP_DIV, x, y, rat_binary<RatDiv>);
        set(OP_LDIV, x, y, rat_ldiv);
      } else {
        set(OP_DIV, x, y, y == P ? poly_fraction : poly_div_number);
        set(OP_LDIV, x, y, x == P ? poly_fraction_left : number_ldiv_poly);
      }
    }
  set(OP_POW, P, I, poly_pow);
  set(OP_POW, Q, I, rat_pow);
  set(OP_EQ, P, P, poly_eq<true>);
  set(OP_NE, P, P, poly_eq<false>);
  set(OP_EQ, Q, Q, rat_eq<true>);
  set(OP_NE, Q, Q, rat_eq<false>);

  g_unary[OP_NEGATE].cases[P] = poly_negate;
  g_unary[OP_TRANSPOSE].cases[P] = poly_copy;
  g_unary[OP_CONJ_TRANSPOSE].cases[P] = poly_conj;
  g_unary[OP_INVERSE].cases[P] = poly_inverse;
  g_unary[OP_NEGATE].cases[Q] = rat_negate;
  g_unary[OP_TRANSPOSE].cases[Q] = rat_copy;
  g_unary[OP_CONJ_TRANSPOSE].cases[Q] = rat_conj;
  g_unary[OP_INVERSE].cases[Q] = rat_inverse;
}

void register_matrix_pairs() {
  for (int s : {P, Q}) {
    for (int m : {M, A}) {
      set(OP_MUL, m, s, mat_scale);
      set(OP_MUL, s, m, mat_scale);
      set(OP_DIV, m, s, mat_div_scalar);
      set(OP_LDIV, s, m, scalar_ldiv_mat);
      set(OP_DIV, s, m, scalar_div_mat);
      set(OP_LDIV, m, s, mat_ldiv_scalar);
      set(OP_EQ_ELEM, m, s, compare_filled<true>);
      set(OP_EQ_ELEM, s, m, compare_filled<true>);
      set(OP_NE_ELEM, m, s, compare_filled<false>);
      set(OP_NE_ELEM, s, m, compare_filled<false>);
    }
    for (int m : {M, A, X}) {
      set(OP_ADD_ELEM, m, s, mat_add_scalar);
      set(OP_ADD_ELEM, s, m, mat_add_scalar);
      set(OP_SUB_ELEM, m, s, mat_sub_scalar);
      set(OP_SUB_ELEM, s, m, mat_sub_scalar);
    }
    set(OP_POW, s, A, scalar_pow_each);
    set(OP_POW_ELEM, s, M, scalar_pow_each);
  }
}


// ---- matrices of polynomial or rational kind ------------------------------------------
// The cells of the numeric matrix arithmetic (operator_cells.cpp) are kept and
// called for real and complex operands; an operand of polynomial or rational
// kind takes the element arithmetic of poly_matrix.h instead.

BinaryCase g_numeric_binary[BINARY_OP_COUNT][11][11];
UnaryCase g_numeric_unary[UNARY_OP_COUNT][11];

bool object_kind(const Symbol* s) { return is_matrix_class(s->cls) && MatIsObjClass(s->u.mat->cls); }

// m times the reciprocal of the number s.
Matrix* scale_by_number_reciprocal(const Matrix* m, const Symbol* s) {
  if (s->cls == C) {
    Complex* inv = CompInv(s->u.comp);
    ComplexValue c = CV(inv->re, inv->im);
    CompUndef(inv);
    return P_MatScale(m, c, true);
  }
  return P_MatScale(m, CV(1.0 / real_of(s), 0.0), false);
}

template <BinaryOp op>
Symbol* numeric_cell(Symbol* a, Symbol* b) {
  return g_numeric_binary[op][operand_slot(a)][operand_slot(b)](a, b);
}

// The exponent of polynomial or rational elements: an Integer, or a Real
// truncated toward zero; a complex exponent has no meaning for them.
int integer_exponent(Symbol* a, Symbol* b) {
  if (b->cls == I) return b->u.i;
  if (b->cls == C) {
    MatFail(ObjContext("%s .^ (%g,%g)", MatCtx(a->u.mat).c_str(), b->u.comp->re, b->u.comp->im), "MatPowElem()",
            "Not a real index matrix", a->u.mat);
  }
  return ClassTransRealToInteger(std::trunc(b->u.d));
}

// The operation of `op` on operands of which one at least has polynomial or rational kind.
template <BinaryOp op>
Symbol* object_binary(Symbol* a, Symbol* b) {
  const bool both = is_matrix_class(a->cls) && is_matrix_class(b->cls);
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  const bool s_complex = !both && s->cls == C;
  if constexpr (op == OP_ADD || op == OP_ADD_ELEM) {
    if (both) return new_matrix(a->cls, P_MatAdd(a->u.mat, b->u.mat));
    return new_matrix(m->cls, P_MatAdd_Number(m->u.mat, complex_of(s), s_complex));
  } else if constexpr (op == OP_SUB || op == OP_SUB_ELEM) {
    if (both) return new_matrix(a->cls, P_MatSub(a->u.mat, b->u.mat));
    return new_matrix(m->cls, P_MatSub_Number(m->u.mat, complex_of(s), s_complex, m == a ? 0 : 1));
  } else if constexpr (op == OP_MUL) {
    if (both) {
      if (a->cls == A) return new_matrix(A, P_MatMulElem(a->u.mat, b->u.mat));
      return new_matrix(M, P_MatMul(a->u.mat, b->u.mat));
    }
    return new_matrix(m->cls, P_MatScale(m->u.mat, complex_of(s), s_complex));
  } else if constexpr (op == OP_MUL_ELEM) {
    return new_matrix(a->cls, P_MatMulElem(a->u.mat, b->u.mat));
  } else if constexpr (op == OP_DIV_ELEM) {
    return new_matrix(a->cls, P_MatDivElem(a->u.mat, b->u.mat));
  } else if constexpr (op == OP_LDIV_ELEM) {
    return new_matrix(a->cls, P_MatDivElem(b->u.mat, a->u.mat));
  } else if constexpr (op == OP_DIV) {
    if (both) {
      // Arr / Arr: the dividend times the element reciprocals of the divisor.
      if (a->cls == A) {
        Matrix* inv = P_MatInvElem(b->u.mat);
        Matrix* r = P_MatMulElem(a->u.mat, inv);
        MatUndef(inv);
        return new_matrix(A, r);
      }
      return numeric_cell<op>(a, b);  // MatInv refuses the kind
    }
    if (m == a) return new_matrix(a->cls, scale_by_number_reciprocal(a->u.mat, b));
    // A number over an Array of polynomials: the number times the reciprocals.
    if (b->cls == A) {
      Matrix* inv = P_MatInvElem(b->u.mat);
      Matrix* r = P_MatScale(inv, complex_of(a), a->cls == C);
      MatUndef(inv);
      return new_matrix(A, r);
    }
    return numeric_cell<op>(a, b);
  } else if constexpr (op == OP_LDIV) {
    if (both) {
      if (a->cls == A) {
        Matrix* inv = P_MatInvElem(a->u.mat);
        Matrix* r = P_MatMulElem(b->u.mat, inv);
        MatUndef(inv);
        return new_matrix(A, r);
      }
      return numeric_cell<op>(a, b);
    }
    if (m == b) return new_matrix(b->cls, scale_by_number_reciprocal(b->u.mat, a));
    if (a->cls == A) {
      Matrix* inv = P_MatInvElem(a->u.mat);
      Matrix* r = P_MatScale(inv, complex_of(b), b->cls == C);
      MatUndef(inv);
      return new_matrix(A, r);
    }
    return numeric_cell<op>(a, b);
  } else if constexpr (op == OP_POW) {
    if (a->cls == M) return new_matrix(M, P_MatPow(a->u.mat, b->u.i));
    if (both) return new_matrix(A, P_MatPowElemEach(a->u.mat, b->u.mat));
    return new_matrix(A, P_MatPowElem(a->u.mat, integer_exponent(a, b)));
  } else if constexpr (op == OP_POW_ELEM) {
    if (both) return new_matrix(b->cls == A ? A : a->cls, P_MatPowElemEach(a->u.mat, b->u.mat));
    return new_matrix(a->cls, P_MatPowElem(a->u.mat, integer_exponent(a, b)));
  } else if constexpr (op == OP_GT || op == OP_GE || op == OP_LT || op == OP_LE) {
    // m > n tests the definiteness of m - n, which its test refuses for these kinds.
    if (a->cls != M || b->cls != M) return numeric_cell<op>(a, b);
    Matrix* difference = P_MatSub(a->u.mat, b->u.mat);
    bool holds;
    if constexpr (op == OP_GT) holds = MatIsPositive(difference);
    if constexpr (op == OP_GE) holds = MatIsPositiveSemi(difference);
    if constexpr (op == OP_LT) holds = MatIsNegative(difference);
    if constexpr (op == OP_LE) holds = MatIsNegativeSemi(difference);
    MatUndef(difference);
    return new_int(holds ? 1 : 0);
  } else {
    static_assert(op == OP_EQ || op == OP_NE || op == OP_EQ_ELEM || op == OP_NE_ELEM);
    constexpr bool equal = op == OP_EQ || op == OP_EQ_ELEM;
    constexpr bool plain = op == OP_EQ || op == OP_NE;
    if (both) {
      if (plain && a->cls != A) return new_int(P_MatEqual(a->u.mat, b->u.mat) == equal ? 1 : 0);
      return new_matrix(A, P_MatCompareElem(a->u.mat, b->u.mat, equal ? "==" : "!="));
    }
    // m == 0 against a constant zero: every element zero.
    if (plain && m->cls == M) {
      if (s->type != CONST || s->cls == C || real_of(s) != 0.0)
        execerror_symbols(MSG_CLASS_PAIR_REFUSED, a, b);
      return new_int(P_MatIsZero(m->u.mat) == equal ? 1 : 0);
    }
    const Matrix* shape = m->u.mat;
    Matrix* filled = s->cls == C ? C_MatFillDef(shape->rows, shape->cols, complex_of(s))
                                 : MatFillDef(shape->rows, shape->cols, real_of(s));
    Matrix* r = m == a ? P_MatCompareElem(shape, filled, equal ? "==" : "!=")
                       : P_MatCompareElem(filled, shape, equal ? "==" : "!=");
    MatUndef(filled);
    return new_matrix(A, r);
  }
}

template <BinaryOp op>
Symbol* kind_aware(Symbol* a, Symbol* b) {
  if (object_kind(a) || object_kind(b)) return object_binary<op>(a, b);
  return numeric_cell<op>(a, b);
}

template <BinaryOp op>
void wrap_binary() {
  for (int l = 1; l <= 10; ++l)
    for (int r = 1; r <= 10; ++r) {
      BinaryCase cell = g_binary[op].cases[l][r];
      if (cell == nullptr) continue;
      const bool matrix_involved = is_matrix_class(l) || is_matrix_class(r);
      const bool numbers_only = (is_matrix_class(l) || l == I || l == R || l == C) &&
                                (is_matrix_class(r) || r == I || r == R || r == C);
      if (!matrix_involved || !numbers_only) continue;
      g_numeric_binary[op][l][r] = cell;
      g_binary[op].cases[l][r] = kind_aware<op>;
    }
}

template <UnaryOp op>
Symbol* unary_kind_aware(Symbol* a) {
  if (!object_kind(a)) return g_numeric_unary[op][a->cls](a);
  if constexpr (op == OP_NEGATE) return new_matrix(a->cls, P_MatNegate(a->u.mat));
  if constexpr (op == OP_CONJ_TRANSPOSE) return new_matrix(a->cls, P_MatConjTrans(a->u.mat));
  if constexpr (op == OP_INVERSE_ELEM) return new_matrix(a->cls, P_MatInvElem(a->u.mat));
  if constexpr (op == OP_INVERSE) {
    if (a->cls == A) return new_matrix(A, P_MatInvElem(a->u.mat));
  }
  return g_numeric_unary[op][a->cls](a);
}

template <UnaryOp op>
void wrap_unary() {
  for (int m : {M, A, X}) {
    if (g_unary[op].cases[m] == nullptr) continue;
    g_numeric_unary[op][m] = g_unary[op].cases[m];
    g_unary[op].cases[m] = unary_kind_aware<op>;
  }
}

void register_object_kinds() {
  wrap_binary<OP_ADD>();
  wrap_binary<OP_SUB>();
  wrap_binary<OP_ADD_ELEM>();
  wrap_binary<OP_SUB_ELEM>();
  wrap_binary<OP_MUL>();
  wrap_binary<OP_MUL_ELEM>();
  wrap_binary<OP_DIV>();
  wrap_binary<OP_DIV_ELEM>();
  wrap_binary<OP_LDIV>();
  wrap_binary<OP_LDIV_ELEM>();
  wrap_binary<OP_POW>();
  wrap_binary<OP_POW_ELEM>();
  wrap_binary<OP_GT>();
  wrap_binary<OP_GE>();
  wrap_binary<OP_LT>();
  wrap_binary<OP_LE>();
  wrap_binary<OP_EQ>();
  wrap_binary<OP_NE>();
  wrap_binary<OP_EQ_ELEM>();
  wrap_binary<OP_NE_ELEM>();
  wrap_unary<OP_NEGATE>();
  wrap_unary<OP_CONJ_TRANSPOSE>();
  wrap_unary<OP_INVERSE>();
  wrap_unary<OP_INVERSE_ELEM>();
}

}  // namespace

// Runs after the numeric cells exist: it keeps them for the wrapped cells.
void register_poly_operators() {
  // List comparison of polynomial and rational elements: the same test as ==.
  g_list_element_hooks.poly_equal = [](const Polynomial* a, const Polynomial* b) { return poly_equal(a, b) ? 1 : 0; };
  g_list_element_hooks.rat_equal = [](const Rational* a, const Rational* b) {
    return poly_equal(a->nume, b->nume) && poly_equal(a->deno, b->deno) ? 1 : 0;
  };
  register_object_kinds();
  register_scalar_pairs();
  register_matrix_pairs();
}
