// The allocator of every class record, name and element array. Failures are
// reported and leave through the error path; callers never see a null block
// except for a zero-byte request.
#pragma once
#include <cstddef>
#include <string>

// Returns no block for size 0. The block is not cleared.
void* emalloc(size_t size);
// A block must be given. Size 0 frees the block and returns no block.
void* erealloc(void* block, size_t size);
// A block must be given.
void efree(void* block);

// The allocator's report line: "\n%s : %s\n" with the failing call and the message.
std::string MemErrorText(const std::string& where, const char* message);
