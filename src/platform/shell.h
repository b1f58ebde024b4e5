// Running command lines through /bin/sh.
#pragma once
#include <string>

// Runs the command through /bin/sh -c; silence_stderr sends its standard error
// to /dev/null. Returns the command's status, or -1 when the shell could not start.
int shell_run(const char* command, bool silence_stderr);
// The text quoted for the shell as one word.
std::string shell_quote(const std::string& text);
