// Record wrappers of the eigenvalue, Schur, Hessenberg, balancing and QZ
// kernels. Kernels run on working copies held in matrix records, so a failure
// leaves the operands as they were and the copies go with the statement's
// other temporaries.
#include "operators/matrix_eigen.h"

#include <cstdio>
#include <string>

#include "classes/matrix_internal.h"
#include "numerics/eigen_qz.h"
#include "numerics/eigen_values.h"
#include "numerics/eigen_vectors.h"
#include "numerics/kernel_types.h"

namespace {

// The builtin forms the context line, the wrapper name reports operand checks, and the real or
// complex kernel name reports kernel failures; eigvec reports under the eig kernel names because
// it runs that kernel.
struct EigenCall {
  const char* builtin;   // as the user wrote it: "eig"
  const char* wrapper;   // "MatEig()"
  const char* real;      // kernel names for the reports of the kernels
  const char* complex;
};

constexpr EigenCall kBalance{"balance", "MatBalance()", "Mat_Balance()", "C_Mat_Balance()"};
constexpr EigenCall kHessenberg{"hess", "MatHessenberg()", "Mat_Hessenberg()", "C_Mat_Hessenberg()"};
constexpr EigenCall kSchur{"schur", "MatSchur()", "Mat_Schur()", "C_Mat_Schur()"};
constexpr EigenCall kEig{"eig", "MatEig()", "Mat_Eig()", "C_Mat_Eig()"};
constexpr EigenCall kEigVal{"eigval", "MatEigVal()", "Mat_EigVal()", "C_Mat_EigVal()"};
constexpr EigenCall kEigVec{"eigvec", "MatEigVec()", "Mat_Eig()", "C_Mat_Eig()"};

// Reports with a context such as eig(m(3x3)), under the given function name and the text of the
// status.
[[noreturn]] void Fail(const EigenCall& call, const char* function, KernelStatus status, const Matrix* a) {
  MatFail(ObjContext("%s(%s)", call.builtin, MatCtx(a).c_str()), function, KernelStatusText(status), a);
}

// The wrapper checks, in order; true when the operand is complex storage that
// must go through the complex kernel (imaginary parts not all zero, or
// `always_complex`).
bool CheckOperand(const EigenCall& call, const Matrix* a, bool always_complex) {
  // Checks run empty, then square, then kind; complex storage whose imaginary parts are all 0
  // returns false and is solved from its real parts unless always_complex is set.
  if (MatIsEmpty(a)) Fail(call, call.wrapper, KERNEL_ZERO_SIZE, a);
  if (a->rows != a->cols) Fail(call, call.wrapper, KERNEL_NOT_SQUARE, a);
  if (a->cls != MAT_REAL && a->cls != MAT_COMPLEX) Fail(call, call.wrapper, KERNEL_NOT_REAL_NOR_COMPLEX, a);
  if (a->cls == MAT_REAL) return false;
  if (always_complex) return true;
  for (long k = 0, count = MatCount(a); k < count; ++k)
    if (a->comp[k].im != 0.0) return true;
  return false;
}

// A real working copy of a (of its real parts for complex storage).
Matrix* RealCopy(const Matrix* a) {
  // Callers reach this with complex storage only when every imaginary part is 0, so the real parts
  // carry all the values.
  Matrix* c = MatDef("", a->rows, a->cols);
  if (a->cls == MAT_REAL)
    for (long k = 0, count = MatCount(a); k < count; ++k) c->real[k] = a->real[k];
  else
    for (long k = 0, count = MatCount(a); k < count; ++k) c->real[k] = a->comp[k].re;
  return c;
}

Matrix* ComplexCopy(const Matrix* a) {
  Matrix* c = C_MatDef("", a->rows, a->cols);
  for (long k = 0, count = MatCount(a); k < count; ++k) c->comp[k] = a->comp[k];
  return c;
}

// Releases m and returns its complex widening, so the caller must replace its pointer with the
// result.
Matrix* ToComplex(Matrix* m) {
  Matrix* c = C_MatDef("", m->rows, m->cols);
  for (long k = 0, count = MatCount(m); k < count; ++k) c->comp[k] = {m->real[k], 0.0};
  MatUndef(m);
  return c;
}

inline CplxElem* Elems(Matrix* m) { return reinterpret_cast<CplxElem*>(m->comp); }

// Prints one stderr line for each zero division the complex kernel counted.
void ReportZeroDivisions(int count) {
  for (int k = 0; k < count; ++k) fputs("cdiv() in c_eigen :  [Zero division]\n", stderr);
}

// Eigenvalues and, when `vectors` is given, eigenvectors.
void Eigen(const EigenCall& call, const Matrix* a, Matrix** values, Matrix** vectors) {
  const bool complex = CheckOperand(call, a, false);
  const int n = a->rows;
  // n is checked against KERNEL_WORK_MAX before anything is allocated, and is reported under the
  // kernel that would run.
  if (n > KERNEL_WORK_MAX) Fail(call, complex ? call.complex : call.real, KERNEL_TOO_LARGE, a);
  Matrix* lambda = C_MatDef("", n, 1);
  Matrix* v = vectors ? C_MatDef("", n, n) : nullptr;
  KernelStatus status;
  int zero_divisions = 0;
  if (complex) {
    // The kernel works on the copy h, which is released right after, so a is left unchanged.
    Matrix* h = ComplexCopy(a);
    status = vectors ? C_Mat_Eig(Elems(h), n, Elems(lambda), Elems(v), &zero_divisions)
                     : C_Mat_EigVal(Elems(h), n, n, Elems(lambda), nullptr, &zero_divisions);
    MatUndef(h);
  } else {
    Matrix* h = RealCopy(a);
    if (vectors) {
      // Mat_Eig takes an n x n scratch z and Mat_EigVal takes a work matrix; each is released as
      // soon as the kernel returns.
      Matrix* z = MatDef("", n, n);
      status = Mat_Eig(h->real, n, z->real, Elems(lambda), Elems(v));
      MatUndef(z);
    } else {
      Matrix* work = MatDef("", n, n);
      status = Mat_EigVal(h->real, n, n, Elems(lambda), work->real);
      MatUndef(work);
    }
    MatUndef(h);
  }
  // Zero divisions are printed before the status check, so they appear even when the kernel fails.
  ReportZeroDivisions(zero_divisions);
  // On failure both outputs are released before the report, so the caller receives neither.
  if (status != KERNEL_OK) {
    MatUndef(lambda);
    if (v) MatUndef(v);
    Fail(call, complex ? call.complex : call.real, status, a);
  }
  *values = lambda;
  if (vectors) *vectors = v;
}

}  // namespace

void MatBalance(const Matrix* a, Matrix** t, Matrix** b) {
  const bool complex = CheckOperand(kBalance, a, false);
  const int n = a->rows;
  if (n > KERNEL_WORK_MAX) Fail(kBalance, complex ? kBalance.complex : kBalance.real, KERNEL_TOO_LARGE, a);
  // The scale factors live on the stack, sized KERNEL_WORK_MAX, which is why n is checked first.
  double scale[KERNEL_WORK_MAX];
  Matrix* B;
  if (complex) {
    B = ComplexCopy(a);
    C_Mat_Balance(Elems(B), n, scale);
  } else {
    B = RealCopy(a);
    Mat_Balance(B->real, n, scale);
    // Complex storage balanced in real arithmetic is widened back so that B has a's kind.
    if (a->cls == MAT_COMPLEX) B = ToComplex(B);
  }
  Matrix* T = MatDef("", n, n);
  // T is the diagonal of scale factors, zero elsewhere: scale {1, 4} gives [1 0; 0 4].
  for (long k = 0, count = MatCount(T); k < count; ++k) T->real[k] = 0.0;
  for (int i = 0; i < n; ++i) T->real[static_cast<long>(i) * n + i] = scale[i];
  *t = T;
  *b = B;
}

void MatHessenberg(const Matrix* a, Matrix** q, Matrix** h) {
  // always_complex sends every complex-stored operand through the complex kernel, even when its
  // imaginary parts are zero.
  const bool complex = CheckOperand(kHessenberg, a, true);
  const int n = a->rows;
  if (n > KERNEL_WORK_MAX) Fail(kHessenberg, complex ? kHessenberg.complex : kHessenberg.real, KERNEL_TOO_LARGE, a);
  if (complex) {
    Matrix* H = ComplexCopy(a);
    Matrix* Q = C_MatDef("", n, n);
    C_Mat_Hessenberg(Elems(H), n, Elems(Q));
    *q = Q;
    *h = H;
  } else {
    Matrix* H = RealCopy(a);
    Matrix* Q = MatDef("", n, n);
    Mat_Hessenberg(H->real, n, Q->real);
    *q = Q;
    *h = H;
  }
}

void MatSchur(const Matrix* a, Matrix** u, Matrix** t) {
  const bool complex = CheckOperand(kSchur, a, true);
  const int n = a->rows;
  if (n > KERNEL_WORK_MAX) Fail(kSchur, complex ? kSchur.complex : kSchur.real, KERNEL_TOO_LARGE, a);
  KernelStatus status;
  Matrix *T, *U;
  int zero_divisions = 0;
  if (complex) {
    T = ComplexCopy(a);
    U = C_MatDef("", n, n);
    status = C_Mat_Schur(Elems(T), n, Elems(U), &zero_divisions);
  } else {
    T = RealCopy(a);
    U = MatDef("", n, n);
    status = Mat_Schur(T->real, n, U->real);
  }
  ReportZeroDivisions(zero_divisions);
  // A failed Schur releases both working records before reporting.
  if (status != KERNEL_OK) {
    MatUndef(T);
    MatUndef(U);
    Fail(kSchur, complex ? kSchur.complex : kSchur.real, status, a);
  }
  *u = U;
  *t = T;
}

void MatEig(const Matrix* a, Matrix** values, Matrix** vectors) { Eigen(kEig, a, values, vectors); }

Matrix* MatEigVal(const Matrix* a) {
  Matrix* values;
  Eigen(kEigVal, a, &values, nullptr);
  return values;
}

Matrix* MatEigVec(const Matrix* a) {
  Matrix *values, *vectors;
  Eigen(kEigVec, a, &values, &vectors);
  // Only the vectors are returned; the values computed alongside them are released.
  MatUndef(values);
  return vectors;
}

// ---- generalized problem --------------------------------------------------------

namespace {

struct PencilCall {
  const char* builtin;          // "qz"
  const char* wrapper;          // "MatQZ()"
  const char* real;             // "Mat_QZ()"
  const char* complex;          // "C_Mat_QZ()"
  bool kernel_context_one;      // qz's kernel messages name the first operand only
};

constexpr PencilCall kQZ{"qz", "MatQZ()", "Mat_QZ()", "C_Mat_QZ()", true};
constexpr PencilCall kGEig{"eig", "MatGEig()", "Mat_GEig()", "C_Mat_GEig()", false};
constexpr PencilCall kGEigVal{"eigval", "MatGEigVal()", "Mat_GEigVal()", "C_Mat_GEigVal()", false};
constexpr PencilCall kGEigVec{"eigvec", "MatGEigVec()", "Mat_GEig()", "C_Mat_GEig()", false};

// Operand-check reports name both matrices and use the wrapper name.
[[noreturn]] void PencilFail(const PencilCall& call, const char* message, const Matrix* a, const Matrix* b) {
  MatFail(ObjContext("%s(%s, %s)", call.builtin, MatCtx(a).c_str(), MatCtx(b).c_str()), call.wrapper, message, a, b);
}

// Kernel reports use the kernel name; the complex context puts a space after the comma, while the
// real one names only a when kernel_context_one is set, or else the pair with no space.
[[noreturn]] void PencilKernelFail(const PencilCall& call, bool complex, const char* message, const Matrix* a,
                                   const Matrix* b) {
  const char* function = complex ? call.complex : call.real;
  if (complex)
    MatFail(ObjContext("%s(%s, %s)", call.builtin, MatCtx(a).c_str(), MatCtx(b).c_str()), function, message, a, b);
  if (call.kernel_context_one) MatFail(ObjContext("%s(%s)", call.builtin, MatCtx(a).c_str()), function, message, a, b);
  MatFail(ObjContext("%s(%s,%s)", call.builtin, MatCtx(a).c_str(), MatCtx(b).c_str()), function, message, a, b);
}

bool HasImaginary(const Matrix* m) {
  if (m->cls != MAT_COMPLEX) return false;
  for (long k = 0, count = MatCount(m); k < count; ++k)
    if (m->comp[k].im != 0.0) return true;
  return false;
}

// Always a fresh complex record: a copy of complex storage or a widened real matrix.
Matrix* ComplexOf(const Matrix* m) {
  if (m->cls == MAT_COMPLEX) return ComplexCopy(m);
  Matrix* c = C_MatDef("", m->rows, m->cols);
  for (long k = 0, count = MatCount(m); k < count; ++k) c->comp[k] = {m->real[k], 0.0};
  return c;
}

struct PencilResult {
  Matrix *aa = nullptr, *bb = nullptr, *q = nullptr, *z = nullptr, *values = nullptr, *vectors = nullptr;
};

// The checks, then the real or complex kernel. `vectors` asks for V; `forms`
// for AA, BB, Q and Z (otherwise released here).
PencilResult Pencil(const PencilCall& call, const Matrix* a, const Matrix* b, bool vectors, bool forms) {
  // Checks run emptiness, squareness, equal order, then kind, each reported with both operands.
  if (MatIsEmpty(a) || MatIsEmpty(b)) PencilFail(call, KernelStatusText(KERNEL_ZERO_SIZE), a, b);
  if (a->rows != a->cols || b->rows != b->cols) PencilFail(call, "Not square matrices", a, b);
  if (a->rows != b->rows) PencilFail(call, MAT_MSG_NOT_SAME_SIZE, a, b);
  if ((a->cls != MAT_REAL && a->cls != MAT_COMPLEX) || (b->cls != MAT_REAL && b->cls != MAT_COMPLEX))
    PencilFail(call, KernelStatusText(KERNEL_NOT_REAL_NOR_COMPLEX), a, b);
  const int n = a->rows;
  // any_complex follows storage and complex follows nonzero imaginary parts, so complex storage
  // holding only real values runs the real kernel and has its forms widened afterwards.
  const bool any_complex = a->cls == MAT_COMPLEX || b->cls == MAT_COMPLEX;
  const bool complex = HasImaginary(a) || HasImaginary(b);
  if (n > KERNEL_WORK_MAX) PencilKernelFail(call, complex, KernelStatusText(KERNEL_TOO_LARGE), a, b);

  PencilResult res;
  res.values = C_MatDef("", n, 1);
  if (vectors) res.vectors = C_MatDef("", n, n);
  CplxElem* v = vectors ? Elems(res.vectors) : nullptr;
  KernelStatus status;
  bool vectors_failed = false;
  if (complex) {
    Matrix* A0 = ComplexOf(a);
    Matrix* B0 = ComplexOf(b);
    // The kernel works on aa and bb; unmodified complex copies A0 and B0 are passed alongside and
    // released after the call.
    res.aa = ComplexCopy(A0);
    res.bb = ComplexCopy(B0);
    res.q = C_MatDef("", n, n);
    res.z = C_MatDef("", n, n);
    status = C_Mat_QZ(Elems(res.aa), Elems(res.bb), n, Elems(res.q), Elems(res.z), Elems(res.values), Elems(A0),
                      Elems(B0), v, &vectors_failed);
    MatUndef(A0);
    MatUndef(B0);
  } else {
    res.aa = RealCopy(a);
    res.bb = RealCopy(b);
    res.q = MatDef("", n, n);
    res.z = MatDef("", n, n);
    // The real kernel gets a 3n x n work matrix only when vectors are requested.
    Matrix* work = vectors ? MatDef("", 3 * n, n) : nullptr;
    status = Mat_QZ(res.aa->real, res.bb->real, n, res.q->real, res.z->real, Elems(res.values), v,
                    work ? work->real : nullptr);
    if (work) MatUndef(work);
    // Forms are widened only on success; values are complex in both paths.
    if (status == KERNEL_OK && any_complex) {
      res.aa = ToComplex(res.aa);
      res.bb = ToComplex(res.bb);
      res.q = ToComplex(res.q);
      res.z = ToComplex(res.z);
    }
  }
  // The four forms are released on failure or when not requested, and their fields are reset to
  // nullptr.
  if (status != KERNEL_OK || !forms) {
    for (Matrix* m : {res.aa, res.bb, res.q, res.z}) MatUndef(m);
    res.aa = res.bb = res.q = res.z = nullptr;
  }
  if (status != KERNEL_OK) {
    MatUndef(res.values);
    if (res.vectors) MatUndef(res.vectors);
    const char* message = KernelStatusText(status);
    // A complex non-convergence says whether the value stage or the vector stage failed, from the
    // flag the kernel sets.
    if (complex && status == KERNEL_NO_CONVERGENCE)
      message = vectors_failed ? "Solution(vector) will not converge" : "Solution(value) will not converge";
    PencilKernelFail(call, complex, message, a, b);
  }
  return res;
}

}  // namespace

void MatQZ(const Matrix* a, const Matrix* b, Matrix** aa, Matrix** bb, Matrix** q, Matrix** z, Matrix** v) {
  PencilResult r = Pencil(kQZ, a, b, true, true);
  // qz returns the forms and vectors; the eigenvalues are released.
  MatUndef(r.values);
  *aa = r.aa;
  *bb = r.bb;
  *q = r.q;
  *z = r.z;
  *v = r.vectors;
}

void MatGEig(const Matrix* a, const Matrix* b, Matrix** values, Matrix** vectors) {
  PencilResult r = Pencil(kGEig, a, b, true, false);
  *values = r.values;
  *vectors = r.vectors;
}

// Values only: no vectors are computed, and Pencil releases the forms itself.
Matrix* MatGEigVal(const Matrix* a, const Matrix* b) { return Pencil(kGEigVal, a, b, false, false).values; }

Matrix* MatGEigVec(const Matrix* a, const Matrix* b) {
  PencilResult r = Pencil(kGEigVec, a, b, true, false);
  MatUndef(r.values);
  return r.vectors;
}
