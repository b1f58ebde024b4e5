// Rationals: quotients of two polynomials of one class and one variable
// (transfer functions). The table record, constructors, rounding, copying,
// display, data-file forms and the arithmetic that needs no matrix operation.
// Fractions are never reduced: common factors stay.
//
// Every function returning a Rational* returns a new temporary record and
// leaves its operands alone; failed checks report through RatError and jump.
// RatEvalM, RatZeros and RatPoles are in operators/poly_arith.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes/polynomial.h"

struct Rational {
  char* name = nullptr;
  int32_t flag = OBJ_TEMPORARY;
  int32_t cls = 0;   // 0 real coefficients, 1 complex
  int32_t nd = -1;   // numerator degree, -1 when undefined
  int32_t dd = -1;   // denominator degree, -1 when undefined
  Polynomial* nume = nullptr;  // owned, flag 2, the rational's class
  Polynomial* deno = nullptr;  // owned, flag 2
  Rational* prev = nullptr;
  Rational* next = nullptr;
};

extern ObjTable<Rational> RatTable;
extern Rational* TOPRAT;  // head sentinel

// ---- table --------------------------------------------------------------------
void RatInit();
void RatLink(Rational* r);
Rational* RatPoolGet();
void RatPoolPut(Rational* r);
void RatUndef(Rational* r);
void RatDestroy(Rational* r);
void RatSweep();
void RatUnmarkFrom(Rational* r);
void RatUndefFrom(Rational* r);

// Reporter: records described " for '%s(s^%d/s^%d)'" / " and '%s(s^%d/s^%d)'";
// a non-empty context replaces them.
void RatError(const char* function, const char* message, const Rational* first, const Rational* second, bool jump,
              const ObjContext& context = ObjContext());
[[noreturn]] void RatFail(const char* function, const char* message, const Rational* first = nullptr,
                          const Rational* second = nullptr);
[[noreturn]] void RatFail(const ObjContext& context, const char* function, const char* message,
                          const Rational* first = nullptr, const Rational* second = nullptr);
std::string RatErrorText(const char* function, const char* message, const Rational* first, const Rational* second,
                         const ObjContext& context = ObjContext());
// "%s(s^%d/s^%d)": name, numerator and denominator degrees.
std::string RatDescribe(const Rational* r);
extern void (*g_rat_log_record)(const Rational* r);

// ---- constructors ---------------------------------------------------------------
Rational* RatDef(const char* name, int nd, int dd);
Rational* C_RatDef(const char* name, int nd, int dd);
// Copies of both parts; the class and the variable as the joint rule says.
Rational* RatNumeDenoDef(const Polynomial* numerator, const Polynomial* denominator);
Rational* RatOneDef(int nd, int dd);
Rational* RatConstDef(double x);
Rational* C_RatConstDef(ComplexValue c);
Rational* PolyToRat(const Polynomial* p);
Rational* RatFromDenominator(const Polynomial* p);
Rational* RatZDef(const Rational* r);
Rational* RatDup(const Rational* r);

// ---- checks and whole-rational operations ----------------------------------------------
void RatCheckDefined(const Rational* r, const char* function);
void RatCheckDefined(const Rational* a, const Rational* b, const char* function);
void RatSetVariable(Rational* r, const char* text);
// The numerator's variable, else the denominator's; "s" when neither has one.
const char* RatVariable(const Rational* r);
bool RatIsZero(const Rational* r);  // the numerator is zero
Rational* RatCeil(const Rational* r);
Rational* RatFloor(const Rational* r);
Rational* RatRint(const Rational* r);
Rational* RatFixToZero(const Rational* r);
Rational* RatRoundToZero(const Rational* r, double tolerance);
Rational* RatRealToComp(const Rational* r);
Rational* RatRealPart(const Rational* r);
Rational* RatImagPart(const Rational* r);
Rational* RatRealAndImag(const Rational* re, const Rational* im);
void RatCopy(Rational* destination, const Rational* source);
void RatCopyAll(Rational* destination, const Rational* source);
void RatMove(Rational* destination, Rational* source);
void RatSwap(Rational* a, Rational* b);
void RatAssign(Rational* destination, Rational* source);

// ---- text forms and display ------------------------------------------------------------
// The two polynomial texts in the mode; the variable is the numerator's, else the denominator's.
void RatToText(const Rational* r, std::string* numerator, std::string* denominator, int mode,
               const char* variable = nullptr);
void RatPrint(const Rational* r, FILE* fp = stdout);

// ---- data files -------------------------------------------------------------------------
std::string RatSaveText(const Rational* r, const char* name, bool terminate);
void RatFileSave(const Rational* r, const char* file, bool append, bool terminate);
void RatWrite(const Rational* r, FILE* fp, const char* name = nullptr);
void RatRead(Rational* r, FILE* fp);
Rational* RatReadBody(const RecordHeader& h, FILE* fp);

// ---- arithmetic ------------------------------------------------------------------------
Rational* RatAdd(const Rational* a, const Rational* b);
Rational* RatSub(const Rational* a, const Rational* b);
Rational* RatAdd_Polynomial(const Rational* r, const Polynomial* p);
// flag 0: r - p; flag 1: p - r (likewise for the double and complex forms).
Rational* RatSub_Polynomial(const Rational* r, const Polynomial* p, int flag);
Rational* RatAdd_double(const Rational* r, double x);
Rational* RatSub_double(const Rational* r, double x, int flag);
Rational* RatAdd_Complex(const Rational* r, ComplexValue c);
Rational* RatSub_Complex(const Rational* r, ComplexValue c, int flag);
Rational* RatMul(const Rational* a, const Rational* b);
Rational* RatDiv(const Rational* a, const Rational* b);
Rational* RatInv(const Rational* r);
Rational* RatScale(const Rational* r, double x);
Rational* RatScaleC(const Rational* r, ComplexValue c);
Rational* RatScaleP(const Rational* r, const Polynomial* p);
Rational* RatPow(const Rational* r, int n);
Rational* RatNegate(const Rational* r);
Rational* RatConj(const Rational* r);
double RatEval(const Rational* r, double x);
ComplexValue RatEvalC(const Rational* r, ComplexValue z);
ComplexValue C_RatEval(const Rational* r, double x);
ComplexValue C_RatEvalC(const Rational* r, ComplexValue z);
// Any class at a complex point (no class check): used by the element-wise forms.
ComplexValue RatEvalAny(const Rational* r, ComplexValue z);
Rational* RatEvalP(const Rational* r, const Polynomial* q);
Rational* RatEvalR(const Rational* r, const Rational* s);
Polynomial* RatNume(const Rational* r);
Polynomial* RatDeno(const Rational* r);
Rational* RatDerivative(const Rational* r, int k);
Rational* RatLowerShift(const Rational* r, int k);
Rational* RatHigherShift(const Rational* r, int k);

// r at every point: out[i] = RatEvalAny(r, z[i]) bit for bit (out may be z).
void RatEvalArray(const Rational* r, const ComplexValue* z, ComplexValue* out, long count);
