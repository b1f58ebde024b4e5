#include "system/realtime.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/rt_clock.h"

std::atomic<RtRoutine> rt_task_callback{nullptr};
std::atomic<bool> rt_break_default{true};
std::atomic<bool> rt_yield_request{false};

namespace {

constexpr int kTimerPriority = 80;  // above the task: a tick is never late behind a cycle
constexpr int kTaskPriority = 79;
constexpr int64_t kStopPollNs = 20'000'000;  // longest sleep of the timer: how late it sees a stop

std::atomic<RtRoutine> g_cycle{nullptr};
std::atomic<unsigned> g_period_ms{0};
std::atomic<uint64_t> g_cycles{0};

// The interpreter lock. Never destroyed: the interpreter thread still holds it
// when the process ends.
std::timed_mutex& interp_lock() {
  static auto* lock = new std::timed_mutex;
  return *lock;
}
bool g_interp_held = false;              // interpreter thread only
std::atomic<bool> g_task_wants{false};   // written under the interpreter lock when cleared
std::condition_variable_any& cycle_done() {
  static auto* cv = new std::condition_variable_any;
  return *cv;
}

// Ticks the task has not yet served; several missed ones still give one cycle.
std::mutex g_tick_mutex;
std::condition_variable g_tick_cv;
uint64_t g_ticks = 0;

std::thread* g_timer = nullptr;
std::thread* g_task = nullptr;
thread_local bool t_task_thread = false;
std::atomic<bool> g_fifo_refused_noted{false};

int64_t g_timer_mark_ns = rt_clock_ns();

void note_fifo_refused() {
  if (!g_fifo_refused_noted.exchange(true))
    fputs("Real-time scheduling is not permitted: control runs at normal priority.\n", stderr);
}

void post_tick() {
  {
    std::lock_guard<std::mutex> lock(g_tick_mutex);
    ++g_ticks;
  }
  g_tick_cv.notify_one();
}

void timer_main(int64_t period_ns) {
  rt_thread_min_slack();
  if (!rt_thread_fifo(kTimerPriority)) note_fifo_refused();
  int64_t next = rt_clock_ns() + period_ns;
  while (rt_running.load()) {
    for (int64_t now = rt_clock_ns(); now < next && rt_running.load(); now = rt_clock_ns())
      rt_sleep_until_ns(next - now > kStopPollNs ? now + kStopPollNs : next);
    if (!rt_running.load()) break;
    if (rt_task_body.load()) rt_timeout.store(true);
    post_tick();
    next += period_ns;
    // After a stall the missed deadlines are dropped, keeping the phase.
    const int64_t now = rt_clock_ns();
    if (next <= now) next += ((now - next) / period_ns + 1) * period_ns;
  }
}

// Waits for the interpreter lock, asking the interpreter thread to yield; false
// when control stopped meanwhile.
bool take_interpreter() {
  g_task_wants.store(true);
  for (;;) {
    rt_yield_request.store(true);
    if (interp_lock().try_lock_for(std::chrono::milliseconds(1))) return true;
    if (!rt_running.load()) {
      g_task_wants.store(false);
      cycle_done().notify_all();
      return false;
    }
  }
}

void give_interpreter() {
  g_task_wants.store(false);
  rt_yield_request.store(false);
  interp_lock().unlock();
  cycle_done().notify_all();
}

void task_main() {
  t_task_thread = true;
  if (!rt_thread_fifo(kTaskPriority)) note_fifo_refused();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(g_tick_mutex);
      g_tick_cv.wait(lock, [] { return g_ticks > 0 || !rt_running.load(); });
      g_ticks = 0;
    }
    if (!rt_running.load() || !take_interpreter()) break;
    if (RtRoutine cycle = g_cycle.load()) cycle();
    g_cycles.fetch_add(1);
    give_interpreter();
  }
}

void join_threads() {
  for (std::thread** t : {&g_timer, &g_task}) {
    if (*t == nullptr) continue;
    (*t)->join();
    delete *t;
    *t = nullptr;
  }
}

}  // namespace

void rt_set_cycle(RtRoutine cycle) { g_cycle.store(cycle); }

double rt_set_clock(double seconds) {
  const double r = RT_RESOLUTION_MS;
  double k = std::trunc(seconds * 1000.0 / r);
  if (std::fabs((k + 1) * r * 0.001 - seconds) < std::fabs(k * r * 0.001 - seconds)) k += 1;
  g_period_ms.store(static_cast<unsigned>(k * r));
  return g_period_ms.load() * 0.001;
}

unsigned rt_period_ms() { return g_period_ms.load(); }

void rt_start_threads() {
  join_threads();  // threads of a run the task itself stopped
  if (!g_interp_held) {
    interp_lock().lock();
    g_interp_held = true;
  }
  {
    std::lock_guard<std::mutex> lock(g_tick_mutex);
    g_ticks = 0;
  }
  g_task_wants.store(false);
  rt_yield_request.store(false);
  g_task = new std::thread(task_main);
  // A zero period never ticks: the task waits until control stops.
  if (const unsigned ms = g_period_ms.load(); ms > 0)
    g_timer = new std::thread(timer_main, static_cast<int64_t>(ms) * 1'000'000);
}

void rt_stop() {
  if (rt_running.exchange(false)) {
    {
      std::lock_guard<std::mutex> lock(g_tick_mutex);
    }
    g_tick_cv.notify_all();
    rt_task_callback.store(nullptr);
    rt_break_default.store(true);
    rt_task_body.store(false);
    rt_rehearsal.store(false);
  }
  // The task thread cannot wait for itself; its threads are joined by the next
  // stop or start on the interpreter thread.
  if (!t_task_thread) join_threads();
}

uint64_t rt_cycle_count() { return g_cycles.load(); }
bool rt_on_task_thread() { return t_task_thread; }

void rt_yield() {
  rt_yield_request.store(false);
  if (t_task_thread || !g_interp_held || !g_task_wants.load()) return;
  std::unique_lock<std::timed_mutex> lock(interp_lock(), std::adopt_lock);
  cycle_done().wait(lock, [] { return !g_task_wants.load(); });
  lock.release();
}

RtIdle::RtIdle() : released_(false) {
  if (t_task_thread || !g_interp_held) return;
  g_interp_held = false;
  interp_lock().unlock();
  released_ = true;
}

RtIdle::~RtIdle() {
  if (!released_) return;
  interp_lock().lock();
  g_interp_held = true;
}

void rt_timer_mark() { g_timer_mark_ns = rt_clock_ns(); }
double rt_timer_seconds() { return static_cast<double>(rt_clock_ns() - g_timer_mark_ns) * 1e-9; }
