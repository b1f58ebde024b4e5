#!/usr/bin/env python3
"""The coefficients of a Polynomial, and the numerator and then the denominator
of a Rational, in the matrix editor (lowest power first); the variables keep
the edited values. Without a terminal the edit is refused.

Usage: matedit_poly.py KIVO_BINARY
"""
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the source tree stays clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "matedit"))
from harness import Session  # noqa: E402

DOWN = b"\x1b[B"
SCRIPT = ('s = Polynomial("s");\np = 2*s + 1;\nedit p\nsave p, "p_out"\nprint "x" >> "p.done"\n'
          'r = 1 / (s + 3);\nedit r\nsave r, "r_out"\nprint "x" >> "r.done"\n'
          'edit p\n')


def saved(s, name):
    path = os.path.join(s.work, name)
    end = time.monotonic() + 10
    while not os.path.exists(path + ".done"):
        if time.monotonic() > end:
            raise AssertionError(f"{name} never written; screen:\n{s.screen.text()}")
        s.pump(0.1)
    with open(os.path.join(s.work, name + "_out.kv")) as f:
        return " ".join(f.read().split())


def main():
    kivo = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="kivo_matedit_poly_")
    s = Session(kivo, SCRIPT, 24, work)
    s.wait_text(" Name :  [ p ]", row=1)
    s.wait_cursor(2, 12)                     # the edit opens in the row-count field
    s.send(DOWN, 5, 8)                       # Down leaves it for the constant term
    s.keys(b"7\r")
    s.wait_text("7.00000000E+00")
    s.keys(b"q")
    text = saved(s, "p")
    assert text == "p = 2*s + 7;", text
    s.wait_text(" Name :  [ r ]", row=1)    # the numerator first
    s.wait_cursor(2, 12)
    s.send(DOWN, 5, 8)
    s.keys(b"5\r")
    s.wait_text("5.00000000E+00")
    s.keys(b"q")
    s.wait_text("3.00000000E+00")          # then the denominator s + 3
    s.wait_cursor(2, 12)
    s.send(DOWN, 5, 8)
    s.keys(b"4\r")
    s.wait_text("4.00000000E+00")
    s.keys(b"q")
    text = saved(s, "r")
    assert "5" in text and "s + 4" in text and "3" not in text, text
    # Two rows are not the coefficients of a polynomial: refused, p unchanged.
    s.wait_text(" Name :  [ p ]", row=1)
    s.wait_cursor(2, 12)
    start = len(s.log)
    s.keys(b"2\r")
    s.wait_text(" Size :  [   2,  2 ]", row=2)
    s.keys(b"\x1b[B")
    s.keys(b"q")
    s.wait_log("Not a row vector", start)
    assert s.finish() == 1
    # Without a terminal: refused, the value intact.
    script = os.path.join(work, "plain.kv")
    with open(script, "w") as f:
        f.write('s = Polynomial("s");\np = s + 1;\nedit p\n')
    out = subprocess.run([kivo, "-nocpp", "-nofep", "-nohist", script], stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=30)
    assert "Keyboard entry needs a terminal" in out.stderr, out.stderr
    print("ok")


if __name__ == "__main__":
    main()
