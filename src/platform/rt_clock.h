// Monotonic time, absolute-deadline sleeps and the scheduling of the real-time
// threads on Linux.
#pragma once
#include <cstdint>

// Nanoseconds of CLOCK_MONOTONIC (never steps, unaffected by wall-clock changes).
int64_t rt_clock_ns();
// Sleeps until the monotonic time `deadline_ns`; a deadline already past returns
// at once. Deadlines are absolute so that the wake-up times of a periodic loop
// do not drift by the loop's own run time.
void rt_sleep_until_ns(int64_t deadline_ns);
// The timer resolution in milliseconds: the shortest control period.
constexpr unsigned RT_RESOLUTION_MS = 1;
// Puts the calling thread in SCHED_FIFO at `priority` (1 ... 99); false when the
// process is not allowed to (the thread then keeps its normal scheduling).
bool rt_thread_fifo(int priority);
// Timer slack of the calling thread at 1 ns, so that its sleeps end on time;
// false when refused.
bool rt_thread_min_slack();
