// Running a snippet with and without fused scalar code, for the tests that
// compare the two.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "driver/eval.h"
#include "machine/fused.h"
#include "machine/symtab.h"

// What one evaluation gave: its error text, and its value when it is a number.
struct FusedOutcome {
  bool failed = false;
  std::string err;
  int cls = 0;
  std::string value;
};

// Evaluates text with fused programs made (fused) or not; programs are made
// again afterwards.
inline FusedOutcome RunSnippet(const std::string& text, bool fused) {
  g_fuse_scalar_code = fused;
  FusedOutcome o;
  testing::internal::CaptureStderr();
  try {
    Symbol* r = eval_string(text.c_str());
    o.cls = r->cls;
    o.value = r->cls == CLS_INTEGER ? std::to_string(r->u.i) : r->cls == CLS_REAL ? std::to_string(r->u.d) : "?";
    release_symbol(r);
  } catch (const KivoJump&) {
    o.failed = true;
  }
  o.err = testing::internal::GetCapturedStderr();
  g_fuse_scalar_code = true;
  return o;
}
