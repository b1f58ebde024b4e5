#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

bool console_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool console_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

ConsoleRawMode::ConsoleRawMode() {
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
}

ConsoleRawMode::~ConsoleRawMode() {
  if (active_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
}

int console_read_key() {
  unsigned char c;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) return c;
  if (n < 0 && errno == EINTR) return CONSOLE_KEY_INTERRUPTED;
  return CONSOLE_KEY_END;
}

void console_write(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

void console_clear_screen() {
  if (console_output_is_terminal()) console_write("\033[H\033[2J");
}

bool console_sleep_ms(long milliseconds, bool (*should_stop)()) {
  // Short slices: an interrupt that arrived just before a slice began is still
  // noticed within 50 ms.
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += milliseconds / 1000;
  end.tv_nsec += (milliseconds % 1000) * 1000000L;
  if (end.tv_nsec >= 1000000000L) {
    end.tv_sec += 1;
    end.tv_nsec -= 1000000000L;
  }
  for (;;) {
    if (should_stop && should_stop()) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left_ns = (end.tv_sec - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
    if (left_ns <= 0) return true;
    const long long slice = left_ns < 50000000LL ? left_ns : 50000000LL;
    timespec step{static_cast<time_t>(slice / 1000000000LL), static_cast<long>(slice % 1000000000LL)};
    nanosleep(&step, nullptr);  // an EINTR is seen through should_stop at the loop head
  }
}

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = end > start ? all.substr(start, end - start) : ".";
    std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}
