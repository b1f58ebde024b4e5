// Integration kernels on systems with known solutions: decay, rotation (as a
// real pair and as one complex state), an input through the link, backward
// time, the saving rule, the stop request and a derivative of the wrong size.
#include "numerics/ode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

template <class T>
struct Lambda : OdeSystem<T> {
  std::function<bool(double, const T*, const T*, T*)> f;
  std::function<void(double, const T*, T*)> g;
  std::function<bool(double)> stop_at;
  double last_t = 0;
  int evaluations = 0;
  std::string messages;
  bool derivative(double t, const T* x, const T* u, T* dx) override {
    last_t = t;
    ++evaluations;
    return f(t, x, u, dx);
  }
  void link(double t, const T* x, T* u) override { g(t, x, u); }
  bool stopped() override { return stop_at && stop_at(last_t); }
  void message(const char* text) override { messages += text; }
};

Lambda<double> Decay() {
  Lambda<double> s;
  s.n = 1;
  s.f = [](double, const double* x, const double*, double* dx) {
    dx[0] = -x[0];
    return true;
  };
  return s;
}

TEST(Ode, FixedStepSavesEveryStepAndEndsAtT1) {
  for (OdeMethod method : {OdeMethod::Rk4, OdeMethod::Fehlberg}) {
    auto s = Decay();
    OdeHistory<double> h;
    h.reset(static_cast<int>(1.0 / 0.001) + 10, 1, 0);
    double x = 1.0, u = 0.0;
    ASSERT_EQ(OdeFixed<double>(s, method, 0.0, 1.0, 0.04, 0.001, &x, &u, h), OdeEnd::Done);
    ASSERT_EQ(h.count, 26);
    for (int k = 0; k < 26; ++k) EXPECT_NEAR(h.t[k], 0.04 * k, 1e-15);
    EXPECT_EQ(h.t[25], 1.0);
    const double bound = method == OdeMethod::Rk4 ? 1e-7 : 1e-9;
    EXPECT_NEAR(x, std::exp(-1.0), bound);
    for (int k = 0; k < 26; ++k) EXPECT_NEAR(h.x[k], std::exp(-h.t[k]), bound);
  }
}

TEST(Ode, FixedStepBackwardAndSavingInterval) {
  auto s = Decay();
  OdeHistory<double> h;
  h.reset(100, 1, 0);
  double x = std::exp(-1.0), u = 0;
  // From t = 1 back to 0: the step takes the sign of t1 - t0; saving every 0.25
  // of the steps of 0.125.
  ASSERT_EQ(OdeFixed<double>(s, OdeMethod::Rk4, 1.0, 0.0, 0.125, 0.25, &x, &u, h), OdeEnd::Done);
  EXPECT_NEAR(x, 1.0, 1e-5);
  ASSERT_EQ(h.count, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(h.t[k], 1.0 - 0.25 * k);
}

TEST(Ode, AdaptiveMeetsTolerance) {
  for (OdeMethod method : {OdeMethod::Rk4, OdeMethod::Fehlberg}) {
    // A rotation as a real pair: x = (cos t, sin t).
    Lambda<double> s;
    s.n = 2;
    s.f = [](double, const double* x, const double*, double* dx) {
      dx[0] = -x[1];
      dx[1] = x[0];
      return true;
    };
    OdeHistory<double> h;
    h.reset(10000, 2, 0);
    double x[2] = {1.0, 0.0}, u = 0;
    ASSERT_EQ(OdeAdaptive<double>(s, method, 0.0, 10.0, 1e-8, 0.001, KERNEL_EPS, 2.0, x, &u, h), OdeEnd::Done);
    EXPECT_NEAR(x[0], std::cos(10.0), 1e-6);
    EXPECT_NEAR(x[1], std::sin(10.0), 1e-6);
    EXPECT_EQ(h.t[h.count - 1], 10.0);
    EXPECT_TRUE(s.messages.empty());
    // Far fewer evaluations than a fixed grid at the same accuracy would need.
    EXPECT_LT(s.evaluations, 20000);
  }
}

TEST(Ode, ComplexStateAndLinkedInput) {
  // dx = i x + u with u = g(t, x) = t and x(0) = 1 has the solution x = 1 + i t:
  // any stage that missed a fresh input would leave that line. The input is
  // saved with each point.
  Lambda<CplxElem> s;
  s.n = 1;
  s.m = 1;
  s.has_link = true;
  s.g = [](double t, const CplxElem*, CplxElem* u) { u[0] = {t, 0.0}; };
  s.f = [](double, const CplxElem* x, const CplxElem* u, CplxElem* dx) {
    dx[0] = {-x[0].im + u[0].re, x[0].re + u[0].im};
    return true;
  };
  for (OdeMethod method : {OdeMethod::Rk4, OdeMethod::Fehlberg}) {
    OdeHistory<CplxElem> h;
    h.reset(2000, 1, 1);
    CplxElem x = {1.0, 0.0}, u = {0, 0};
    ASSERT_EQ(OdeFixed<CplxElem>(s, method, 0.0, 1.0, 0.1, 0.001, &x, &u, h), OdeEnd::Done);
    EXPECT_NEAR(x.re, 1.0, 1e-14);
    EXPECT_NEAR(x.im, 1.0, 1e-14);
    for (int k = 0; k < h.count; ++k) EXPECT_EQ(h.u[k].re, h.t[k]);
  }
}

TEST(Ode, StopWrongSizeAndFullHistory) {
  auto s = Decay();
  s.stop_at = [](double t) { return t >= 0.5 - 1e-12; };
  OdeHistory<double> h;
  h.reset(1000, 1, 0);
  double x = 1, u = 0;
  ASSERT_EQ(OdeFixed<double>(s, OdeMethod::Rk4, 0.0, 1.0, 0.1, 0.001, &x, &u, h), OdeEnd::Done);
  EXPECT_NEAR(h.t[h.count - 1], 0.5, 1e-12);

  auto bad = Decay();
  bad.f = [](double t, const double*, const double*, double* dx) {
    dx[0] = 0;
    return t < 0.3;
  };
  h.reset(1000, 1, 0);
  x = 1;
  EXPECT_EQ(OdeFixed<double>(bad, OdeMethod::Fehlberg, 0.0, 1.0, 0.1, 0.001, &x, &u, h), OdeEnd::WrongSize);
  h.reset(1000, 1, 0);
  x = 1;
  EXPECT_EQ(OdeAdaptive<double>(bad, OdeMethod::Rk4, 0.0, 1.0, 1e-6, 0.001, KERNEL_EPS, 0.2, &x, &u, h),
            OdeEnd::WrongSize);

  auto full = Decay();
  h.reset(5, 1, 0);
  x = 1;
  EXPECT_EQ(OdeFixed<double>(full, OdeMethod::Rk4, 0.0, 1.0, 0.04, 0.001, &x, &u, h), OdeEnd::TooManySteps);
  EXPECT_EQ(h.count, 5);
}

TEST(Ode, StepTooSmallIsReportedAndIntegrationGoesOn) {
  // A NaN derivative after t = 0.5 can never meet the tolerance: the step falls
  // to dtmin, the message is printed and the run still ends.
  for (OdeMethod method : {OdeMethod::Rk4, OdeMethod::Fehlberg}) {
    auto s = Decay();
    s.f = [](double t, const double* x, const double*, double* dx) {
      dx[0] = t > 0.5 ? std::nan("") : -x[0];
      return true;
    };
    OdeHistory<double> h;
    h.reset(10000, 1, 0);
    double x = 1, u = 0;
    const OdeEnd end = OdeAdaptive<double>(s, method, 0.0, 1.0, 1e-6, 0.001, 0.01, 0.2, &x, &u, h);
    EXPECT_EQ(end, OdeEnd::Done);
    EXPECT_NE(s.messages.find("[Step size too small.  Error kivo: "), std::string::npos);
  }
}

}  // namespace

namespace {

// A run continued over sampling intervals starts with the step it was given
// (both drivers' methods), and otherwise with eps^0.18; the step it would take
// next comes back. x' = 0 makes every step exact, so each is accepted as tried.
TEST(Ode, AdaptiveFirstStepAndNextStep) {
  for (OdeMethod method : {OdeMethod::Rk4, OdeMethod::Fehlberg}) {
    Lambda<double> s;
    s.n = 1;
    s.f = [](double, const double*, const double*, double* dx) {
      dx[0] = 0.0;
      return true;
    };
    for (double start : {0.0, 0.01}) {
      OdeHistory<double> h;
      h.reset(100, 1, 0);
      double x = 1.0, u = 0.0, next = 0.0;
      ASSERT_EQ(OdeAdaptive<double>(s, method, 0.0, 1.0, 1e-6, 1e-9, 1e-12, 0.5, &x, &u, h, &next, start),
                OdeEnd::Done);
      const double first = start > 0 ? start : std::exp(0.9 * std::log(1e-6) / 5.0);
      EXPECT_DOUBLE_EQ(h.t[1], first);
      EXPECT_EQ(h.t[h.count - 1], 1.0);
      EXPECT_GT(next, 0.0);
    }
  }
}

// The cumulative history of a hybrid run grows keeping what it holds, and
// takes the first points of an interval's history.
TEST(Ode, HistoryGrowsAndAppends) {
  OdeHistory<CplxElem> part, total;
  part.reset(4, 2, 1);
  for (int k = 0; k < 4; ++k) {
    const CplxElem x[2] = {{1.0 * k, 0.5}, {2.0 * k, -0.5}};
    const CplxElem u[1] = {{-1.0 * k, 0.0}};
    part.save(0.1 * k, x, 2, u, 1);
  }
  total.reset(2, 2, 1);
  total.append(part, 2, 2, 1);
  total.grow(6, 2, 1);
  total.append(part, 4, 2, 1);
  ASSERT_EQ(total.count, 6);
  ASSERT_EQ(total.capacity, 6);
  const int from[6] = {0, 1, 0, 1, 2, 3};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(total.t[k], 0.1 * from[k]);
    EXPECT_EQ(total.x[2 * k].re, 1.0 * from[k]);
    EXPECT_EQ(total.x[2 * k + 1].re, 2.0 * from[k]);
    EXPECT_EQ(total.x[2 * k + 1].im, -0.5);
    EXPECT_EQ(total.u[k].re, -1.0 * from[k]);
  }
}

}  // namespace
