#include "platform/screen.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"

namespace {
std::atomic<int> resized{0};
std::atomic<int> hung_up{0};
struct sigaction saved_winch {}, saved_hup {};

extern "C" void note_resize(int) {
  resized.store(1);
  console_wake();
}
extern "C" void note_hangup(int) {
  hung_up.store(1);
  console_wake();
}

void install(int sig, void (*handler)(int), struct sigaction* saved) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns with EINTR
  sigaction(sig, &sa, saved);
}

// Milliseconds a terminal takes at most between the bytes of one escape sequence.
constexpr int kSequenceGapMs = 60;

bool byte_waiting(int ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}
}  // namespace

void screen_move(int row, int col) { printf("\033[%d;%dH", row + 1, col + 1); }
void screen_write(const char* text) { fputs(text, stdout); }
void screen_write_at(int row, int col, const char* text) {
  screen_move(row, col);
  screen_write(text);
}
void screen_clear() { fputs("\033[H\033[2J", stdout); }
void screen_clear_to_eol() { fputs("\033[K", stdout); }
void screen_bell() { fputs("\a", stdout); }
void screen_flush() { fflush(stdout); }

int screen_height() {
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0) return w.ws_row;
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_row > 0) return w.ws_row;
  return 24;
}

ScreenSession::ScreenSession() {
  resized.store(0);
  hung_up.store(0);
  console_wake_init();
  install(SIGWINCH, note_resize, &saved_winch);
  install(SIGHUP, note_hangup, &saved_hup);
}

// After a hang-up SIGHUP stays ignored: the terminal is gone, and the
// interpreter goes on to the end of its input.
ScreenSession::~ScreenSession() {
  sigaction(SIGWINCH, &saved_winch, nullptr);
  if (hung_up.load()) {
    signal(SIGHUP, SIG_IGN);
  } else {
    sigaction(SIGHUP, &saved_hup, nullptr);
  }
}

int ScreenSession::raw_key() {
  if (pushed_ != -1000) {
    int k = pushed_;
    pushed_ = -1000;
    return k;
  }
  if (hung_up.load()) return SCREEN_KEY_END;
  if (resized.exchange(0)) return SCREEN_KEY_RESIZED;
  int k = console_read_key();
  if (k == CONSOLE_KEY_INTERRUPTED) {
    if (hung_up.load()) return SCREEN_KEY_END;
    if (resized.exchange(0)) return SCREEN_KEY_RESIZED;
    return SCREEN_KEY_INTERRUPTED;
  }
  if (k == CONSOLE_KEY_END) {  // raw keys end only when the terminal hangs up
    hung_up.store(1);
    return SCREEN_KEY_END;
  }
  return k;
}

int ScreenSession::read_key() {
  int k = raw_key();
  if (k != 27) return k;
  if (!byte_waiting(kSequenceGapMs)) return 27;
  return escape_sequence();
}

// After ESC: "[" or "O", then an optional number and a final byte. A byte that
// cannot start a sequence is kept for the next read and the ESC stands alone.
int ScreenSession::escape_sequence() {
  int k = raw_key();
  if (k != '[' && k != 'O') {
    pushed_ = k;
    return 27;
  }
  int number = 0;
  int last = raw_key();
  while (last >= '0' && last <= '9') {
    number = number * 10 + (last - '0');
    if (number > 999) number = 999;
    if (!byte_waiting(kSequenceGapMs)) return SCREEN_KEY_EXTENDED;  // cut short: no key
    last = raw_key();
  }
  while (last == ';') {  // modifiers (ESC [ 1 ; 5 C): the key stays the same
    if (!byte_waiting(kSequenceGapMs)) return SCREEN_KEY_EXTENDED;
    last = raw_key();
    while (last >= '0' && last <= '9') {
      if (!byte_waiting(kSequenceGapMs)) return SCREEN_KEY_EXTENDED;
      last = raw_key();
    }
  }
  if (last < 0) return last;
  int code = 0;
  switch (last) {
    case 'A': code = 72; break;
    case 'B': code = 80; break;
    case 'C': code = 77; break;
    case 'D': code = 75; break;
    case 'H': code = 71; break;
    case 'F': code = 79; break;
    case 'P': code = 59; break;
    case 'Q': code = 60; break;
    case 'R': code = 61; break;
    case 'S': code = 62; break;
    case '~': {
      static const struct { int number, code; } kTilde[] = {
          {1, 71}, {2, 82}, {3, 83}, {4, 79}, {5, 73}, {6, 81}, {7, 71}, {8, 79},
          {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64}, {18, 65},
          {19, 66}, {20, 67}, {21, 68}};
      for (const auto& t : kTilde)
        if (t.number == number) code = t.code;
      break;
    }
    default: break;
  }
  return SCREEN_KEY_EXTENDED + code;  // code 0: a sequence no key table names
}
