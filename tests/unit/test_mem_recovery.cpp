// The ways out that must keep the workspace: a failure of the C++ heap is
// reported as the allocator reports and leaves through the error path, a full
// value stack abandons the statement, and the recovery swallows what goes wrong
// while it unwinds instead of letting it end the process.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "classes/matrix.h"
#include "driver/init.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/recovery.h"
#include "machine/symtab.h"
#include "test_support.h"

namespace {

class MemRecoveryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { interpreter_init(); }
  void TearDown() override {
    stackp = stack;
    release_all_anonymous();
  }
};

void throw_bad_alloc() { throw std::bad_alloc(); }
void throw_length_error() { throw std::length_error("vector::reserve"); }

const std::string kOutOfMemory = "\noperator new() : Out of memory !!\n";

}  // namespace

TEST_F(MemRecoveryTest, AHeapFailureInsideAnInstructionIsAnErrorOfTheStatement) {
  for (Inst thrower : {throw_bad_alloc, throw_length_error}) {
    CodeWord code[2] = {};
    code[0].inst = thrower;
    EXPECT_EQ(StderrOfJump([&] { execute(code); }), kOutOfMemory);
  }
  // The same conversion guards the recovery points around the parser.
  EXPECT_EQ(StderrOfJump([] { with_heap_errors([] { throw std::bad_alloc(); }); }), kOutOfMemory);
}

TEST_F(MemRecoveryTest, AFullValueStackAbandonsTheStatement) {
  Symbol* one = new_int(1);
  stackp = stack;
  for (int k = 0; k < kStackSize; ++k) push(one);  // the 1024th push still fits
  EXPECT_EQ(stackp, stack + kStackSize);
  EXPECT_EQ(StderrOfJump([&] { push(one); }), "Stack too deep\n");
}

TEST_F(MemRecoveryTest, TheReportAtTopSurvivesARecordReleasedTwice) {
  // An anonymous value whose record was already released: releasing it again is
  // reported ("Duplicate undefining") and must not leave the recovery.
  Matrix* m = MatDef("", 1, 1);
  new_value(CLS_MATRIX, SymbolValue{.mat = m});
  MatUndef(m);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(report_at_top());
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Duplicate undefining"), std::string::npos) << err;
}
