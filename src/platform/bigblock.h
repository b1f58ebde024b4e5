// Large heap blocks (matrix elements): backed by huge pages where the system
// grants them, so that a fresh block of megabytes costs a few page faults
// instead of one per 4 KiB page.
#pragma once
#include <cstddef>

// Blocks from this size on are worth the advice (one system call each).
constexpr size_t BIG_BLOCK_MIN = size_t{2} << 20;

// A block of at least `size` bytes (freed with free) starting on a huge-page
// boundary, its length rounded up to whole huge pages where that adds at most
// an eighth, advised onto them; null when the heap is exhausted.
void* BigBlockAlloc(size_t size);

// Asks for huge pages over the 2 MiB-aligned part of the block. Only advice:
// nothing changes where the system does not offer them.
void AdviseBigBlock(void* block, size_t size);
