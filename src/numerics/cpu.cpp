#include "numerics/cpu.h"

// Static initialisers may run before the runtime has read the processor model.
bool g_use_avx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
