// Files written anew from their start, as fopen(name, "wb") does, without
// truncating them first.
//
// A truncation to zero followed by new data makes ext4 start writing the file
// back at close (its guard for files replaced by truncation), and the next
// truncation of the same file waits for that I/O: a record file saved again and
// again would run at disk speed instead of page-cache speed. So a regular file
// that holds data is overwritten in place and cut to the written length when
// the stream is closed. Until then its first bytes read as zeros, so that a run
// ended half way leaves a file every reader rejects, never new bytes in front
// of old ones that still look like a record.
#pragma once
#include <cstdio>

// The stream, or null with errno set (as fopen).
FILE* RewriteOpen(const char* path);
// Closes a stream of RewriteOpen; false when a write, the final placing and
// cutting of the file, or the close failed.
bool RewriteClose(FILE* fp);
