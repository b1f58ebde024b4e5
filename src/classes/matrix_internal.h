// Helpers shared by the matrix_*.cpp files; not part of the public interface.
#pragma once
#include "classes/matrix.h"

// Storage family of an element class: 0 real, 1 complex, 2 polynomial, 3 rational.
inline int MatFamily(int cls) { return cls <= MAT_COMPLEX ? cls : (MatIsPolyClass(cls) ? 2 : 3); }
inline bool MatValidClass(int cls) { return cls >= MAT_REAL && cls <= MAT_CRAT; }

// False when the class is outside 0 ... 5 or its element hooks are not installed.
bool MatClassUsable(int cls);
// Fails with "Incorrect class matrix" when the class is not usable.
void MatRequireClass(const Matrix* m, int cls, const char* function);

// A new matrix of the element class (uninitialised real/complex values, empty
// polynomial/rational elements). A shape no matrix can have (MatSizeFits)
// fails with `function`.
Matrix* MatDefClass(const char* name, long rows, long cols, int cls, const char* function);
// The same with zeros (zero polynomials and rationals).
Matrix* MatZDefClass(long rows, long cols, int cls, const char* function);

// Element k of d becomes a copy of element ks of s (same storage family).
void MatCopyElem(Matrix* d, long kd, const Matrix* s, long ks);
// Exchanges two elements of the same matrix (pointers for element records).
void MatSwapElem(Matrix* m, long k1, long k2);
// Sets element k to zero (a new zero polynomial or rational).
void MatZeroElem(Matrix* m, long k);

Polynomial* MatHeldPoly(Polynomial* p);  // sets flag 3, returns p
Rational* MatHeldRat(Rational* r);       // sets flag 2, returns r
// "%s(%dx%d)" of a matrix, used in context texts.
std::string MatCtx(const Matrix* m);
