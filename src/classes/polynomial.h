// Polynomials in one named variable with real or complex coefficients: the
// table record, its constructors, coefficient access, simplification, text
// forms, binary record, and the arithmetic that needs no matrix operation
// (sums, products, powers, evaluation, derivative, integral, shifts).
//
// Every function returning a Polynomial* returns a new temporary record and
// leaves its operands alone. Failed checks report through PolyError and
// leave by the error jump. The functions that need matrix arithmetic
// (PolyRoots, PolyEvalM) are in operators/poly_arith.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes/complex.h"
#include "classes/matrix.h"
#include "classes/objtable.h"
#include "core/complex_value.h"

struct RecordHeader;

struct Polynomial {
  char* name = nullptr;
  char* variable = nullptr;  // none: the default variable "s"
  int32_t flag = OBJ_TEMPORARY;
  int32_t cls = 0;           // 0 real coefficients, 1 complex
  int32_t degree = -1;       // -1: undefined
  // 1 x (degree + 1) real or complex matrix of the record's class, flag 2,
  // ascending powers; 1 x 0 while undefined.
  Matrix* coef = nullptr;
  Polynomial* prev = nullptr;
  Polynomial* next = nullptr;
};

enum : int { POLY_REAL = 0, POLY_COMPLEX = 1 };
// Text modes of PolyToText.
enum : int { POLY_TEXT_DISPLAY = 0, POLY_TEXT_SAVE = 1 };

extern ObjTable<Polynomial> PolyTable;
extern Polynomial* TOPPOLY;  // head sentinel
extern int POLYNOMIAL_DEGREE_MAX;

// ---- table --------------------------------------------------------------------
void PolyInit();
void PolyLink(Polynomial* p);
Polynomial* PolyPoolGet(int degree, int cls);
void PolyPoolPut(Polynomial* p);
void PolyUndef(Polynomial* p);
void PolyDestroy(Polynomial* p);
void PolySweep();
void PolyUnmarkFrom(Polynomial* p);
void PolyUndefFrom(Polynomial* p);

inline constexpr char POLY_MSG_UNDEFINED[] = "Undefined polynomial";

// Reporter: records described " for '%s(%s^%d)'" / " and '%s(%s^%d)'"
// (" for '(%s^%d)'" unnamed); a non-empty context replaces them.
void PolyError(const char* function, const char* message, const Polynomial* first, const Polynomial* second, bool jump,
               const ObjContext& context = ObjContext());
[[noreturn]] void PolyFail(const char* function, const char* message, const Polynomial* first = nullptr,
                           const Polynomial* second = nullptr);
[[noreturn]] void PolyFail(const ObjContext& context, const char* function, const char* message,
                           const Polynomial* first = nullptr, const Polynomial* second = nullptr);
std::string PolyErrorText(const char* function, const char* message, const Polynomial* first, const Polynomial* second,
                          const ObjContext& context = ObjContext());
// "%s(%s^%d)": name, variable (or "s"), degree.
std::string PolyDescribe(const Polynomial* p);
// Save form of a described record in the error log (installed by the data-file module).
extern void (*g_poly_log_record)(const Polynomial* p);

// ---- constructors ---------------------------------------------------------------
// A variable text of none or "" leaves the variable as none.
Polynomial* PolyDef(const char* name, int degree, const char* variable);
Polynomial* C_PolyDef(const char* name, int degree, const char* variable);
Polynomial* PolyConstDef(double x);
Polynomial* C_PolyConstDef(ComplexValue c);
Polynomial* PolyMonomial(double x, const char* variable);
Polynomial* C_PolyMonomial(ComplexValue c, const char* variable);
Polynomial* PolyOneDef(int degree, const char* variable);
Polynomial* C_PolyOneDef(int degree, const char* variable);
// From a 1-row real or complex matrix of ascending coefficients.
Polynomial* PolyCoefDef(const Matrix* m, const char* variable);
Polynomial* PolyZDef(const Polynomial* p, int degree);
// Zero polynomial of degree deg a + deg b; "Variables are distinct" first.
Polynomial* PolyMulDef(const Polynomial* a, const Polynomial* b);
Polynomial* PolyDup(const Polynomial* p);

// ---- access and checks --------------------------------------------------------------
void PolySetValue(Polynomial* p, int k, double x);
void C_PolySetValue(Polynomial* p, int k, ComplexValue c);
double* PolyGetPtr(Polynomial* p, int k);
// Coefficient of power k (0 <= k <= degree) as a complex value (imaginary 0 when real).
ComplexValue PolyCoefValue(const Polynomial* p, int k);
Matrix* PolyCoef(const Polynomial* p);
void PolySetVariable(Polynomial* p, const char* text);
// The variable text, "s" when none.
const char* PolyVariable(const Polynomial* p);
void PolyCheckDefined(const Polynomial* p, const char* function);
void PolyCheckDefined(const Polynomial* a, const Polynomial* b, const char* function);
void PolyCheckVariables(const Polynomial* a, const Polynomial* b, const char* function);
// The variable a result of a and b takes: a's, else b's; none when neither has one.
const char* PolyJointVariable(const Polynomial* a, const Polynomial* b);
bool PolyIsZero(const Polynomial* p);

// ---- whole-polynomial operations ----------------------------------------------------
void PolyCopy(Polynomial* destination, const Polynomial* source);
void PolyPartCopy(Polynomial* destination, int d1, int d2, const Polynomial* source, int s1, int s2);
void PolyMove(Polynomial* destination, Polynomial* source);
void PolySwap(Polynomial* a, Polynomial* b);
void PolyAssign(Polynomial* destination, Polynomial* source);
Polynomial* PolySimplify(const Polynomial* p, double tolerance);
Polynomial* PolyCut(const Polynomial* p, int low, int high);
Polynomial* PolyCeil(const Polynomial* p);
Polynomial* PolyFloor(const Polynomial* p);
Polynomial* PolyFixToZero(const Polynomial* p);
Polynomial* PolyRint(const Polynomial* p);
Polynomial* PolyRoundToZero(const Polynomial* p, double tolerance);

// ---- complex conversions --------------------------------------------------------------
Polynomial* PolyRealToComp(const Polynomial* p);
Polynomial* PolyRealPart(const Polynomial* p);
Polynomial* PolyImagPart(const Polynomial* p);
Polynomial* PolyRealAndImag(const Polynomial* re, const Polynomial* im);

// ---- text forms and display ------------------------------------------------------------
// mode POLY_TEXT_DISPLAY or POLY_TEXT_SAVE; a variable of none uses p's (or "s").
std::string PolyToText(const Polynomial* p, int mode, const char* variable = nullptr);
// Cuts after each "+"/"-" not preceded by "e", "E", "(" or ","; a piece that would
// pass width - indent starts a new line (separator, then indent blanks).
std::string TextWrap(const std::string& text, int indent, int width, const char* separator = "\n");
void PolyPrint(const Polynomial* p, FILE* fp = stdout);

// ---- data files -------------------------------------------------------------------------
// Save form "%s = <text>" wrapped at 75 (";\n\n" when terminate); "stdout" is standard output.
std::string PolySaveText(const Polynomial* p, const char* name, bool terminate);
void PolyFileSave(const Polynomial* p, const char* file, bool append, bool terminate);
// Binary record under the given name (p's own when none).
void PolyWrite(const Polynomial* p, FILE* fp, const char* name = nullptr);
// One record into p (moved in); named with the stored name or "ANS_POLY".
void PolyRead(Polynomial* p, FILE* fp);
// The body after a header that was read already: a new temporary (errors jump).
Polynomial* PolyReadBody(const RecordHeader& h, FILE* fp);

// ---- arithmetic ------------------------------------------------------------------------
Polynomial* PolyExpand(const Polynomial* p, int degree);
Polynomial* PolyAdd(const Polynomial* a, const Polynomial* b);
Polynomial* PolySub(const Polynomial* a, const Polynomial* b);
Polynomial* PolyAdd_double(const Polynomial* p, double x);
// flag 0: p - x; flag 1: x - p.
Polynomial* PolySub_double(const Polynomial* p, double x, int flag);
Polynomial* PolyAdd_Complex(const Polynomial* p, ComplexValue c);
Polynomial* PolySub_Complex(const Polynomial* p, ComplexValue c, int flag);
Polynomial* PolyMul(const Polynomial* a, const Polynomial* b);
Polynomial* PolyScale(const Polynomial* p, double x);
Polynomial* PolyScaleC(const Polynomial* p, ComplexValue c);
Polynomial* PolyPow(const Polynomial* p, int n);
Polynomial* PolyNegate(const Polynomial* p);
Polynomial* PolyConj(const Polynomial* p);
double PolyEval(const Polynomial* p, double x);
ComplexValue PolyEvalC(const Polynomial* p, ComplexValue z);
ComplexValue C_PolyEval(const Polynomial* p, double x);
ComplexValue C_PolyEvalC(const Polynomial* p, ComplexValue z);
// Any class at a complex point (no class check): used by the element-wise forms.
ComplexValue PolyEvalAny(const Polynomial* p, ComplexValue z);
Polynomial* PolyEvalP(const Polynomial* p, const Polynomial* q);
Rational* PolyEvalR(const Polynomial* p, const Rational* r);
Polynomial* PolyDerivative(const Polynomial* p, int k);
Polynomial* PolyIntegral(const Polynomial* p, int k);
Polynomial* PolyLowerShift(const Polynomial* p, int k);
Polynomial* PolyHigherShift(const Polynomial* p, int k);

// Installs the data-file hooks of both classes (save texts, binary records,
// matrix element bodies). Idempotent.
void DataFilePolyInit();

// p at every point: out[i] = PolyEvalAny(p, z[i]) bit for bit (out may be z).
void PolyEvalArray(const Polynomial* p, const ComplexValue* z, ComplexValue* out, long count);
