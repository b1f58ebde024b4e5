#include "driver/lineedit.h"

#include <algorithm>
#include <csignal>
#include <string>

#include "core/options.h"
#include "driver/history.h"
#include "machine/recovery.h"
#include "machine/signals.h"
#include "platform/console.h"

namespace {
constexpr int kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6;
constexpr int kBackspace = 8, kTab = 9, kLineFeed = 10, kCtrlK = 11, kCtrlL = 12, kReturn = 13;
constexpr int kCtrlN = 14, kCtrlP = 16, kCtrlR = 18, kCtrlU = 21, kCtrlW = 23, kCtrlY = 25;
constexpr int kEscape = 27, kDelete = 127;

enum class Outcome { LINE, END, INTERRUPTED };

// The cursor is always at `cursor` on the screen between keys; every edit writes
// only the part of the line from the first changed column on, then moves back.
//
// Screen positions count cells from the first cell of the prompt: line[i] is at
// prompt.size() + i, in row pos / width and column pos % width. Writing into the
// last column leaves the terminal's cursor there with the wrap deferred to the next
// character (`wrap_pending`): physically one row up from where `at` says. Moves
// within a row use backspaces; moves to an earlier row go to the row start and
// then up and right by ANSI sequences, since a backspace does not cross a row start.
struct Editor {
  explicit Editor(const std::string& shown) : prompt(shown), width(console_columns()) {}
  const std::string& prompt;
  std::string line;
  size_t cursor = 0;
  std::string out;  // written once per key
  bool eof_pending = false;

  size_t width;
  size_t at = 0;  // the screen position the terminal's cursor stands for
  bool wrap_pending = false;

  size_t pos(size_t index) const { return prompt.size() + index; }
  size_t cursor_row() const { return wrap_pending ? at / width - 1 : at / width; }
  // The last row in use: that of the line's last cell (or the prompt's), or the
  // cursor's when it stands at the start of the row after them.
  size_t last_row() const {
    size_t end = pos(line.size());
    return std::max(end == 0 ? 0 : (end - 1) / width, cursor_row());
  }

  void advance(size_t cells) {
    if (cells == 0) return;
    at += cells;
    wrap_pending = at % width == 0;
  }
  // A tab is kept in the line but shown as one blank, so columns stay bytes.
  void put_text(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out += line[i] == '\t' ? ' ' : line[i];
    advance(to - from);
  }
  void put_blanks(size_t n) {
    out.append(n, ' ');
    advance(n);
  }
  void put_prompt() {
    out += prompt;
    advance(prompt.size());
  }
  void csi(size_t n, char final) { out += "\033[" + std::to_string(n) + final; }
  // After a line end: the next output begins at the start of a row.
  void new_origin() {
    at = 0;
    wrap_pending = false;
  }
  // Line ends that leave the cursor at the start of the row below the line.
  void below_line() {
    out.append(last_row() - cursor_row() + 1, '\n');
    new_origin();
  }
  void bell() { flush(); console_bell(); }
  void flush() {
    if (!out.empty()) console_write_err(out.data(), out.size());
    out.clear();
  }

  // To screen position `target`, which precedes the cursor or lies within the line.
  void go(size_t target) {
    if (target > at) {
      put_text(at - prompt.size(), target - prompt.size());
      return;
    }
    if (target == at) return;
    const size_t row = cursor_row(), target_row = target / width, column = target % width;
    if (!wrap_pending && target_row == row) {
      out.append(at - target, '\b');
    } else {
      out += '\r';
      if (row > target_row) csi(row - target_row, 'A');
      if (column > 0) csi(column, 'C');
    }
    at = target;
    wrap_pending = false;
  }
  void move_to(size_t target) {
    go(pos(target));
    cursor = target;
  }
  // The line changed from column `from` on (the cursor stands there) and lost
  // `removed` characters in all; the cursor ends at `cursor`.
  void redraw_tail(size_t from, size_t removed) {
    put_text(from, line.size());
    put_blanks(removed);
    go(pos(cursor));
  }
  void redraw_all(size_t removed) {
    const size_t up = cursor_row();
    if (up > 0) csi(up, 'A');
    out += '\r';
    new_origin();
    put_prompt();
    put_text(0, line.size());
    put_blanks(removed);
    go(pos(cursor));
  }
  void replace_line(const std::string& text) {
    size_t old = line.size();
    line = text;
    cursor = line.size();
    redraw_all(old > line.size() ? old - line.size() : 0);
  }

  void insert(const std::string& text) {
    size_t from = cursor;
    line.insert(from, text);
    cursor = from + text.size();
    if (cursor == line.size()) {
      put_text(from, line.size());
    } else {
      redraw_tail(from, 0);
    }
  }
  void erase(size_t from, size_t n) {  // the cursor stands at `from`
    line.erase(from, n);
    redraw_tail(from, n);
  }

  Outcome key(int c);
  Outcome run();
};

std::string kill_buffer;

Outcome Editor::key(int c) {
  if (c == kEscape) {
    c = console_decode_escape();
    switch (c) {
      case CONSOLE_LEFT: c = kCtrlB; break;
      case CONSOLE_RIGHT: c = kCtrlF; break;
      case CONSOLE_UP: c = kCtrlP; break;
      case CONSOLE_DOWN: c = kCtrlN; break;
      case CONSOLE_HOME: c = kCtrlA; break;
      case CONSOLE_END: c = kCtrlE; break;
      case CONSOLE_DELETE:
        if (cursor < line.size()) {
          erase(cursor, 1);
        } else {
          bell();
        }
        return Outcome::LINE;
      default: return Outcome::LINE;  // a lone ESC or a key without a use
    }
  }
  if (c >= 32 && c != kDelete) {
    insert(std::string(1, static_cast<char>(c)));
    return Outcome::LINE;
  }
  switch (c) {
    case kTab: insert("\t"); break;  // kept, so that pasted text arrives whole
    case kCtrlA: move_to(0); break;
    case kCtrlB:
      if (cursor > 0) move_to(cursor - 1);
      break;
    case kCtrlC:
      flush();
      raise(SIGINT);
      if (interrupt_pending.load()) return Outcome::INTERRUPTED;
      break;
    case kCtrlD:
      if (!line.empty()) {
        if (cursor < line.size()) {
          erase(cursor, 1);
        } else {
          bell();
        }
      } else if (eof_pending) {
        below_line();
        return Outcome::END;
      } else {
        eof_pending = true;
        out += "EOF -- one more eof character to quit the program.\n";
        new_origin();
        put_prompt();
      }
      break;
    case kCtrlE: move_to(line.size()); break;
    case kCtrlF:
      if (cursor < line.size()) move_to(cursor + 1);
      break;
    case kBackspace:
    case kDelete:
      if (cursor == 0) {
        below_line();
        out += history_listing();
        redraw_all(0);
      } else {
        move_to(cursor - 1);
        erase(cursor, 1);
      }
      break;
    case kCtrlK:
      if (cursor == line.size()) {
        bell();
      } else {
        kill_buffer = line.substr(cursor);
        erase(cursor, line.size() - cursor);
      }
      break;
    case kCtrlL:
      out += CONSOLE_CLEAR_TEXT;
      new_origin();
      width = console_columns();
      redraw_all(0);
      break;
    case kCtrlN: {
      std::string text;
      if (history_browse_next(&text)) replace_line(text);
      break;
    }
    case kCtrlP: {
      std::string text;
      if (history_browse_prev(&text)) replace_line(text);
      break;
    }
    case kCtrlR:
      below_line();
      width = console_columns();
      redraw_all(0);
      break;
    case kCtrlU:
      if (line.empty()) {
        bell();
      } else {
        kill_buffer = line;
        size_t old = line.size();
        line.clear();
        cursor = 0;
        redraw_all(old);
      }
      break;
    case kCtrlW: {
      size_t from = cursor;
      while (from > 0 && (line[from - 1] == ' ' || line[from - 1] == '\t')) --from;
      while (from > 0 && line[from - 1] != ' ' && line[from - 1] != '\t') --from;
      if (from < cursor) {
        size_t n = cursor - from;
        move_to(from);
        erase(from, n);
      }
      break;
    }
    case kCtrlY:
      if (!kill_buffer.empty()) insert(kill_buffer);
      break;
    default: break;  // other control keys do nothing
  }
  return Outcome::LINE;
}

Outcome Editor::run() {
  put_prompt();
  flush();
  for (;;) {
    int c = console_read_key();
    if (c == CONSOLE_KEY_INTERRUPTED) {
      if (interrupt_pending.load()) return Outcome::INTERRUPTED;
      continue;
    }
    if (c == CONSOLE_KEY_END) {
      below_line();
      flush();
      return Outcome::END;
    }
    if (c != kCtrlC && break_counter.load() == 1) break_counter.store(0);
    if (c != kCtrlD) eof_pending = false;
    if (c == kReturn || c == kLineFeed) {
      out.append(last_row() - cursor_row(), '\n');  // the line end goes below the last row
      flush();
      fflush(stdout);
      console_write("\r\n");
      return Outcome::LINE;
    }
    Outcome o = key(c);
    flush();
    if (o != Outcome::LINE) return o;
  }
}
}  // namespace

bool lineedit_in_use() { return !g_opt.nofep && console_input_is_terminal(); }

bool lineedit_read_line(const std::string& prompt, std::string* line) {
  check_interrupt();  // one that came after the statement's last check: before the prompt
  history_enable();
  history_browse_reset();
  if (history_replay_next(line)) return true;
  for (;;) {
    Editor editor{prompt};
    Outcome outcome;
    {
      ConsoleRawMode raw;
      outcome = editor.run();
    }
    if (outcome == Outcome::INTERRUPTED) {
      check_interrupt();
      continue;  // the signal was cleared meanwhile: a fresh line
    }
    if (outcome == Outcome::END) return false;
    *line = std::move(editor.line);
    history_add(line);
    return true;
  }
}
