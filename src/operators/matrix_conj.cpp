// Element conjugation of a matrix record, the matrix form of `conj`.
#include "classes/matrix.h"
#include "classes/matrix_internal.h"

Matrix* MatConj(const Matrix* m);

// Real elements are their own conjugates, so a real matrix is copied.
// Polynomial and rational elements would have their coefficients conjugated;
// until those kinds have element arithmetic they are refused like every other
// matrix operation on them.
Matrix* MatConj(const Matrix* m) {
  switch (m->cls) {
    case MAT_REAL:
      return MatDup(m);
    case MAT_COMPLEX: {
      Matrix* r = C_MatDef("", m->rows, m->cols);
      for (long k = 0, n = MatCount(m); k < n; ++k) r->comp[k] = {m->comp[k].re, -m->comp[k].im};
      return r;
    }
    default:
      MatFail(ObjContext("conj(%s)", MatCtx(m).c_str()), "MatConj()", MAT_MSG_INCORRECT_CLASS, m);
  }
}
