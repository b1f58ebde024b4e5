// Subscript operands of the matrix forms: popping ranges, turning Integers,
// Indexes, masks, ranges and `:` into position lists.
#pragma once
#include <vector>

#include "machine/machine.h"
#include "operators/operand.h"
#include "operators/submatrix.h"

// A range as it stood in the source: 1 to 3 Integer parts (a:, a:b, a:b:c).
struct RangeOperand {
  int count = 0;
  int part[3] = {0, 0, 0};
  Symbol* popped[3] = {nullptr, nullptr, nullptr};
  bool valid = true;  // every part an Integer and count in 1 ... 3

  // start, end and step of the series; `last` is the end of an open range.
  int start() const { return part[0]; }
  int end(int last) const { return count == 1 ? last : (count == 2 ? part[1] : part[2]); }
  int step(int last) const {
    if (count == 3) return part[1];
    int e = end(last);
    return e > part[0] ? 1 : (e < part[0] ? -1 : 0);
  }
  // Open (a:) or an ascending pair (a:b with a <= b): one contiguous cut.
  bool contiguous() const { return count == 1 || (count == 2 && part[0] <= part[1]); }
  void release() {
    for (int k = 0; k < count; ++k) release_operand(popped[k]);
  }
};

// Pops the parts of a range whose part count is the next inline operand.
inline RangeOperand pop_range(int count) {
  RangeOperand r;
  r.count = count;
  if (count < 0 || count > 3) {
    r.valid = false;
    r.count = 0;
    return r;
  }
  for (int k = count - 1; k >= 0; --k) r.popped[k] = pop();
  for (int k = 0; k < count; ++k) {
    require_set(r.popped[k]);
    if (r.popped[k]->cls != CLS_INTEGER)
      r.valid = false;
    else
      r.part[k] = r.popped[k]->u.i;
  }
  if (count == 0) r.valid = false;
  return r;
}

inline bool is_subscript_class(const Symbol* s) {
  return s->cls == CLS_INTEGER || s->cls == CLS_INDEX || s->cls == CLS_ARRAY;
}

// A temporary position list for an Integer, Index or mask subscript.
inline Matrix* position_list(const Symbol* s) {
  if (s->cls == CLS_INTEGER) return MatFillDef(1, 1, s->u.i);
  if (s->cls == CLS_ARRAY) return MatIndexOneElem(s->u.mat);
  return MatDup(s->u.mat);
}

// The positions of a range (`last` ends an open one), each raised by `shift`.
inline IndexList series_of(const RangeOperand& r, int last, long shift = 0) {
  return IndexList::Series(r.start() + shift, r.end(last) + shift, r.step(last));
}
inline IndexList all_positions(int n) { return IndexList::Series(1, n, 1); }
