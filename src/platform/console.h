// The console on Linux: raw keys without echo, terminal tests, screen clearing,
// and finding helper programs (the pager) on PATH.
#pragma once
#include <string>
#include <termios.h>

bool console_input_is_terminal();
bool console_output_is_terminal();

// While alive, standard input delivers every key at once without echo and
// without signal generation (Ctrl-C arrives as the byte 3). The previous
// settings come back on destruction, also when an error leaves the scope.
class ConsoleRawMode {
 public:
  ConsoleRawMode();
  ~ConsoleRawMode();
  ConsoleRawMode(const ConsoleRawMode&) = delete;
  ConsoleRawMode& operator=(const ConsoleRawMode&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

// Key codes returned beside the bytes 0 ... 255.
constexpr int CONSOLE_KEY_END = -1;          // end of input
constexpr int CONSOLE_KEY_INTERRUPTED = -2;  // a signal arrived while waiting

// One raw byte from standard input.
int console_read_key();
// Writes the text to standard output at once.
void console_write(const char* text);
// Clears the screen and homes the cursor (VT100) when standard output is a terminal.
void console_clear_screen();
// Sleeps the given milliseconds; returns false when should_stop() became true
// (checked every 50 ms and after each signal) before the time was up.
bool console_sleep_ms(long milliseconds, bool (*should_stop)() = nullptr);

// The full path of an executable found along PATH; empty when there is none.
std::string find_program(const std::string& name);
