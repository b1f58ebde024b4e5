// The label table of one switch statement, filled while the switch is parsed.
#pragma once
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
