"""getch, kbhit and menu on a pseudo-terminal."""
import time

from term_pty import Session, check, main, prompt

UP, DOWN = "\x1b[A", "\x1b[B"


def wait_raw(s):
    """Waits until the program reads keys in raw mode (a builtin is waiting)."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if not s.terminal_is_cooked():
            return
        s._read(0.02)
    check(False, "the terminal never went to raw mode")


def getch_and_kbhit(kivo):
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        # a plain key, then an arrow key as the extended prefix and its code
        s.send('c = getch(); printf("got %d\\n", c);\r')
        wait_raw(s)
        s.send("q")
        s.expect("got 113\r\n")
        s.send('a = getch(); b = getch(); printf("got %d %d\\n", a, b);\r')
        wait_raw(s)
        s.send(UP)
        s.expect("got 224 72\r\n")
        s.send('printf("kbhit %d\\n", kbhit());\r')
        s.expect("kbhit 0\r\n")
        # kbhit sees a key typed while the script runs; getch then reads it
        s.send('n = 0;\rwhile (!kbhit()) { n++; }\rk = getch(); printf("key %d\\n", k);\r')
        s.expect("while")
        s.send("z")
        s.expect("key 122\r\n")
        # Ctrl-C reaches getch as a key
        s.send('printf("ctrl %d\\n", getch());\r')
        wait_raw(s)
        s.send("\x03")
        s.expect("ctrl 3\r\n")
        s.send("quit\r")
        check(s.wait_exit() == 0, "quit ended with %s" % s.status)
        check(s.terminal_is_cooked(), "the terminal was left in raw mode")


def run_menu(s, call, keys, result):
    s.send('r = %s; printf("chose %%d\\n", r);\r' % call)
    wait_raw(s)
    s.send(keys)
    s.expect("chose %d\r\n" % result)


def menu_keys(kivo):
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        s.send('L = {"Pick", "one", "two", "three"};\r')
        s.send('T = {"Many", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10", "i11", "i12"};\r')
        s.expect(prompt(3))
        start = s.mark
        run_menu(s, "menu(L)", "\r", 1)
        shown = s.seen[start:]
        # title at row 2, items from row 4 two apart at column (81 - 5) / 2, item 1 highlighted
        for piece in [b"\x1b[H\x1b[2J", b"\x1b[?25l", b"\x1b[3;39HPick", b"\x1b[5;39H 1. one  ",
                      b"\x1b[7;39H 2. two  ", b"\x1b[9;39H 3. three", b"\x1b[11;39HSelect a menu number:",
                      b"\x1b[5;39H\x1b[30;47m 1. one  \x1b[0m", b"\x1b[?25h"]:
            check(piece in shown, "the menu did not show %r:\n%r" % (piece, shown))
        cases = [
            ("menu(L)", DOWN + DOWN + "\r", 3),
            ("menu(L)", UP + "\r", 3),               # up from item 1 wraps
            ("menu(L, 2)", "\x0e\x0e\r", 1),          # Ctrl-N past the last wraps
            ("menu(L)", "j p k\r", 2),               # j and blank down, p and k up: 2 3 2 3 2
            ("menu(L)", "2\r", 2),
            ("menu(L)", "+2\r", 2),                  # '+' with fewer than 10 items does nothing
            ("menu(L)", "x\x1b[C\r", 1),             # other keys are ignored
            ("menu(T)", "+2\r", 12),
            ("menu(T)", "+\r", 10),
            ("menu(T, 3)", "+5\r", 1),               # 15 is no item: 3 + 10 = 13 wraps to 1
            ("menu(T, 12)", "3\r", 3),
        ]
        for call, keys, result in cases:
            run_menu(s, call, keys, result)
        # with 12 items the rows are one apart
        start = s.mark
        run_menu(s, "menu(T)", "\r", 1)
        check(b"\x1b[6;40H 2. i2 " in s.seen[start:], "12 items are not one row apart")
        # Ctrl-C at the menu: screen and cursor back, the statement abandoned
        s.send('r = menu(L); printf("chose %d\\n", r);\r')
        wait_raw(s)
        s.send("\x03")
        s.expect("BREAK")
        s.expect_re(rb" Kivo \(\d+\) ")
        check(s.seen.rfind(b"\x1b[?25h") > s.seen.rfind(b"\x1b[?25l"), "the cursor stayed hidden")
        check(s.terminal_is_cooked() is False, "the editor is not in raw mode at its prompt")
        s.send("quit\r")
        s.wait_exit()
        check(s.terminal_is_cooked(), "the terminal was left in raw mode")


if __name__ == "__main__":
    main([getch_and_kbhit, menu_keys])
