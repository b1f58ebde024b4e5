// Process-wide flags of real-time control, read by the object tables and the error path.
#pragma once
#include <atomic>

extern std::atomic<bool> rt_running;     // real-time control is on
extern std::atomic<bool> rt_task_body;   // the task procedure's body is executing
extern std::atomic<bool> rt_timeout;     // a period was overrun
extern std::atomic<bool> rt_rehearsal;   // rehearsal mode: pools hand out nothing

// Stops real-time control when it runs; every error report calls it first.
void rt_stop();
