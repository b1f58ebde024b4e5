/*
 * Wraps the C heap so that a failed or misused allocation never returns to its caller. MemFail
 * stops a running real-time task, prints the report built by MemErrorText to stderr and leaves
 * through error_jump. Requests of at least BIG_BLOCK_MIN bytes go to BigBlockAlloc. While
 * rt_task_body is set, each emalloc or erealloc that reaches the heap adds one to
 * rt_heap_calls_on_line.
 */
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "platform/bigblock.h"
#include "system/realtime_flags.h"

std::string MemErrorText(const std::string& where, const char* message) {
  // For example, "efree(0)" with "Invalid memory free" gives "\nefree(0) : Invalid memory free\n".
  return "\n" + where + " : " + message + "\n";
}

[[noreturn]] static void MemFail(const std::string& where, const char* message) {
  if (rt_running) rt_stop();
  fputs(MemErrorText(where, message).c_str(), stderr);
  error_jump();
}

void* emalloc(size_t size) {
  // A zero-byte request returns before the counter and the heap are touched.
  if (size == 0) return nullptr;
  if (rt_task_body.load(std::memory_order_relaxed)) rt_heap_calls_on_line.fetch_add(1, std::memory_order_relaxed);
  void* p = size >= BIG_BLOCK_MIN ? BigBlockAlloc(size) : std::malloc(size);
  if (p == nullptr) MemFail("emalloc(" + std::to_string(size) + ")", "Out of memory !!");
  return p;
}

void* erealloc(void* block, size_t size) {
  if (block == nullptr)
    MemFail("erealloc(0, " + std::to_string(size) + ")", "Invalid memory re-allocation");
  if (size == 0) {
    // realloc(p, 0) may return null after freeing, which would read as a failure.
    std::free(block);
    return nullptr;
  }
  if (rt_task_body.load(std::memory_order_relaxed)) rt_heap_calls_on_line.fetch_add(1, std::memory_order_relaxed);
  void* p = std::realloc(block, size);
  if (p == nullptr) MemFail("erealloc(0, " + std::to_string(size) + ")", "Out of memory");
  if (size >= BIG_BLOCK_MIN) AdviseBigBlock(p, size);
  return p;
}

void efree(void* block) {
  if (block == nullptr) MemFail("efree(0)", "Invalid memory free");
  std::free(block);
}
