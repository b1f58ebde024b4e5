#!/usr/bin/env python3
"""Keyboard entry of read/edit and pause through a pseudo-terminal.

Usage: keyboard_entry.py KIVO_BINARY
Runs a script with standard input, output and error on a pseudo-terminal,
answers each prompt with raw keys and checks what the variables became.
"""
import os
import pty
import select
import sys
import tempfile
import time

SCRIPT = r'''Integer n;
n = 5;
read n
print n
r = 1.5;
edit r
print r
c = (1, 2);
edit c
print c
s = "ab";
edit s
print s
Integer m;
read m
print m
pause
print "done\n"
'''

# (text the interpreter shows before the keys are wanted, keys to send)
DIALOGUE = [
    ("n = 5 ----> ", b"4x.2\r"),            # letters and '.' are not Integer keys
    ("r = 1.5 ----> ", b"9\x7f2.5e1\r"),    # backspace removes the 9
    ("----> ( ", b"3\r"),                   # real part 3
    (" , ", b"\r"),                          # empty entry keeps the imaginary part
    ("s = ab", b"\x01Z\x05!\r"),            # Ctrl-A, insert, Ctrl-E, append
    ("m = ", b"\r"),                         # empty entry of an unset Integer: 0
    ("Please hit any key to continue !!", b"k"),
]
EXPECTED = ["n = 42", "r = 25", "c = (3,2)", "s = Zab!", "m = 0", "done"]


class Screen:
    """Everything the interpreter wrote, and how far the dialogue has read."""

    def __init__(self, fd):
        self.fd = fd
        self.text = ""
        self.pos = 0

    def wait_for(self, text, timeout=10.0):
        end = time.monotonic() + timeout
        while text not in self.text[self.pos:]:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"never saw {text!r}; output so far:\n{self.text}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"output ended before {text!r}:\n{self.text}")
                self.text += chunk.decode("latin-1")
        self.pos = self.text.index(text, self.pos) + len(text)


def main():
    kivo = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    with open(os.path.join(work, "entry.kv"), "w") as f:
        f.write(SCRIPT)
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ["HOME"] = work
        os.execv(kivo, [kivo, "-nocpp", "-nohist", "entry.kv"])
    screen = Screen(fd)
    for prompt, keys in DIALOGUE:
        screen.wait_for(prompt)
        os.write(fd, keys)
    screen.wait_for("done")
    _, status = os.waitpid(pid, 0)
    # pause erases its text with "\r", blanks, "\r": split on both line breaks.
    output = screen.text
    lines = output.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    for want in EXPECTED:
        if want not in lines:
            print(f"missing line {want!r} in:\n{output}")
            return 1
    if os.WEXITSTATUS(status) != 0:
        print(f"exit status {os.WEXITSTATUS(status)}")
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
