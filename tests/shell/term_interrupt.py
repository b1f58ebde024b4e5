"""Interrupts at the line editor: Ctrl-C abandons the line, a key typed afterwards
clears the interrupt count, a second Ctrl-C without one ends the program with the
signal number; the terminal is restored on every way out."""
import os
import signal
import sys
import time

from term_pty import Session, check, main, prompt

BREAK = "BREAK -- one more break character to quit the program."


def wait_raw(s, timeout=10):
    """The prompt may reach the terminal just before the editor switches it to raw mode."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and s.terminal_is_cooked():
        time.sleep(0.02)
    return not s.terminal_is_cooked()


def ctrl_c_at_the_editor(kivo):
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        wait_raw(s)
        s.send("x = 1\x03")                 # the half-typed line is dropped
        s.expect(BREAK)
        s.expect(prompt(1))
        check(wait_raw(s), "the editor is not in raw mode at its prompt")
        s.send("y = 2\r")                   # keys: the count goes back to 0
        s.expect("y = 2\r\n")
        s.send("\x03")
        s.expect(BREAK)
        s.expect(prompt(2))
        check(s.proc.poll() is None, "an interrupt after typed keys ended the program")
        s.send("x\r")
        s.expect("Undefined")                # the abandoned line never ran
        s.expect(prompt(3))
        s.send("\x03")
        s.expect(BREAK)
        s.send("\x03")                      # no key in between: the end
        check(s.wait_exit() == signal.SIGINT, "status %s after two interrupts, expected 2" % s.status)
        check(s.terminal_is_cooked(), "the terminal was left in raw mode after the interrupts")


def ctrl_c_while_running(kivo):
    # Between lines the terminal is in line mode: Ctrl-C interrupts a running loop.
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        # k is set by a line of its own: a Ctrl-C that lands before the loop's
        # first pass must still find it defined and positive.
        s.send("k = 1\r")
        s.expect(prompt(2))
        wait_raw(s)
        s.send("while (1) { k = k + 1; }\r\r")
        s.expect("while")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not s.terminal_is_cooked():
            time.sleep(0.05)
        check(s.terminal_is_cooked(), "the terminal stayed raw while a statement ran")
        s.send("\x03")
        s.expect(BREAK)
        s.send("k > 0\r")
        s.expect("ans = 1")


def ways_out_restore_the_terminal(kivo):
    # exit with a status, an error before it, and a fatal signal at the prompt.
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        s.send("undefined_name + 1\r")
        s.expect(prompt(2))
        s.send("exit(3)\r")
        check(s.wait_exit() == 3, "exit(3) ended with %s" % s.status)
        check(s.terminal_is_cooked(), "the terminal was left in raw mode after exit(3)")
    for sig in (signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM):
        with Session(kivo, ["-nohist"]) as s:
            s.expect(prompt(1))
            check(wait_raw(s), "the editor did not put the terminal in raw mode")
            s.send("a = 1")
            s.expect("a = 1")
            check(not s.terminal_is_cooked(), "the editor did not put the terminal in raw mode")
            os.kill(s.pid, sig)
            if sig == signal.SIGTERM:       # the interpreter's own handler: a break, then the end
                s.expect(BREAK)
                os.kill(s.pid, sig)
            s.wait_exit()
            check(s.terminal_is_cooked(), "the terminal was left in raw mode after signal %d" % sig)


def interrupts_between_lines(kivo):
    # A signal that lands after a statement's last check, before the editor waits
    # for keys, is taken at once: a first one prints the BREAK without a key typed,
    # a second one right after the BREAK ends the program. Several rounds, since
    # the moment the signal lands varies.
    with Session(kivo, ["-nohist"]) as s:
        for k in range(1, 9):
            s.expect(prompt(k))
            wait_raw(s)
            s.send("z = %d\r" % k)             # keys typed: the count is back to 0
            s.expect("z = %d\r\n" % k)
            os.kill(s.pid, signal.SIGTERM)
            s.expect(BREAK)
    for rounds in range(3):
        for second in ("ctrl-c", signal.SIGTERM):
            with Session(kivo, ["-nohist"]) as s:
                s.expect(prompt(1))
                wait_raw(s)
                s.send("\x03")
                s.expect(BREAK)
                if second == "ctrl-c":
                    s.send("\x03")               # line mode or raw: either way an interrupt
                    expected = signal.SIGINT
                else:
                    os.kill(s.pid, second)
                    expected = second
                check(s.wait_exit() == expected,
                      "status %s after a second interrupt (%s), expected %d" % (s.status, second, expected))
                check(s.terminal_is_cooked(), "the terminal was left in raw mode after the interrupts")


if __name__ == "__main__":
    main([ctrl_c_at_the_editor, ctrl_c_while_running, ways_out_restore_the_terminal,
          interrupts_between_lines])
