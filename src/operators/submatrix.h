// Sub-matrix primitives: extraction by positions, rows, columns and blocks,
// the stores of sub-assignment with growth and deletion, concatenation and
// series. Positions count from 1; an index list is a real row vector whose
// elements are rounded to the nearest integer (halves away from zero).
#pragma once
#include <string>
#include <vector>

#include "classes/matrix.h"

// The series start, start + step, ... up to end (1 x n real; 1 x 0 when the step points away).
Matrix* MakeSeries(double start, double end, double step);

// The positions a primitive receives: the elements of an index matrix, or a
// series of Integer positions that MakeSeries would build. A series is built
// only after the primitive's checks have passed on its first and last
// position and its length, so a range reaching far outside a matrix costs
// neither time nor storage; its messages describe it as the 1 x n matrix it stands for.
class IndexList {
 public:
  IndexList(const Matrix* index) : index_(index) {}  // NOLINT(google-explicit-constructor)
  // start, start + step, ... toward end; the step's sign must point to end (else none), 0 gives one.
  static IndexList Series(long start, long end, long step);
  // Positions computed by a primitive.
  static IndexList Listed(std::vector<long> positions);

  long size() const;  // number of positions
  // Smallest and largest position (rounded as listed); size() > 0.
  long min() const;
  long max() const;
  // The operand text of a message line: "%s(%dx%d)".
  std::string Describe() const;
  const Matrix* index() const { return index_; }  // none for a series or computed positions
  // Every position, in order (a series must be known to be short).
  std::vector<long> Build() const;

 private:
  IndexList() = default;
  const Matrix* index_ = nullptr;
  bool series_ = false;
  long first_ = 0, step_ = 0, count_ = 0;
  std::vector<long> listed_;
};

// Rows r1..r2 and columns c1..c2 (wider arguments, so that a computed block
// position is judged as it is instead of after wrapping).
Matrix* MatCut(const Matrix* a, long r1, long c1, long r2, long c2);
Matrix* MatGetVecSubMatrix(const Matrix* a, const IndexList& idx);
Matrix* MatGetSubMatrix(const Matrix* a, const IndexList& ridx, const IndexList& cidx);
Matrix* MatGetBlockSubMatrix(const Matrix* a, const IndexList& ridx, const IndexList& cidx, int bh, int bw);
Matrix* MatIndexOneElem(const Matrix* mask);
Matrix* MatComplementIndex(const Matrix* idx, int lo, int hi);

Matrix* MatCatRow(const Matrix* a, const Matrix* b);     // [a, b]
Matrix* MatCatColumn(const Matrix* a, const Matrix* b);  // [[a][b]]
Matrix* MatRealAndImag(const Matrix* re, const Matrix* im);

// Stores into A in place (A grows; an empty B deletes where allowed).
void MatPut(Matrix* a, long r, long c, const Matrix* b);
void MatSetSubMatrix(Matrix* a, const IndexList& ridx, const IndexList& cidx, const Matrix* b);
void MatSetSubMatrix2(Matrix* a, long r1, long r2, long rstep, long c1, long c2, long cstep, const Matrix* b);
void MatSetVecSubMatrix(Matrix* a, const IndexList& idx, const Matrix* b);
void MatSetVecSubMatrix2(Matrix* a, long start, long end, long step, const Matrix* b);
void MatSetSubVec(Matrix* a, int start, const Matrix* b);
void MatSetBlockSubMatrix(Matrix* a, const IndexList& ridx, const IndexList& cidx, int bh, int bw,
                          const Matrix* b);

// Converts a in place to the element kind that holds both its kind and `cls`.
void MatPromoteTo(Matrix* a, int cls);
// A temporary copy of b in element kind `cls` (b's kind must not be higher).
Matrix* MatConvertedCopy(const Matrix* b, int cls);
// The joint element kind of two kinds.
int MatJointKind(int a, int b);
