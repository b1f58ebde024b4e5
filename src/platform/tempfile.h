// Private scratch files: created exclusively in the temporary folder, so that
// no file of the user's is ever overwritten or removed in their place.
#pragma once
#include <cstdio>
#include <string>

// The temporary folder: TMPDIR when it names a folder, else /tmp.
std::string temp_folder();

// Creates "<folder>/<prefix>XXXXXX<suffix>" with mode 0600 (O_EXCL) and opens
// it for writing. On success `*path` holds its name; nullptr when it could not be made.
FILE* temp_file_create(const char* prefix, const char* suffix, std::string* path);
