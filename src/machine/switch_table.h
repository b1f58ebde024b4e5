// The label table of one switch statement, filled while the switch is parsed.
#pragma once
#include <cstddef>
#include <cstdint>

union CodeWord;

constexpr int kSwitchLabelMax = 99;
constexpr int kSwitchDepthMax = 255;

struct SwitchLabel {
  int32_t value;
  CodeWord* body;
};

struct SwitchTable {
  bool has_default = false;
  CodeWord* default_body = nullptr;
  int count = 0;
  SwitchLabel labels[kSwitchLabelMax];
};

// Label tables belong to the code of their switch_exec word. The code store's
// words from its next free position on are dead, so compiling a switch there
// frees the tables of dead code first; a redefinition frees those of the old body.
void register_switch_table(const CodeWord* at, SwitchTable* table);
// Frees the tables of the switches compiled in [from, to) (to null: to the end).
void release_switch_tables(const CodeWord* from, const CodeWord* to = nullptr);
// How many tables are held: bounded by the code that can still run them.
size_t switch_tables_held();
