// Full-screen output on a VT100 terminal and the keys of a full-screen program:
// cursor placement (zero-based rows and columns), clearing, the bell, the
// terminal's size, and notes of a resize or a hang-up while the screen is in use.
#pragma once

// Writes are buffered on standard output; screen_flush() sends them.
void screen_move(int row, int col);
void screen_write(const char* text);
void screen_write_at(int row, int col, const char* text);
void screen_clear();              // whole screen, cursor home
void screen_clear_to_eol();       // from the cursor
void screen_bell();
void screen_flush();

// Rows of the terminal on standard output (else standard input); 24 when neither
// reports a height.
int screen_height();

// Extended keys are returned as SCREEN_KEY_EXTENDED + the second code of the
// two-byte form (prefix 0 or 224) that the key tables use: 72 up, 80 down,
// 75 left, 77 right, 71 Home, 79 End, 73 Page Up, 81 Page Down, 82 Insert,
// 83 Delete, 59 ... 68 F1 ... F10. A lone ESC stays 27.
constexpr int SCREEN_KEY_EXTENDED = 0x100;
constexpr int SCREEN_KEY_END = -1;          // end of input or terminal hung up
constexpr int SCREEN_KEY_INTERRUPTED = -2;  // a signal arrived while waiting
constexpr int SCREEN_KEY_RESIZED = -3;      // the terminal changed its size

// While alive: a resize (SIGWINCH) and a hang-up (SIGHUP) are noted instead of
// taking their default action, and a blocked key read returns for them. The
// previous dispositions come back on destruction. Needs raw keys (ConsoleRawMode).
class ScreenSession {
 public:
  ScreenSession();
  ~ScreenSession();
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  // One key, with escape sequences decoded.
  int read_key();

 private:
  int raw_key();
  int escape_sequence();
  int pushed_ = -1000;  // a byte read past a lone ESC
};
