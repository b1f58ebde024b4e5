// Element access: stores with growth and class promotion, reads, fills.
#include <cstring>

#include "classes/matrix.h"
#include "classes/matrix_internal.h"

// Indexed by storage family (0 real, 1 complex, 2 polynomial, 3 rational), giving the message used
// when a matrix's family is not the one a setter or getter needs.
static const char* const kNotClass[] = {MAT_MSG_NOT_REAL, MAT_MSG_NOT_COMPLEX, MAT_MSG_NOT_POLYNOMIAL,
                                        MAT_MSG_NOT_RATIONAL};

static std::string PolyDescribe(const Polynomial* p) {
  // Falls back to a fixed placeholder when no describe hook is installed, so building an error
  // context never calls a null hook.
  return g_mat_element_hooks.poly_describe ? g_mat_element_hooks.poly_describe(p) : std::string("(s^?)");
}
static std::string RatDescribe(const Rational* r) {
  return g_mat_element_hooks.rat_describe ? g_mat_element_hooks.rat_describe(r) : std::string("(s^?/s^?)");
}

// Growth of an (i, j) store: the matrix becomes max(rows, i) x max(cols, j).
static void GrowTo(Matrix* m, int i, int j) {
  // Only dimensions that are too small grow: storing (4,2) into a 2x3 matrix resizes it to 4x3,
  // while any store inside the current shape leaves it untouched.
  if (i > m->rows || j > m->cols) MatResize(m, i > m->rows ? i : m->rows, j > m->cols ? j : m->cols);
}

// Growth of a storage-order store of element k; false when the shape cannot
// grow, or not to a size a matrix can have.
static bool GrowVec(Matrix* m, int k) {
  // The count is rows*cols, so a k inside the current storage needs no growth.
  if (k <= MatCount(m)) return true;
  long rows, cols;
  // Row vectors and the 0x0 matrix grow along the row: storing k = 5 into a 1x3 matrix gives 1x5.
  if (m->rows == 1 || (m->rows == 0 && m->cols == 0)) {
    rows = 1;
    cols = k;
  } else if (m->cols == 1) {
    // A column vector grows down: storing k = 6 into a 4x1 matrix gives 6x1.
    rows = k;
    cols = 1;
  } else if (m->rows > 0 && m->cols > 0) {
    // Other matrices keep their column count and gain whole rows. For a 2x3 matrix and k = 8, rows
    // = (8 + 2) / 3 = 3, so it becomes 3x3 and element 8 is (3,2) in row-major storage. The sum is
    // taken in long so a k near INT_MAX cannot overflow.
    rows = (static_cast<long>(k) + m->cols - 1) / m->cols;
    cols = m->cols;
  } else {
    // Reached by an empty matrix with one nonzero dimension, such as 0x3 or 3x0, which has no
    // dimension to grow along.
    return false;
  }
  // The shape is checked in long before MatResize narrows it to int.
  if (!MatSizeFits(rows, cols)) return false;
  MatResize(m, static_cast<int>(rows), static_cast<int>(cols));
  return true;
}

// Checks shared by the (i, j) setters; `describe()` gives the context. A position
// the matrix cannot grow to is no suitable index either.
template <class Describe>
static void CheckSet(Matrix* m, int family, int i, int j, const char* function, Describe describe) {
  // The family test comes before any growth, so a store of the wrong element kind reports its
  // error with the matrix still unchanged.
  if (MatFamily(m->cls) != family) {
    MatFail(describe(), function, kNotClass[family], m);
  }
  // The size test uses the shape the store would produce, so an unreachable position is reported
  // before GrowTo runs. `describe` is called only on a failure, so the context text is built only
  // when an error is reported.
  if (i < 1 || j < 1 || !MatSizeFits(i > m->rows ? i : m->rows, j > m->cols ? j : m->cols)) {
    MatFail(describe(), function, OBJ_MSG_NOT_SUITABLE_INDEX, m);
  }
}

void MatSetValue(Matrix* m, int i, int j, double x) {
  auto ctx = [&] { return ObjContext("%s(%d,%d) = %g", MatCtx(m).c_str(), i, j, x); };
  CheckSet(m, 0, i, j, "MatSetValue()", ctx);
  // Growth happens only after both checks have passed.
  GrowTo(m, i, j);
  MatElem(m, i, j) = x;
}

void C_MatSetValue(Matrix* m, int i, int j, ComplexValue c) {
  auto ctx = [&] { return ObjContext("%s(%d,%d) = (%g,%g)", MatCtx(m).c_str(), i, j, c.re, c.im); };
  CheckSet(m, 1, i, j, "C_MatSetValue()", ctx);
  GrowTo(m, i, j);
  C_MatElem(m, i, j) = c;
}

void P_MatSetValue(Matrix* m, int i, int j, const Polynomial* p) {
  auto ctx = [&] { return ObjContext("%s(%d,%d) = %s", MatCtx(m).c_str(), i, j, PolyDescribe(p).c_str()); };
  CheckSet(m, 2, i, j, "P_MatSetValue()", ctx);
  GrowTo(m, i, j);
  // The offset is computed after GrowTo because GrowTo may change cols. Storage is row-major:
  // (2,3) in a 3x4 matrix is 1*4 + 2 = 6.
  long k = static_cast<long>(i - 1) * m->cols + (j - 1);
  // The element previously held in the slot is released, and the slot then receives its own copy
  // of p. The caller keeps p.
  g_mat_element_hooks.poly_release(m->poly[k]);
  m->poly[k] = MatHeldPoly(g_mat_element_hooks.poly_copy(p));
}

void R_MatSetValue(Matrix* m, int i, int j, const Rational* r) {
  auto ctx = [&] { return ObjContext("%s(%d,%d) = %s", MatCtx(m).c_str(), i, j, RatDescribe(r).c_str()); };
  CheckSet(m, 3, i, j, "R_MatSetValue()", ctx);
  GrowTo(m, i, j);
  long k = static_cast<long>(i - 1) * m->cols + (j - 1);
  g_mat_element_hooks.rat_release(m->rat[k]);
  m->rat[k] = MatHeldRat(g_mat_element_hooks.rat_copy(r));
}

// Unlike CheckSet, the growth happens inside the check: after it passes, storage holds at least k
// elements. k < 1 short-circuits before GrowVec is reached.
template <class Describe>
static void CheckSetVec(Matrix* m, int family, int k, const char* function, Describe describe) {
  if (MatFamily(m->cls) != family) {
    MatFail(describe(), function, kNotClass[family], m);
  }
  if (k < 1 || !GrowVec(m, k)) {
    MatFail(describe(), function, OBJ_MSG_NOT_SUITABLE_INDEX, m);
  }
}

void MatSetVecValue(Matrix* m, int k, double x) {
  auto ctx = [&] { return ObjContext("%s(%d) = %g", MatCtx(m).c_str(), k, x); };
  CheckSetVec(m, 0, k, "MatSetVecValue()", ctx);
  // k is 1-based, while storage is 0-based.
  m->real[k - 1] = x;
}

void C_MatSetVecValue(Matrix* m, int k, ComplexValue c) {
  auto ctx = [&] { return ObjContext("%s(%d) = (%g,%g)", MatCtx(m).c_str(), k, c.re, c.im); };
  CheckSetVec(m, 1, k, "C_MatSetVecValue()", ctx);
  m->comp[k - 1] = c;
}

void P_MatSetVecValue(Matrix* m, int k, const Polynomial* p) {
  auto ctx = [&] { return ObjContext("%s(%d) = %s", MatCtx(m).c_str(), k, PolyDescribe(p).c_str()); };
  CheckSetVec(m, 2, k, "P_MatSetVecValue()", ctx);
  g_mat_element_hooks.poly_release(m->poly[k - 1]);
  m->poly[k - 1] = MatHeldPoly(g_mat_element_hooks.poly_copy(p));
}

void R_MatSetVecValue(Matrix* m, int k, const Rational* r) {
  auto ctx = [&] { return ObjContext("%s(%d) = %s", MatCtx(m).c_str(), k, RatDescribe(r).c_str()); };
  CheckSetVec(m, 3, k, "R_MatSetVecValue()", ctx);
  g_mat_element_hooks.rat_release(m->rat[k - 1]);
  m->rat[k - 1] = MatHeldRat(g_mat_element_hooks.rat_copy(r));
}

// ---- class promotion on store ---------------------------------------------------

// Converts the whole matrix in place to the element class `target` (higher).
static void Promote(Matrix* m, int target) {
  // `target` must be above m's class. A complex target is reached only from real. A polynomial
  // target is reached from real or complex. Any other target is rational, reached from real,
  // complex or polynomial.
  Matrix* converted = nullptr;
  if (target == MAT_COMPLEX) {
    converted = MatRealToComp(m);
  } else if (MatIsPolyClass(target)) {
    converted = m->cls == MAT_REAL ? MatRealToPoly(m) : MatCompToPoly(m);
  } else {
    if (m->cls == MAT_REAL)
      converted = MatRealToRat(m);
    else if (m->cls == MAT_COMPLEX)
      converted = MatCompToRat(m);
    else
      converted = MatPolyToRat(m);
  }
  // The converted contents are moved into m, so the caller's Matrix pointer still names the
  // promoted matrix. The temporary is then undefined.
  MatMove(m, converted);
  MatUndef(converted);
}

// The class a real or complex value needs in m; promotes m when lower.
static void PromoteForNumber(Matrix* m, bool complex) {
  // Only a real matrix receiving a complex value is promoted. A real value never forces a
  // promotion. Polynomial and rational matrices are relabelled in StoreNumber instead.
  if (m->cls == MAT_REAL && complex) Promote(m, MAT_COMPLEX);
}

template <class Store>
static void StoreNumber(Matrix* m, ComplexValue c, bool complex, Store store) {
  PromoteForNumber(m, complex);
  const MatElementHooks& h = g_mat_element_hooks;
  // The family is read after the promotion and picks the element form: a plain number, or a
  // constant polynomial or rational.
  switch (MatFamily(m->cls)) {
    case 0: store(m, 0, c); break;
    case 1: store(m, 1, c); break;
    case 2: {
      // A complex constant turns a real-polynomial matrix into a complex-polynomial one by
      // relabelling only. The existing elements are kept as they are.
      if (complex && m->cls == MAT_POLY) m->cls = MAT_CPOLY;
      // Confirms the element hooks of the class are installed before poly_const is called through
      // them.
      MatRequireClass(m, m->cls, "MatSetValue()");
      // The setter stores its own copy of the temporary constant, so the temporary is released
      // right after.
      Polynomial* p = h.poly_const(c, complex);
      store(m, 2, p);
      h.poly_release(p);
      break;
    }
    default: {
      if (complex && m->cls == MAT_RAT) m->cls = MAT_CRAT;
      MatRequireClass(m, m->cls, "MatSetValue()");
      Rational* r = h.rat_const(c, complex);
      store(m, 3, r);
      h.rat_release(r);
      break;
    }
  }
}

namespace {
// Dispatches one store to the setter of the family, by (i, j) or by k.
struct AtIJ {
  // The int family argument is ignored. The overload is chosen by the type of the value.
  int i, j;
  void operator()(Matrix* m, int, ComplexValue c) const {
    // A matrix still real here received a real value, so only re is stored. Complex values were
    // promoted to MAT_COMPLEX beforehand.
    if (m->cls == MAT_REAL) MatSetValue(m, i, j, c.re); else C_MatSetValue(m, i, j, c);
  }
  void operator()(Matrix* m, int, const Polynomial* p) const { P_MatSetValue(m, i, j, p); }
  void operator()(Matrix* m, int, const Rational* r) const { R_MatSetValue(m, i, j, r); }
};
struct AtK {
  int k;
  void operator()(Matrix* m, int, ComplexValue c) const {
    if (m->cls == MAT_REAL) MatSetVecValue(m, k, c.re); else C_MatSetVecValue(m, k, c);
  }
  void operator()(Matrix* m, int, const Polynomial* p) const { P_MatSetVecValue(m, k, p); }
  void operator()(Matrix* m, int, const Rational* r) const { R_MatSetVecValue(m, k, r); }
};
}  // namespace

// A real value is passed as (x, 0) with complex = false: a complex matrix stores (x, 0), and a
// real matrix stays real.
void MatSetAnyValue(Matrix* m, int i, int j, double x) { StoreNumber(m, {x, 0.0}, false, AtIJ{i, j}); }
void MatSetAnyCompValue(Matrix* m, int i, int j, ComplexValue c) { StoreNumber(m, c, true, AtIJ{i, j}); }
void MatSetAnyVecValue(Matrix* m, int k, double x) { StoreNumber(m, {x, 0.0}, false, AtK{k}); }
void MatSetAnyVecCompValue(Matrix* m, int k, ComplexValue c) { StoreNumber(m, c, true, AtK{k}); }

template <class Store>
static void StorePoly(Matrix* m, const Polynomial* p, Store store) {
  // Real matrices become MAT_POLY and complex ones become MAT_CPOLY. Polynomial and rational
  // matrices are left as they are.
  if (m->cls <= MAT_COMPLEX) Promote(m, m->cls == MAT_COMPLEX ? MAT_CPOLY : MAT_POLY);
  // A rational matrix cannot hold a polynomial, so the polynomial is first turned into a rational
  // through the optional rat_from_poly hook. The hook is checked before use.
  if (MatIsRatClass(m->cls)) {
    MatRequireClass(m, m->cls, "MatSetValue()");
    if (!g_mat_element_hooks.rat_from_poly) MatFail("MatSetValue()", MAT_MSG_INCORRECT_CLASS, m);
    Rational* r = g_mat_element_hooks.rat_from_poly(p);
    // The cast selects the Rational overload of the store. The setter copies r, which is then
    // released here.
    store(m, 3, static_cast<const Rational*>(r));
    g_mat_element_hooks.rat_release(r);
    return;
  }
  store(m, 2, p);
}

template <class Store>
static void StoreRat(Matrix* m, const Rational* r, Store store) {
  // Classes holding complex values (complex and complex-polynomial) promote to MAT_CRAT. Real and
  // real-polynomial promote to MAT_RAT.
  if (!MatIsRatClass(m->cls)) Promote(m, m->cls == MAT_COMPLEX || m->cls == MAT_CPOLY ? MAT_CRAT : MAT_RAT);
  store(m, 3, r);
}

void MatSetAnyPolyValue(Matrix* m, int i, int j, const Polynomial* p) { StorePoly(m, p, AtIJ{i, j}); }
void MatSetAnyRatValue(Matrix* m, int i, int j, const Rational* r) { StoreRat(m, r, AtIJ{i, j}); }
void MatSetAnyVecPolyValue(Matrix* m, int k, const Polynomial* p) { StorePoly(m, p, AtK{k}); }
void MatSetAnyVecRatValue(Matrix* m, int k, const Rational* r) { StoreRat(m, r, AtK{k}); }

// ---- reads ------------------------------------------------------------------------

static long CheckGet(Matrix* m, int family, int i, int j, const char* class_function,
                     const char* index_function, const char* format) {
  // Reads never grow the matrix: the index must lie inside the current shape. A wrong family is
  // reported before a bad index.
  if (MatFamily(m->cls) != family) {
    MatFail(ObjContext(format, MatCtx(m).c_str(), i, j), class_function, kNotClass[family], m);
  }
  if (i < 1 || j < 1 || i > m->rows || j > m->cols) {
    MatFail(ObjContext(format, MatCtx(m).c_str(), i, j), index_function, OBJ_MSG_NOT_SUITABLE_INDEX, m);
  }
  // Row-major 0-based offset, as used by the setters.
  return static_cast<long>(i - 1) * m->cols + (j - 1);
}

static long CheckGetVec(Matrix* m, int family, int k, const char* class_function,
                        const char* index_function) {
  if (MatFamily(m->cls) != family) {
    MatFail(ObjContext("%s(%d)", MatCtx(m).c_str(), k), class_function, kNotClass[family], m);
  }
  // k runs from 1 to rows*cols in storage order.
  if (k < 1 || k > MatCount(m)) {
    MatFail(ObjContext("%s(%d)", MatCtx(m).c_str(), k), index_function, OBJ_MSG_NOT_SUITABLE_INDEX, m);
  }
  return k - 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// The returned pointer addresses m's storage array directly, so writing through it changes the
// element.
double* MatGetPtr(Matrix* m, int i, int j) {
  return m->real + CheckGet(m, 0, i, j, "MatGetPrt()", "MatGetPtr()", "%s(%d,%d)");
}
ComplexValue* C_MatGetPtr(Matrix* m, int i, int j) {
  return m->comp + CheckGet(m, 1, i, j, "C_MatGetPtr()", "C_MatGetPtr()", "%s(%d,%d)");
}
Polynomial** P_MatGetPtr(Matrix* m, int i, int j) {
  return m->poly + CheckGet(m, 2, i, j, "P_MatGetPtr()", "P_MatGetPtr()", "%s(%d,%d)");
}
Rational** R_MatGetPtr(Matrix* m, int i, int j) {
  return m->rat + CheckGet(m, 3, i, j, "R_MatGetPtr()", "R_MatGetPtr()", "%s(%d, %d)");
}
#pragma GCC diagnostic pop

double* MatGetVecPtr(Matrix* m, int k) { return m->real + CheckGetVec(m, 0, k, "MatGetVecPrt()", "MatGetVecPtr()"); }
ComplexValue* C_MatGetVecPtr(Matrix* m, int k) {
  return m->comp + CheckGetVec(m, 1, k, "C_MatGetVecPtr()", "C_MatGetVecPtr()");
}
Polynomial** P_MatGetVecPtr(Matrix* m, int k) {
  return m->poly + CheckGetVec(m, 2, k, "P_MatGetVecPtr()", "P_MatGetVecPtr()");
}
Rational** R_MatGetVecPtr(Matrix* m, int k) {
  return m->rat + CheckGetVec(m, 3, k, "R_MatGetVecPtr()", "R_MatGetVecPtr()");
}
// Only real and complex have by-value getters. Polynomial and rational elements are reached
// through their pointer getters.
double MatGetValue(Matrix* m, int i, int j) { return *MatGetPtr(m, i, j); }
double MatGetVecValue(Matrix* m, int k) { return *MatGetVecPtr(m, k); }
ComplexValue C_MatGetValue(Matrix* m, int i, int j) { return *C_MatGetPtr(m, i, j); }
ComplexValue C_MatGetVecValue(Matrix* m, int k) { return *C_MatGetVecPtr(m, k); }

// ---- fills ------------------------------------------------------------------------

void MatFillValue(Matrix* m, double x) {
  // The class must match exactly. The polynomial and rational fills accept both their real and
  // complex classes.
  if (m->cls != MAT_REAL) {
    MatFail(ObjContext("fill(%s, %g)", MatCtx(m).c_str(), x), "MatFillValue()", MAT_MSG_NOT_REAL, m);
  }
  // On an empty matrix the loop does nothing.
  for (long k = 0, n = MatCount(m); k < n; ++k) m->real[k] = x;
}

void C_MatFillValue(Matrix* m, ComplexValue c) {
  if (m->cls != MAT_COMPLEX) {
    MatFail(ObjContext("fill(%s, (%g,%g))", MatCtx(m).c_str(), c.re, c.im), "C_MatFillValue()", MAT_MSG_NOT_COMPLEX, m);
  }
  for (long k = 0, n = MatCount(m); k < n; ++k) m->comp[k] = c;
}

void P_MatFillValue(Matrix* m, const Polynomial* p) {
  if (!MatIsPolyClass(m->cls)) {
    MatFail(ObjContext("fill(%s, %s)", MatCtx(m).c_str(), PolyDescribe(p).c_str()), "P_MatFillValue()",
            MAT_MSG_NOT_POLYNOMIAL, m);
  }
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    // Each element is released and replaced by a separate copy of p, so elements can later be
    // released independently.
    g_mat_element_hooks.poly_release(m->poly[k]);
    m->poly[k] = MatHeldPoly(g_mat_element_hooks.poly_copy(p));
  }
}

void R_MatFillValue(Matrix* m, const Rational* r) {
  if (!MatIsRatClass(m->cls)) {
    MatFail(ObjContext("fill(%s, %s)", MatCtx(m).c_str(), RatDescribe(r).c_str()), "R_MatFillValue()",
            MAT_MSG_NOT_RATIONAL, m);
  }
  for (long k = 0, n = MatCount(m); k < n; ++k) {
    g_mat_element_hooks.rat_release(m->rat[k]);
    m->rat[k] = MatHeldRat(g_mat_element_hooks.rat_copy(r));
  }
}

void MatSetVar(Matrix* m, const char* variable) {
  const MatElementHooks& h = g_mat_element_hooks;
  long n = MatCount(m);
  // Only polynomial and rational matrices with the matching hook installed are changed. Other
  // classes, or a missing hook, leave m untouched without failing.
  if (MatIsPolyClass(m->cls) && h.poly_set_var)
    for (long k = 0; k < n; ++k) h.poly_set_var(m->poly[k], variable);
  else if (MatIsRatClass(m->cls) && h.rat_set_var)
    for (long k = 0; k < n; ++k) h.rat_set_var(m->rat[k], variable);
}
