/*
 * Integrates a caller-supplied system dx/dt = f(t, x, u) for real or complex states. The one-step
 * kernels Rk4 and Fehlberg call Eval at each stage, and Eval refreshes u through the link before
 * every derivative. Rk4Qc and FehlbergQc repeat a kernel, shrinking h until the error passes, then
 * write the accepted state back into y and suggest the next step. OdeFixed and OdeAdaptive loop
 * over link, stop poll, derivative, save and step, writing points into OdeHistory until t1, a stop
 * or a full history. A false return from any derivative call unwinds through every layer as
 * WrongSize.
 */
#include "numerics/ode.h"

#include <cmath>
#include <cstdio>

namespace {

// Element arithmetic for the two state kinds.
inline double Abs(double a) { return std::fabs(a); }
// The modulus of a complex element; the error norms and yscal use it, so real and complex states
// share one step control.
inline double Abs(CplxElem a) { return std::sqrt(a.re * a.re + a.im * a.im); }
// y + a*x with a real scalar a; in the complex form a scales both parts.
inline double Axpy(double y, double a, double x) { return y + a * x; }
inline CplxElem Axpy(CplxElem y, double a, CplxElem x) { return {y.re + a * x.re, y.im + a * x.im}; }
inline double Add(double a, double b) { return a + b; }
inline CplxElem Add(CplxElem a, CplxElem b) { return {a.re + b.re, a.im + b.im}; }
inline double Sub(double a, double b) { return a - b; }
inline CplxElem Sub(CplxElem a, CplxElem b) { return {a.re - b.re, a.im - b.im}; }
inline double Scale(double a, double s) { return a * s; }
inline CplxElem Scale(CplxElem a, double s) { return {a.re * s, a.im * s}; }

// The fifth argument of the step-size messages: the real or complex routine.
template <class T>
struct Names;
// Each text takes one %g: Rk4Qc passes its largest scaled error times eps, FehlbergQc its
// infinity-norm error estimate.
template <>
struct Names<double> {
  static constexpr const char* rk4_small = "Mat_RungeKutta4_qc() [Step size too small.  Error kivo: %g] .\n";
  static constexpr const char* rkf_small = "Mat_Ode45_qc() [Step size too small.  Error kivo: %g]\n";
};
template <>
struct Names<CplxElem> {
  static constexpr const char* rk4_small = "Mat_Mat_RungeKutta4_qc() [Step size too small.  Error kivo: %g] .\n";
  static constexpr const char* rkf_small = "C_Mat_Ode45_qc() [Step size too small.  Error kivo: %g] .\n";
};

// A step length kept in [lo, hi]; NaN (from a NaN error estimate) becomes lo,
// so that the step-size control always ends.
double Clamp(double h, double lo, double hi) {
  // When lo > hi the second test wins and the result is hi.
  if (std::isnan(h) || h < lo) h = lo;
  if (h > hi) h = hi;
  return h;
}

template <class T>
struct Work {
  std::vector<T> a, b, c, d, e, f, g;
  explicit Work(int n)
      : a(static_cast<size_t>(n)), b(a), c(a), d(a), e(a), f(a), g(a) {}
};

// yt = x + s * d
template <class T>
void Combine(int n, const T* x, double s, const T* d, T* yt) {
  for (int i = 0; i < n; ++i) yt[i] = Axpy(x[i], s, d[i]);
}

// The link runs first so that u matches x at every stage; u is shared in and out, so it ends
// holding the input of the last evaluation.
template <class T>
bool Eval(OdeSystem<T>& sys, double t, const T* x, T* u, T* dx) {
  if (sys.has_link) sys.link(t, x, u);
  return sys.derivative(t, x, u, dx);
}

template <class T>
bool Rk4(OdeSystem<T>& sys, double t, const T* y, const T* dy, T* u, double h, T* out) {
  const int n = sys.n;
  std::vector<T> yt(static_cast<size_t>(n)), dyt(yt), dym(yt);
  // Classical RK4: dy is k1 at t, the two midpoint stages use half steps from y, and the last
  // stage is at t + h.
  const double hh = h * 0.5, h6 = h / 6.0, th = t + hh;
  Combine(n, y, hh, dy, yt.data());
  if (!Eval(sys, th, yt.data(), u, dyt.data())) return false;
  Combine(n, y, hh, dyt.data(), yt.data());
  if (!Eval(sys, th, yt.data(), u, dym.data())) return false;
  for (int i = 0; i < n; ++i) {
    // yt becomes y + h*k3 for the end stage, and dym now holds k2 + k3, so the final sum needs one
    // buffer fewer.
    yt[static_cast<size_t>(i)] = Axpy(y[i], h, dym[static_cast<size_t>(i)]);
    dym[static_cast<size_t>(i)] = Add(dym[static_cast<size_t>(i)], dyt[static_cast<size_t>(i)]);
  }
  if (!Eval(sys, t + h, yt.data(), u, dyt.data())) return false;
  for (int i = 0; i < n; ++i) {
    // k1 + k4 + 2(k2 + k3), scaled by h/6.
    const T sum = Add(Add(dy[i], dyt[static_cast<size_t>(i)]), Scale(dym[static_cast<size_t>(i)], 2.0));
    out[i] = Axpy(y[i], h6, sum);
  }
  return true;
}

// The Fehlberg stages f1 ... f5 at t + h/4, 3h/8, 12h/13, h, h/2; out gets the
// fifth-order result and err (when not null) the error estimate.
template <class T>
bool Fehlberg(OdeSystem<T>& sys, double t, const T* y, const T* dy, T* u, double h, T* out, T* err) {
  const int n = sys.n;
  std::vector<T> yt(static_cast<size_t>(n)), f1(yt), f2(yt), f3(yt), f4(yt), f5(yt);
  auto at = [](std::vector<T>& v, int i) -> T& { return v[static_cast<size_t>(i)]; };
  // Every stage reuses yt, so each stage's input is built just before its Eval; the integer
  // constants are the tableau weights over a common denominator ch.
  double ch = h / 4.0;
  for (int i = 0; i < n; ++i) at(yt, i) = Axpy(y[i], ch, dy[i]);
  if (!Eval(sys, t + ch, yt.data(), u, f1.data())) return false;
  ch = 3.0 * h / 32.0;
  for (int i = 0; i < n; ++i) at(yt, i) = Axpy(y[i], ch, Add(dy[i], Scale(at(f1, i), 3.0)));
  if (!Eval(sys, t + 3.0 * h / 8.0, yt.data(), u, f2.data())) return false;
  ch = h / 2197.0;
  for (int i = 0; i < n; ++i)
    at(yt, i) = Axpy(y[i], ch, Add(Scale(dy[i], 1932.0), Sub(Scale(at(f2, i), 7296.0), Scale(at(f1, i), 7200.0))));
  if (!Eval(sys, t + 12.0 * h / 13.0, yt.data(), u, f3.data())) return false;
  ch = h / 4104.0;
  for (int i = 0; i < n; ++i)
    at(yt, i) = Axpy(y[i], ch,
                     Add(Sub(Scale(dy[i], 8341.0), Scale(at(f3, i), 845.0)),
                         Sub(Scale(at(f2, i), 29440.0), Scale(at(f1, i), 32832.0))));
  if (!Eval(sys, t + h, yt.data(), u, f4.data())) return false;
  ch = h / 20520.0;
  for (int i = 0; i < n; ++i)
    at(yt, i) = Axpy(y[i], ch,
                     Add(Add(Scale(dy[i], -6080.0), Sub(Scale(at(f3, i), 9295.0), Scale(at(f4, i), 5643.0))),
                         Sub(Scale(at(f1, i), 41040.0), Scale(at(f2, i), 28352.0))));
  if (!Eval(sys, t + h / 2.0, yt.data(), u, f5.data())) return false;
  // The fifth-order weights; the accepted state is this result, not the fourth-order one.
  ch = h / 7618050.0;
  for (int i = 0; i < n; ++i)
    out[i] = Axpy(y[i], ch,
                  Add(Add(Scale(dy[i], 902880.0), Sub(Scale(at(f3, i), 3855735.0), Scale(at(f4, i), 1371249.0))),
                      Add(Scale(at(f2, i), 3953664.0), Scale(at(f5, i), 277020.0))));
  if (err) {
    ch = h / 752400.0;
    for (int i = 0; i < n; ++i)
      err[i] = Scale(Add(Add(Scale(dy[i], -2090.0), Sub(Scale(at(f3, i), 21970.0), Scale(at(f4, i), 15048.0))),
                         Sub(Scale(at(f2, i), 22528.0), Scale(at(f5, i), 27360.0))),
                     ch);
  }
  return true;
}

// Saving rule shared by the drivers.
bool DueForSaving(double t, double tsav, double dtsav, bool last, bool stopped, int count) {
  // A point is saved once |t - tsav| reaches |dtsav| less a slack of 1e6*KERNEL_EPS, so rounding
  // in t cannot skip a due save; the first point (count 0), the final point and a stopped run are
  // always saved.
  return std::fabs(t - tsav) - std::fabs(dtsav) >= -1e6 * KERNEL_EPS || last || stopped || count == 0;
}

// A zero sign counts as positive.
double SignOf(double magnitude, double sign) { return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude); }

// Quality-controlled RK4 (step doubling). y advances in place; *hdid and
// *hnext out.
template <class T>
bool Rk4Qc(OdeSystem<T>& sys, double t, T* y, const T* dy, T* u, double h, double eps, const std::vector<double>& yscal,
           double dtmin, double dtmax, double* hdid, double* hnext) {
  const int n = sys.n;
  std::vector<T> ymid(static_cast<size_t>(n)), dymid(ymid), y2(ymid), y1(ymid);
  // Step doubling: two half steps (y2) against one full step (y1); their difference, scaled by
  // yscal and eps, is the error.
  for (;;) {
    const double hh = 0.5 * h;
    if (!Rk4(sys, t, y, dy, u, hh, ymid.data())) return false;
    if (!Eval(sys, t + hh, ymid.data(), u, dymid.data())) return false;
    if (!Rk4(sys, t + hh, ymid.data(), dymid.data(), u, hh, y2.data())) return false;
    if (!Rk4(sys, t, y, dy, u, h, y1.data())) return false;
    double errmax = 0.0;
    for (int i = 0; i < n; ++i) {
      const double e = Abs(Sub(y2[static_cast<size_t>(i)], y1[static_cast<size_t>(i)])) / yscal[static_cast<size_t>(i)];
      // A NaN error is kept as the maximum, so it can never pass the errmax <= 1 test.
      if (e > errmax || std::isnan(e)) errmax = e;
    }
    errmax /= eps;
    // The step is taken anyway, with a message, once it fails but is already at dtmin; this is
    // what ends the loop, since Clamp never lets h fall below dtmin.
    const bool small = !(errmax <= 1.0) && std::fabs(h) <= dtmin;
    if (errmax <= 1.0 || small) {
      if (small) {
        char text[160];
        std::snprintf(text, sizeof text, Names<T>::rk4_small, errmax * eps);
        sys.message(text);
        *hnext = SignOf(dtmin, h);
      } else {
        // The growth cap is 4x: at errmax = 0.0006, 0.9 * 0.0006^-0.2 is about 3.97, so the two
        // branches nearly meet there.
        const double grown = errmax > 0.0006 ? 0.9 * std::fabs(h) * std::pow(errmax, -0.2) : 4.0 * std::fabs(h);
        *hnext = SignOf(Clamp(grown, dtmin, dtmax), h);
      }
      *hdid = h;
      for (int i = 0; i < n; ++i) {
        const T delta = Sub(y2[static_cast<size_t>(i)], y1[static_cast<size_t>(i)]);
        // Local extrapolation: y2 + (y2 - y1)/15 removes the leading error term of the two half
        // steps.
        y[i] = Axpy(y2[static_cast<size_t>(i)], 1.0 / 15.0, delta);
      }
      return true;
    }
    // Rejected: errmax = 16 gives 16^-0.25 = 0.5, so h becomes 0.45h; a NaN errmax makes pow NaN,
    // which Clamp turns into dtmin.
    h = SignOf(Clamp(0.9 * std::fabs(h) * std::pow(errmax, -0.25), dtmin, dtmax), h);
  }
}

template <class T>
double InfNorm(const T* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = Abs(v[i]);
    // NaN propagates into the norm, as in Rk4Qc.
    if (a > s || std::isnan(a)) s = a;
  }
  return s;
}

// Quality-controlled Fehlberg step.
template <class T>
bool FehlbergQc(OdeSystem<T>& sys, double t, T* y, const T* dy, T* u, double h, double eps, double dtmin,
                double dtmax, double* hdid, double* hnext) {
  const int n = sys.n;
  std::vector<T> out(static_cast<size_t>(n)), e(out);
  for (;;) {
    if (!Fehlberg(sys, t, y, dy, u, h, out.data(), e.data())) return false;
    const double err = InfNorm(e.data(), n);
    // A mixed tolerance: absolute when every |y| is below 1, relative to the largest component
    // above it.
    const double tol = eps * std::fmax(1.0, InfNorm(y, n));
    // A zero error jumps straight to dtmax; otherwise tol/err = 32 gives 32^0.2 = 2, so the
    // proposal is 1.6|h| before clamping.
    double proposed = err <= 0.0 ? dtmax : Clamp(0.8 * std::fabs(h) * std::pow(tol / err, 0.2), dtmin, dtmax);
    proposed = SignOf(proposed, h);
    const bool small = !(err <= tol) && std::fabs(h) <= dtmin;
    if (err <= tol || small) {
      if (small) {
        char text[160];
        std::snprintf(text, sizeof text, Names<T>::rkf_small, err);
        sys.message(text);
        proposed = SignOf(dtmin, h);
      }
      *hdid = h;
      *hnext = proposed;
      // y may be overwritten only now, because every retry starts again from the original y.
      for (int i = 0; i < n; ++i) y[i] = out[static_cast<size_t>(i)];
      return true;
    }
    h = proposed;
  }
}

}  // namespace

template <class T>
bool OdeStep(OdeSystem<T>& sys, OdeMethod method, double t, const T* x, const T* dx, T* u, double h, T* y) {
  // A null err makes Fehlberg skip its error estimate.
  return method == OdeMethod::Rk4 ? Rk4(sys, t, x, dx, u, h, y) : Fehlberg<T>(sys, t, x, dx, u, h, y, nullptr);
}

template <class T>
OdeEnd OdeFixed(OdeSystem<T>& sys, OdeMethod method, double t0, double t1, double h, double dtsav, T* x, T* u,
                OdeHistory<T>& history) {
  const int n = sys.n;
  std::vector<T> dx(static_cast<size_t>(n)), y(dx);
  // h takes its sign from t1 - t0, so integration may run backward.
  h = SignOf(h, t1 - t0);
  long k = 0;
  double t = t0, tsav = t0;
  bool last = false;
  for (;;) {
    if (sys.has_link) sys.link(t, x, u);
    const bool stopped = sys.stopped();
    // No derivative is needed on the final pass or after a stop, because no step follows it.
    if (!last && !stopped && !sys.derivative(t, x, u, dx.data())) return OdeEnd::WrongSize;
    if (DueForSaving(t, tsav, dtsav, last, stopped, history.count) && history.count < history.capacity) {
      history.save(t, x, n, u, sys.m);
      tsav = t;
    }
    if (last || stopped) return OdeEnd::Done;
    // The product is >= 0 when t + h reaches or passes t1 (or lies outside [t0, t1]). Then the
    // step is cut to land exactly on t1: with t0 = 0, t1 = 1, h = 0.3, at t = 0.9 it gives h =
    // 0.1.
    if ((t + h - t1) * (t + h - t0) >= 0.0) {
      h = t1 - t;
      last = true;
    }
    if (!OdeStep(sys, method, t, x, dx.data(), u, h, y.data())) return OdeEnd::WrongSize;
    for (int i = 0; i < n; ++i) x[i] = y[static_cast<size_t>(i)];
    if (last) {
      t = t + h;
    } else {
      ++k;
      // t is recomputed from t0 + k*h rather than accumulated, so rounding does not drift over
      // many steps.
      t = t0 + static_cast<double>(k) * h;
    }
    if (history.count >= history.capacity) return OdeEnd::TooManySteps;
  }
}

template <class T>
OdeEnd OdeAdaptive(OdeSystem<T>& sys, OdeMethod method, double t0, double t1, double eps, double dtsav,
                   double dtmin, double dtmax, T* x, T* u, OdeHistory<T>& history, double* next_h,
                   double h_start) {
  const int n = sys.n;
  std::vector<T> dx(static_cast<size_t>(n));
  std::vector<double> yscal(static_cast<size_t>(n), 1.0);
  // Without h_start the first step is eps^0.18: eps = 1e-6 gives about 0.083, then capped by
  // dtmax; dtmin is not applied here.
  const double first = h_start > 0.0 ? h_start : std::exp(0.9 * std::log(eps) / 5.0);
  double h = SignOf(std::fmin(first, dtmax), t1 - t0);
  double t = t0, tsav = t0;
  while (history.count < history.capacity) {
    // The end is reached once t is at or beyond t1 in the direction of integration.
    const bool last = (t - t1) * (t1 - t0) >= 0.0;
    if (sys.has_link) sys.link(t, x, u);
    const bool stopped = sys.stopped();
    if (!last && !stopped) {
      if (!sys.derivative(t, x, u, dx.data())) return OdeEnd::WrongSize;
      // yscal is only read by Rk4Qc; the 1e-30 keeps a zero state and derivative from dividing by
      // zero.
      for (int i = 0; i < n; ++i)
        yscal[static_cast<size_t>(i)] = Abs(x[i]) + Abs(Scale(dx[static_cast<size_t>(i)], h)) + 1e-30;
    }
    if (DueForSaving(t, tsav, dtsav, last, stopped, history.count)) {
      history.save(t, x, n, u, sys.m);
      tsav = t;
    }
    if (last || stopped) {
      if (next_h) *next_h = h;
      return OdeEnd::Done;
    }
    // A step that would reach or cross t1 is shortened to end on it; the quality control may still
    // shrink it further.
    if ((t + h - t0) * (t + h - t1) >= 0.0) h = t1 - t;
    double hdid = 0.0, hnext = 0.0;
    const bool ok = method == OdeMethod::Rk4
                        ? Rk4Qc(sys, t, x, dx.data(), u, h, eps, yscal, dtmin, dtmax, &hdid, &hnext)
                        : FehlbergQc(sys, t, x, dx.data(), u, h, eps, dtmin, dtmax, &hdid, &hnext);
    if (!ok) return OdeEnd::WrongSize;
    // The step actually taken, which is shorter than h after rejections.
    t += hdid;
    h = hnext;
  }
  // The loop ran out of history room before t1 or a stop; next_h still lets a caller continue from
  // here.
  if (next_h) *next_h = h;
  return OdeEnd::TooManySteps;
}

// Explicit instantiations for the two state kinds, the only ones other translation units can link
// to.
template bool OdeStep<double>(OdeSystem<double>&, OdeMethod, double, const double*, const double*, double*, double,
                              double*);
template bool OdeStep<CplxElem>(OdeSystem<CplxElem>&, OdeMethod, double, const CplxElem*, const CplxElem*, CplxElem*,
                                double, CplxElem*);
template OdeEnd OdeFixed<double>(OdeSystem<double>&, OdeMethod, double, double, double, double, double*, double*,
                                 OdeHistory<double>&);
template OdeEnd OdeFixed<CplxElem>(OdeSystem<CplxElem>&, OdeMethod, double, double, double, double, CplxElem*,
                                   CplxElem*, OdeHistory<CplxElem>&);
template OdeEnd OdeAdaptive<double>(OdeSystem<double>&, OdeMethod, double, double, double, double, double, double,
                                    double*, double*, OdeHistory<double>&, double*, double);
template OdeEnd OdeAdaptive<CplxElem>(OdeSystem<CplxElem>&, OdeMethod, double, double, double, double, double,
                                      double, CplxElem*, CplxElem*, OdeHistory<CplxElem>&, double*, double);
