// Formatted input into lists: one List element per conversion of a C-style
// format, each conversion applied on its own so that each value has its own
// element.
#pragma once

struct List;

// Scans the open file of descriptor fd; "File is not opened" when it is not.
List* ListFileScanf(int fd, const char* format);
// Scans the text, keeping its own position in it.
List* ListStringScanf(const char* text, const char* format);
