// Simulation builtins: Ode, OdeAuto, Ode45, Ode45Auto and their hybrid forms
// OdeHybrid, OdeHybridAuto, Ode45Hybrid, Ode45HybridAuto over the integration
// kernels (numerics/ode.h), with the user's derivative function f and link
// function g called back through the machine; rngkut4 and rkf45 (one step);
// OdeXY (the history saved so far) and OdeStop.
//
// f and g are user functions of one form, chosen by their declaration: the
// result form dx = f(t, x, u), u = g(t, x), or the by-reference procedures
// f(dx, t, x, u), g(u, t, x) that store into the integrator's dx or u.
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "classes/matrix_internal.h"
#include "core/errors.h"
#include "core/value_ops.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "numerics/ode.h"

namespace {
// The input function's value does not fit the system's inputs u.
[[noreturn]] void RefuseInputSize(const Symbol* g) { execerror_symbols("Size of u is incorrect", g); }

int ODE_RUNNING = 0;  // 0 idle, 1 during a continuous integration, 2 during a hybrid one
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

template <class T>
void view_history(const OdeHistory<T>& h) {
  if constexpr (std::is_same_v<T, double>) {
    g_history.real = &h;
  } else {
    g_history.comp = &h;
  }
}

bool is_function(const Symbol* s) { return s->type == FUNCTION || s->type == PROCEDURE; }

// The declared class of parameter k (0-based) of f.
const Symbol* parameter(const Symbol* f, int k) {
  const Symbol* p = f->u.func ? f->u.func->locals_first : nullptr;
  if (p) p = p->next;  // after the argument count
  for (int i = 0; p && i < k; ++i) p = p->next;
  return p;
}

// Checks the declared parameters of fn against `classes`, one letter each: R
// Real, M any matrix class.
void check_declaration(Symbol* fn, const char* classes) {
  const FuncRec* rec = fn->u.func;
  const int count = static_cast<int>(std::char_traits<char>::length(classes));
  if (!rec || rec->nparams != count) execerror_symbols(MSG_INCORRECT_ARGUMENT_COUNT, fn);
  for (int k = 0; k < count; ++k) {
    const Symbol* p = parameter(fn, k);
    const bool ok = p && (classes[k] == 'R' ? p->cls == CLS_REAL : is_matrix_class(p->cls));
    if (!ok) execerror_symbols("Confliction of the argument class", fn);
  }
}

// The declarations f and g must have in their form.
void check_declarations(Symbol* f, Symbol* g) {
  const bool by_reference = f->type == PROCEDURE;
  check_declaration(f, by_reference ? "MRMM" : "RMM");
  if (g) check_declaration(g, by_reference ? "MRM" : "RM");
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

// Copies the first column of m into out when m is a real or complex matrix of
// `rows` rows.
template <class T>
bool copy_column(const Matrix* m, int rows, T* out) {
  const bool fits = m && m->rows == rows && (rows == 0 || m->cols >= 1) &&
                    (m->cls == MAT_REAL || m->cls == MAT_COMPLEX);
  if (!fits) return false;
  for (int i = 0; i < rows; ++i) {
    const long at = static_cast<long>(i) * m->cols;
    if constexpr (std::is_same_v<T, double>) {
      out[i] = m->cls == MAT_REAL ? m->real[at] : m->comp[at].re;
    } else {
      out[i] = m->cls == MAT_REAL ? CplxElem{m->real[at], 0.0} : m->comp[at];
    }
  }
  return true;
}

// A matrix of the integrator lent to by-reference calls (dx to f, u to g),
// carried by an argument cell kept out of the symbol list, so that the return
// of a call releases neither the cell nor the matrix. The matrix is held, so
// sweeps and assignments inside the calls leave it alone. Cells are pooled and
// never freed while the process runs: the frame of a call abandoned by an error
// still names its cell until the top-level report unwinds that frame (the cell
// is empty by then, and its matrix released here).
class LentMatrix {
 public:
  LentMatrix() = default;
  LentMatrix(const LentMatrix&) = delete;
  LentMatrix& operator=(const LentMatrix&) = delete;
  ~LentMatrix() {
    if (!cell_) return;
    Matrix* m = cell_->u.mat;
    cell_->u = SymbolValue{};
    cell_->type = UNDEF;
    cell_->cls = CLS_UNKNOWN;
    free_cells().push_back(cell_);
    if (m) {
      try {
        MatUndef(m);
      } catch (...) {  // reported; nothing more to give back
      }
    }
  }
  void open(const char* name, int rows, bool complex) {
    auto& pool = free_cells();
    if (pool.empty()) {
      cells().emplace_back();
      cell_ = &cells().back();
    } else {
      cell_ = pool.back();
      pool.pop_back();
    }
    Matrix* m = complex ? C_MatDef(name, rows, rows > 0 ? 1 : 0) : MatDef(name, rows, rows > 0 ? 1 : 0);
    if (g_value_ops[CLS_MATRIX].hold) g_value_ops[CLS_MATRIX].hold(m);
    cell_->name.clear();
    cell_->type = VAR;
    cell_->cls = CLS_MATRIX;
    cell_->u = SymbolValue{};
    cell_->u.mat = m;
  }
  Symbol* cell() const { return cell_; }
  const Matrix* matrix() const { return cell_->u.mat; }

 private:
  static std::deque<Symbol>& cells() {
    static std::deque<Symbol> all;
    return all;
  }
  static std::vector<Symbol*>& free_cells() {
    static std::vector<Symbol*> pool;
    return pool;
  }
  Symbol* cell_ = nullptr;
};

// The user function calls of one integration or step.
template <class T>
struct UserSystem : OdeSystem<T> {
  Symbol* f = nullptr;
  Symbol* g = nullptr;
  bool by_reference = false;
  bool complex = std::is_same_v<T, CplxElem>;
  LentMatrix dx_lent, u_lent;  // by-reference form only

  UserSystem(Symbol* fs, Symbol* gs, int n) : f(fs), g(gs), by_reference(fs->type == PROCEDURE) {
    this->n = n;
    this->has_link = gs != nullptr;
    check_declarations(fs, gs);
    if (by_reference) {
      dx_lent.open("dx", n, complex);
      if (gs) u_lent.open("u", 0, complex);
    }
  }

  // Calls fn(t, x[, u]) of the result form; returns its Matrix result (a
  // temporary the caller releases). The call's own markers shield what is
  // older than it (the builtin's arguments among them) from the sweeps inside fn.
  Symbol* call(Symbol* fn, double t, const T* x, const T* u, bool with_u) {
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

  // Calls the procedure fn(out, t, x[, u]); fn stores into out's matrix.
  void call_procedure(Symbol* fn, LentMatrix& out, double t, const T* x, const T* u, bool with_u) {
    push(out.cell());
    push(new_real(t));
    push(matrix_symbol(column(x, this->n, complex, "x")));
    if (with_u) push(matrix_symbol(column(u, this->m, complex, "u")));
    call_function(fn, with_u ? 4 : 3, true);
  }

  // Copies a column result into out when it has `rows` rows, and releases it.
  bool take(Symbol* r, int rows, T* out) {
    const bool fits = copy_column(r->u.mat, rows, out);
    release_operand(r);
    return fits;
  }

  bool derivative(double t, const T* x, const T* u, T* dx) override {
    if (!by_reference) return take(call(f, t, x, u, true), this->n, dx);
    call_procedure(f, dx_lent, t, x, u, true);
    return copy_column(dx_lent.matrix(), this->n, dx);
  }
  void link(double t, const T* x, T* u) override {
    bool fits;
    if (by_reference) {
      call_procedure(g, u_lent, t, x, nullptr, false);
      fits = copy_column(u_lent.matrix(), this->m, u);
    } else {
      fits = take(call(g, t, x, nullptr, false), this->m, u);
    }
    if (!fits) RefuseInputSize(g);
  }
  // The first input, at (t0, x0): its rows set m.
  std::vector<T> first_input(double t0, const T* x0) {
    if (by_reference) {
      call_procedure(g, u_lent, t0, x0, nullptr, false);
    } else {
      Symbol* r = call(g, t0, x0, nullptr, false);
      this->m = r->u.mat->rows;
      std::vector<T> u(static_cast<size_t>(this->m));
      if (!take(r, this->m, u.data())) RefuseInputSize(g);
      return u;
    }
    this->m = u_lent.matrix()->rows;
    std::vector<T> u(static_cast<size_t>(this->m));
    if (!copy_column(u_lent.matrix(), this->m, u.data())) RefuseInputSize(g);
    return u;
  }
  bool stopped() override { return ODE_STOP != 0; }
  void message(const char* text) override {
    fputs(text, stderr);
    fflush(stderr);
  }
};

// The continuous part of a hybrid run: the input held between sampling instants.
template <class T>
struct HeldInput : OdeSystem<T> {
  UserSystem<T>& user;
  const std::vector<T>& held;
  HeldInput(UserSystem<T>& sys, const std::vector<T>& u) : user(sys), held(u) {
    this->n = sys.n;
    this->m = sys.m;
    this->has_link = sys.has_link;
  }
  bool derivative(double t, const T* x, const T* u, T* dx) override { return user.derivative(t, x, u, dx); }
  void link(double, const T*, T* u) override {
    for (int i = 0; i < this->m; ++i) u[i] = held[static_cast<size_t>(i)];
  }
  bool stopped() override { return user.stopped(); }
  void message(const char* text) override { user.message(text); }
};

// The arguments of one integration builtin.
struct OdeArgs {
  double t0 = 0, t1 = 0, ts = 0;
  const Matrix* x0 = nullptr;
  Symbol* f = nullptr;
  Symbol* g = nullptr;
  double h = 0.04, dtsav = 0.001, eps = 1e-6, dtmin = 0, dtmax = 0;
};

// Ode/Ode45: t0, t1, x0, f [, g [, h [, dtsav]]]; the Auto forms: t0, t1, x0, f
// [, g [, eps [, dtsav [, dtmin [, dtmax]]]]]; the hybrid forms take ts after t1.
// False when the arguments do not suit.
bool parse(int n, StackCell* a, bool adaptive, bool hybrid, bool rkf, OdeArgs* o) {
  const int lead = hybrid ? 3 : 2;  // the times before x0
  if (n < lead + 2 || n > lead + (adaptive ? 7 : 5)) return false;
  for (int k = 0; k < lead; ++k)
    if (!bi_is_number(a[k].sym)) return false;
  if (!bi_is_matrix(a[lead].sym) || !is_function(a[lead + 1].sym)) return false;
  o->t0 = bi_number(a[0].sym);
  o->t1 = bi_number(a[1].sym);
  if (hybrid) o->ts = bi_number(a[2].sym);
  o->x0 = a[lead].sym->u.mat;
  o->f = a[lead + 1].sym;
  if (n > lead + 2) {
    Symbol* g = a[lead + 2].sym;
    if (is_function(g)) {
      if (g->type != o->f->type) return false;
      o->g = g;
    } else if (bi_class(g) != CLS_STRING) {
      return false;
    }
  }
  const int first = lead + 3;  // h or eps, then dtsav, dtmin, dtmax
  for (int k = first; k < n; ++k)
    if (!bi_is_number(a[k].sym)) return false;
  auto given = [&](int k, double fallback) { return n > first + k ? bi_number(a[first + k].sym) : fallback; };
  const double span = std::fabs(o->t1 - o->t0);
  const double slack = 1e6 * kivo_eps();
  if (hybrid && !(o->ts > 0)) return false;  // the sampling instants would never advance
  if (!adaptive) {
    // Hybrid: a whole number of steps of about 0.04 per sampling period, each a
    // little long so that the last one does not fall short of the instant.
    const double h = !hybrid ? 0.04 : o->ts < 0.04 ? o->ts : o->ts / std::floor(o->ts / 0.04 + 0.5) + slack;
    o->h = given(0, h);
    o->dtsav = given(1, hybrid ? std::fmax(std::fabs(o->h), 0.001) : 0.001);
  } else {
    const double e = !hybrid ? 1e-6 : o->ts < 1e-6 ? o->ts : o->ts / std::floor(o->ts / 1e-6 + 0.5) + slack;
    o->eps = given(0, e);
    o->dtsav = given(1, hybrid ? std::fmax(e, 0.001) : 0.001);
    o->dtmin = given(2, kivo_eps());
    double dtmax = std::fmax(span / 5.0, 0.001);
    if (hybrid) {
      dtmax = std::fmax(std::fmin(o->ts, span / 5.0), e);
      if (rkf) dtmax = std::fmax(dtmax, 0.001);
    }
    o->dtmax = given(3, dtmax);
    if (n > first + 1 && n <= first + 3 && o->dtmax < o->dtsav) o->dtmax = o->dtsav;
  }
  // Lengths that would never advance or never save would loop without end.
  if (!(o->dtsav > 0) || (!adaptive && !(o->h != 0)) ||
      (adaptive && (!(o->eps > 0) || !(o->dtmin > 0) || !(o->dtmax > 0))))
    return false;
  return true;
}

// Resets the running state however the integration ends.
struct RunningGuard {
  explicit RunningGuard(int state) {
    ODE_RUNNING = state;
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

// The names and texts of one integration builtin.
struct OdeCall {
  OdeMethod method;
  bool adaptive;
  bool hybrid;
  const char* builtin;   // "Ode", "OdeHybridAuto", ...
  const char* function;  // "MatOde()", "MatOdeHybrid()", ...
};

ObjContext run_context(const OdeCall& c, const OdeArgs& o) {
  if (c.hybrid) {
    return ObjContext("%s(%g, %g, %g, %s, ...)", c.builtin, o.t0, o.t1, o.ts, MatCtx(o.x0).c_str());
  } else {
    return ObjContext("%s(%g, %g, %s, ...)", c.builtin, o.t0, o.t1, MatCtx(o.x0).c_str());
  }
}

// "Too many steps", from the driver that ran out of room; the run ends with
// what it saved.
void warn_too_many(const OdeCall& c, const OdeArgs& o, bool complex) {
  const char* from = c.method == OdeMethod::Rk4 ? (c.adaptive ? "ode_int_auto()" : "ode_int()")
                                                : (c.adaptive ? "ode45_int_auto()" : "ode45_int()");
  char named[64];
  std::snprintf(named, sizeof named, "%s%s", complex ? "c_" : "", from);
  MatError(named, "Too many steps", o.x0, nullptr, false, run_context(c, o));
}

// The history capacity N: one point per dtsav and ten spare, at most 10000 for
// the adaptive drivers; refused when the buffers could not be matrices.
int history_capacity(const OdeCall& c, const OdeArgs& o, int n, int m) {
  double capacity = std::floor(std::fabs(o.t1 - o.t0) / o.dtsav) + 10.0;
  if (c.adaptive && capacity > 10000.0) capacity = 10000.0;
  const double width = static_cast<double>(n + m + 1);
  if (!(capacity * width <= static_cast<double>(MAT_ELEMENTS_MAX))) {
    MatSizeFail(c.function, run_context(c, o), o.x0);
  }
  return static_cast<int>(capacity);
}

template <class T>
OdeEnd run_driver(OdeSystem<T>& sys, const OdeCall& c, const OdeArgs& o, double from, double to, T* x, T* u,
                  OdeHistory<T>& history, double* next_h = nullptr, double h_start = 0.0) {
  return c.adaptive ? OdeAdaptive<T>(sys, c.method, from, to, o.eps, o.dtsav, o.dtmin, o.dtmax, x, u, history,
                                     next_h, h_start)
                    : OdeFixed<T>(sys, c.method, from, to, o.h, o.dtsav, x, u, history);
}

// The hybrid run: at each sampling instant t0 + j*ts before t1 the discrete part
// u = g(t, x) is evaluated once (at t0 the first input stands), then the
// continuous part is integrated over the interval with u held; the interval's
// saved points go to the cumulative history at the saving interval. Each
// interval ends with the held input and the next begins with the new one, so
// the instants after the first appear twice. The last interval ends at t1.
template <class T>
OdeEnd hybrid_run(UserSystem<T>& sys, const OdeCall& c, const OdeArgs& o, std::vector<T>& x, std::vector<T>& u,
                  int capacity, OdeHistory<T>& interval, OdeHistory<T>& total) {
  const int n = sys.n, m = sys.m;
  const double slack = 1e6 * kivo_eps();
  HeldInput<T> held(sys, u);
  std::vector<T> u_saved(static_cast<size_t>(m));
  double tsav = o.t0, h_next = 0.0;
  bool first = true;
  for (long j = 0; !ODE_STOP; ++j) {
    const double t = o.t0 + static_cast<double>(j) * o.ts;
    if (!(t < o.t1)) break;
    if (j > 0 && sys.has_link) sys.link(t, x.data(), u.data());
    double end = t + o.ts;
    const bool final = !(end < o.t1 - slack);
    if (final) end = o.t1;
    if (ODE_STOP) end = t;
    interval.count = 0;
    const OdeEnd e = run_driver<T>(held, c, o, t, end, x.data(), u_saved.data(), interval, &h_next, h_next);
    if (e == OdeEnd::WrongSize) return e;
    const bool stopped = ODE_STOP != 0;
    const double gap = std::fabs(t - tsav);
    if (gap - std::fabs(o.dtsav) >= -slack || first || stopped || final || e == OdeEnd::TooManySteps) {
      int k = interval.count;
      if (o.ts < o.dtsav && !final && e != OdeEnd::TooManySteps)
        k = std::min(k, static_cast<int>(std::floor((gap + slack) / std::fabs(o.dtsav))));
      if ((first || stopped) && k < 1) k = std::min(1, interval.count);
      if (total.count + k > total.capacity) {
        const double grown = static_cast<double>(total.capacity) +
                             std::ceil(static_cast<double>(total.count + k - total.capacity) / capacity) * capacity;
        if (!(grown * (n + m + 1) <= static_cast<double>(MAT_ELEMENTS_MAX))) return OdeEnd::TooManySteps;
        total.grow(static_cast<int>(grown), n, m);
      }
      total.append(interval, k, n, m);
      tsav = t;
      if (first) view_history(total);
      first = false;
    }
    if (e == OdeEnd::TooManySteps) return e;
    if (final) break;
  }
  if (total.count == 0) total.save(o.t0, x.data(), n, u.data(), m);  // no interval: t1 <= t0
  return OdeEnd::Done;
}

template <class T>
List* integrate(const OdeArgs& o, const OdeCall& c) {
  const bool complex = std::is_same_v<T, CplxElem>;
  const Matrix* x0 = o.x0;
  const int n = x0->rows * x0->cols;
  UserSystem<T> sys(o.f, o.g, n);
  std::vector<T> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, double>) {
      x[static_cast<size_t>(i)] = x0->real[i];
    } else {
      x[static_cast<size_t>(i)] = x0->cls == MAT_COMPLEX ? x0->comp[i] : CplxElem{x0->real[i], 0.0};
    }
  }
  RunningGuard running(c.hybrid ? 2 : 1);
  std::vector<T> u = o.g ? sys.first_input(o.t0, x.data()) : std::vector<T>{};
  const int capacity = history_capacity(c, o, n, sys.m);
  OdeHistory<T> history, total;
  history.reset(capacity, n, sys.m);
  g_history.n = n;
  g_history.m = sys.m;
  g_history.complex = complex;
  view_history(history);
  OdeEnd end;
  if (c.hybrid) {
    total.reset(capacity, n, sys.m);
    end = hybrid_run<T>(sys, c, o, x, u, capacity, history, total);
  } else {
    end = run_driver<T>(sys, c, o, o.t0, o.t1, x.data(), u.data(), history);
  }
  if (end == OdeEnd::WrongSize) {
    MatFail(run_context(c, o), c.function, "Size of dx is incorrect", x0);
  }
  if (end == OdeEnd::TooManySteps) warn_too_many(c, o, complex);
  const OdeHistory<T>& saved = c.hybrid ? total : history;
  const int k = saved.count;
  Matrix* T_ = MatDef("", 1, k);
  for (int i = 0; i < k; ++i) T_->real[i] = saved.t[static_cast<size_t>(i)];
  Matrix* X = rows_as_columns(saved.x, k, n, complex);
  Matrix* U = o.g ? rows_as_columns(saved.u, k, sys.m, complex) : MatDef("", 0, 0);
  return bi_matrix_list({T_, X, U}, CLS_ARRAY);
}

int ode_builtin(int n, StackCell* a, StackCell* r, const OdeCall& c) {
  OdeArgs o;
  if (!parse(n, a, c.adaptive, c.hybrid, c.method == OdeMethod::Fehlberg, &o)) return -1;
  if (o.x0->cls != MAT_REAL && o.x0->cls != MAT_COMPLEX) {
    MatFail(run_context(c, o), c.function, "Not a real nor complex matrix", o.x0);
  }
  List* l = o.x0->cls == MAT_COMPLEX ? integrate<CplxElem>(o, c) : integrate<double>(o, c);
  return bi_put_list(r, l);
}

}  // namespace

int bi_Ode(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Rk4, false, false, "Ode", "MatOde()"});
}
int bi_OdeAuto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Rk4, true, false, "OdeAuto", "MatOde()"});
}
int bi_Ode45(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Fehlberg, false, false, "Ode45", "MatOde45()"});
}
int bi_Ode45Auto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Fehlberg, true, false, "Ode45Auto", "MatOde45()"});
}
int bi_OdeHybrid(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Rk4, false, true, "OdeHybrid", "MatOdeHybrid()"});
}
int bi_OdeHybridAuto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Rk4, true, true, "OdeHybridAuto", "MatOdeHybrid()"});
}
int bi_Ode45Hybrid(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Fehlberg, false, true, "Ode45Hybrid", "MatOde45Hybrid()"});
}
int bi_Ode45HybridAuto(int n, StackCell* a, StackCell* r) {
  return ode_builtin(n, a, r, {OdeMethod::Fehlberg, true, true, "Ode45HybridAuto", "MatOde45Hybrid()"});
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

[[noreturn]] void delay_failure(const char* function, const ObjContext& context) {
  MatFail(context, function, "'dtsav' should be less than delay.\n 'dtmax' may be too large.");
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
      delay_failure("Mat_OdeGetXY2()", ObjContext("OdeXY(%g,%g)", t, tb));
    }
    int first = 0;
    while (first < count && g_history.time(first) < ta) ++first;
    int end = count - 1;
    while (end >= first && g_history.time(end) > tb) --end;
    return bi_put_list(r, history_slice(first, end));
  }
  if (last < t) {
    delay_failure("Mat_OdeGetXY()", ObjContext("OdeXY(%g)", t));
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
  UserSystem<T> sys(f, g, n);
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
    u = sys.first_input(t, y.data());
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
    MatFail(ObjContext("%s(%g, %s, ...)", builtin, t, MatCtx(x).c_str()), function, "Size of dx is incorrect", x);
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
  const char* function = g ? linked : plain;
  if (x->cls != MAT_REAL && x->cls != MAT_COMPLEX) {
    MatFail(ObjContext("%s(%g, %s, ...)", builtin, bi_number(a[0].sym), MatCtx(x).c_str()), function,
            "Not a real nor complex matrix", x);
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
