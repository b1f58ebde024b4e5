// Sub-matrix primitives: extraction by positions, rows, columns and blocks,
// the stores of sub-assignment with growth and deletion, concatenation and
// series. Positions count from 1; an index list is a real row vector whose
// elements are rounded to the nearest integer (halves away from zero).
#pragma once
#include "classes/matrix.h"

// The series start, start + step, ... up to end (1 x n real; 1 x 0 when the step points away).
Matrix* MakeSeries(double start, double end, double step);

Matrix* MatCut(const Matrix* a, int r1, int c1, int r2, int c2);
Matrix* MatGetVecSubMatrix(const Matrix* a, const Matrix* idx);
Matrix* MatGetSubMatrix(const Matrix* a, const Matrix* ridx, const Matrix* cidx);
Matrix* MatGetBlockSubMatrix(const Matrix* a, const Matrix* ridx, const Matrix* cidx, int bh, int bw);
Matrix* MatIndexOneElem(const Matrix* mask);
Matrix* MatComplementIndex(const Matrix* idx, int lo, int hi);

Matrix* MatCatRow(const Matrix* a, const Matrix* b);     // [a, b]
Matrix* MatCatColumn(const Matrix* a, const Matrix* b);  // [[a][b]]
Matrix* MatRealAndImag(const Matrix* re, const Matrix* im);

// Stores into A in place (A grows; an empty B deletes where allowed).
void MatPut(Matrix* a, int r, int c, const Matrix* b);
void MatSetSubMatrix(Matrix* a, const Matrix* ridx, const Matrix* cidx, const Matrix* b);
void MatSetSubMatrix2(Matrix* a, int r1, int r2, int rstep, int c1, int c2, int cstep, const Matrix* b);
void MatSetVecSubMatrix(Matrix* a, const Matrix* idx, const Matrix* b);
void MatSetVecSubMatrix2(Matrix* a, int start, int end, int step, const Matrix* b);
void MatSetSubVec(Matrix* a, int start, const Matrix* b);
void MatSetBlockSubMatrix(Matrix* a, const Matrix* ridx, const Matrix* cidx, int bh, int bw, const Matrix* b);

// Converts a in place to the element kind that holds both its kind and `cls`.
void MatPromoteTo(Matrix* a, int cls);
// A temporary copy of b in element kind `cls` (b's kind must not be higher).
Matrix* MatConvertedCopy(const Matrix* b, int cls);
// The joint element kind of two kinds.
int MatJointKind(int a, int b);
