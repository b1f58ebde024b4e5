// The key wait and the wake of signal handlers: a handler that sets its flag
// after the reader's last check but before the wait begins must not leave the
// reader blocked. Standard input is a pipe here, so the cases need no terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/console.h"

namespace {
// Standard input replaced by the read end of a pipe for the life of the fixture.
class WakeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(keys_), 0);
    saved_stdin_ = dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin_, 0);
    ASSERT_EQ(dup2(keys_[0], STDIN_FILENO), STDIN_FILENO);
    console_wake_init();
  }
  void TearDown() override {
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    close(keys_[0]);
    if (keys_[1] >= 0) close(keys_[1]);
  }
  void type(const char* bytes) { ASSERT_EQ(write(keys_[1], bytes, strlen(bytes)), (ssize_t)strlen(bytes)); }
  void close_keys() {
    close(keys_[1]);
    keys_[1] = -1;
  }

  int keys_[2] = {-1, -1};
  int saved_stdin_ = -1;
};

extern "C" void wake_from_handler(int) { console_wake(); }
}  // namespace

TEST_F(WakeFixture, KeysArriveInOrderWithoutWake) {
  type("ab");
  EXPECT_EQ(console_read_key(), 'a');
  EXPECT_EQ(console_read_key(), 'b');
  close_keys();
  EXPECT_EQ(console_read_key(), CONSOLE_KEY_END);
}

TEST_F(WakeFixture, WakeBeforeTheWaitInterruptsItAndKeepsTheKey) {
  // The handler ran while nobody waited; a key is waiting as well.
  struct sigaction sa {}, old {};
  sa.sa_handler = wake_from_handler;
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  raise(SIGUSR1);
  sigaction(SIGUSR1, &old, nullptr);
  type("x");
  ASSERT_EQ(console_read_key(), CONSOLE_KEY_INTERRUPTED);
  EXPECT_EQ(console_read_key(), 'x');
  // Several wakes before one wait are one interruption; the next key follows it.
  console_wake();
  console_wake();
  console_wake();
  type("y");
  ASSERT_EQ(console_read_key(), CONSOLE_KEY_INTERRUPTED);
  EXPECT_EQ(console_read_key(), 'y');
}

TEST_F(WakeFixture, WakeEndsAWaitWithoutKeys) {
  // Nothing typed: without the wake the read would block for good, so the end
  // of the keys follows the wake, and a reader that missed the wake sees the end.
  console_wake();
  close_keys();
  ASSERT_EQ(console_read_key(), CONSOLE_KEY_INTERRUPTED);
  EXPECT_EQ(console_read_key(), CONSOLE_KEY_END);
}
