// Integration of dx/dt = f(t, x, u) with u = g(t, x): one-step kernels
// (classical Runge-Kutta 4, Runge-Kutta-Fehlberg 4(5)), their quality-
// controlled forms, and the fixed-step and adaptive drivers that save the
// trajectory. Real (double) and complex (CplxElem) states. The functions f and
// g are supplied by the caller through OdeSystem; nothing here knows the
// interpreter, and nothing is printed except through OdeSystem::message.
#pragma once

#include <vector>

#include "numerics/kernel_types.h"

template <class T>
struct OdeSystem {
  int n = 0;  // state rows
  int m = 0;  // input rows
  bool has_link = false;
  // dx = f(t, x, u); false when f gave a derivative of the wrong number of rows.
  virtual bool derivative(double t, const T* x, const T* u, T* dx) = 0;
  // u = g(t, x); called only when has_link.
  virtual void link(double t, const T* x, T* u) = 0;
  // Set when the integration is to end at the next poll (OdeStop).
  virtual bool stopped() = 0;
  // A step-size message, printed as it stands.
  virtual void message(const char* text) = 0;
  virtual ~OdeSystem() = default;
};

// The saved trajectory: times, and the states and inputs as rows.
template <class T>
struct OdeHistory {
  int capacity = 0;
  int count = 0;
  std::vector<double> t;
  std::vector<T> x;  // capacity x n
  std::vector<T> u;  // capacity x m
  void reset(int cap, int n, int m) {
    capacity = cap;
    count = 0;
    t.assign(static_cast<size_t>(cap), 0.0);
    x.assign(static_cast<size_t>(cap) * n, T{});
    u.assign(static_cast<size_t>(cap) * m, T{});
  }
  void save(double time, const T* state, int n, const T* input, int m) {
    t[static_cast<size_t>(count)] = time;
    for (int i = 0; i < n; ++i) x[static_cast<size_t>(count) * n + i] = state[i];
    for (int i = 0; i < m; ++i) u[static_cast<size_t>(count) * m + i] = input[i];
    ++count;
  }
  // Room for `cap` points, the saved ones kept.
  void grow(int cap, int n, int m) {
    capacity = cap;
    t.resize(static_cast<size_t>(cap), 0.0);
    x.resize(static_cast<size_t>(cap) * n, T{});
    u.resize(static_cast<size_t>(cap) * m, T{});
  }
  // Appends the first k points of `from` (same n and m); the room must be there.
  void append(const OdeHistory& from, int k, int n, int m) {
    for (int i = 0; i < k; ++i)
      save(from.t[static_cast<size_t>(i)], n ? &from.x[static_cast<size_t>(i) * n] : nullptr, n,
           m ? &from.u[static_cast<size_t>(i) * m] : nullptr, m);
  }
};

enum class OdeMethod { Rk4, Fehlberg };

enum class OdeEnd {
  Done,           // reached t1 or stopped
  TooManySteps,   // the history is full: "Too many steps"
  WrongSize,      // a derivative with the wrong number of rows
};

// Fixed step h (its sign is taken from t1 - t0); x (n) is advanced in place and
// u (m) holds the last input.
template <class T>
OdeEnd OdeFixed(OdeSystem<T>& sys, OdeMethod method, double t0, double t1, double h, double dtsav, T* x, T* u,
                OdeHistory<T>& history);

// Adaptive step with tolerance eps, steps kept in [dtmin, dtmax]. The first step
// is h_start when positive (a run continued over sampling intervals), else
// eps^0.18; *next_h, when not null, receives the step the driver would take next.
template <class T>
OdeEnd OdeAdaptive(OdeSystem<T>& sys, OdeMethod method, double t0, double t1, double eps, double dtsav,
                   double dtmin, double dtmax, T* x, T* u, OdeHistory<T>& history, double* next_h = nullptr,
                   double h_start = 0.0);

// One step of length h from (t, x) with derivative dx at t: with the link the
// input is re-evaluated at every stage, without it u is held. The result goes
// to y (n). False on a derivative of the wrong size.
template <class T>
bool OdeStep(OdeSystem<T>& sys, OdeMethod method, double t, const T* x, const T* dx, T* u, double h, T* y);
