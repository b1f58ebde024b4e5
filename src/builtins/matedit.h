// The full-screen matrix editor: a window onto a real or complex matrix on
// the terminal, numbers typed in place and single-key commands.
#pragma once
#include "classes/matrix.h"
#include "core/symbol.h"

struct Polynomial;
struct Rational;

// Edits m (real or complex) and returns the result: m itself, changed in
// place, or a new temporary record carrying m's name. Errors of the matrix
// operations leave through the error path with m's in-place changes kept.
Matrix* MatEdit(Matrix* m);
// MatEdit with conversion to complex ('C') permitted for this one edit.
Matrix* MatEditVariable(Matrix* m);

// `read` and `edit` of a variable that is (or becomes) a matrix: a Matrix,
// Array or Index variable is edited with MatEditVariable and keeps its class;
// an UNSET one gets MatEdit of a 0 x 0 matrix, a name never defined
// MatEditVariable of a 1 x 1 zero Matrix. The caller checked that standard
// input is a terminal.
void MatEditSymbol(Symbol* s);

// The coefficients of p (lowest power first) in the matrix editor; a changed
// size changes the degree. The result must stay one row ("Not a row vector",
// the polynomial unchanged).
void PolyEdit(Polynomial* p);
// The numerator, then the denominator, each as PolyEdit.
void RatEdit(Rational* r);
