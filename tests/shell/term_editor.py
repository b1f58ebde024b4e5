"""The line editor on a pseudo-terminal: editing keys, what each key writes, bells,
long lines, two-step Ctrl-D and the restored terminal."""
import sys
import time

from term_pty import Session, check, main, prompt

LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME, END, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"
BEL = b"\x07"


def type_line(s, keys, result, echo=None):
    """Types keys and Enter; waits for the result line. With echo, the bytes the
    editor wrote for the keys (before the line end) must be exactly echo."""
    s.expect_re(rb" Kivo \(\d+\) ")
    # The prompt can reach the terminal just before the editor switches it to raw
    # mode; keys typed before that would be echoed by the terminal itself.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and s.terminal_is_cooked():
        time.sleep(0.02)
    start = s.mark
    s.send(keys + "\r")
    s.expect(b"\r\r\n")  # the end of the typed line first: a result may repeat the echo
    s.expect(result)
    if echo is not None:
        written = s.seen[start:s.seen.index(b"\r\r\n", start)]
        check(written == echo, "keys %r wrote %r, expected %r" % (keys, written, echo))


def editing_keys(kivo):
    # Each case: keys, the result line, and the exact echo of the keys (only what changed).
    cases = [
        # insertion in the middle rewrites the rest and moves back over it
        ("x = 12" + "\x01" + "\x06" * 4 + "9", "x = 912", b"x = 12\b\b\b\b\b\bx = 912\b\b"),
        # Backspace as 127 at the end erases one cell; as 8 in the middle shifts the rest
        ("y = 456\x7f", "y = 45", b"y = 456\b \b"),
        ("y = 456\x02\x08", "y = 46", b"y = 456\b\b6 \b\b"),
        # Home, Right, Delete, End (VT100 and the "~" forms)
        ("z = 1234" + HOME + RIGHT * 4 + DELETE + END + "5", "z = 2345", None),
        ("z = 1234" + "\x1b[1~" + RIGHT * 4 + "\x1b[3~" + "\x1b[4~" + "6", "z = 2346", None),
        # Left and Ctrl-B move back by backspaces, Right and Ctrl-F rewrite what they pass
        ("v = 7" + LEFT + LEFT + RIGHT + "\x06" + "8", "v = 78", b"v = 7\b\b 78"),
        # kill to the end, then yank twice
        ("w = 78\x02\x02\x0b\x19\x19", "w = 7878", None),
        # Ctrl-U kills the whole line, Ctrl-Y brings it back
        ("u = 5\x15\x19", "u = 5", None),
        # Ctrl-W deletes the word before the cursor and the blanks after it
        ("t = 1 + 23   \x17" + "4", "t = 5", None),
        # a tab stays in the line (shown as a blank), so pasted text keeps its separators
        ("Matrix\tm9;\tm9 = [1, 2];\tCols(m9)", "ans = 2", None),
        # unknown control keys and escape sequences change nothing
        ("r = 3\x00\x07\x0f\x1b[15~\x1b[Z", "r = 3", b"r = 3"),
    ]
    with Session(kivo, ["-nohist"]) as s:
        for keys, result, echo in cases:
            type_line(s, keys, result, echo)
        s.send("quit\r")
        check(s.wait_exit() == 0, "quit did not end with status 0")
        check(s.terminal_is_cooked(), "the terminal was left in raw mode after quit")


def bells(kivo):
    # Keys that cannot act ring the bell and change nothing.
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        for keys, what in [("\x15", "Ctrl-U on an empty line"), ("a = 1\x0b", "Ctrl-K at the end"),
                           ("\x04", "Ctrl-D at the end of a non-empty line"),
                           (DELETE, "Delete at the end")]:
            start = len(s.seen)
            s.send(keys)
            s.expect(BEL)
            check(BEL in s.seen[start:], "no bell for " + what)
        s.send("\r")
        s.expect("a = 1")


def redraw_and_clear(kivo):
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        # Ctrl-L clears the screen with VT100 codes and redraws the prompt and line
        s.send("q = 4\x0c")
        s.expect(b"\x1b[H\x1b[2J\r" + prompt(1).encode() + b"q = 4")
        # Ctrl-R starts a new line and redraws there, cursor where it was
        s.send("\x02\x12")
        s.expect(b"\r\n\r" + prompt(1).encode() + b"q = 4\b")
        s.send("\r")
        s.expect("q = 4")


def long_line(kivo):
    # A line far beyond 255 characters is taken whole.
    line = "n = 1" + " + 1" * 200
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        s.send(line + "\r")
        s.expect("n = 201\r\n")


def ctrl_d_twice(kivo):
    message = "EOF -- one more eof character to quit the program."
    with Session(kivo, ["-nohist"]) as s:
        s.expect(prompt(1))
        s.send("\x04")
        s.expect(message + "\r\n" + prompt(1))
        # any other key cancels the pending end
        s.send("b = 2\x15\x04")
        s.expect(message)
        s.send("c = 3\r")
        s.expect("c = 3")
        s.expect(prompt(2))
        s.send("\x04")
        s.expect(message)
        check(s.proc.poll() is None, "the first Ctrl-D ended the program")
        s.send("\x04")
        check(s.wait_exit() == 0, "the second Ctrl-D did not end with status 0")
        check(s.terminal_is_cooked(), "the terminal was left in raw mode after Ctrl-D")


def plain_input_without_editor(kivo):
    # Under -nofep the terminal delivers whole lines: the terminal echoes, keys are not edited.
    with Session(kivo, ["-nohist", "-nofep"]) as s:
        s.expect(prompt(1))
        s.send("e = 1\x1b[D2\n")
        s.expect("Undefined Character")
        check(s.terminal_is_cooked(), "-nofep switched the terminal to raw mode")


if __name__ == "__main__":
    main([editing_keys, bells, redraw_and_clear, long_line, ctrl_d_twice, plain_input_without_editor])
