// What the processor offers beyond the x86-64 baseline (SSE2), read once at start-up.
#pragma once

// AVX2: the matrix product's wide register tile and the wide row operations of the
// LU and inverse kernels. They round every product and sum as the baseline code
// does (no fused multiply-add), so results do not depend on it. The tests clear
// it to run the baseline code as well.
extern bool g_use_avx2;
