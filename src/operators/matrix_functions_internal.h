// Reporting helpers shared by the matrix function files; not a public interface.
#pragma once
#include "classes/matrix.h"

// Fills the context "op(name(RxC))" and reports `message` from `function`.
[[noreturn]] void MatFuncFail(const char* function, const char* message, const char* op, const Matrix* m);
// The same with two operands: "op(name(RxC), name(RxC))".
[[noreturn]] void MatFuncFail2(const char* function, const char* message, const char* op, const Matrix* a,
                               const Matrix* b);
