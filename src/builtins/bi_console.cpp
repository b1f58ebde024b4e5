// Console builtins: the selection menu, raw keys, cursor placement, the bell
// and the rounding mode of the floating-point unit.
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "builtins/bi_common.h"
#include "classes/list.h"
#include "machine/signals.h"
#include "platform/console.h"

namespace {
// The second code of an extended key that getch returned the prefix of.
int pending_extended = 0;

// One key from the terminal in raw mode: a VT100 key sequence arrives as the
// extended prefix with its code stored in *extended; CONSOLE_KEY_END at the end
// of input. A signal while waiting takes the interrupt path with the terminal restored.
int read_terminal_key(int* extended) {
  *extended = 0;
  for (;;) {
    int c;
    {
      ConsoleRawMode raw;
      c = console_read_key();
      if (c == 27) {
        *extended = console_decode_escape();
        if (*extended) c = CONSOLE_EXTENDED;
      }
    }
    if (c != CONSOLE_KEY_INTERRUPTED) return c;
    check_interrupt();
  }
}
}  // namespace

// getch(): the next key without echo; an extended key gives 224, then its code.
int bi_getch(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  if (pending_extended) {
    int code = pending_extended;
    pending_extended = 0;
    return bi_put_int(r, code);
  }
  if (!console_input_is_terminal()) {
    int c = getc(stdin);
    return bi_put_int(r, c == EOF ? -1 : c);
  }
  int extended;
  int c = read_terminal_key(&extended);
  if (c == CONSOLE_EXTENDED) pending_extended = extended;
  return bi_put_int(r, c == CONSOLE_KEY_END ? -1 : c);
}

// kbhit(): nonzero when a key waits; never waits. Without a terminal no key comes.
int bi_kbhit(int n, StackCell*, StackCell* r) {
  if (n != 0) return -1;
  if (pending_extended) return bi_put_int(r, 1);
  if (!console_input_is_terminal()) return bi_put_int(r, 0);
  bool waiting;
  {
    // Keys typed while the terminal collects a line become readable at once.
    ConsoleRawMode raw;
    waiting = console_key_waiting();
  }
  return bi_put_int(r, waiting ? 1 : 0);
}

int bi_kbhit_init(int n, StackCell*, StackCell*) { return n == 0 ? 0 : -1; }
int bi_kbhit_term(int n, StackCell*, StackCell*) { return n == 0 ? 0 : -1; }

int bi_gotoxy(int n, StackCell* a, StackCell*) {
  if (n != 2 || !bi_is_int(a[0].sym) || !bi_is_int(a[1].sym)) return -1;
  console_goto(a[0].sym->u.i, a[1].sym->u.i);
  return 0;
}

int bi_bell(int n, StackCell*, StackCell*) {
  if (n != 0) return -1;
  console_bell();
  return 0;
}

// The rounding mode stays for all later arithmetic of the process.
namespace {
int set_rounding(int n, int mode) {
  if (n != 0) return -1;
  fesetround(mode);
  return 0;
}
}  // namespace
int bi_fpu_round_near(int n, StackCell*, StackCell*) { return set_rounding(n, FE_TONEAREST); }
int bi_fpu_round_up(int n, StackCell*, StackCell*) { return set_rounding(n, FE_UPWARD); }
int bi_fpu_round_down(int n, StackCell*, StackCell*) { return set_rounding(n, FE_DOWNWARD); }
int bi_fpu_round_zero(int n, StackCell*, StackCell*) { return set_rounding(n, FE_TOWARDZERO); }

// ---- menu -------------------------------------------------------------------------

namespace {
struct Menu {
  std::string title;
  std::vector<std::string> items;  // item i + 1 is items[i]
  size_t width = 0;                // longest item text
  long long step = 2;

  long long column() const { return (81 - static_cast<long long>(width)) / 2; }
  long long row(long long item) const { return 4 + (item - 1) * step; }

  void draw_item(long long item, bool highlight) const {
    char head[32];
    snprintf(head, sizeof head, "%2lld. ", item);
    std::string text = head + items[item - 1];
    text.resize(width + 4, ' ');
    console_goto(clamp(column()), clamp(row(item)));
    if (highlight) console_highlight_on();
    console_write(text.c_str());
    if (highlight) console_highlight_off();
  }
  static int clamp(long long v) { return v < 0 ? 0 : v > 1000000 ? 1000000 : static_cast<int>(v); }

  void draw(long long current) const {
    console_goto(clamp((81 - static_cast<long long>(title.size())) / 2), 2);
    console_write(title.c_str());
    for (size_t i = 1; i <= items.size(); ++i) draw_item(static_cast<long long>(i), false);
    console_goto(clamp(column()), clamp(6 + (static_cast<long long>(items.size()) - 1) * step));
    console_write("Select a menu number:");
    draw_item(current, true);
  }
};

void clear_and_home() {
  console_write(CONSOLE_CLEAR_TEXT);
  console_goto(0, 0);
}

// Ctrl-C or a signal at the menu: the screen is put back, then the interrupt
// takes its course; the process ends when no handler of the program takes it.
[[noreturn]] void leave_menu_interrupted(bool ctrl_c) {
  clear_and_home();
  console_show_cursor(true);
  if (ctrl_c) raise(SIGTERM);
  check_interrupt();
  fflush(stdout);
  exit(1);
}
}  // namespace

// menu(L), menu(L, k): L's first String is the title, the others the items;
// returns the number of the item chosen with Enter (k chosen at the start).
int bi_menu(int n, StackCell* a, StackCell* r) {
  if (n < 1 || n > 2 || !bi_is_list(a[0].sym)) return -1;
  if (n == 2 && !bi_is_int(a[1].sym)) return -1;
  const List* l = a[0].sym->u.list;
  const long long k = n == 2 ? a[1].sym->u.i : 1;
  for (int32_t i = 0; i < l->length; ++i) {
    if (l->classes[i] != CLS_STRING || !l->elements[i].obj) {
      ListFail(ObjContext("menu(%s)", ListCtxName(l).c_str()), "ListMenu()", "Contents of menu must be string", l);
    }
  }
  const long long count = l->length > 0 ? l->length - 1 : 0;
  if (k < 1 || k > count) {
    ListFail(ObjContext("menu(%s)", ListCtxName(l).c_str()), "ListMenu()", "Invalid default item number", l);
  }
  Menu menu;
  auto text_of = [l](int32_t i) {
    const kxString* s = l->elements[i].str;
    return std::string(s->text ? s->text : "");
  };
  menu.title = text_of(0);
  for (int32_t i = 1; i < l->length; ++i) {
    menu.items.push_back(text_of(i));
    if (menu.items.back().size() > menu.width) menu.width = menu.items.back().size();
  }
  menu.step = count < 9 ? 2 : 1;

  fflush(stdout);
  clear_and_home();
  console_show_cursor(false);
  long long current = k;
  menu.draw(current);
  long long tens = 0;
  for (;;) {
    int extended = 0;
    int c;
    if (console_input_is_terminal()) {
      ConsoleRawMode raw;
      c = console_read_key();
      if (c == 27) extended = console_decode_escape();
    } else {
      c = getc(stdin);
      if (c == EOF) c = CONSOLE_KEY_END;
    }
    if (c == CONSOLE_KEY_INTERRUPTED) {
      if (interrupt_pending.load()) leave_menu_interrupted(false);
      continue;
    }
    if (c == 3) leave_menu_interrupted(true);
    long long next = current;
    bool enter = false;
    if (c == CONSOLE_KEY_END) {
      enter = true;  // nobody is left to choose: the current item stands
    } else if (extended == CONSOLE_DOWN || c == 14 || c == ' ' || c == 'j' || c == 'n') {
      next = current + 1;
      tens = 0;
    } else if (extended == CONSOLE_UP || c == 16 || c == 'k' || c == 'p') {
      next = current - 1;
      tens = 0;
    } else if (c == '+' && !extended) {
      if (10 * (tens + 1) <= count) ++tens;
      continue;
    } else if (c >= '0' && c <= '9') {
      long long v = 10 * tens + (c - '0');
      next = v >= 1 && v <= count ? v : current + 10 * tens;
      tens = 0;
    } else if (c == 10 || c == 13) {
      if (tens > 0) next = 10 * tens;
      enter = true;
    } else {
      continue;
    }
    if (next < 1) next = count;
    if (next > count) next = 1;
    if (next != current || !enter) {
      menu.draw_item(current, false);
      menu.draw_item(next, true);
      current = next;
      fflush(stdout);
    }
    if (enter) break;
  }
  clear_and_home();
  console_show_cursor(true);
  fflush(stdout);
  return bi_put_int(r, static_cast<int32_t>(current));
}
