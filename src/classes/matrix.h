// The matrix record shared by the Matrix, Array and Index classes: element
// kinds real, complex, polynomial and rational, stored row by row.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes/complex.h"
#include "classes/objtable.h"
#include "core/symbol.h"  // forward declarations of the record structs
#include "numerics/kernel_types.h"

// Element classes.
enum : int {
  MAT_REAL = 0, MAT_COMPLEX = 1, MAT_POLY = 2, MAT_CPOLY = 3, MAT_RAT = 4, MAT_CRAT = 5,
};
// Display flavours of MatPrint.
enum : int { MAT_FLAVOUR_MATRIX = 1, MAT_FLAVOUR_ARRAY = 2, MAT_FLAVOUR_INDEX = 3 };

struct Matrix {
  char* name = nullptr;
  int32_t flag = OBJ_TEMPORARY;
  int32_t cls = MAT_REAL;  // element class 0 ... 5
  int32_t rows = 0;
  int32_t cols = 0;
  // Element storage, none when rows x cols = 0. Element (i, j), 1-based, is
  // entry (i - 1) x cols + (j - 1). Polynomial and rational matrices own one
  // element record per entry, never shared.
  union {
    void* data = nullptr;
    double* real;
    ComplexValue* comp;
    Polynomial** poly;
    Rational** rat;
  };
  Matrix* prev = nullptr;
  Matrix* next = nullptr;
};

inline bool MatIsPolyClass(int cls) { return cls == MAT_POLY || cls == MAT_CPOLY; }
inline bool MatIsRatClass(int cls) { return cls == MAT_RAT || cls == MAT_CRAT; }
inline bool MatIsObjClass(int cls) { return cls >= MAT_POLY && cls <= MAT_CRAT; }
inline long MatCount(const Matrix* m) { return static_cast<long>(m->rows) * m->cols; }
// The most elements one matrix holds: every storage-order position must be an
// Integer, and every index computation inside a matrix then fits an int.
constexpr long MAT_ELEMENTS_MAX = 2147483647L;
// rows x cols is a shape a matrix can have (no negative size, not too many elements).
inline bool MatSizeFits(long rows, long cols) {
  return rows >= 0 && cols >= 0 && (rows == 0 || cols <= MAT_ELEMENTS_MAX / rows);
}
inline bool MatIsEmpty(const Matrix* m) { return m->rows == 0 || m->cols == 0; }
inline bool MatIsVector(const Matrix* m) { return m->rows == 1 || m->cols == 1; }
inline double& MatElem(Matrix* m, int i, int j) { return m->real[static_cast<long>(i - 1) * m->cols + (j - 1)]; }
inline ComplexValue& C_MatElem(Matrix* m, int i, int j) {
  return m->comp[static_cast<long>(i - 1) * m->cols + (j - 1)];
}

// ---- polynomial and rational elements ---------------------------------------
// The Polynomial and Rational modules install these when they initialise. Each
// function returning an element returns a new, linked record; the matrix then
// sets its held flag (3 for polynomials, 2 for rationals) through set_flag.
// Matrix operations on element classes 2 to 5 report "Incorrect class matrix"
// while the hooks are missing.
struct MatElementHooks {
  Polynomial* (*poly_empty)() = nullptr;                     // degree -1
  Polynomial* (*poly_const)(ComplexValue c, bool complex) = nullptr;
  Polynomial* (*poly_copy)(const Polynomial* p) = nullptr;
  void (*poly_release)(Polynomial* p) = nullptr;             // PolyUndef
  void (*poly_set_flag)(Polynomial* p, int flag) = nullptr;
  Polynomial* (*poly_part)(const Polynomial* p, bool imaginary) = nullptr;
  Polynomial* (*poly_round_to_zero)(const Polynomial* p, double tolerance) = nullptr;
  void (*poly_set_var)(Polynomial* p, const char* variable) = nullptr;
  std::string (*poly_text)(const Polynomial* p) = nullptr;   // display text
  std::string (*poly_describe)(const Polynomial* p) = nullptr;  // "%s(%s^%d)"

  Rational* (*rat_empty)() = nullptr;                        // degrees -1/-1
  Rational* (*rat_const)(ComplexValue c, bool complex) = nullptr;
  Rational* (*rat_from_poly)(const Polynomial* p) = nullptr;  // p / 1
  Rational* (*rat_copy)(const Rational* r) = nullptr;
  void (*rat_release)(Rational* r) = nullptr;                // RatUndef
  void (*rat_set_flag)(Rational* r, int flag) = nullptr;
  Rational* (*rat_part)(const Rational* r, bool imaginary) = nullptr;
  Rational* (*rat_round_to_zero)(const Rational* r, double tolerance) = nullptr;
  void (*rat_set_var)(Rational* r, const char* variable) = nullptr;
  std::string (*rat_numerator_text)(const Rational* r) = nullptr;
  std::string (*rat_denominator_text)(const Rational* r) = nullptr;
  std::string (*rat_describe)(const Rational* r) = nullptr;  // "%s(s^%d/s^%d)"
};
extern MatElementHooks g_mat_element_hooks;

// ---- table ------------------------------------------------------------------
extern ObjTable<Matrix> MatTable;
extern Matrix* TOPMAT;  // head sentinel: a 0 x 0 real matrix named "TOPMAT"
extern int MATRIX_SIZE_MAX;

void MatInit();
void MatLink(Matrix* m);
Matrix* MatPoolGet(long count, int cls);
void MatPoolPut(Matrix* m);
void MatUndef(Matrix* m);
void MatDestroy(Matrix* m);
void MatSweep();
void MatUnmarkFrom(Matrix* m);
void MatUndefFrom(Matrix* m);

// Report texts that several matrix operations raise; those of the kernel
// statuses come from the statuses' table.
inline constexpr char MAT_MSG_INCORRECT_CLASS[] = "Incorrect class matrix";
inline constexpr char MAT_MSG_NOT_SAME_SIZE[] = "Not same size";
inline constexpr char MAT_MSG_NOT_NUMERICAL[] = "Not a numerical matrix";  // ordering polynomial or rational elements
inline constexpr const char* MAT_MSG_NOT_SQUARE = KernelStatusText(KERNEL_NOT_SQUARE);
inline constexpr const char* MAT_MSG_ZERO_SIZE = KernelStatusText(KERNEL_ZERO_SIZE);
inline constexpr const char* MAT_MSG_NOT_REAL_NOR_COMPLEX = KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX);
inline constexpr const char* MAT_MSG_NOT_REAL = KernelStatusText(KERNEL_NOT_REAL);
inline constexpr const char* MAT_MSG_NOT_COMPLEX = KernelStatusText(KERNEL_NOT_COMPLEX);
inline constexpr const char* MAT_MSG_NOT_POLYNOMIAL = KernelStatusText(KERNEL_NOT_POLYNOMIAL);
inline constexpr const char* MAT_MSG_NOT_RATIONAL = KernelStatusText(KERNEL_NOT_RATIONAL);

// Reporter. Records are described " for '%s(%d x %d)'" / " and '%s(%d x %d)'";
// a non-empty context replaces the descriptions.
void MatError(const char* function, const char* message, const Matrix* first, const Matrix* second, bool jump,
              const ObjContext& context = ObjContext());
[[noreturn]] void MatFail(const char* function, const char* message, const Matrix* first = nullptr,
                          const Matrix* second = nullptr);
[[noreturn]] void MatFail(const ObjContext& context, const char* function, const char* message,
                          const Matrix* first = nullptr, const Matrix* second = nullptr);
std::string MatErrorText(const char* function, const char* message, const Matrix* first, const Matrix* second,
                         const ObjContext& context = ObjContext());
// "Not appropriate column or row number": a negative side, or more elements than a record holds.
[[noreturn]] void MatSizeFail(const char* function, const ObjContext& context = ObjContext(),
                              const Matrix* m = nullptr);
// "Incorrect class matrix": an element class the operation does not take.
[[noreturn]] void MatClassFail(const char* function, const Matrix* m, const ObjContext& context = ObjContext());
// Hook for the save form of described matrices in the error log (data-file module).
extern void (*g_mat_log_record)(const Matrix* m);

// ---- constructors (new temporaries) -----------------------------------------
Matrix* MatDef(const char* name, int rows, int cols);
Matrix* C_MatDef(const char* name, int rows, int cols);
Matrix* P_MatDef(const char* name, int rows, int cols);
Matrix* R_MatDef(const char* name, int rows, int cols);
Matrix* MatZDef(int n);
Matrix* MatZDef2(int rows, int cols);
Matrix* C_MatZDef(int n);
Matrix* C_MatZDef2(int rows, int cols);
Matrix* MatIDef(int n);
Matrix* MatIDef2(int rows, int cols);
Matrix* C_MatIDef(int n);
Matrix* C_MatIDef2(int rows, int cols);
Matrix* MatOneDef(int rows, int cols);
Matrix* C_MatOneDef(int rows, int cols);
Matrix* MatFillDef(int rows, int cols, double value);
Matrix* C_MatFillDef(int rows, int cols, ComplexValue value);
Matrix* P_MatFillDef(int rows, int cols, const Polynomial* value);
Matrix* R_MatFillDef(int rows, int cols, const Rational* value);
Matrix* MatSameClassDef(const Matrix* m, long rows, long cols);
Matrix* MatSameClassZDef(const Matrix* m, long rows, long cols);
Matrix* MatSameDef(const Matrix* m);
Matrix* MatMulDef(const Matrix* a, const Matrix* b);
Matrix* MatTransDef(const Matrix* m);
Matrix* MatEigValDef(const Matrix* m);
Matrix* MatEigVecDef(const Matrix* m);
Matrix* MatColumnVector(const Matrix* m, int j);
Matrix* MatRowVector(const Matrix* m, int i);
Matrix* MatRampDef(double start, double end, double step);
// The number of elements MatRampDef gives for Integer bounds, computed exactly
// and without building the ramp: none when the step points away from end, one for step 0.
inline long MatRampCount(long start, long end, long step) {
  const long span = end - start;
  if ((span > 0 && step < 0) || (span < 0 && step > 0)) return 0;
  return step == 0 ? 1 : span / step + 1;
}
Matrix* MatRandDef(int rows, int cols);
Matrix* MatRandnDef(int rows, int cols);

// ---- random numbers ------------------------------------------------------------
// Uniform stream: ran2 (L'Ecuyer with Bays-Durham shuffle); normal stream: polar
// Box-Muller over its own ran2 seed. The shuffle table and second state are shared.
double RandUniform();
double RandNormal();
void RandSetSeed(long seed);   // stores -|seed|: the next draw re-initialises
long RandGetSeed();            // |stored seed|
void RandnSetSeed(long seed);
long RandnGetSeed();

// ---- element access (1-based) ----------------------------------------------------
void MatSetValue(Matrix* m, int i, int j, double x);
void C_MatSetValue(Matrix* m, int i, int j, ComplexValue c);
void P_MatSetValue(Matrix* m, int i, int j, const Polynomial* p);
void R_MatSetValue(Matrix* m, int i, int j, const Rational* r);
void MatSetVecValue(Matrix* m, int k, double x);
void C_MatSetVecValue(Matrix* m, int k, ComplexValue c);
void P_MatSetVecValue(Matrix* m, int k, const Polynomial* p);
void R_MatSetVecValue(Matrix* m, int k, const Rational* r);
// Class-promoting setters: the matrix is converted up to the value's class, or
// the value up to the matrix's class.
void MatSetAnyValue(Matrix* m, int i, int j, double x);
void MatSetAnyCompValue(Matrix* m, int i, int j, ComplexValue c);
void MatSetAnyPolyValue(Matrix* m, int i, int j, const Polynomial* p);
void MatSetAnyRatValue(Matrix* m, int i, int j, const Rational* r);
void MatSetAnyVecValue(Matrix* m, int k, double x);
void MatSetAnyVecCompValue(Matrix* m, int k, ComplexValue c);
void MatSetAnyVecPolyValue(Matrix* m, int k, const Polynomial* p);
void MatSetAnyVecRatValue(Matrix* m, int k, const Rational* r);

double* MatGetPtr(Matrix* m, int i, int j);
double* MatGetVecPtr(Matrix* m, int k);
ComplexValue* C_MatGetPtr(Matrix* m, int i, int j);
ComplexValue* C_MatGetVecPtr(Matrix* m, int k);
Polynomial** P_MatGetPtr(Matrix* m, int i, int j);
Polynomial** P_MatGetVecPtr(Matrix* m, int k);
Rational** R_MatGetPtr(Matrix* m, int i, int j);
Rational** R_MatGetVecPtr(Matrix* m, int k);
double MatGetValue(Matrix* m, int i, int j);
double MatGetVecValue(Matrix* m, int k);
ComplexValue C_MatGetValue(Matrix* m, int i, int j);
ComplexValue C_MatGetVecValue(Matrix* m, int k);

void MatFillValue(Matrix* m, double x);
void C_MatFillValue(Matrix* m, ComplexValue c);
void P_MatFillValue(Matrix* m, const Polynomial* p);
void R_MatFillValue(Matrix* m, const Rational* r);
void MatSetVar(Matrix* m, const char* variable);

// ---- whole-matrix operations -----------------------------------------------------
void MatCopy(Matrix* destination, const Matrix* source);
Matrix* MatDup(const Matrix* m);
void MatResize(Matrix* m, int rows, int cols);
void MatReshape(Matrix* m, int rows, int cols);
void MatReshapeCopy(Matrix* destination, const Matrix* source);
void MatSwap(Matrix* a, Matrix* b);
void MatMove(Matrix* destination, Matrix* source);
void MatAssign(Matrix* destination, Matrix* source);
void MatChangeRow(Matrix* m, int i1, int i2);
void MatChangeColumn(Matrix* m, int j1, int j2);
Matrix* MatFlipLR(const Matrix* m);
Matrix* MatFlipUD(const Matrix* m);
Matrix* MatShiftLeft(const Matrix* m, int k);
Matrix* MatShiftRight(const Matrix* m, int k);
Matrix* MatShiftUp(const Matrix* m, int k);
Matrix* MatShiftDown(const Matrix* m, int k);
Matrix* MatRotateLeft(const Matrix* m, int k);
Matrix* MatRotateRight(const Matrix* m, int k);
Matrix* MatRotateUp(const Matrix* m, int k);
Matrix* MatRotateDown(const Matrix* m, int k);
// mode 0: each row; 1: each column; 2: all elements in storage order.
Matrix* MatSort(const Matrix* m, Matrix** index_out, int mode);
Matrix* MatRealPart(const Matrix* m);
Matrix* MatImagPart(const Matrix* m);
Matrix* MatRealToComp(const Matrix* m);
Matrix* MatRealToPoly(const Matrix* m);
Matrix* MatCompToPoly(const Matrix* m);
Matrix* MatRealToRat(const Matrix* m);
Matrix* MatCompToRat(const Matrix* m);
Matrix* MatPolyToRat(const Matrix* m);
Matrix* MatVecToDiag(const Matrix* v);
Matrix* MatVecToDiag2(const Matrix* v, int k);
Matrix* MatDiagToVec(const Matrix* m);
Matrix* MatDiagToVec2(const Matrix* m, int k);
void MatSetZero(Matrix* m);
Matrix* MatRoundToZero(const Matrix* m, double tolerance);

// ---- display ---------------------------------------------------------------------
void MatPrint(const Matrix* m, int flavour, FILE* fp = stdout);
