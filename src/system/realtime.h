// Periodic control: the timer thread, the task thread, the period and the
// exclusion between the task and the interpreter thread.
//
// Exclusion: one interpreter lock. The interpreter thread holds it from the
// first rtStart on, and lets it go only where it waits (the prompt read, sleeps)
// and at the yield points between instructions when the task asks for it
// (rt_yield_request). The task thread holds it for the whole of each cycle, so
// interpreter code never runs on both threads at once; the object-table lock
// stays as a second guard for creations and releases.
#pragma once
#include <atomic>
#include <cstdint>

#include "system/realtime_flags.h"

using RtRoutine = void (*)();

// One control cycle, run on the task thread with the interpreter lock held;
// installed by the builtins (the marks, the on-line flag and the task callback
// live above this layer). A cycle may leave by an exception: it must catch its own.
void rt_set_cycle(RtRoutine cycle);
// The task callback the cycle runs: null is the empty routine (initially and
// after every stop).
extern std::atomic<RtRoutine> rt_task_callback;
// The break slot holds its initial routine (true) or the empty one (false); every
// stop restores the initial one. Nothing invokes it.
extern std::atomic<bool> rt_break_default;

// Quantises `seconds` to the nearest multiple of the resolution (the lower one
// on a tie) and keeps it as the period; returns the period in seconds.
double rt_set_clock(double seconds);
unsigned rt_period_ms();

// Starts the timer and the task threads (the caller ran the rehearsal and set the
// flags). The interpreter thread takes the interpreter lock here.
void rt_start_threads();
// Cycles completed since start-up (the empty routine counts).
uint64_t rt_cycle_count();
bool rt_on_task_thread();

// Set by the task thread when it wants the interpreter lock; the instruction
// loop's check calls rt_yield when it sees it.
extern std::atomic<bool> rt_yield_request;
// Interpreter thread: lets the task run one cycle now if it waits for one.
void rt_yield();

// Interpreter thread: the lock let go for a wait (input, sleep) and taken again.
class RtIdle {
 public:
  RtIdle();
  ~RtIdle();
  RtIdle(const RtIdle&) = delete;
  RtIdle& operator=(const RtIdle&) = delete;

 private:
  bool released_;
};

// gettimer/settimer: monotonic seconds since the last mark (start-up before any).
void rt_timer_mark();
double rt_timer_seconds();
