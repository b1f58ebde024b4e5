// The operator-table cells of the Complex, String, Matrix, Array and Index
// classes (Integer and Real pairs are in scalar_ops.cpp). Each cell receives
// operands whose classes its table position guarantees.
#include <cmath>

#include "operators/linear.h"
#include "operators/dispatch.h"
#include "operators/matrix_arith.h"
#include "operators/matrix_definite.h"
#include "operators/operand.h"

void register_string_operators();
void register_poly_operators();

namespace {

constexpr int S = CLS_STRING, I = CLS_INTEGER, R = CLS_REAL, C = CLS_COMPLEX, M = CLS_MATRIX, A = CLS_ARRAY,
              X = CLS_INDEX, KEYWORD = 0;
constexpr int kNumbers[] = {I, R};
constexpr int kScalars[] = {I, R, C};
constexpr int kMatrices[] = {M, A, X};

void set(BinaryOp op, int left, int right, BinaryCase f) { g_binary[op].cases[left][right] = f; }

[[noreturn]] Symbol* refuse(Symbol* a, Symbol* b) { execerror_symbols(MSG_CLASS_PAIR_REFUSED, a, b); }

// ---- Complex scalars -------------------------------------------------------------

Symbol* comp_add(Symbol* a, Symbol* b) { return new_complex(CVAdd(complex_of(a), complex_of(b))); }
Symbol* comp_sub(Symbol* a, Symbol* b) { return new_complex(CVSub(complex_of(a), complex_of(b))); }
Symbol* comp_mul(Symbol* a, Symbol* b) { return new_complex(CVMul(complex_of(a), complex_of(b))); }
// The quotient by the record operation of the operand classes, so that a zero
// divisor is reported with the operands as written.
Complex* quotient(const Symbol* dividend, const Symbol* divisor) {
  if (dividend->cls != C) return CompDiv1(real_of(dividend), divisor->u.comp);
  if (divisor->cls != C) return CompDiv2(dividend->u.comp, real_of(divisor));
  return CompDiv(dividend->u.comp, divisor->u.comp);
}
Symbol* comp_div(Symbol* a, Symbol* b) { return new_object(C, quotient(a, b)); }
Symbol* comp_ldiv(Symbol* a, Symbol* b) { return new_object(C, quotient(b, a)); }
// An Integer exponent (the base is then the Complex) powers by repeated squaring;
// every other pair is exp(b log a).
Symbol* comp_pow(Symbol* a, Symbol* b) {
  if (b->cls == I) return new_object(C, CompPowInt(a->u.comp, b->u.i));
  return new_complex(CVPow(complex_of(a), complex_of(b)));
}
Symbol* comp_eq(Symbol* a, Symbol* b) {
  ComplexValue x = complex_of(a), y = complex_of(b);
  return new_int(x.re == y.re && x.im == y.im ? 1 : 0);
}
Symbol* comp_ne(Symbol* a, Symbol* b) {
  Symbol* r = comp_eq(a, b);
  r->u.i = !r->u.i;
  return r;
}
Symbol* comp_negate(Symbol* a) { return new_complex(CVNeg(complex_of(a))); }
Symbol* comp_copy(Symbol* a) { return new_complex(complex_of(a)); }
Symbol* comp_conj(Symbol* a) { return new_complex(CVConj(complex_of(a))); }
Symbol* comp_inverse(Symbol* a) { return new_object(C, CompInv(a->u.comp)); }

// ---- matrices with matrices ----------------------------------------------------------

// The result keeps the class of the matrix operand named by `keep` (0 left, 1 right).
// A sum or difference of two real matrices of one size whose left operand is a
// temporary (an unnamed intermediate result) is computed into that temporary:
// the same element operations, without making and sweeping another record.
bool left_takes_result(const Symbol* a, const Symbol* b) {
  const Matrix* x = a->u.mat;
  const Matrix* y = b->u.mat;
  return a->type == VAR && a->name.empty() && x->flag == OBJ_TEMPORARY && x != y && x->cls == MAT_REAL &&
         y->cls == MAT_REAL && x->rows == y->rows && x->cols == y->cols && x->name != nullptr && x->name[0] == '\0';
}
template <class Op>
Symbol* into_left(Symbol* a, const Symbol* b, Op op) {
  double* x = a->u.mat->real;
  const double* y = b->u.mat->real;
  const long n = static_cast<long>(a->u.mat->rows) * a->u.mat->cols;
  for (long k = 0; k < n; ++k) x[k] = op(x[k], y[k]);
  return a;
}
Symbol* mat_add(Symbol* a, Symbol* b) {
  if (left_takes_result(a, b)) return into_left(a, b, [](double x, double y) { return x + y; });
  return new_matrix(a->cls, MatAdd(a->u.mat, b->u.mat));
}
Symbol* mat_sub(Symbol* a, Symbol* b) {
  if (left_takes_result(a, b)) return into_left(a, b, [](double x, double y) { return x - y; });
  return new_matrix(a->cls, MatSub(a->u.mat, b->u.mat));
}
Symbol* mat_mul(Symbol* a, Symbol* b) { return new_matrix(M, MatMul(a->u.mat, b->u.mat)); }
Symbol* mat_mul_elem(Symbol* a, Symbol* b) { return new_matrix(a->cls, MatMulElem(a->u.mat, b->u.mat)); }
Symbol* mat_div_elem(Symbol* a, Symbol* b) { return new_matrix(a->cls, MatDivElem(a->u.mat, b->u.mat)); }
Symbol* mat_ldiv_elem(Symbol* a, Symbol* b) { return new_matrix(a->cls, MatDivElem(b->u.mat, a->u.mat)); }
Symbol* mat_right_div(Symbol* a, Symbol* b) {
  return new_matrix(M, MatDivRight(a->u.mat, b->u.mat, MatInvTolerance(b->u.mat)));
}
Symbol* mat_left_div(Symbol* a, Symbol* b) {
  return new_matrix(M, MatDivLeft(a->u.mat, b->u.mat, MatInvTolerance(a->u.mat)));
}
// Arr / Arr: the dividend times the element reciprocals of the divisor.
Matrix* times_reciprocals(const Matrix* dividend, const Matrix* divisor) {
  Matrix* inv = MatInvElem(divisor);
  Matrix* r = MatMulElem(dividend, inv);
  MatUndef(inv);
  return r;
}
Symbol* arr_div(Symbol* a, Symbol* b) { return new_matrix(A, times_reciprocals(a->u.mat, b->u.mat)); }
Symbol* arr_ldiv(Symbol* a, Symbol* b) { return new_matrix(A, times_reciprocals(b->u.mat, a->u.mat)); }

// ---- matrices with scalars -------------------------------------------------------------

Symbol* matrix_side(Symbol* a, Symbol* b) { return is_matrix_class(a->cls) ? a : b; }
Symbol* scalar_side(Symbol* a, Symbol* b) { return is_matrix_class(a->cls) ? b : a; }

Matrix* scale(const Matrix* m, const Symbol* s) {
  return s->cls == C ? MatScaleC(m, complex_of(s)) : MatScale(m, real_of(s));
}
// m times the reciprocal of the scalar s.
Matrix* scale_by_reciprocal(const Matrix* m, const Symbol* s) {
  if (s->cls == C) {
    Complex* reciprocal = CompInv(s->u.comp);
    ComplexValue c = CV(reciprocal->re, reciprocal->im);
    CompUndef(reciprocal);
    return MatScaleC(m, c);
  }
  return MatScale(m, 1.0 / real_of(s));
}

Symbol* mat_scale(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  return new_matrix(m->cls, scale(m->u.mat, scalar_side(a, b)));
}
Symbol* mat_add_scalar(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  Matrix* r = s->cls == C ? MatAdd_Complex(m->u.mat, complex_of(s)) : MatAdd_double(m->u.mat, real_of(s));
  return new_matrix(m->cls, r);
}
Symbol* mat_sub_scalar(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  int flag = m == a ? 0 : 1;
  Matrix* r = s->cls == C ? MatSub_Complex(m->u.mat, complex_of(s), flag) : MatSub_double(m->u.mat, real_of(s), flag);
  return new_matrix(m->cls, r);
}
// Matrix or Array divided by a scalar.
Symbol* mat_div_scalar(Symbol* a, Symbol* b) { return new_matrix(a->cls, scale_by_reciprocal(a->u.mat, b)); }
Symbol* scalar_ldiv_mat(Symbol* a, Symbol* b) { return new_matrix(b->cls, scale_by_reciprocal(b->u.mat, a)); }
// Scalar over a Matrix: the scalar times the inverse.
Matrix* scalar_times_inverse(const Symbol* s, const Matrix* m) {
  Matrix* inv = MatInv(m, MatInvTolerance(m));
  Matrix* r = scale(inv, s);
  MatUndef(inv);
  return r;
}
Symbol* scalar_div_mat(Symbol* a, Symbol* b) { return new_matrix(M, scalar_times_inverse(a, b->u.mat)); }
Symbol* mat_ldiv_scalar(Symbol* a, Symbol* b) { return new_matrix(M, scalar_times_inverse(b, a->u.mat)); }
// Scalar over an Array (or an Integer over an Index): element reciprocals.
Matrix* scalar_times_reciprocals(const Symbol* s, const Matrix* m) {
  Matrix* inv = MatInvElem(m);
  Matrix* r = scale(inv, s);
  MatUndef(inv);
  return r;
}
Symbol* scalar_div_arr(Symbol* a, Symbol* b) { return new_matrix(b->cls, scalar_times_reciprocals(a, b->u.mat)); }
Symbol* arr_ldiv_scalar(Symbol* a, Symbol* b) { return new_matrix(a->cls, scalar_times_reciprocals(b, a->u.mat)); }

// ---- powers ------------------------------------------------------------------------------

// A matrix of `shape`'s size filled with the scalar s.
Matrix* filled_like(const Matrix* shape, const Symbol* s) {
  if (s->cls == C) return C_MatFillDef(shape->rows, shape->cols, complex_of(s));
  return MatFillDef(shape->rows, shape->cols, real_of(s));
}
Matrix* power_by_scalar(const Matrix* m, const Symbol* e) {
  if (e->cls == I) return MatPowElem(m, e->u.i);
  if (e->cls == R) return MatPowElemToReal(m, e->u.d);
  return MatPowElemToReal(m, complex_of(e));
}
Symbol* mat_pow(Symbol* a, Symbol* b) { return new_matrix(M, MatPow(a->u.mat, b->u.i)); }
Symbol* elem_pow_scalar(Symbol* a, Symbol* b) { return new_matrix(a->cls, power_by_scalar(a->u.mat, b)); }
Symbol* elem_pow_each(int cls, Symbol* a, Symbol* b) {
  return new_matrix(cls, MatPowElemEach(a->u.mat, b->u.mat));
}
Symbol* pow_each_array(Symbol* a, Symbol* b) { return elem_pow_each(A, a, b); }
Symbol* pow_each_left(Symbol* a, Symbol* b) { return elem_pow_each(a->cls, a, b); }
// A scalar base filled to the exponent's size, then raised element by element.
Symbol* scalar_pow_each(Symbol* a, Symbol* b) {
  Matrix* base = filled_like(b->u.mat, a);
  Matrix* r = MatPowElemEach(base, b->u.mat);
  MatUndef(base);
  return new_matrix(b->cls, r);
}

// ---- comparisons ---------------------------------------------------------------------------

template <BinaryOp op>
constexpr const char* op_text() {
  switch (op) {
    case OP_GT: case OP_GT_ELEM: return ">";
    case OP_GE: case OP_GE_ELEM: return ">=";
    case OP_LT: case OP_LT_ELEM: return "<";
    case OP_LE: case OP_LE_ELEM: return "<=";
    case OP_EQ: case OP_EQ_ELEM: return "==";
    case OP_NE: case OP_NE_ELEM: return "!=";
    case OP_AND: case OP_AND_ELEM: return "&&";
    default: return "||";
  }
}
// The operator seen from the other side: 2 < a is a > 2.
const char* mirrored(const char* op) {
  std::string o = op;
  if (o == ">") return "<";
  if (o == "<") return ">";
  if (o == ">=") return "<=";
  if (o == "<=") return ">=";
  return op;
}

// Element comparison of two matrices, or of a matrix and a scalar filled to its size.
template <BinaryOp op>
Symbol* compare_elem(Symbol* a, Symbol* b) {
  const char* text = op_text<op>();
  if (is_matrix_class(a->cls) && is_matrix_class(b->cls))
    return new_matrix(A, MatCompareElem(a->u.mat, b->u.mat, text));
  Symbol* m = matrix_side(a, b);
  Matrix* filled = filled_like(m->u.mat, scalar_side(a, b));
  Matrix* r = MatCompareElem(m->u.mat, filled, m == a ? text : mirrored(text));
  MatUndef(filled);
  return new_matrix(A, r);
}

// The definiteness test an ordering stands for, with the matrix on the left.
template <BinaryOp op>
bool definite(const Matrix* m) {
  if constexpr (op == OP_GT) return MatIsPositive(m);
  if constexpr (op == OP_GE) return MatIsPositiveSemi(m);
  if constexpr (op == OP_LT) return MatIsNegative(m);
  return MatIsNegativeSemi(m);
}
template <BinaryOp op>
constexpr BinaryOp mirrored_ordering() {
  if constexpr (op == OP_GT) return OP_LT;
  if constexpr (op == OP_LT) return OP_GT;
  if constexpr (op == OP_GE) return OP_LE;
  return OP_GE;
}
// m > n tests m - n; a Matrix against a number only against zero, mirrored
// when the zero is on the left (0 < m is m > 0).
template <BinaryOp op>
Symbol* definiteness(Symbol* a, Symbol* b) {
  if (a->cls == M && b->cls == M) {
    Matrix* difference = MatSub(a->u.mat, b->u.mat);
    const bool holds = definite<op>(difference);
    MatUndef(difference);
    return new_int(holds ? 1 : 0);
  }
  if (real_of(scalar_side(a, b)) != 0.0) refuse(a, b);
  const bool holds = a->cls == M ? definite<op>(a->u.mat) : definite<mirrored_ordering<op>()>(b->u.mat);
  return new_int(holds ? 1 : 0);
}

// m == 0 against a literal or named constant zero: every element zero.
template <bool equal>
Symbol* matrix_is_zero(Symbol* a, Symbol* b) {
  Symbol* m = matrix_side(a, b);
  Symbol* s = scalar_side(a, b);
  if (s->type != CONST || real_of(s) != 0.0) refuse(a, b);
  return new_int(MatIsZero(m->u.mat) == equal ? 1 : 0);
}
template <bool equal>
Symbol* matrix_equal(Symbol* a, Symbol* b) {
  return new_int(MatEqual(a->u.mat, b->u.mat) == equal ? 1 : 0);
}
// A class keyword against a value that is not an Integer: the value's class.
template <bool equal>
Symbol* keyword_class(Symbol* a, Symbol* b) {
  Symbol* keyword = a->type == CLASSNAME ? a : b;
  Symbol* value = a->type == CLASSNAME ? b : a;
  return new_int((value->cls == class_of_keyword(keyword->cls)) == equal ? 1 : 0);
}

// ---- unary ------------------------------------------------------------------------------------

Symbol* mat_negate(Symbol* a) { return new_matrix(a->cls, MatNegate(a->u.mat)); }
Symbol* mat_trans(Symbol* a) { return new_matrix(a->cls, MatTrans(a->u.mat)); }
Symbol* mat_conj_trans(Symbol* a) { return new_matrix(a->cls, MatConjTrans(a->u.mat)); }
Symbol* mat_inverse(Symbol* a) { return new_matrix(M, MatInv(a->u.mat, MatInvTolerance(a->u.mat))); }
Symbol* mat_inv_elem(Symbol* a) { return new_matrix(a->cls, MatInvElem(a->u.mat)); }
Symbol* mat_not_elem(Symbol* a) { return new_matrix(A, MatNotElem(a->u.mat)); }

void register_complex() {
  for (int x : kScalars)
    for (int y : kScalars) {
      if (x != C && y != C) continue;
      for (BinaryOp op : {OP_ADD, OP_ADD_ELEM}) set(op, x, y, comp_add);
      for (BinaryOp op : {OP_SUB, OP_SUB_ELEM}) set(op, x, y, comp_sub);
      set(OP_MUL, x, y, comp_mul);
      set(OP_DIV, x, y, comp_div);
      set(OP_LDIV, x, y, comp_ldiv);
      set(OP_POW, x, y, comp_pow);
    }
  set(OP_EQ, C, C, comp_eq);
  set(OP_NE, C, C, comp_ne);
  g_unary[OP_NEGATE].cases[C] = comp_negate;
  g_unary[OP_TRANSPOSE].cases[C] = comp_copy;
  g_unary[OP_CONJ_TRANSPOSE].cases[C] = comp_conj;
  g_unary[OP_INVERSE].cases[C] = comp_inverse;
}

void register_matrices() {
  for (int m : kMatrices) {
    set(OP_ADD, m, m, mat_add);
    set(OP_SUB, m, m, mat_sub);
    set(OP_ADD_ELEM, m, m, mat_add);
    set(OP_SUB_ELEM, m, m, mat_sub);
    set(OP_MUL_ELEM, m, m, mat_mul_elem);
    set(OP_DIV_ELEM, m, m, mat_div_elem);
    set(OP_LDIV_ELEM, m, m, mat_ldiv_elem);
    for (int s : kScalars) {
      set(OP_ADD_ELEM, m, s, mat_add_scalar);
      set(OP_ADD_ELEM, s, m, mat_add_scalar);
      set(OP_SUB_ELEM, m, s, mat_sub_scalar);
      set(OP_SUB_ELEM, s, m, mat_sub_scalar);
    }
    g_unary[OP_NEGATE].cases[m] = mat_negate;
    g_unary[OP_TRANSPOSE].cases[m] = mat_trans;
    g_unary[OP_CONJ_TRANSPOSE].cases[m] = mat_conj_trans;
  }
  // Products: a scalar scales Matrices and Arrays; an Index takes Integers only.
  for (int m : {M, A})
    for (int s : kScalars) {
      set(OP_MUL, m, s, mat_scale);
      set(OP_MUL, s, m, mat_scale);
      set(OP_DIV, m, s, mat_div_scalar);
      set(OP_LDIV, s, m, scalar_ldiv_mat);
    }
  set(OP_MUL, I, X, mat_scale);
  set(OP_MUL, X, I, mat_scale);
  set(OP_MUL, M, M, mat_mul);
  set(OP_MUL, A, A, mat_mul_elem);
  // Divisions.
  for (int s : kScalars) {
    set(OP_DIV, s, M, scalar_div_mat);
    set(OP_DIV, s, A, scalar_div_arr);
    set(OP_LDIV, M, s, mat_ldiv_scalar);
    set(OP_LDIV, A, s, arr_ldiv_scalar);
  }
  set(OP_DIV, I, X, scalar_div_arr);
  set(OP_DIV, M, M, mat_right_div);
  set(OP_DIV, A, A, arr_div);
  set(OP_LDIV, M, M, mat_left_div);
  set(OP_LDIV, A, A, arr_ldiv);
  // Powers.
  set(OP_POW, M, I, mat_pow);
  for (int s : kScalars) {
    set(OP_POW, A, s, elem_pow_scalar);
    set(OP_POW, s, A, scalar_pow_each);
    set(OP_POW_ELEM, M, s, elem_pow_scalar);
    set(OP_POW_ELEM, A, s, elem_pow_scalar);
    set(OP_POW_ELEM, s, M, scalar_pow_each);
  }
  set(OP_POW, A, A, pow_each_array);
  set(OP_POW_ELEM, M, M, pow_each_left);
  set(OP_POW_ELEM, M, A, pow_each_array);
  set(OP_POW_ELEM, A, M, pow_each_array);
  set(OP_POW_ELEM, A, A, pow_each_array);
  set(OP_POW_ELEM, X, I, elem_pow_scalar);
  // Inverses and logic.
  g_unary[OP_INVERSE].cases[M] = mat_inverse;
  g_unary[OP_INVERSE].cases[A] = mat_inv_elem;
  g_unary[OP_INVERSE_ELEM].cases[M] = mat_inv_elem;
  g_unary[OP_INVERSE_ELEM].cases[A] = mat_inv_elem;
  g_unary[OP_NOT].cases[A] = mat_not_elem;
  g_unary[OP_NOT_ELEM].cases[M] = mat_not_elem;
  g_unary[OP_NOT_ELEM].cases[A] = mat_not_elem;
}

template <BinaryOp plain, BinaryOp elem>
void register_ordering() {
  // Plain orderings: Arrays element by element, Matrices as definiteness tests.
  for (int n : kNumbers) {
    set(plain, A, n, compare_elem<plain>);
    set(plain, n, A, compare_elem<plain>);
    set(plain, M, n, definiteness<plain>);
    set(plain, n, M, definiteness<plain>);
  }
  set(plain, A, A, compare_elem<plain>);
  set(plain, M, M, definiteness<plain>);
  // Element-wise orderings: always an Array.
  for (int m : {M, A}) {
    for (int s : kScalars) {
      set(elem, m, s, compare_elem<elem>);
      set(elem, s, m, compare_elem<elem>);
    }
    for (int o : {M, A}) set(elem, m, o, compare_elem<elem>);
  }
  set(elem, X, I, compare_elem<elem>);
  set(elem, I, X, compare_elem<elem>);
}

template <BinaryOp plain, BinaryOp elem, bool equal>
void register_equality() {
  for (int s : kScalars) {
    set(plain, A, s, compare_elem<plain>);
    set(plain, s, A, compare_elem<plain>);
    for (int m : {M, A}) {
      set(elem, m, s, compare_elem<elem>);
      set(elem, s, m, compare_elem<elem>);
    }
  }
  set(plain, A, A, compare_elem<plain>);
  for (int n : kNumbers) {
    set(plain, M, n, matrix_is_zero<equal>);
    set(plain, n, M, matrix_is_zero<equal>);
  }
  set(plain, M, M, matrix_equal<equal>);
  set(plain, X, X, matrix_equal<equal>);
  for (int m : {M, A})
    for (int o : {M, A}) set(elem, m, o, compare_elem<elem>);
  set(elem, X, X, compare_elem<elem>);
  set(elem, X, I, compare_elem<elem>);
  set(elem, I, X, compare_elem<elem>);
  // A class keyword against a value of any class but Integer compares classes.
  for (int cls = 1; cls <= 10; ++cls) {
    if (cls == I) continue;
    set(plain, KEYWORD, cls, keyword_class<equal>);
    set(plain, cls, KEYWORD, keyword_class<equal>);
  }
}

void register_logic() {
  set(OP_AND, A, A, compare_elem<OP_AND>);
  set(OP_OR, A, A, compare_elem<OP_OR>);
  for (int m : {M, A})
    for (int o : {M, A}) {
      set(OP_AND_ELEM, m, o, compare_elem<OP_AND_ELEM>);
      set(OP_OR_ELEM, m, o, compare_elem<OP_OR_ELEM>);
    }
}

}  // namespace

void operators_init() {
  register_complex();
  register_matrices();
  register_ordering<OP_GT, OP_GT_ELEM>();
  register_ordering<OP_GE, OP_GE_ELEM>();
  register_ordering<OP_LT, OP_LT_ELEM>();
  register_ordering<OP_LE, OP_LE_ELEM>();
  register_equality<OP_EQ, OP_EQ_ELEM, true>();
  register_equality<OP_NE, OP_NE_ELEM, false>();
  register_logic();
  register_string_operators();
  register_poly_operators();
}
