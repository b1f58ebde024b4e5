"""Pseudo-terminal harness of the matrix editor tests: runs the interpreter on a
pty of a chosen size, keeps a small VT100 screen of what it drew, and waits
(with timeouts of seconds) for the screen or a file to reach a state."""
import fcntl
import os
import pty
import select
import struct
import termios
import time


class Screen:
    """The VT100 subset the editor writes: cursor placement, clear screen, clear
    to end of line, bell, carriage return, line feed and backspace."""

    def __init__(self, rows, cols=80):
        self.rows, self.cols = rows, cols
        self.bells = 0
        self.pending = ""
        self.clear()
        self.row = self.col = 0

    def clear(self):
        self.grid = [[" "] * self.cols for _ in range(self.rows)]

    def resize(self, rows):
        self.rows = rows
        self.clear()
        self.row = min(self.row, rows - 1)

    def line(self, r):
        return "".join(self.grid[r])

    def text(self):
        return "\n".join(self.line(r) for r in range(self.rows))

    def feed(self, data):
        data = self.pending + data
        self.pending = ""
        i = 0
        while i < len(data):
            ch = data[i]
            if ch == "\x1b":
                if i + 1 >= len(data):
                    self.pending = data[i:]
                    return
                if data[i + 1] != "[":
                    i += 2
                    continue
                j = i + 2
                while j < len(data) and not ("@" <= data[j] <= "~"):
                    j += 1
                if j >= len(data):
                    self.pending = data[i:]
                    return
                self.csi(data[i + 2:j], data[j])
                i = j + 1
                continue
            if ch == "\a":
                self.bells += 1
            elif ch == "\r":
                self.col = 0
            elif ch == "\n":
                self.row += 1
                if self.row >= self.rows:
                    self.grid.pop(0)
                    self.grid.append([" "] * self.cols)
                    self.row = self.rows - 1
            elif ch == "\b":
                self.col = max(0, self.col - 1)
            elif ch >= " ":
                if self.col < self.cols:
                    self.grid[self.row][self.col] = ch
                self.col = min(self.col + 1, self.cols - 1)
            i += 1

    def csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []
        if final == "H":
            r = nums[0] if nums else 1
            c = nums[1] if len(nums) > 1 else 1
            self.row = min(max(r, 1), self.rows) - 1
            self.col = min(max(c, 1), self.cols) - 1
        elif final == "J" and nums and nums[0] == 2:
            self.clear()
        elif final == "K":
            for c in range(self.col, self.cols):
                self.grid[self.row][c] = " "


class Session:
    def __init__(self, kivo, script, rows, work):
        """Runs the script file, or reads statements from the terminal when script is None."""
        self.work = work
        args = [kivo, "-nocpp", "-nohist"]
        if script is not None:
            with open(os.path.join(work, "edit.kv"), "w") as f:
                f.write(script)
            args.append("edit.kv")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(work)
            os.environ["HOME"] = work
            os.execv(kivo, args)
        self.screen = Screen(rows)
        self.set_size(rows)
        self.log = ""

    def set_size(self, rows, cols=80):
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.screen.resize(rows)

    def pump(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return False
        text = chunk.decode("latin-1")
        self.log += text
        self.screen.feed(text)
        return True

    def wait(self, what, check, timeout=10.0):
        end = time.monotonic() + timeout
        while not check():
            left = end - time.monotonic()
            if left <= 0 or not self.pump(min(left, 0.2)) and not check():
                raise AssertionError(
                    f"timed out waiting for {what}; cursor at ({self.screen.row}, {self.screen.col}); "
                    f"screen:\n{self.screen.text()}\n")

    def wait_log(self, text, start, timeout=10.0):
        """Waits for text in what was written from position start on."""
        self.wait(repr(text), lambda: text in self.log[start:], timeout)

    def wait_text(self, text, row=None, timeout=10.0):
        if row is None:
            self.wait(repr(text), lambda: text in self.screen.text(), timeout)
        else:
            self.wait(f"{text!r} on row {row}", lambda: text in self.screen.line(row), timeout)

    def wait_cursor(self, row, col, timeout=10.0):
        self.wait(f"cursor at ({row}, {col})",
                  lambda: (self.screen.row, self.screen.col) == (row, col), timeout)

    def keys(self, data):
        os.write(self.fd, data)

    def send(self, data, row, col):
        """Keys, then the cursor where they must leave it."""
        self.keys(data)
        self.wait_cursor(row, col)

    def wait_file(self, name, timeout=10.0):
        path = os.path.join(self.work, name)
        end = time.monotonic() + timeout
        while not os.path.exists(path + ".done"):
            if time.monotonic() > end:
                raise AssertionError(f"{name} never written; screen:\n{self.screen.text()}\n{self.log[-2000:]}")
            self.pump(0.1)
        return read_matrix(path)

    def finish(self, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.pump(0.1):
                break
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return os.WEXITSTATUS(status)
        _, status = os.waitpid(self.pid, 0)
        return os.WEXITSTATUS(status)


def read_matrix(path):
    """A matrix text file: "# rows cols[ C]", then one line per column
    (complex elements as real and imaginary pairs). Returns rows of numbers."""
    with open(path) as f:
        header = f.readline().split()
        rows, cols = int(header[1]), int(header[2])
        complex_ = len(header) > 3
        values = [float(v) for v in f.read().split()]
    m = [[None] * cols for _ in range(rows)]
    k = 0
    for j in range(cols):
        for i in range(rows):
            if complex_:
                m[i][j] = complex(values[k], values[k + 1])
                k += 2
            else:
                m[i][j] = values[k]
                k += 1
    return m


def dump(name):
    """Script lines that write a matrix to NAME and then a marker file."""
    return f'print {name} >> "{name}.mat"\nprint "x" >> "{name}.mat.done"\n'


def hold(name):
    """Script lines that wait until the test calls release(name): opening a
    FIFO for reading blocks until a writer opens it."""
    return f'fd_{name} = fopen("{name}.fifo", "r");\nfclose(fd_{name});\n'


def make_holds(work, names):
    for name in names:
        os.mkfifo(os.path.join(work, name + ".fifo"))


def release(work, name):
    os.close(os.open(os.path.join(work, name + ".fifo"), os.O_WRONLY))
