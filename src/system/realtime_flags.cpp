#include "system/realtime_flags.h"

std::atomic<bool> rt_running{false};
std::atomic<bool> rt_task_body{false};
std::atomic<bool> rt_timeout{false};
std::atomic<bool> rt_rehearsal{false};

void rt_stop() { rt_running = false; }
