// Matrix functions reached by builtins: reductions over rows, columns or all
// elements, norms and trace, find, the cross product, remainders, atan2, bit
// operations and the element-wise mathematical function family.
//
// Every function works on the matrix record alone (the caller keeps the value
// class: Matrix, Array or Index), leaves its operands untouched and returns a
// new temporary. Failed checks report through MatError with the operation as
// the user wrote it as context and never return.
//
// Polynomial and rational elements are handled through g_mat_func_element_ops,
// which the polynomial and rational modules fill when they initialise; while a
// needed entry is missing the operation reports its class message.
#pragma once
#include "classes/complex.h"
#include "classes/matrix.h"

// ---- polynomial and rational element arithmetic --------------------------------
// Each entry returns a new, linked temporary record; the matrix functions set
// the element flag on the ones they keep and release the others.
enum MatRoundMode : int { MAT_ROUND_CEIL = 0, MAT_ROUND_FLOOR, MAT_ROUND_FIX, MAT_ROUND_RINT };

struct MatFuncElementOps {
  Polynomial* (*poly_add)(const Polynomial* a, const Polynomial* b) = nullptr;
  Polynomial* (*poly_sub)(const Polynomial* a, const Polynomial* b) = nullptr;
  Polynomial* (*poly_mul)(const Polynomial* a, const Polynomial* b) = nullptr;
  Polynomial* (*poly_scale)(const Polynomial* a, double x) = nullptr;
  Polynomial* (*poly_round)(const Polynomial* a, MatRoundMode mode) = nullptr;  // on the coefficients

  Rational* (*rat_add)(const Rational* a, const Rational* b) = nullptr;
  Rational* (*rat_sub)(const Rational* a, const Rational* b) = nullptr;
  Rational* (*rat_mul)(const Rational* a, const Rational* b) = nullptr;
  Rational* (*rat_scale)(const Rational* a, double x) = nullptr;
  Rational* (*rat_round)(const Rational* a, MatRoundMode mode) = nullptr;
  Polynomial* (*rat_numerator)(const Rational* a) = nullptr;
  Polynomial* (*rat_denominator)(const Rational* a) = nullptr;
};
extern MatFuncElementOps g_mat_func_element_ops;

// ---- reductions along rows or columns --------------------------------------------
// flag 0: the `_row` builtins (each row reduced, a rows x 1 column); flag 1: the
// `_col` builtins (each column reduced, a 1 x columns row). A vector is reduced
// over all its elements to 1 x 1 whatever the flag. An empty operand gives
// rows x 0 (flag 0) or 0 x columns (flag 1) when neither dimension is 1, else 0 x 0.
// The result has m's element kind, except MatAll and MatAny (real 0/1).
Matrix* MatSum(const Matrix* m, int flag);        // all kinds
Matrix* MatProd(const Matrix* m, int flag);       // all kinds
Matrix* MatMean(const Matrix* m, int flag);       // all kinds
Matrix* MatStdDev(const Matrix* m, int flag);     // real, complex
Matrix* MatMax(const Matrix* m, int flag);        // real, complex (by modulus)
Matrix* MatMin(const Matrix* m, int flag);        // real, complex (by modulus)
Matrix* MatAll(const Matrix* m, int flag);        // real, complex; an empty vector gives [1]
Matrix* MatAny(const Matrix* m, int flag);        // real, complex; an empty vector gives [0]
Matrix* MatFrobNorms(const Matrix* m, int flag);  // real, complex; the result is real
// Running sums and products of m's shape: along each row (flag 0), down each
// column (flag 1), over all elements for a vector. All kinds.
Matrix* MatCumSum(const Matrix* m, int flag);
Matrix* MatCumProd(const Matrix* m, int flag);
// As MatMax/MatMin; *index receives a real 1 x k row of the 1-based positions of
// the chosen elements within their row, column or vector.
Matrix* MatMaximum(const Matrix* m, Matrix** index, int flag);
Matrix* MatMininum(const Matrix* m, Matrix** index, int flag);

// ---- whole-matrix reductions -------------------------------------------------------
// Over all elements in storage order. Real forms: "Not a real matrix" otherwise;
// an empty matrix gives 0 (also for the product), position 0, 0.
double MatSumElem(const Matrix* m);
double MatProdElem(const Matrix* m);
double MatMeanElem(const Matrix* m);
double MatStdDevElem(const Matrix* m);  // divides by N - 1
double MatMaxElem(const Matrix* m);
double MatMinElem(const Matrix* m);
double MatMaximumElem(const Matrix* m, int* row, int* col);  // 1-based position
double MatMinimumElem(const Matrix* m, int* row, int* col);
// Complex forms ("Not a complex matrix" otherwise); extremes by modulus.
ComplexValue C_MatSumElem(const Matrix* m);
ComplexValue C_MatProdElem(const Matrix* m);
ComplexValue C_MatMeanElem(const Matrix* m);
ComplexValue C_MatStdDevElem(const Matrix* m);
ComplexValue C_MatMaxElem(const Matrix* m);
ComplexValue C_MatMinElem(const Matrix* m);
ComplexValue C_MatMaximumElem(const Matrix* m, int* row, int* col);
ComplexValue C_MatMinimumElem(const Matrix* m, int* row, int* col);
// 1 when every element (some element) is non-zero in the sense of MatAll/MatAny;
// real or complex. An empty matrix gives 1 (0).
int MatAllElem(const Matrix* m);
int MatAnyElem(const Matrix* m);
// Running sum / product over all elements in storage order, m's shape; all kinds.
Matrix* MatCumSumElem(const Matrix* m);
Matrix* MatCumProdElem(const Matrix* m);

// ---- norms, trace, find, cross product ---------------------------------------------
// MatFrobNorm is declared with the linear algebra (numerics/linear.h).
double MatInfNorm(const Matrix* m);         // largest row sum of moduli; 0 when empty
double MatTrace(const Matrix* m);           // real square
ComplexValue C_MatTrace(const Matrix* m);   // complex square
// 1 x k real row of the 1-based row-major positions of the elements whose
// absolute value exceeds EPS; 1 x 0 when there is none. Real only.
Matrix* MatFindNonZeroElem(const Matrix* m);
// Cross product of two 3-element vectors of the same shape; a's shape, joint kind.
Matrix* MatVectorProduct(const Matrix* a, const Matrix* b);

// ---- remainders, atan2 -------------------------------------------------------------
// r = a - fix(a / b) * b element by element (the sign of a; b = 0 gives NaN). Real only.
Matrix* MatRemElem(const Matrix* m, double x);
Matrix* MatRemElemEach(const Matrix* a, const Matrix* b);
Matrix* MatAtan2Elem(const Matrix* y, const Matrix* x);

// ---- bit operations (real matrices; elements as 32-bit signed integers) ------------
Matrix* MatBitAndElem(const Matrix* a, const Matrix* b);
Matrix* MatBitOrElem(const Matrix* a, const Matrix* b);
Matrix* MatBitXorElem(const Matrix* a, const Matrix* b);
Matrix* MatBitLShiftElem(const Matrix* m, int n);  // count taken modulo 32
Matrix* MatBitRShiftElem(const Matrix* m, int n);  // arithmetic shift
Matrix* MatBitComplementElem(const Matrix* m);
// The conversion the bit operations apply to an element: truncation toward
// zero to a 32-bit two's-complement value (wrapping modulo 2^32); NaN and the
// infinities give 0.
int32_t MatBitValue(double x);

// ---- element-wise mathematical functions -----------------------------------------
// An empty operand gives an empty result of the same shape before any kind check.
Matrix* MatAbsElem(const Matrix* m);         // real result
Matrix* MatArgElem(const Matrix* m);         // complex only, real result
Matrix* MatCeilElem(const Matrix* m);        // rounding members: all kinds
Matrix* MatFloorElem(const Matrix* m);
Matrix* MatFixToZeroElem(const Matrix* m);
Matrix* MatRintElem(const Matrix* m);
Matrix* MatSinElem(const Matrix* m);
Matrix* MatAsinElem(const Matrix* m);
Matrix* MatSinhElem(const Matrix* m);
Matrix* MatAsinhElem(const Matrix* m);
Matrix* MatCosElem(const Matrix* m);
Matrix* MatAcosElem(const Matrix* m);
Matrix* MatCoshElem(const Matrix* m);
Matrix* MatAcoshElem(const Matrix* m);
Matrix* MatTanElem(const Matrix* m);
Matrix* MatAtanElem(const Matrix* m);
Matrix* MatTanhElem(const Matrix* m);
Matrix* MatAtanhElem(const Matrix* m);
Matrix* MatExpElem(const Matrix* m);
Matrix* MatSqrtElem(const Matrix* m);
Matrix* MatSgnElem(const Matrix* m);
Matrix* MatFiniteElem(const Matrix* m);      // real 0/1
Matrix* MatNaNElem(const Matrix* m);         // real 0/1
Matrix* MatInfElem(const Matrix* m);         // real 0/1
Matrix* MatNumeElem(const Matrix* m);        // rational only, polynomial result
Matrix* MatDenoElem(const Matrix* m);        // rational only, polynomial result

// The generic form: real elements through real_fn, complex elements through
// complex_fn (either may be null, making that kind unsuitable); other kinds
// report "Not a real nor complex matrix" in "MatApply()" without context.
// The functions may leave through the error path (the checked logarithm).
Matrix* MatApply(const Matrix* m, double (*real_fn)(double), ComplexValue (*complex_fn)(ComplexValue));
