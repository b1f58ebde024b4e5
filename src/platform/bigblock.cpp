#include "platform/bigblock.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}

void* BigBlockAlloc(size_t size) {
  // Starting on a boundary: an unaligned head would be served page by page. The
  // tail is rounded up to a whole huge page where that wastes little.
  if (size > SIZE_MAX - kHugePage) return nullptr;
  const size_t whole = (size + kHugePage - 1) & ~(kHugePage - 1);
  const size_t length = whole - size <= size / 8 ? whole : size;
  void* block = nullptr;
  if (posix_memalign(&block, kHugePage, length) != 0) return nullptr;
  AdviseBigBlock(block, length);
  return block;
}

void AdviseBigBlock(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = kHugePage;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}
