// Placeholders until the record-level linear algebra is built; the real
// definitions replace these at link time.
#include "machine/errors.h"
#include "numerics/linear.h"

// Each stub body passes the fixed message and the function's name to execerror, the name turned
// into a string literal by #name; for example, KIVO_LINEAR_PENDING(MatInv) passes "MatInv".
#define KIVO_LINEAR_PENDING(name) execerror("Not available in this version", #name)
// Every stub is a weak definition, so the linker picks a strong definition with the same signature
// from another object file over it. A stub therefore runs only when no such definition is linked
// in.
__attribute__((weak)) void MatLU(const Matrix*, Matrix**, Matrix**, Matrix**) { KIVO_LINEAR_PENDING(MatLU); }
__attribute__((weak)) Matrix* MatDivLeft(const Matrix*, const Matrix*, double) { KIVO_LINEAR_PENDING(MatDivLeft); }
__attribute__((weak)) Matrix* MatDivRight(const Matrix*, const Matrix*, double) { KIVO_LINEAR_PENDING(MatDivRight); }
__attribute__((weak)) Matrix* MatLUSolve(const Matrix*, const Matrix*, double) { KIVO_LINEAR_PENDING(MatLUSolve); }
__attribute__((weak)) Matrix* MatLeastSquare(const Matrix*, const Matrix*, double) { KIVO_LINEAR_PENDING(MatLeastSquare); }
__attribute__((weak)) Matrix* MatInv(const Matrix*, double) { KIVO_LINEAR_PENDING(MatInv); }
__attribute__((weak)) double MatDeterm(const Matrix*) { KIVO_LINEAR_PENDING(MatDeterm); }
__attribute__((weak)) ComplexValue C_MatDeterm(const Matrix*) { KIVO_LINEAR_PENDING(C_MatDeterm); }
__attribute__((weak)) double MatFrobNorm(const Matrix*) { KIVO_LINEAR_PENDING(MatFrobNorm); }
