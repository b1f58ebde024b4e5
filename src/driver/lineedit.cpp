#include "driver/lineedit.h"

#include <csignal>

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
struct Editor {
  explicit Editor(const std::string& shown) : prompt(shown) {}
  const std::string& prompt;
  std::string line;
  size_t cursor = 0;
  std::string out;  // written once per key
  bool eof_pending = false;

  // A tab is kept in the line but shown as one blank, so columns stay bytes.
  void put_text(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) out += line[i] == '\t' ? ' ' : line[i];
  }
  void back(size_t n) { out.append(n, '\b'); }
  void bell() { flush(); console_bell(); }
  void flush() {
    if (!out.empty()) console_write_err(out.data(), out.size());
    out.clear();
  }

  void move_to(size_t target) {
    if (target < cursor) {
      back(cursor - target);
    } else {
      put_text(cursor, target);
    }
    cursor = target;
  }
  // The line changed from column `from` on (the cursor stands there) and lost
  // `removed` characters in all; the cursor ends at `cursor`.
  void redraw_tail(size_t from, size_t removed) {
    put_text(from, line.size());
    out.append(removed, ' ');
    back(removed + line.size() - cursor);
  }
  void redraw_all(size_t removed) {
    out += '\r';
    out += prompt;
    put_text(0, line.size());
    out.append(removed, ' ');
    back(removed + line.size() - cursor);
  }
  void replace_line(const std::string& text) {
    size_t old = line.size();
    line = text;
    cursor = line.size();
    redraw_all(old > line.size() ? old - line.size() : 0);
  }

  void insert(const std::string& text) {
    size_t at = cursor;
    line.insert(at, text);
    cursor = at + text.size();
    if (at + text.size() == line.size()) {
      put_text(at, line.size());
    } else {
      redraw_tail(at, 0);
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
        out += '\n';
        return Outcome::END;
      } else {
        eof_pending = true;
        out += "EOF -- one more eof character to quit the program.\n";
        out += prompt;
      }
      break;
    case kCtrlE: move_to(line.size()); break;
    case kCtrlF:
      if (cursor < line.size()) move_to(cursor + 1);
      break;
    case kBackspace:
    case kDelete:
      if (cursor == 0) {
        out += '\n';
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
      out += '\n';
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
  out = prompt;
  flush();
  for (;;) {
    int c = console_read_key();
    if (c == CONSOLE_KEY_INTERRUPTED) {
      if (interrupt_pending.load()) return Outcome::INTERRUPTED;
      continue;
    }
    if (c == CONSOLE_KEY_END) {
      out += '\n';
      flush();
      return Outcome::END;
    }
    if (c != kCtrlC && break_counter.load() == 1) break_counter.store(0);
    if (c != kCtrlD) eof_pending = false;
    if (c == kReturn || c == kLineFeed) {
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
