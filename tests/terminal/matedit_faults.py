#!/usr/bin/env python3
"""The matrix editor through a pseudo-terminal: the part views of a complex
matrix, the conjugate transpose, conversion to complex, typed input that is
not a number and keys no command names (bell, value intact), an error of a
matrix operation and Ctrl-C (message, in-place changes kept, terminal back in
its cooked mode), and a terminal closed mid-edit (the edited matrix kept).

Usage: matedit_faults.py KIVO_BINARY
"""
import os
import sys
import tempfile
import termios
import time

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "matedit"))
from harness import Session, dump, hold, make_holds, read_matrix, release  # noqa: E402

def on_one_line(lines):
    return " ".join(line if line.endswith(";") else line + ";" for line in lines.splitlines())


SCRIPT = ("C = [(1, 2), (3, 4)];\nedit C\n" + dump("C") + hold("C")
          + "T = C;\nedit T\n" + dump("T")
          + "D = [1, 2];\nedit D\n" + dump("D")
          + "Func void local()\n{\n  Matrix L;\n  read L;\n  "
          + on_one_line(dump("L")) + "\n}\nlocal();\n"
          + "G = [1, 2];\nedit G\n" + dump("G"))

DOWN, RIGHT, LEFT = b"\x1b[B", b"\x1b[C", b"\x1b[D"


def col(k):
    return 8 + 16 * k


def cooked(s):
    """The line discipline of the interpreter's terminal (the slave side) is canonical with echo."""
    slave = os.open(os.readlink(f"/proc/{s.pid}/fd/0"), os.O_RDWR | os.O_NOCTTY)
    try:
        lflag = termios.tcgetattr(slave)[3]
    finally:
        os.close(slave)
    return bool(lflag & termios.ICANON) and bool(lflag & termios.ECHO)


def part_views(s):
    s.wait_text(" Name :  [ C ]", row=1)
    s.wait_cursor(2, 12)
    assert s.screen.line(4)[11:37] == "(  1)-Real      (  1)-Imag", s.screen.line(4)
    assert s.screen.line(4)[43:69] == "(  2)-Real      (  2)-Imag", s.screen.line(4)
    s.send(DOWN, 5, col(0))
    s.send(RIGHT, 5, col(1))          # the imaginary part of (1, 1)
    s.send(RIGHT, 5, col(2))          # the real part of (1, 2)
    s.send(DOWN, 5, col(3))           # last row, real part: imaginary part of row 1
    s.send(LEFT, 5, col(2))
    s.send(b"^", 5, col(0))
    s.send(b"R", 5, col(0))
    s.wait_text(" Name :  [ Re(C) ]", row=1)
    assert s.screen.line(5)[7:39] == "  1.00000000E+00  3.00000000E+00", s.screen.line(5)
    s.send(b"7\r", 5, col(1))
    s.send(b"I", 5, col(0))
    s.wait_text(" Name :  [ Im(C) ]", row=1)
    assert s.screen.line(5)[7:39] == "  2.00000000E+00  4.00000000E+00", s.screen.line(5)
    s.send(b"9\r", 5, col(1))
    s.send(b"R", 5, col(0))           # back to the real part: the 7 typed before is there
    s.wait_text(" Name :  [ Re(C) ]", row=1)
    assert s.screen.line(5)[7:39] == "  7.00000000E+00  3.00000000E+00", s.screen.line(5)
    s.send(b"s", 5, col(0))           # no size editor in a part view
    s.send(b"dr", 5, col(0))          # no deletion either
    s.wait_text(" Size :  [   1,  2 ]", row=2)
    s.send(b"l8\r", 5, col(1))        # the last element: stored, the cursor stays
    s.keys(b"q")


def transpose(s):
    s.wait_text(" Name :  [ T ]", row=1)
    s.send(DOWN, 5, col(0))
    s.send(b"T", 5, col(0))
    s.wait_text(" Size :  [   2,  1 ]", row=2)
    s.keys(b"q")


def bad_input(s):
    s.wait_text(" Name :  [ D ]", row=1)
    s.send(DOWN, 5, col(0))
    bells = s.screen.bells
    s.keys(b"x")                      # a key no command names: the bell, nothing else
    s.wait("a bell for 'x'", lambda: s.screen.bells > bells)
    s.send(b"\x1b[2~", 5, col(0))      # Insert: second code 82, the command 'R': nothing on a real matrix
    bells = s.screen.bells
    s.keys(b"1a")                     # 'a' is not part of a number: bell, not stored
    s.wait("a bell for 'a'", lambda: s.screen.bells > bells)
    s.send(b"2\r", 5, col(1))
    s.wait_text("  1.20000000E+01", row=5)
    bells = s.screen.bells
    s.send(b"F", 2, 25 + 1 + len("Number to fill : "))
    s.keys(b"abc\r")                  # not a number: bell, the matrix stays
    s.wait("a bell for the fill", lambda: s.screen.bells > bells)
    s.wait_cursor(5, col(1))
    assert "Number to fill" not in s.screen.line(2), s.screen.line(2)
    assert s.screen.line(5)[7:39] == "  1.20000000E+01  2.00000000E+00", s.screen.line(5)
    s.send(b"C", 5, col(0))
    s.wait_text("(  1)-Real", row=4)
    s.keys(b"q")


def statement(s, line):
    """Types a statement at the prompt."""
    start = len(s.log)
    s.wait_log(" Kivo (", max(0, start - 20))
    s.keys(line.encode() + b"\r")


def matrix_error(s):
    statement(s, "E = [1, 2];")
    statement(s, "edit E")
    s.wait_text(" Name :  [ E ]", row=1)
    s.send(DOWN, 5, col(0))
    s.send(b"5\r", 5, col(1))
    s.send(b"6\r", 5, col(1))
    s.wait_text("  6.00000000E+00", row=5)
    start = len(s.log)
    s.keys(b"i")                      # yank without a mark: the operation's error ends the edit
    s.wait_log("invalid sub-matrix", start)
    s.wait_log(" Kivo (", start)      # the prompt is back


def resized_then_error(s):
    statement(s, "R = [1, 2];")
    statement(s, "edit R")
    s.wait_text(" Name :  [ R ]", row=1)
    s.wait_cursor(2, 12)
    s.keys(b"2\r")                    # two rows: a new record
    s.wait_text(" Size :  [   2,  2 ]", row=2)
    s.send(DOWN, 5, col(0))
    start = len(s.log)
    s.keys(b"i")                      # the failing command after the resize
    s.wait_log("invalid sub-matrix", start)
    s.wait_log(" Kivo (", start)


def interrupt(s):
    statement(s, "F = [1, 2];")
    statement(s, "edit F")
    s.wait_text(" Name :  [ F ]", row=1)
    s.send(DOWN, 5, col(0))
    s.send(b"3\r", 5, col(1))
    start = len(s.log)
    s.keys(b"\x03")
    s.wait_log("BREAK", start)
    s.wait_log(" Kivo (", start)


def local_unset(s):
    # read of an unset local Matrix: 0 x 0, and no conversion to complex.
    s.wait_text(" Name :  [ L ]", row=1)
    s.wait_text(" Size :  [   0,  0 ]", row=2)
    s.send(b"1\r", 2, 16)
    s.send(b"2\r", 5, col(0))
    s.send(b"C7\r", 5, col(1))
    assert "Real" not in s.screen.line(4), s.screen.line(4)
    s.keys(b"q")


def hang_up(s):
    s.wait_text(" Name :  [ G ]", row=1)
    s.send(b"3\r", 2, 16)             # 3 rows: a new record
    s.send(DOWN, 5, col(0))
    s.send(b"4\r", 5, col(1))
    os.close(s.fd)                    # the terminal goes away mid-edit


def wait_file_only(work, name, timeout=10.0):
    end = time.monotonic() + timeout
    while not os.path.exists(os.path.join(work, name + ".done")):
        if time.monotonic() > end:
            raise AssertionError(f"{name} never written after the hang-up")
        time.sleep(0.05)
    return read_matrix(os.path.join(work, name))


def main():
    kivo = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    make_holds(work, "C")
    s = Session(kivo, SCRIPT, 24, work)
    part_views(s)
    c = s.wait_file("C.mat")
    assert c == [[complex(7, 9), complex(8, 4)]], f"C = {c}"
    assert cooked(s), "terminal left in raw mode after quit"
    release(work, "C")
    transpose(s)
    t = s.wait_file("T.mat")
    assert t == [[complex(7, -9)], [complex(8, -4)]], f"T = {t}"
    bad_input(s)
    d = s.wait_file("D.mat")
    assert d == [[complex(12, 0), complex(2, 0)]], f"D = {d}"
    local_unset(s)
    low = s.wait_file("L.mat")
    assert low == [[7.0, 0.0]], f"L = {low}"
    hang_up(s)
    g = wait_file_only(work, "G.mat")
    assert g == [[4.0, 2.0], [0.0, 0.0], [0.0, 0.0]], f"G = {g}"
    _, status = os.waitpid(s.pid, 0)
    assert os.WIFEXITED(status), f"ended by signal {os.WTERMSIG(status)}"
    assert os.WEXITSTATUS(status) == 0, f"exit status {os.WEXITSTATUS(status)} after the hang-up"

    # Statements typed at the prompt: after an error or an interrupt the prompt comes back.
    work = tempfile.mkdtemp()
    make_holds(work, "EFR")
    s = Session(kivo, None, 24, work)
    matrix_error(s)
    statement(s, on_one_line(dump("E") + hold("E")))
    e = s.wait_file("E.mat")
    assert e == [[5.0, 6.0]], f"E = {e}"  # the changes made in place stay
    assert cooked(s), "terminal left in raw mode after an error"
    release(work, "E")
    resized_then_error(s)
    statement(s, on_one_line(dump("R") + hold("R")))
    r = s.wait_file("R.mat")
    assert r == [[1.0, 2.0], [0.0, 0.0]], f"R = {r}"  # the resized matrix is kept
    release(work, "R")
    interrupt(s)
    statement(s, on_one_line(dump("F") + hold("F")))
    f = s.wait_file("F.mat")
    assert f == [[3.0, 2.0]], f"F = {f}"
    assert cooked(s), "terminal left in raw mode after Ctrl-C"
    release(work, "F")
    statement(s, "quit")
    assert s.finish() == 0
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        print(f"FAILED: {e}")
        print("0 passed, 1 failed")
        sys.exit(1)
