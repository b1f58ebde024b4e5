// Complex scalars: the table record `Complex` and the bare `ComplexValue`
// used by complex matrices and the numerical kernels.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "classes/objtable.h"
#include "core/complex_value.h"


struct Complex {
  char* name = nullptr;
  int32_t flag = OBJ_TEMPORARY;
  double re = 0.0;
  double im = 0.0;
  Complex* prev = nullptr;
  Complex* next = nullptr;
};

extern ObjTable<Complex> CompTable;
extern Complex* TOP_COMPLEX;  // head sentinel of the table

// ---- table ------------------------------------------------------------------
void CompInit();
void CompLink(Complex* c);
Complex* CompPoolGet();
void CompPoolPut(Complex* c);
Complex* CompDef(const char* name, double re, double im);
void CompUndef(Complex* c);
void CompDestroy(Complex* c);
void CompSweep();
void CompUnmarkFrom(Complex* c);
void CompUndefFrom(Complex* c);

// Reporter: "\n<message> for '<name>(<re>,<im>)'[ and ...] in <function>.\n";
// a non-empty context replaces the records.
void CompError(const char* function, const char* message, const Complex* first, const Complex* second, bool jump,
               const ObjContext& context = ObjContext());
[[noreturn]] void CompFail(const ObjContext& context, const char* function, const char* message,
                           const Complex* first = nullptr, const Complex* second = nullptr);
std::string CompErrorText(const char* function, const char* message, const Complex* first, const Complex* second,
                          const ObjContext& context = ObjContext());
// Writes a described record's save form into the error log (installed by the data-file module).
extern void (*g_comp_log_record)(const Complex* c);

// ---- record operations ------------------------------------------------------
Complex* CompDup(const Complex* c);
void CompCopy(Complex* destination, const Complex* source);  // value and flag
void CompMove(Complex* destination, Complex* source);
void CompSwap(Complex* a, Complex* b);
void CompAssign(Complex* destination, Complex* source);
ComplexValue* CompToValue(const Complex* c);
Complex* CompFromValue(const ComplexValue* v);

// "(%s,%s)" from RealToText of the parts ("%G" when format is none). The buffer
// must hold COMP_TEXT_SIZE bytes; none gives a fresh 64-byte block
// (large enough for "%G" texts).
constexpr size_t COMP_TEXT_SIZE = 2 * 64 + 3;
char* CompToText(const Complex* c, char* buffer, const char* format);
std::string CompText(double re, double im, const char* format = nullptr);
void CompPrint(const Complex* c, FILE* fp = stdout);

// ---- arithmetic on records (new anonymous results; Self forms change a) -----
Complex* CompAdd(const Complex* a, const Complex* b);
Complex* CompSub(const Complex* a, const Complex* b);
Complex* CompMul(const Complex* a, const Complex* b);
Complex* CompDiv(const Complex* a, const Complex* b);
Complex* CompDiv1(double x, const Complex* b);
Complex* CompDiv2(const Complex* a, double x);
Complex* CompInv(const Complex* c);
Complex* CompConj(const Complex* c);
Complex* CompNeg(const Complex* c);
Complex* CompPowInt(const Complex* c, int n);
Complex* CompPow(const Complex* c, const Complex* w);
void CompAddSelf(Complex* a, const Complex* b);
void CompSubSelf(Complex* a, const Complex* b);
void CompMulSelf(Complex* a, const Complex* b);
void CompDivSelf(Complex* a, const Complex* b);
void CompInvSelf(Complex* c);

// ---- elementary functions (records) -----------------------------------------
double CompAbs(const Complex* c);
double CompArg(const Complex* c);
Complex* CompLog(const Complex* c);
Complex* CompLog10(const Complex* c);
Complex* CompExp(const Complex* c);
Complex* CompSin(const Complex* c);
Complex* CompCos(const Complex* c);
Complex* CompTan(const Complex* c);
Complex* CompSinh(const Complex* c);
Complex* CompCosh(const Complex* c);
Complex* CompTanh(const Complex* c);
Complex* CompAsin(const Complex* c);
Complex* CompAcos(const Complex* c);
Complex* CompAtan(const Complex* c);
Complex* CompAsinh(const Complex* c);
Complex* CompAcosh(const Complex* c);
Complex* CompAtanh(const Complex* c);
Complex* CompSqrt(const Complex* c);
Complex* CompSgn(const Complex* c);
Complex* CompCeil(const Complex* c);
Complex* CompFloor(const Complex* c);
Complex* CompFix(const Complex* c);
Complex* CompRound(const Complex* c);
Complex* CompRound2Z(const Complex* c, double tolerance);
bool CompIsFinite(const Complex* c);
bool CompIsNaN(const Complex* c);
bool CompIsInf(const Complex* c);

// ---- ComplexValue -----------------------------------------------------------
// Pure value arithmetic (by value, no allocation), used by matrices and kernels.
inline ComplexValue CV(double re, double im) { return ComplexValue{re, im}; }
double CVAbs(ComplexValue a);
ComplexValue CVAdd(ComplexValue a, ComplexValue b);
ComplexValue CVSub(ComplexValue a, ComplexValue b);
ComplexValue CVMul(ComplexValue a, ComplexValue b);
// Smith's division; the caller guarantees b != 0 (else the result is NaN/Inf).
ComplexValue CVDiv(ComplexValue a, ComplexValue b);
ComplexValue CVNeg(ComplexValue a);
ComplexValue CVConj(ComplexValue a);
ComplexValue CVLog(ComplexValue a);
ComplexValue CVExp(ComplexValue a);
ComplexValue CVSqrt(ComplexValue a);
ComplexValue CVPow(ComplexValue a, ComplexValue w);
ComplexValue CVPowInt(ComplexValue a, int n);
ComplexValue CVSin(ComplexValue a);
ComplexValue CVCos(ComplexValue a);
ComplexValue CVSinh(ComplexValue a);
ComplexValue CVCosh(ComplexValue a);
ComplexValue CVAsin(ComplexValue a);
ComplexValue CVAcos(ComplexValue a);
ComplexValue CVAtan(ComplexValue a);
ComplexValue CVAsinh(ComplexValue a);
ComplexValue CVAcosh(ComplexValue a);
ComplexValue CVAtanh(ComplexValue a);

// Heap values owned by the caller (emalloc blocks).
ComplexValue* ComplexValueDef(double re, double im);
void ComplexValueUndef(ComplexValue* v);
ComplexValue* ComplexValueDup(const ComplexValue* v);
void ComplexValueCopy(ComplexValue* destination, const ComplexValue* source);
char* ComplexValueToText(const ComplexValue* v, char* buffer, const char* format);
void ComplexValueSetZero(ComplexValue* v);
void ComplexValueSetOne(ComplexValue* v);
void ComplexValueSetMinusInf(ComplexValue* v);
void ComplexValueSetNaN(ComplexValue* v);
void ComplexValueSwap(ComplexValue* a, ComplexValue* b);
double ComplexValueAbs(const ComplexValue* v);
ComplexValue* ComplexValueAdd(const ComplexValue* a, const ComplexValue* b);
ComplexValue* ComplexValueSub(const ComplexValue* a, const ComplexValue* b);
ComplexValue* ComplexValueMul(const ComplexValue* a, const ComplexValue* b);
// No value (after a message on standard error) for a zero divisor.
ComplexValue* ComplexValueDiv(const ComplexValue* a, const ComplexValue* b);
ComplexValue* ComplexValueInv(const ComplexValue* v);
ComplexValue* ComplexValueNeg(const ComplexValue* v);
ComplexValue* ComplexValueConj(const ComplexValue* v);
ComplexValue* ComplexValueSqrt(const ComplexValue* v);
ComplexValue* ComplexValueLog(const ComplexValue* v);
ComplexValue* ComplexValueExp(const ComplexValue* v);
ComplexValue* ComplexValuePow(const ComplexValue* v, const ComplexValue* w);
bool ComplexValueIsZero(const ComplexValue* v);
bool ComplexValueIsFinite(const ComplexValue* v);
bool ComplexValueIsNaN(const ComplexValue* v);
bool ComplexValueIsInf(const ComplexValue* v);
