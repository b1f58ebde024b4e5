#include "platform/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool console_input_is_terminal() { return isatty(STDIN_FILENO) == 1; }
bool console_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

namespace {
// The settings found by the outermost live ConsoleRawMode, for the restore at
// exit() and in a fatal signal's handler (tcsetattr is async-signal-safe).
termios g_outer_saved{};
volatile sig_atomic_t g_outer_active = 0;
int g_raw_depth = 0;

// TCSADRAIN waits for output to drain, and a signal can cut that wait short.
int set_terminal(const termios& t, int when = TCSADRAIN) {
  int r;
  do r = tcsetattr(STDIN_FILENO, when, &t);
  while (r != 0 && errno == EINTR);
  return r;
}

void restore_outer() {
  if (g_outer_active) set_terminal(g_outer_saved);
}

// Self-pipe: a handler writes a byte, the key wait polls the read end beside
// standard input. Non-blocking both ends: a full pipe already wakes, and
// draining never waits.
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
static_assert(std::atomic<int>::is_always_lock_free, "console_wake reads the descriptor in a handler");

void drain_wake(int fd) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

// A dying process does not wait for its output to drain (nobody may read it).
extern "C" void restore_and_reraise(int sig) {
  if (g_outer_active) set_terminal(g_outer_saved, TCSANOW);
  g_outer_active = 0;
  signal(sig, SIG_DFL);
  raise(sig);
}

// Once: exit() and the signals that end the process by default put the terminal back.
// A handler someone else installed (a sanitizer's) is left alone.
void install_restore_paths() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  atexit(restore_outer);
  for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGQUIT, SIGHUP}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = restore_and_reraise;
    sigaction(sig, &sa, nullptr);
  }
}
}  // namespace

ConsoleRawMode::ConsoleRawMode() {
  if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  install_restore_paths();
  if (g_raw_depth == 0) {
    g_outer_saved = saved_;
    g_outer_active = 1;
  }
  active_ = set_terminal(raw) == 0;
  if (active_) {
    ++g_raw_depth;
  } else if (g_raw_depth == 0) {
    g_outer_active = 0;
  }
}

ConsoleRawMode::~ConsoleRawMode() {
  if (!active_) return;
  set_terminal(saved_);
  if (--g_raw_depth == 0) g_outer_active = 0;
}

void console_wake_init() {
  if (g_wake_read.load() >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // keys are still read, without the wake
  g_wake_write.store(fds[1]);
  g_wake_read.store(fds[0]);
}

void console_wake() {
  int fd = g_wake_write.load();
  if (fd < 0) return;
  int saved = errno;
  (void)!write(fd, "", 1);
  errno = saved;
}

int console_read_key() {
  console_wake_init();
  const int wake = g_wake_read.load();
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  int ready = poll(p, wake >= 0 ? 2 : 1, -1);
  if (ready < 0 && errno == EINTR) return CONSOLE_KEY_INTERRUPTED;
  if (ready > 0 && wake >= 0 && (p[1].revents & POLLIN)) {
    drain_wake(wake);
    return CONSOLE_KEY_INTERRUPTED;  // a key that is also waiting stays for the next call
  }
  unsigned char c;
  ssize_t n = read(STDIN_FILENO, &c, 1);
  if (n == 1) return c;
  if (n < 0 && errno == EINTR) return CONSOLE_KEY_INTERRUPTED;
  return CONSOLE_KEY_END;
}

int console_read_key_timeout(int milliseconds) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int n = poll(&p, 1, milliseconds);
  if (n < 0) return errno == EINTR ? CONSOLE_KEY_INTERRUPTED : CONSOLE_KEY_END;
  if (n == 0) return CONSOLE_KEY_NONE;
  return console_read_key();
}

bool console_key_waiting() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

int console_decode_escape() {
  // A terminal sends a whole sequence at once; a lone ESC is followed by nothing.
  constexpr int kWaitMs = 50;
  int c = console_read_key_timeout(kWaitMs);
  if (c != '[' && c != 'O') return 0;
  int number = 0;
  for (;;) {
    int d = console_read_key_timeout(kWaitMs);
    if (d < 0) return 0;
    if (d >= '0' && d <= '9') {
      if (number < 1000) number = number * 10 + (d - '0');
      continue;
    }
    if (d == ';') {
      number = 0;  // modifiers are ignored
      continue;
    }
    if (d < 0x40 || d > 0x7e) return 0;
    switch (d) {
      case 'A': return CONSOLE_UP;
      case 'B': return CONSOLE_DOWN;
      case 'C': return CONSOLE_RIGHT;
      case 'D': return CONSOLE_LEFT;
      case 'H': return CONSOLE_HOME;
      case 'F': return CONSOLE_END;
      case '~':
        switch (number) {
          case 1: case 7: return CONSOLE_HOME;
          case 4: case 8: return CONSOLE_END;
          case 2: return CONSOLE_INSERT;
          case 3: return CONSOLE_DELETE;
          case 5: return CONSOLE_PAGE_UP;
          case 6: return CONSOLE_PAGE_DOWN;
          default: return 0;
        }
      default: return 0;
    }
  }
}

void console_bell() {
  fflush(stdout);
  (void)!write(STDOUT_FILENO, "\a", 1);
}

void console_goto(int x, int y) {
  char buf[48];
  snprintf(buf, sizeof buf, "\033[%lld;%lldH", (y < 0 ? 1LL : y + 1LL), (x < 0 ? 1LL : x + 1LL));
  console_write(buf);
}

void console_show_cursor(bool visible) { console_write(visible ? "\033[?25h" : "\033[?25l"); }
void console_highlight_on() { console_write("\033[30;47m"); }
void console_highlight_off() { console_write("\033[0m"); }

void console_write_err(const char* text, size_t length) {
  fflush(stderr);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void console_write(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

int console_columns() {
  for (int fd : {STDERR_FILENO, STDOUT_FILENO, STDIN_FILENO}) {
    winsize w{};
    if (ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  }
  return 80;
}

void console_clear_screen() {
  if (console_output_is_terminal()) console_write(CONSOLE_CLEAR_TEXT);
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
