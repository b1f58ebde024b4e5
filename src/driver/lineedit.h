// The line editor of the terminal prompt: single keys in raw mode, a kill
// buffer, history browsing, recall and replay (driver/history.h).
#pragma once
#include <string>

// True when standard input is a terminal and -nofep was not given: the lexer
// then reads its lines through lineedit_read_line.
bool lineedit_in_use();
// Shows the prompt, edits one line and returns it without its line end (any
// length); false at the end of input (two Ctrl-D in a row, or the terminal
// closed). An interrupt (Ctrl-C or a signal) takes the interrupt path once the
// terminal settings are back.
bool lineedit_read_line(const std::string& prompt, std::string* line);
