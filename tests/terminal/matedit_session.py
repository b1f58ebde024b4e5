#!/usr/bin/env python3
"""The matrix editor through a pseudo-terminal: a session that moves, types
values, resizes, deletes and puts back a row, transposes and quits; the
layout on a 25-row terminal, scrolling and a resize of the terminal; the
resulting matrices are written to files by the script and checked.

Usage: matedit_session.py KIVO_BINARY
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "matedit"))
from harness import Session, dump  # noqa: E402

SCRIPT = ("A = [[1, 2, 3][4, 5, 6]];\nedit A\n" + dump("A")
          + "B = ONE(20, 6);\nedit B\n" + dump("B")
          + "read U\n" + dump("U")
          + "Matrix M;\nread M\n" + dump("M")
          + 'print "end\\n"\n')

UP, DOWN, RIGHT, LEFT = b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D"


def element_col(k):
    return 8 + 16 * k


def edit_a(s):
    s.wait_text(" Name :  [ A ]", row=1)
    s.wait_text(" Size :  [   2,  3 ]", row=2)
    s.wait_cursor(2, 12)                       # the edit opens in the row-count field
    assert "(  1)" in s.screen.line(4)[13:18] and "(  3)" in s.screen.line(4)[45:50], s.screen.text()
    assert s.screen.line(5)[1:6] == "(  1)" and s.screen.line(6)[1:6] == "(  2)", s.screen.text()
    assert s.screen.line(5)[7:23] == "  1.00000000E+00", s.screen.line(5)
    s.send(DOWN, 5, element_col(0))            # Down leaves the size editor
    s.send(b"1.5e3\r", 5, element_col(1))      # stored, cursor moves right
    s.wait_text("  1.50000000E+03", row=5)
    s.send(b"l", 5, element_col(2))
    s.send(b"-\r", 6, element_col(0))          # '-' alone stores 0; last column wraps to the next row
    s.wait_text(" 0.00000000E+00", row=5)
    s.send(DOWN, 5, element_col(1))            # last row: row 1 of the next column
    s.send(b"\x10", 6, element_col(0))         # Ctrl-P on row 1: last row of the previous column
    s.send(b"\x06", 6, element_col(1))         # Ctrl-F
    s.send(b"\x02", 6, element_col(0))         # Ctrl-B
    s.send(b"\x05", 6, element_col(2))         # Ctrl-E: last column
    s.send(b"\x01", 6, element_col(0))         # Ctrl-A: first column
    s.send(b"g", 2, 34)                        # goto: row field
    s.wait_text("Goto : [   2,  1 ]", row=2)
    s.send(b"1\r", 2, 38)
    s.send(b"3\r", 5, element_col(2))          # (1, 3)
    assert "Goto" not in s.screen.line(2), s.screen.line(2)
    s.send(b"<", 5, element_col(0))
    s.send(LEFT, 2, 12)                        # Left on the first element: size editor
    s.send(b"3\r", 2, 16)                      # 3 rows: the new row is zeros
    s.wait_text(" Size :  [   3,  3 ]", row=2)
    s.send(b"4\r", 5, element_col(0))          # 4 columns; Enter in the column field leaves
    s.wait_text(" Size :  [   3,  4 ]", row=2)
    s.wait_text("(  3)", row=7)
    s.send(b"j", 6, element_col(0))
    s.send(b"dr", 5, element_col(0))           # row 2 deleted and kept
    s.wait_text(" Size :  [   2,  4 ]", row=2)
    s.send(b"p", 5, element_col(0))            # put back before row 1
    s.wait_text(" Size :  [   3,  4 ]", row=2)
    s.send(b"p", 5, element_col(0))            # the kept row stays: a second copy
    s.wait_text(" Size :  [   4,  4 ]", row=2)
    s.send(b"jl", 6, element_col(1))
    s.send(b"\x0bc", 5, element_col(0))        # Ctrl-K c: column 2 deleted
    s.wait_text(" Size :  [   4,  3 ]", row=2)
    s.send(b"T", 5, element_col(0))
    s.wait_text(" Size :  [   3,  4 ]", row=2)
    s.keys(b"q")


def edit_b(s):
    # A 25-row terminal shows 18 element rows and 4 columns.
    s.wait_text(" Name :  [ B ]", row=1)
    s.wait_cursor(2, 12)
    labels = [r for r in range(25) if s.screen.line(r)[1:6].startswith("(") and r >= 5]
    assert labels == list(range(5, 23)), (labels, s.screen.text())
    assert s.screen.line(4).count("(") == 4, s.screen.line(4)
    s.send(DOWN, 5, element_col(0))
    s.send(b"5\r6\r", 5, element_col(2))
    s.send(b"<m", 5, element_col(0))           # mark (1, 1)
    s.send(b"li", 5, element_col(1))           # yank (1, 1) to (1, 2)
    s.send(b"j", 6, element_col(1))
    s.keys(b"o")                               # put at (2, 2)
    s.wait_text("  5.00000000E+00  6.00000000E+00", row=6)
    s.send(b"$", 6, element_col(3))            # (2, 6): the block does not fit
    s.keys(b"o")
    s.send(b"\x0c", 6, element_col(3))         # Ctrl-L redraws all
    s.wait_text(" Name :  [ B ]", row=1)
    # columns 3 to 6 in view: (2, 5) and (2, 6) unchanged
    assert s.screen.line(6)[7:71] == "  6.00000000E+00  1.00000000E+00  1.00000000E+00  1.00000000E+00", \
        s.screen.line(6)
    s.send(b">", 22, element_col(3))           # last element: view scrolled to show it
    assert s.screen.line(5)[1:6] == "(  3)" and "(  6)" in s.screen.line(4), s.screen.text()
    s.send(b"7\r", 22, element_col(3))         # last element: stored, the cursor stays
    s.wait_text("  7.00000000E+00", row=22)
    s.send(b"<", 5, element_col(0))
    assert s.screen.line(5)[1:6] == "(  1)", s.screen.text()
    for row in range(1, 18):
        s.send(DOWN, 5 + row, element_col(0))
    s.send(DOWN, 22, element_col(0))           # past the last shown row: scrolls by one
    s.wait_text("(  2)", row=5)
    # The terminal shrinks to 12 rows: 5 element rows, the cursor row stays in view.
    s.set_size(12)
    s.wait_text(" Size :  [  20,  6 ]", row=2)
    s.wait("5 element rows", lambda: s.screen.line(9)[1:6] == "( 19)" and s.screen.line(5)[1:6] == "( 15)")
    s.wait_cursor(9, element_col(0))
    s.send(b"2\r", 9, element_col(1))
    s.set_size(6)                              # too low for the layout: still one element row
    s.wait("one element row", lambda: s.screen.line(5)[1:6] == "( 19)")
    s.wait_cursor(5, element_col(1))
    s.set_size(3)                              # rows past the bottom land on the last row
    s.wait_text(" Name :  [ B ]", row=1)
    s.set_size(12)                             # the view stays at row 19: rows 19 and 20
    s.wait("rows 19 and 20", lambda: s.screen.line(5)[1:6] == "( 19)" and s.screen.line(6)[1:6] == "( 20)")
    s.wait_text(" Size :  [  20,  6 ]", row=2)
    s.keys(b"\x1b")                           # ESC quits


def read_u(s):
    # read of a name never defined: a 1 x 1 zero Matrix.
    s.wait_text(" Name :  [ U ]", row=1)
    s.wait_text(" Size :  [   1,  1 ]", row=2)
    s.send(b"0\r", 2, 16)                      # 0 rows: the size editor stays in charge
    s.wait_text(" Size :  [   0,  1 ]", row=2)
    s.send(DOWN, 2, 12)                        # cannot leave while empty
    s.send(b"2\r", 2, 16)
    s.send(b"E", 5, element_col(0))            # a command that leaves the size editor: identity
    s.wait_text("  0.00000000E+00", row=6)
    assert s.screen.line(5)[7:23] == "  1.00000000E+00", s.screen.line(5)
    s.send(b"5\r", 6, element_col(0))
    s.send(b"O", 5, element_col(0))            # ones (End gives the same)
    s.wait_text("  1.00000000E+00", row=6)
    s.keys(b"Z")
    s.wait_text("  0.00000000E+00", row=6)
    s.send(b"\x1b[F", 5, element_col(0))       # End: the command 'O'
    s.wait_text("  1.00000000E+00", row=6)
    s.send(b"\x1b[6~", 2, 25 + 1 + len("Reset to initial matrix [y/n] ? "))  # Page Down: reset question
    s.keys(b"y")
    s.wait_text(" Size :  [   1,  1 ]", row=2)
    s.send(b"F", 2, 25 + 1 + len("Number to fill : "))
    s.keys(b"2.5\r")
    s.wait_text("  2.50000000E+00", row=5)
    s.send(b"w", 2, 25 + 1 + len("Filename : "))
    s.send(b"kept.mat\r", 5, element_col(0))  # written; the edit goes on
    s.keys(b"Z")
    s.wait_text("  0.00000000E+00", row=5)
    s.send(b"r", 2, 25 + 1 + len("Filename : "))
    s.keys(b"kept.mat\r")                     # read back
    s.wait_text("  2.50000000E+00", row=5)
    s.send(b"s" + RIGHT, 2, 16)
    s.send(b"3\r", 5, element_col(0))          # 1 x 3
    s.send(b"l7\r", 5, element_col(2))
    s.send(b"9\r", 5, element_col(2))          # the last element: the cursor stays
    s.send(b"s" + RIGHT, 2, 16)
    s.send(b"2\r", 5, element_col(0))          # shrunk to 1 x 2: the 9 goes
    s.wait_text(" Size :  [   1,  2 ]", row=2)
    s.keys(b"q")


def read_unset(s):
    # read of a declared Matrix: 0 x 0; a variable may become complex.
    s.wait_text(" Name :  [ M ]", row=1)
    s.wait_text(" Size :  [   0,  0 ]", row=2)
    s.wait_cursor(2, 12)
    s.send(b"2\r", 2, 16)
    s.send(b"2\r", 5, element_col(0))          # both counts set: the body opens
    s.send(b"C7\r", 5, element_col(1))
    s.wait_text("  7.00000000E+00", row=5)
    assert "(  1)-Real" in s.screen.line(4), s.screen.line(4)
    s.keys(b"q")


def main():
    kivo = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    s = Session(kivo, SCRIPT, 25, work)
    edit_a(s)
    a = s.wait_file("A.mat")
    want_a = [[4, 4, 1500, 0], [6, 6, 0, 0], [0, 0, 0, 0]]
    assert a == want_a, f"A = {a}, expected {want_a}"
    edit_b(s)
    b = s.wait_file("B.mat")
    want_b = [[1.0] * 6 for _ in range(20)]
    want_b[19][5] = 7.0
    want_b[18][0] = 2.0
    want_b[0][0] = want_b[1][1] = 5.0
    want_b[0][1] = want_b[1][2] = 6.0
    assert b == want_b, f"B = {b}"
    s.set_size(25)
    read_u(s)
    u = s.wait_file("U.mat")
    assert u == [[2.5, 7.0]], f"U = {u}"
    read_unset(s)
    m = s.wait_file("M.mat")
    assert m == [[7, 0], [0, 0]] and isinstance(m[0][0], complex), f"M = {m}"
    status = s.finish()
    assert status == 0, f"exit status {status}"
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except AssertionError as e:
        print(f"FAILED: {e}")
        print("0 passed, 1 failed")
        sys.exit(1)
