// A statement repeated in a loop takes its records from the pools: once warm,
// the number of heap allocations does not grow with the number of iterations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "driver/init.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "driver/eval.h"

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
static std::atomic<long> g_mallocs{0};
extern "C" void* malloc(size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
#endif

namespace {
long allocations_of(const std::string& statement) {
#if defined(__SANITIZE_ADDRESS__)
  (void)statement;
  return 0;
#else
  long before = g_mallocs.load();
  Symbol* r = eval_string(statement.c_str());
  long after = g_mallocs.load();
  release_symbol(r);
  return after - before;
#endif
}
}  // namespace

TEST(SteadyState, ObjectStatementsReuseTheirRecords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation counter replaces malloc, which the sanitizer owns";
#endif
  interpreter_init();
  // Each statement form repeated alone in a loop: Strings, Complex numbers, matrices, Lists.
  const char* statements[] = {
      "s = \"text\";",        "t = s + \"!\";",      "c = (1, k);",  "d = c * c;",
      "M = [[1, 2][3, 4]];", "M(2, 1) = k;",       "v = M(1, 2);", "N = M * M;",
      "L = {1, \"two\"};",
      // All together: ans changes class from statement to statement.
      "t = s + \"!\"; c = (1, k); d = c * c; M = [[1, 2][3, 4]]; M(2, 1) = k; v = M(1, 2); N = M * M; "
      "L = {1, \"two\"}; x = 1;",
  };
  allocations_of("k = 1; s = \"a\"; t = s; c = (0, 0); d = c; M = [1]; N = M; v = 0; L = {0};");
  for (const char* statement : statements) {
    const std::string body = std::string("{ ") + statement + " }";
    allocations_of("for (i = 0; i < 2000; i++) " + body);
    long short_run = allocations_of("for (i = 0; i < 1000; i++) " + body);
    long long_run = allocations_of("for (i = 0; i < 9000; i++) " + body);
    EXPECT_EQ(short_run, long_run) << statement;
  }
}

TEST(SteadyState, LoopAllocationsDoNotGrowWithIterations) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the allocation counter replaces malloc, which the sanitizer owns";
#endif
  interpreter_init();
  // Integer and Real values, comparisons, conditions and assignments in a loop.
  const std::string body = "{ x = x + 1.5; k = k + 1; if (k > 3) { y = k * 2; } else { y = -k; } }";
  allocations_of("x = 0.0; k = 0; y = 0;");
  allocations_of("for (i = 0; i < 2000; i++) " + body);  // warm the pools (same text length as below)
  long short_run = allocations_of("for (i = 0; i < 1000; i++) " + body);
  long long_run = allocations_of("for (i = 0; i < 9000; i++) " + body);
  EXPECT_EQ(short_run, long_run);
  Symbol* k = lookup("k");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->u.i, 12000);
}
