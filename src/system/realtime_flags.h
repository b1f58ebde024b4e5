// Process-wide flags of real-time control, read by the object tables and the error path.
#pragma once
#include <atomic>

extern std::atomic<bool> rt_running;     // real-time control is on
extern std::atomic<bool> rt_task_body;   // the task procedure's body is executing (on line)
extern std::atomic<bool> rt_timeout;     // a period was overrun
extern std::atomic<bool> rt_rehearsal;   // rehearsal mode: pools hand out nothing
// Heap requests of the allocator (emalloc, erealloc) made while on line; control
// cycles after the rehearsal should make none.
extern std::atomic<unsigned long> rt_heap_calls_on_line;

// Stops real-time control when it runs; every error report calls it first. From
// the interpreter thread it also waits for the timer and task threads to end.
void rt_stop();
