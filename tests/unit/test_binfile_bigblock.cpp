// Large element blocks: they start on a huge-page boundary, hold what is
// written into them across reallocation, and small blocks are left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/memory.h"
#include "platform/bigblock.h"

TEST(BigBlocks, AlignedAndKeptAcrossReallocation) {
  const size_t sizes[] = {BIG_BLOCK_MIN, BIG_BLOCK_MIN + 1, 8000000, 8388608, (size_t{5} << 20) + 12345};
  for (size_t size : sizes) {
    auto* p = static_cast<unsigned char*>(emalloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (uintptr_t{2} << 20), 0u) << size;
    for (size_t k = 0; k < size; k += 4093) p[k] = static_cast<unsigned char>(k * 7);
    p[size - 1] = 0xA5;
    p = static_cast<unsigned char*>(erealloc(p, size * 2));
    size_t wrong = 0;
    for (size_t k = 0; k < size; k += 4093) wrong += p[k] != static_cast<unsigned char>(k * 7);
    EXPECT_EQ(wrong, 0u) << size;
    EXPECT_EQ(p[size - 1], 0xA5) << size;
    p[size * 2 - 1] = 1;
    p = static_cast<unsigned char*>(erealloc(p, 100));
    EXPECT_EQ(p[0], 0) << size;
    efree(p);
  }
  void* small = emalloc(1000);
  std::memset(small, 1, 1000);
  efree(small);
}
