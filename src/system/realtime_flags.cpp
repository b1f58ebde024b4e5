/*
 * Defines the process-wide real-time flags, all off or zero at start-up.
 */
#include "system/realtime_flags.h"

std::atomic<bool> rt_running{false};
std::atomic<bool> rt_task_body{false};
std::atomic<bool> rt_timeout{false};
std::atomic<bool> rt_rehearsal{false};
std::atomic<unsigned long> rt_heap_calls_on_line{0};
