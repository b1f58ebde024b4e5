// Polynomial and rational operations that need matrix arithmetic: roots
// through the companion matrix's eigenvalues, evaluation at a square matrix,
// zeros and poles. Results are new temporaries; errors report and jump.
#pragma once
#include "classes/matrix.h"
#include "classes/polynomial.h"
#include "classes/rational.h"

// The roots as an n x 1 complex matrix, n the true degree (leading zeros skipped).
Matrix* PolyRoots(const Polynomial* p);
// p(X) for a square matrix X: real, or complex when p or X is complex.
Matrix* PolyEvalM(const Polynomial* p, const Matrix* x);
// N(X) * inverse(D(X)).
Matrix* RatEvalM(const Rational* r, const Matrix* x);
Matrix* RatZeros(const Rational* r);
Matrix* RatPoles(const Rational* r);
