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
// A fatal signal or exit() while one is alive also puts the settings back.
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
constexpr int CONSOLE_KEY_NONE = -3;         // nothing arrived within the time given

// One raw byte from standard input. Returns CONSOLE_KEY_INTERRUPTED when a
// signal arrives while it waits, and also when console_wake() was called since
// the last read: a flag set by a handler just before the wait began is not lost.
int console_read_key();
// For signal handlers (async-signal-safe): the waiting or the next
// console_read_key returns CONSOLE_KEY_INTERRUPTED.
void console_wake();
// Opens the wake channel; idempotent. Called before a handler that uses
// console_wake is installed.
void console_wake_init();
// One raw byte, waiting at most the given milliseconds.
int console_read_key_timeout(int milliseconds);
// True when a byte can be read from standard input without waiting.
bool console_key_waiting();

// Prefix of a decoded extended key, followed by its code (the keypad codes:
// 72 up, 80 down, 75 left, 77 right, 71 home, 79 end, 82 insert, 83 delete,
// 73 page up, 81 page down).
constexpr int CONSOLE_EXTENDED = 224;
constexpr int CONSOLE_UP = 72, CONSOLE_DOWN = 80, CONSOLE_LEFT = 75, CONSOLE_RIGHT = 77;
constexpr int CONSOLE_HOME = 71, CONSOLE_END = 79, CONSOLE_INSERT = 82, CONSOLE_DELETE = 83;
constexpr int CONSOLE_PAGE_UP = 73, CONSOLE_PAGE_DOWN = 81;
// Called after an ESC byte: reads the rest of a VT100/ANSI key sequence
// (ESC [ ... or ESC O ...) and returns its extended code; 0 for a lone ESC or a
// sequence without a code (its bytes are consumed). Raw mode must be on.
int console_decode_escape();

// The bell: BEL written to standard output at the low level.
void console_bell();
// Cursor to column x, row y of the screen (both from 0); negative values count as 0.
void console_goto(int x, int y);
void console_show_cursor(bool visible);
// Text written between these appears highlighted (black on light grey).
void console_highlight_on();
void console_highlight_off();
// Writes the bytes to standard error at once (the line editor's channel).
void console_write_err(const char* text, size_t length);
// Writes the text to standard output at once.
void console_write(const char* text);
// Columns of the terminal on standard error (else output, else input); 80 when unknown.
int console_columns();
// Clears the screen and homes the cursor (VT100) when standard output is a terminal.
void console_clear_screen();
// The VT100 text that clears the screen and homes the cursor.
constexpr const char* CONSOLE_CLEAR_TEXT = "\033[H\033[2J";
// Sleeps the given milliseconds; returns false when should_stop() became true
// (checked every 50 ms and after each signal) before the time was up.
bool console_sleep_ms(long milliseconds, bool (*should_stop)() = nullptr);

// The full path of an executable found along PATH; empty when there is none.
std::string find_program(const std::string& name);
