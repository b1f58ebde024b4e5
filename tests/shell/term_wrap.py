"""The line editor on a narrow terminal: lines longer than the width wrap, and
moves, insertions, deletions and redraws in the middle of a wrapped line keep
the screen equal to the prompt and the line, with the cursor on its character.
A model of a VT100 screen (deferred wrap at the last column, as xterm and the
Linux console do) replays what the editor wrote."""
import sys
import time

from term_pty import Failure, Session, check, main

ROWS, COLS = 30, 20
LEFT, RIGHT, UP, DOWN = "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B"
HOME, END, DELETE = "\x1b[H", "\x1b[F", "\x1b[3~"


class Screen:
    """Cells, cursor and the deferred wrap: a character written into the last
    column leaves the cursor there; the next character goes to the next row.
    A backspace never leaves the row; carriage return, line feed, cursor up,
    down, forward, back, column, position, erase in line and display."""

    def __init__(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.grid = [[" "] * cols for _ in range(rows)]
        self.row = self.col = 0
        self.pending = False
        self.rest = b""

    def line_feed(self):
        self.pending = False
        if self.row == self.rows - 1:
            self.grid.pop(0)
            self.grid.append([" "] * self.cols)
        else:
            self.row += 1

    def feed(self, data):
        data = self.rest + data
        self.rest = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1b:
                j = i + 2
                if j > len(data):
                    self.rest = data[i:]
                    return
                if data[i + 1:i + 2] != b"[":
                    i += 2
                    continue
                while j < len(data) and not 0x40 <= data[j] <= 0x7e:
                    j += 1
                if j >= len(data):
                    self.rest = data[i:]
                    return
                self.csi(data[i + 2:j].decode(), chr(data[j]))
                i = j + 1
                continue
            if b == 13:
                self.col, self.pending = 0, False
            elif b == 10:
                self.line_feed()
            elif b == 8:
                self.col, self.pending = max(0, self.col - 1), False
            elif b >= 32:
                if self.pending:
                    self.col = 0
                    self.line_feed()
                self.grid[self.row][self.col] = chr(b)
                if self.col == self.cols - 1:
                    self.pending = True
                else:
                    self.col += 1
            i += 1

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        n = max(nums[0], 1) if nums else 1
        self.pending = False
        if final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row = min(self.rows - 1, self.row + n)
        elif final == "C":
            self.col = min(self.cols - 1, self.col + n)
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "G":
            self.col = min(self.cols, n) - 1
        elif final == "H":
            r = nums[0] if nums else 1
            c = nums[1] if len(nums) > 1 else 1
            self.row, self.col = min(max(r, 1), self.rows) - 1, min(max(c, 1), self.cols) - 1
        elif final == "J":
            self.grid = [[" "] * self.cols for _ in range(self.rows)]
        elif final == "K":
            for c in range(self.col, self.cols):
                self.grid[self.row][c] = " "

    def text(self, r):
        return "".join(self.grid[r])

    def cursor(self):
        """Where the next character lands."""
        return (self.row + 1, 0) if self.pending else (self.row, self.col)

    def dump(self):
        r, c = self.cursor()
        return "\n".join("%2d |%s|" % (k, self.text(k)) for k in range(self.rows)) + \
            "\ncursor row %d column %d" % (r, c)


class Terminal:
    """A session on a ROWS x COLS pseudo-terminal with the screen model fed."""

    def __init__(self, kivo):
        self.s = Session(kivo, ["-nohist"], size=(ROWS, COLS))
        self.screen = Screen(ROWS, COLS)
        self.fed = 0

    def pump(self):
        self.s._read(0.05)
        self.screen.feed(self.s.seen[self.fed:])
        self.fed = len(self.s.seen)

    def wait_raw(self):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.s.terminal_is_cooked():
            self.pump()
            time.sleep(0.02)

    def wait(self, what, condition, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            self.pump()
            if condition():
                return
            if time.monotonic() > deadline:
                raise Failure("%s; the screen:\n%s" % (what, self.screen.dump()))

    def shows_line(self, prompt, expected):
        """The last rows starting with the prompt hold prompt + line (wrapped at
        the width, blanks after it) and the cursor stands at the marked place."""
        line = expected.replace("|", "")
        at = len(prompt) + expected.index("|")
        text = prompt + line
        chunks = [text[k:k + COLS] for k in range(0, len(text), COLS)] or [""]
        starts = [r for r in range(ROWS) if self.screen.text(r).startswith(prompt)]
        if not starts:
            return False
        origin = starts[-1]
        if origin + len(chunks) > ROWS:
            return False
        for k, chunk in enumerate(chunks):
            if self.screen.text(origin + k) != chunk.ljust(COLS):
                return False
        after = origin + len(chunks)
        if after < ROWS and self.screen.text(after).strip():
            return False     # a character of a longer former line left on screen
        return self.screen.cursor() == (origin + at // COLS, at % COLS)

    def wait_result(self, text, result):
        """The result line appears right below the rows of text, which stay intact."""
        chunks = [text[k:k + COLS].ljust(COLS) for k in range(0, len(text), COLS)]

        def shown():
            rows = [r for r in range(len(chunks), ROWS) if self.screen.text(r).startswith(result)]
            return rows and all(self.screen.text(rows[-1] - len(chunks) + k) == chunk
                                for k, chunk in enumerate(chunks))
        self.wait("expected %r below the rows of %r" % (result, text), shown)

    def step(self, prompt, keys, expected, whole_redraw=False):
        start = len(self.s.seen)
        self.s.send(keys)
        self.wait("keys %r: expected the line %r" % (keys, expected),
                  lambda: self.shows_line(prompt, expected))
        written = self.s.seen[start:]
        if not whole_redraw:
            check(prompt.encode() not in written,
                  "keys %r redrew the whole line where only a part changed: %r" % (keys, written))
        return written


def edits_in_wrapped_lines(kivo):
    t = Terminal(kivo)
    try:
        p1 = " Kivo (1) "
        t.wait("no first prompt", lambda: t.shows_line(p1, "|"))
        t.wait_raw()
        # Three rows: the prompt and "a = 1 + 2 " | "+ 3 + 4 + 5 + 6 + 7 " | "+ 8 + 9".
        t.step(p1, "a = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9", "a = 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9|")
        # Left across the start of the last row, to the last column of the middle row.
        left = t.step(p1, LEFT * 8, "a = 1 + 2 + 3 + 4 + 5 + 6 + 7| + 8 + 9")
        check(len(left) < 40, "eight moves left wrote %d bytes: %r" % (len(left), left))
        # Insert in the last column: the rest moves on into the next row.
        t.step(p1, "0", "a = 1 + 2 + 3 + 4 + 5 + 6 + 70| + 8 + 9")
        # Home from the last row to the first, insert there, Ctrl-B back over the insertion.
        t.step(p1, HOME, "|a = 1 + 2 + 3 + 4 + 5 + 6 + 70 + 8 + 9")
        t.step(p1, "b\x02", "|ba = 1 + 2 + 3 + 4 + 5 + 6 + 70 + 8 + 9")
        # Right and Ctrl-F across the end of the first row, Delete in the middle row.
        t.step(p1, RIGHT * 10 + "\x06", "ba = 1 + 2 |+ 3 + 4 + 5 + 6 + 70 + 8 + 9")
        t.step(p1, "\x06\x06" + DELETE + DELETE, "ba = 1 + 2 + |+ 4 + 5 + 6 + 70 + 8 + 9")
        t.step(p1, "3 ", "ba = 1 + 2 + 3 |+ 4 + 5 + 6 + 70 + 8 + 9")
        # Ctrl-K from the middle row: the last row empties; Ctrl-Y brings the text back.
        t.step(p1, "\x0b", "ba = 1 + 2 + 3 |")
        t.step(p1, "\x19", "ba = 1 + 2 + 3 + 4 + 5 + 6 + 70 + 8 + 9|")
        # Backspace from the end; the row the line no longer reaches is blank again.
        t.step(p1, "\x7f" * 9, "ba = 1 + 2 + 3 + 4 + 5 + 6 + 7|")
        # Ctrl-W in the first row shifts the rows after it back.
        t.step(p1, "\x01" + RIGHT * 6 + "\x17", "ba = | + 2 + 3 + 4 + 5 + 6 + 7")
        t.step(p1, "9", "ba = 9| + 2 + 3 + 4 + 5 + 6 + 7")
        # Ctrl-R in the first row: a fresh copy below the rows of the old one.
        t.step(p1, LEFT * 3 + "\x12", "ba |= 9 + 2 + 3 + 4 + 5 + 6 + 7", whole_redraw=True)
        # Enter with the cursor in the first row: the result comes below the line.
        t.s.send("\r")
        t.wait_result(p1 + "ba = 9 + 2 + 3 + 4 + 5 + 6 + 7", "ba = 36")

        p2 = " Kivo (2) "
        t.wait("no second prompt", lambda: t.shows_line(p2, "|"))
        t.wait_raw()
        # A line that ends in the last column: the cursor waits at the start of the next row.
        t.step(p2, "c = 10 + 20 + 30 + 40 + 50 + 6", "c = 10 + 20 + 30 + 40 + 50 + 6|")
        t.step(p2, "\x7f", "c = 10 + 20 + 30 + 40 + 50 + |")
        t.step(p2, "7", "c = 10 + 20 + 30 + 40 + 50 + 7|")
        t.step(p2, LEFT, "c = 10 + 20 + 30 + 40 + 50 + |7")
        t.step(p2, RIGHT, "c = 10 + 20 + 30 + 40 + 50 + 7|")
        t.step(p2, "1", "c = 10 + 20 + 30 + 40 + 50 + 71|")
        t.step(p2, LEFT * 2 + "5", "c = 10 + 20 + 30 + 40 + 50 + 5|71")
        t.step(p2, "\x0b" + "\x7f" + "8", "c = 10 + 20 + 30 + 40 + 50 + 8|")
        t.s.send("\r")
        t.wait_result(p2 + "c = 10 + 20 + 30 + 40 + 50 + 8", "c = 158")

        p3 = " Kivo (3) "
        t.wait("no third prompt", lambda: t.shows_line(p3, "|"))
        t.wait_raw()
        # History: the three-row line, then the two-row one over it, then Ctrl-U and Ctrl-Y.
        t.step(p3, UP + UP, "ba = 9 + 2 + 3 + 4 + 5 + 6 + 7|", whole_redraw=True)
        t.step(p3, DOWN, "c = 10 + 20 + 30 + 40 + 50 + 8|", whole_redraw=True)
        t.step(p3, UP + LEFT * 12, "ba = 9 + 2 + 3 + 4| + 5 + 6 + 7", whole_redraw=True)
        t.step(p3, "\x15", "|", whole_redraw=True)
        t.step(p3, "\x19" + HOME + "d" + END, "dba = 9 + 2 + 3 + 4 + 5 + 6 + 7|")
        t.s.send("\r")
        t.wait_result(p3 + "dba = 9 + 2 + 3 + 4 + 5 + 6 + 7", "dba = 36")
        t.s.send("quit\r")
        check(t.s.wait_exit() == 0, "quit ended with %s" % t.s.status)
    finally:
        t.s.kill()


if __name__ == "__main__":
    main([edits_in_wrapped_lines])
