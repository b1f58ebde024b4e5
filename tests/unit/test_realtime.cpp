// Real-time control: 1000 cycles of a task at 1 ms that does matrix work, each
// cycle running the task, none of them calling the heap (the rehearsal filled
// the pools), with the interpreter thread waiting meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "driver/eval.h"
#include "driver/init.h"
#include "machine/symtab.h"
#include "system/realtime.h"

// Every operator new of the binary, counted while the task body executes.
static std::atomic<unsigned long> g_new_on_line{0};

// Not inlined: GCC would otherwise pair an inlined free with the new expression
// and warn of a mismatch that is not there (both sides are these functions).
__attribute__((noinline)) void* operator new(std::size_t size) {
  if (rt_task_body.load(std::memory_order_relaxed)) g_new_on_line.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) { return ::operator new(size); }
// The nothrow forms too (std::stable_sort's buffer uses them): every unaligned
// form is this file's, so each delete meets its own new.
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (rt_task_body.load(std::memory_order_relaxed)) g_new_on_line.fetch_add(1);
  return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {
void run(const char* text) { release_symbol(eval_string(text)); }
}  // namespace

TEST(RealTime, ThousandCyclesAtOneMillisecondAllocateNothing) {
  interpreter_init();
  run("N = 0");
  run("A = [[1, 2][3, 4]]");
  run("C = [0, 0]");
  run("Func void rt_unit_task() {"
      "  extern Integer N; extern Matrix A; extern Matrix C; Matrix B;"
      "  B = A * A' + [[1, 0][0, 1]];"
      "  A = B / (B(1, 1) + B(2, 2));"
      "  C = [A(1, 1), N] * 2;"
      "  N = N + 1;"
      "}\n1");
  const uint64_t cycles_before = rt_cycle_count();
  const unsigned long heap_before = rt_heap_calls_on_line.load();
  const unsigned long new_before = g_new_on_line.load();
  run("rtSetClock(0.001)");
  // A loaded machine may stretch a cycle past its period: control then stops
  // with a time-out (the stopping cycle runs no task) and is started again.
  int starts = 0, timeouts = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rt_cycle_count() - cycles_before < 1000 && std::chrono::steady_clock::now() < give_up) {
    run("rtSetTask(rt_unit_task)");
    run("rtStart()");
    ++starts;
    ASSERT_TRUE(rt_running.load());
    {
      RtIdle idle;  // the interpreter thread waits, as at the prompt
      while (rt_cycle_count() - cycles_before < 1000 && rt_running.load() &&
             std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool stopped_by_timeout = !rt_running.load();
    run("rtStop()");
    if (stopped_by_timeout) {
      EXPECT_TRUE(rt_timeout.load());
      ++timeouts;
    }
  }
  const uint64_t cycles = rt_cycle_count() - cycles_before;
  EXPECT_GE(cycles, 1000u);
  EXPECT_LE(timeouts, 10) << "the machine is too loaded for a 1 ms period";
  // The task ran in every cycle but those that found a time-out, and once in
  // each rehearsal.
  Symbol* n = lookup("N");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(static_cast<uint64_t>(n->u.i), cycles + starts - timeouts);
  EXPECT_EQ(rt_heap_calls_on_line.load() - heap_before, 0u);
  EXPECT_EQ(g_new_on_line.load() - new_before, 0u);
}
