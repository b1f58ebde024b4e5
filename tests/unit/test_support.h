// Helpers shared by the unit tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"

// Runs f, which must leave through the error path; returns what it wrote on
// standard error (standard output, e.g. the reporters' BEL, is discarded).
template <class F>
std::string StderrOfJump(F f) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  bool jumped = false;
  try {
    f();
  } catch (const KivoJump&) {
    jumped = true;
  }
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(jumped);
  return err;
}
