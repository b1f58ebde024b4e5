// Simulation builtins: Ode, OdeAuto, Ode45, Ode45Auto over the integration
// kernels (numerics/ode.h), with the user's derivative function f and link
// function g called back through the machine; rngkut4 and rkf45 (one step);
// OdeXY (the history saved so far) and OdeStop.
//
// f and g are user functions of the result form: dx = f(t, x, u), u = g(t, x).
#include <cmath>
#include <cstdio>
#include <vector>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "classes/matrix_internal.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "numerics/ode.h"

namespace {

int ODE_RUNNING = 0;  // 0 idle, 1 during an integration
int ODE_STOP = 0;     // set by OdeStop

// The history of the running integration, for OdeXY.
struct HistoryView {
  int n = 0, m = 0;
  bool complex = false;
  const OdeHistory<double>* real = nullptr;
  const OdeHistory<CplxElem>* comp = nullptr;
  int count() const { return complex ? (comp ? comp->count : 0) : (real ? real->count : 0); }
  double time(int k) const { return complex ? comp->t[static_cast<size_t>(k)] : real->t[static_cast<size_t>(k)]; }
};
HistoryView g_history;

bool is_function(const Symbol* s) { return s->type == FUNCTION || s->type == PROCEDURE; }

// The declared class of parameter k (0-based) of f.
const Symbol* parameter(const Symbol* f, int k) {
  const Symbol* p = f->u.func ? f->u.func->locals_first : nullptr;
  if (p) p = p->next;  // after the argument count
  for (int i = 0; p && i < k; ++i) p = p->next;
  return p;
}

// Checks the declaration of f (3 parameters: Real, Matrix, Matrix) or g (2:
// Real, Matrix), both of the result form.
void check_declaration(Symbol* fn, int parameters) {
  const FuncRec* rec = fn->u.func;
  if (!rec || rec->nparams != parameters) execerror_symbols("Incorrect number of arguments", fn);
  for (int k = 0; k < parameters; ++k) {
    const Symbol* p = parameter(fn, k);
    const bool ok = p && (k == 0 ? p->cls == CLS_REAL : is_matrix_class(p->cls));
    if (!ok) execerror_symbols("Confliction of the argument class", fn);
  }
}

template <class T>
Matrix* column(const T* v, int rows, bool complex, const char* name) {
  Matrix* m = complex ? C_MatDef(name, rows, rows > 0 ? 1 : 0) : MatDef(name, rows, rows > 0 ? 1 : 0);
  for (int i = 0; i < rows; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      m->real[i] = v[i];
    } else {
      m->comp[i] = v[i];
    }
  }
  return m;
}

Symbol* matrix_symbol(Matrix* m) {
  SymbolValue v{};
  v.mat = m;
  return new_value(CLS_MATRIX, v);
}

// The user function calls of one integration.
template <class T>
struct UserSystem : OdeSystem<T> {
  Symbol* f = nullptr;
  Symbol* g = nullptr;
  bool complex = std::is_same_v<T, CplxElem>;

  // Calls fn(t, x[, u]); returns its Matrix result (a temporary the caller releases).
  Symbol* call(Symbol* fn, double t, const T* x, const T* u, bool with_u) {
    // The call's own markers shield what is older than it (the builtin's
    // arguments among them) from the sweeps inside fn.
    push(new_real(t));
    push(matrix_symbol(column(x, this->n, complex, "x")));
    if (with_u) push(matrix_symbol(column(u, this->m, complex, "u")));
    call_function(fn, with_u ? 3 : 2, true);
    Symbol* r = pop();
    if (!is_matrix_class(r->cls) || !r->u.obj) {
      release_operand(r);
      execerror_symbols("Not appropriate class", fn);
    }
    return r;
  }

  // Copies a column result into out when it has `rows` rows.
  bool take(Symbol* r, int rows, T* out) {
    const Matrix* m = r->u.mat;
    const bool fits = m->rows == rows && (rows == 0 || m->cols >= 1) &&
                      (m->cls == MAT_REAL || m->cls == MAT_COMPLEX);
    if (fits) {
      for (int i = 0; i < rows; ++i) {
        const long at = static_cast<long>(i) * m->cols;
        if constexpr (std::is_same_v<T, double>) {
          out[i] = m->cls == MAT_REAL ? m->real[at] : m->comp[at].re;
        } else {
          out[i] = m->cls == MAT_REAL ? CplxElem{m->real[at], 0.0} : m->comp[at];
        }
      }
    }
    release_operand(r);
    return fits;
  }

  bool derivative(double t, const T* x, const T* u, T* dx) override {
    return take(call(f, t, x, u, true), this->n, dx);
  }
  void link(double t, const T* x, T* u) override {
    if (!take(call(g, t, x, nullptr, false), this->m, u)) execerror_symbols("Size of u is incorrect", g);
  }
  bool stopped() override { return ODE_STOP != 0; }
  void message(const char* text) override {
    fputs(text, stderr);
    fflush(stderr);
  }
};

// The number of rows of g's result at (t0, x0), with no history yet.
template <class T>
int link_rows(UserSystem<T>& sys, double t0, const T* x0) {
  Symbol* r = sys.call(sys.g, t0, x0, nullptr, false);
  const int rows = r->u.mat->rows;
  release_operand(r);
  return rows;
}

// The arguments of one integration builtin.
struct OdeArgs {
  double t0 = 0, t1 = 0;
  const Matrix* x0 = nullptr;
  const char* x0_name = "";
  Symbol* f = nullptr;
  Symbol* g = nullptr;
  double h = 0.04, dtsav = 0.001, eps = 1e-6, dtmin = 0, dtmax = 0;
};

// Ode/Ode45 (adaptive false): t0, t1, x0, f [, g [, h [, dtsav]]]; the Auto
// forms: t0, t1, x0, f [, g [, eps [, dtsav [, dtmin [, dtmax]]]]]. False when
// the arguments do not suit.
bool parse(int n, StackCell* a, bool adaptive, OdeArgs* o) {
  if (n < 4 || n > (adaptive ? 9 : 7)) return false;
  if (!bi_is_number(a[0].sym) || !bi_is_number(a[1].sym) || !bi_is_matrix(a[2].sym) || !is_function(a[3].sym))
    return false;
  o->t0 = bi_number(a[0].sym);
  o->t1 = bi_number(a[1].sym);
  o->x0 = a[2].sym->u.mat;
  o->x0_name = a[2].sym->name.c_str();
  o->f = a[3].sym;
  if (n > 4) {
    Symbol* g = a[4].sym;
    if (is_function(g)) {
      if (g->type != o->f->type) return false;
      o->g = g;
    } else if (bi_class(g) != CLS_STRING) {
      return false;
    }
  }
  for (int k = 5; k < n; ++k)
    if (!bi_is_number(a[k].sym)) return false;
  o->dtmin = kivo_eps();
  o->dtmax = std::fmax(std::fabs(o->t1 - o->t0) / 5.0, 0.001);
  if (!adaptive) {
    if (n > 5) o->h = bi_number(a[5].sym);
    if (n > 6) o->dtsav = bi_number(a[6].sym);
  } else {
    if (n > 5) o->eps = bi_number(a[5].sym);
    if (n > 6) o->dtsav = bi_number(a[6].sym);
    if (n > 7) o->dtmin = bi_number(a[7].sym);
    if (n > 8) o->dtmax = bi_number(a[8].sym);
    if (n > 6 && n <= 8 && o->dtmax < o->dtsav) o->dtmax = o->dtsav;
  }
  // Lengths that would never advance or never save would loop without end.
  if (!(o->dtsav > 0) || (!adaptive && !(o->h != 0)) ||
      (adaptive && (!(o->eps > 0) || !(o->dtmin > 0) || !(o->dtmax > 0))))
    return false;
  return true;
}

// Resets the running state however the integration ends.
struct RunningGuard {
  RunningGuard() {
    ODE_RUNNING = 1;
    ODE_STOP = 0;
  }
  ~RunningGuard() {
    ODE_RUNNING = 0;
    ODE_STOP = 0;
    g_history = HistoryView{};
  }
};

template <class T>
Matrix* rows_as_columns(const std::vector<T>& rows, int count, int width, bool complex) {
  Matrix* m = complex ? C_MatDef("", width, count) : MatDef("", width, count);
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < width; ++i) {
      const T v = rows[static_cast<size_t>(k) * width + i];
      const long at = static_cast<long>(i) * count + k;
      if constexpr (std::is_same_v<T, double>) {
        m->real[at] = v;
      } else {
        m->comp[at] = v;
      }
    }
  return m;
}


template <class T>
List* integrate(const OdeArgs& o, OdeMethod method, bool adaptive, const char* builtin, const char* function) {
  const bool complex = std::is_same_v<T, CplxElem>;
  const Matrix* x0 = o.x0;
  const int n = x0->rows * x0->cols;
  UserSystem<T> sys;
  sys.f = o.f;
  sys.g = o.g;
  sys.n = n;
  sys.has_link = o.g != nullptr;
  check_declaration(o.f, 3);
  if (o.g) check_declaration(o.g, 2);
  std::vector<T> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      x[static_cast<size_t>(i)] = x0->real[i];
    } else {
      x[static_cast<size_t>(i)] = x0->cls == MAT_COMPLEX ? x0->comp[i] : CplxElem{x0->real[i], 0.0};
    }
  }
  RunningGuard running;
  sys.m = o.g ? link_rows(sys, o.t0, x.data()) : 0;
  double capacity = std::floor(std::fabs(o.t1 - o.t0) / o.dtsav) + 10.0;
  if (adaptive && capacity > 10000.0) capacity = 10000.0;
  const double width = static_cast<double>(n + sys.m + 1);
  if (!(capacity * width <= static_cast<double>(MAT_ELEMENTS_MAX))) {
    MatSetContext("%s(%g, %g, %s, ...)", builtin, o.t0, o.t1, MatCtx(x0).c_str());
    MatFail(function, "Not appropriate column or row number", x0);
  }
  OdeHistory<T> history;
  history.reset(static_cast<int>(capacity), n, sys.m);
  g_history.n = n;
  g_history.m = sys.m;
  g_history.complex = complex;
  if constexpr (std::is_same_v<T, double>) {
    g_history.real = &history;
  } else {
    g_history.comp = &history;
  }
  std::vector<T> u(static_cast<size_t>(sys.m));
  const OdeEnd end = adaptive ? OdeAdaptive<T>(sys, method, o.t0, o.t1, o.eps, o.dtsav, o.dtmin, o.dtmax, x.data(),
                                               u.data(), history)
                              : OdeFixed<T>(sys, method, o.t0, o.t1, o.h, o.dtsav, x.data(), u.data(), history);
  if (end == OdeEnd::WrongSize) {
    MatSetContext("%s(%g, %g, %s, ...)", builtin, o.t0, o.t1, MatCtx(x0).c_str());
    MatFail(function, "Size of dx is incorrect", x0);
  }
  if (end == OdeEnd::TooManySteps) {
    const char* from = method == OdeMethod::Rk4 ? (adaptive ? "ode_int_auto()" : "ode_int()")
                                                : (adaptive ? "ode45_int_auto()" : "ode45_int()");
    char named[64];
    std::snprintf(named, sizeof named, "%s%s", complex ? "c_" : "", from);
    MatSetContext("%s(%g, %g, %s, ...)", builtin, o.t0, o.t1, MatCtx(x0).c_str());
    MatError(named, "Too many steps", x0, nullptr, false);
  }
  const int k = history.count;
  Matrix* T_ = MatDef("", 1, k);
  for (int i = 0; i < k; ++i) T_->real[i] = history.t[static_cast<size_t>(i)];
  Matrix* X = rows_as_columns(history.x, k, n, complex);
  Matrix* U = o.g ? rows_as_columns(history.u, k, sys.m, complex) : MatDef("", 0, 0);
  return bi_matrix_list({T_, X, U}, CLS_ARRAY);
}

int ode_builtin(int n, StackCell* a, StackCell* r, OdeMethod method, bool adaptive, const char* builtin,
                const char* function) {
  OdeArgs o;
  if (!parse(n, a, adaptive, &o)) return -1;
  // By-reference procedures are not taken yet.
  if (o.f->type == PROCEDURE) bi_not_available();
  if (o.x0->cls != MAT_REAL && o.x0->cls != MAT_COMPLEX) {
    MatSetContext("%s(%g, %g, %s, ...)", builtin, o.t0, o.t1, MatCtx(o.x0).c_str());
    MatFail(function, "Not a real nor complex matrix", o.x0);
  }
  List* l = o.x0->cls == MAT_COMPLEX ? integrate<CplxElem>(o, method, adaptive, builtin, function)
                                     : integrate<double>(o, method, adaptive, builtin, function);
  return bi_put_list(r, l);
}

}  // namespace

int bi_Ode(int n, StackCell* a, StackCell* r) { return ode_builtin(n, a, r, OdeMethod::Rk4, false, "Ode", "MatOde()"); }
int bi_OdeAuto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, OdeMethod::Rk4, true, "OdeAuto", "MatOde()");
}
int bi_Ode45(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, OdeMethod::Fehlberg, false, "Ode45", "MatOde45()");
}
int bi_Ode45Auto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, OdeMethod::Fehlberg, true, "Ode45Auto", "MatOde45()");
}

// OdeStop(): ends the running integration at its next poll.
int bi_OdeStop(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  ODE_STOP = 1;
  return bi_put_int(r, 0);
}

namespace {

// Rows first ... last of the saved history as columns (X n x k, U m x k).
List* history_slice(int first, int last) {
  const int k = last - first + 1;
  Matrix *X, *U;
  if (k <= 0) {
    X = MatDef("", 0, 0);
    U = MatDef("", 0, 0);
  } else if (g_history.complex) {
    std::vector<CplxElem> xs(g_history.comp->x.begin() + static_cast<long>(first) * g_history.n,
                             g_history.comp->x.begin() + static_cast<long>(last + 1) * g_history.n);
    std::vector<CplxElem> us(g_history.comp->u.begin() + static_cast<long>(first) * g_history.m,
                             g_history.comp->u.begin() + static_cast<long>(last + 1) * g_history.m);
    X = rows_as_columns(xs, k, g_history.n, true);
    U = rows_as_columns(us, k, g_history.m, true);
  } else {
    std::vector<double> xs(g_history.real->x.begin() + static_cast<long>(first) * g_history.n,
                           g_history.real->x.begin() + static_cast<long>(last + 1) * g_history.n);
    std::vector<double> us(g_history.real->u.begin() + static_cast<long>(first) * g_history.m,
                           g_history.real->u.begin() + static_cast<long>(last + 1) * g_history.m);
    X = rows_as_columns(xs, k, g_history.n, false);
    U = rows_as_columns(us, k, g_history.m, false);
  }
  return bi_matrix_list({X, U}, CLS_MATRIX);
}

// Row i of the history blended with row j: (wi * row i + wj * row j) / d.
template <class T>
List* interpolated(const OdeHistory<T>& h, int n, int m, int i, int j, double wi, double wj, double d) {
  const bool complex = std::is_same_v<T, CplxElem>;
  std::vector<T> x(static_cast<size_t>(n)), u(static_cast<size_t>(m));
  auto blend = [&](const std::vector<T>& rows, int width, std::vector<T>& out) {
    for (int c = 0; c < width; ++c) {
      const T a = rows[static_cast<size_t>(i) * width + c], b = rows[static_cast<size_t>(j) * width + c];
      if constexpr (std::is_same_v<T, double>) {
        out[static_cast<size_t>(c)] = (wi * a + wj * b) / d;
      } else {
        out[static_cast<size_t>(c)] = {(wi * a.re + wj * b.re) / d, (wi * a.im + wj * b.im) / d};
      }
    }
  };
  blend(h.x, n, x);
  blend(h.u, m, u);
  return bi_matrix_list({column(x.data(), n, complex, ""), column(u.data(), m, complex, "")}, CLS_MATRIX);
}

[[noreturn]] void delay_failure(const char* function) {
  MatFail(function, "'dtsav' should be less than delay.\n 'dtmax' may be too large.");
}

}  // namespace

// OdeXY(): {X, U} of the points saved so far. OdeXY(t): the state and input at
// t, interpolated linearly between the saved points around it. OdeXY(ta, tb):
// the saved points from the first at or after ta to the last at or before tb.
// Outside an integration, with nothing saved, a negative t or tb, or tb < ta:
// two empty matrices.
int bi_OdeXY(int n, StackCell* a, StackCell* r) {
  if (n > 2) return -1;
  for (int k = 0; k < n; ++k)
    if (!bi_is_number(a[k].sym)) return -1;
  const int count = ODE_RUNNING ? g_history.count() : 0;
  if (n == 0) return bi_put_list(r, history_slice(0, count - 1));
  const double t = bi_number(a[0].sym);
  const double tb = n == 2 ? bi_number(a[1].sym) : t;
  if (count == 0 || tb < 0 || (n == 1 && t < 0) || (n == 2 && tb < t)) return bi_put_list(r, history_slice(0, -1));
  const double last = g_history.time(count - 1);
  if (n == 2) {
    const double ta = t < 0 ? 0.0 : t;
    if (last < ta) {
      MatSetContext("OdeXY(%g,%g)", t, tb);
      delay_failure("Mat_OdeGetXY2()");
    }
    int first = 0;
    while (first < count && g_history.time(first) < ta) ++first;
    int end = count - 1;
    while (end >= first && g_history.time(end) > tb) --end;
    return bi_put_list(r, history_slice(first, end));
  }
  if (last < t) {
    MatSetContext("OdeXY(%g)", t);
    delay_failure("Mat_OdeGetXY()");
  }
  if (std::fabs(last) < kivo_eps() || last == 0.0) return bi_put_list(r, history_slice(0, 0));
  // A first guess from the time, then walks to the two points around t.
  int i = static_cast<int>(std::fmin(count - 1.0, std::floor(count * t / last)));
  if (i < 1) i = 1;
  if (count == 1) return bi_put_list(r, history_slice(0, 0));
  while (i < count - 1 && g_history.time(i) < t) ++i;
  while (i > 1 && g_history.time(i - 1) > t) --i;
  const double ti = g_history.time(i), tp = g_history.time(i - 1);
  if (ti == tp) return bi_put_list(r, history_slice(i, i));
  const double d = ti - tp;
  List* l = g_history.complex
                ? interpolated(*g_history.comp, g_history.n, g_history.m, i - 1, i, ti - t, t - tp, d)
                : interpolated(*g_history.real, g_history.n, g_history.m, i - 1, i, ti - t, t - tp, d);
  return bi_put_list(r, l);
}

namespace {

// One step of rngkut4 or rkf45: f (and g) of the result form, or a held input.
template <class T>
int one_step(OdeMethod method, double t, const Matrix* x, Symbol* f, Symbol* g, const Matrix* held, double h,
             StackCell* r, const char* builtin, const char* function) {
  const bool complex = std::is_same_v<T, CplxElem>;
  const int n = x->rows * x->cols;
  UserSystem<T> sys;
  sys.f = f;
  sys.g = g;
  sys.n = n;
  sys.has_link = g != nullptr;
  check_declaration(f, 3);
  if (g) check_declaration(g, 2);
  std::vector<T> y(static_cast<size_t>(n)), dy(y), out(y);
  auto load = [](const Matrix* m, long k) -> T {
    if constexpr (std::is_same_v<T, double>) {
      return m->real[k];
    } else {
      return m->cls == MAT_COMPLEX ? m->comp[k] : CplxElem{m->real[k], 0.0};
    }
  };
  for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] = load(x, i);
  std::vector<T> u;
  if (g) {
    Symbol* first = sys.call(g, t, y.data(), nullptr, false);
    sys.m = first->u.mat->rows;
    u.resize(static_cast<size_t>(sys.m));
    if (!sys.take(first, sys.m, u.data())) execerror_symbols("Size of u is incorrect", g);
  } else if (held) {
    sys.m = held->rows * held->cols;
    u.resize(static_cast<size_t>(sys.m));
    for (int i = 0; i < sys.m; ++i) u[static_cast<size_t>(i)] = load(held, i);
  } else {
    sys.m = n;  // zeros of the size of x
    u.assign(static_cast<size_t>(n), T{});
  }
  const bool ok = sys.derivative(t, y.data(), u.data(), dy.data()) &&
                  OdeStep<T>(sys, method, t, y.data(), dy.data(), u.data(), h, out.data());
  if (!ok) {
    MatSetContext("%s(%g, %s, ...)", builtin, t, MatCtx(x).c_str());
    MatFail(function, "Size of dx is incorrect", x);
  }
  Matrix* result = complex ? C_MatDef("", x->rows, x->cols) : MatDef("", x->rows, x->cols);
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      result->real[i] = out[static_cast<size_t>(i)];
    } else {
      result->comp[i] = out[static_cast<size_t>(i)];
    }
  }
  return bi_put_matrix(r, CLS_MATRIX, result);
}

// rngkut4/rkf45(t, x, f [, g | u] [, h]).
int step_builtin(int n, StackCell* a, StackCell* r, OdeMethod method, const char* builtin, const char* plain,
                 const char* linked) {
  if (n < 3 || n > 5) return -1;
  if (!bi_is_number(a[0].sym) || !bi_is_matrix(a[1].sym) || !is_function(a[2].sym)) return -1;
  Symbol* f = a[2].sym;
  Symbol* g = nullptr;
  const Matrix* held = nullptr;
  double h = 1e-7;
  const Matrix* x = a[1].sym->u.mat;
  for (int k = 3; k < n; ++k) {
    Symbol* s = a[k].sym;
    if (k == 3 && is_function(s)) {
      if (s->type != f->type) return -1;
      g = s;
    } else if (bi_is_matrix(s) && !held && !g) {
      if ((s->u.mat->cls == MAT_COMPLEX) != (x->cls == MAT_COMPLEX)) return -1;
      held = s->u.mat;
    } else if (bi_is_number(s)) {
      h = bi_number(s);
    } else {
      return -1;
    }
  }
  if (f->type == PROCEDURE) bi_not_available();
  const char* function = g ? linked : plain;
  if (x->cls != MAT_REAL && x->cls != MAT_COMPLEX) {
    MatSetContext("%s(%g, %s, ...)", builtin, bi_number(a[0].sym), MatCtx(x).c_str());
    MatFail(function, "Not a real nor complex matrix", x);
  }
  const double t = bi_number(a[0].sym);
  return x->cls == MAT_COMPLEX ? one_step<CplxElem>(method, t, x, f, g, held, h, r, builtin, function)
                               : one_step<double>(method, t, x, f, g, held, h, r, builtin, function);
}

}  // namespace

int bi_rngkut4(int n, StackCell* a, StackCell* r) {
  return step_builtin(n, a, r, OdeMethod::Rk4, "rngkut4", "MatRungekutta4()", "MatRungekutta4Link()");
}
int bi_rkf45(int n, StackCell* a, StackCell* r) {
  return step_builtin(n, a, r, OdeMethod::Fehlberg, "rkf45", "MatRKF45()", "MatRKF45Link()");
}
