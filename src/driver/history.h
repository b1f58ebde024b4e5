// The line history: a ring of the lines typed at the terminal, numbered by
// every line ever stored, with recall ("!N"), replay ("!N:M") and the history
// file. Used by the line editor only.
#pragma once
#include <string>

// The recall and storage step. A recall request ("!N", "!N:M") replaces the
// line by the entry recalled (shown on standard error); the result is stored
// unless it is empty (or, while recall is enabled, unless it was empty as typed).
void history_add(std::string* line);
// Set by the editor before its first line; the file is loaded with it clear,
// so its lines are stored as they are.
void history_enable();
// While a replay runs: the next line of its range (recalled, shown, stored).
bool history_replay_next(std::string* line);

// Browsing: back to the insert point, then older or newer entries. False when
// the slot reached holds no entry (the line stays as it is).
void history_browse_reset();
bool history_browse_prev(std::string* line);
bool history_browse_next(std::string* line);
// The listing of Backspace at the start of a line: "   %2d  %s\n" per entry, oldest first.
std::string history_listing();

// Reads the history file once (later calls return the first count) and arranges
// for it to be written when the process exits. Returns the number of lines read.
int history_load_once();
// Writes the file: the most recent entries up to the file-size limit, oldest
// first, without those beginning with "quit" or "exit". Nothing when empty.
void history_save();
