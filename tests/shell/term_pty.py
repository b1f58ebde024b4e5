"""Runs kivo on a pseudo-terminal for the terminal tests: send keys, wait for output.

Waits are bounded by seconds-long timeouts and never by fixed sleeps, so the
tests hold on a loaded machine."""
import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

TIMEOUT = 20.0


class Failure(Exception):
    pass


class Session:
    def __init__(self, kivo, args=(), env=None, cwd=None, size=None):
        self.cwd = cwd or tempfile.mkdtemp(prefix="kivo_term_")
        environment = dict(os.environ)
        environment.update({"HOME": self.cwd, "TERM": "xterm", "LANG": "C"})
        for name in ("KIVO_HISTSIZE", "KIVO_HISTFILE", "KIVO_HISTFILESIZE"):
            environment.pop(name, None)
        environment.update(env or {})
        kivo = os.path.abspath(kivo)
        # The parent keeps the slave open too, to read the terminal settings the
        # program leaves behind.
        self.fd, self.slave = os.openpty()
        termios_attr = termios.tcgetattr(self.slave)
        self.initial_lflag = termios_attr[3]
        if size:  # (rows, columns) of the window, before the program starts
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", size[0], size[1], 0, 0))

        def become_terminal_owner():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([kivo, "-nocpp"] + list(args), cwd=self.cwd, env=environment,
                                     stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                     start_new_session=True, preexec_fn=become_terminal_owner)
        self.pid = self.proc.pid
        self.seen = b""   # everything the terminal showed
        self.mark = 0     # start of the part expect() still searches
        self.status = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        return False

    def terminal_is_cooked(self):
        """True when the terminal is back in line mode with echo and signals."""
        lflag = termios.tcgetattr(self.slave)[3]
        return all(lflag & bit for bit in (termios.ICANON, termios.ECHO, termios.ISIG))

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def _read(self, wait):
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            return False
        self.seen += chunk
        return True

    def expect(self, text, timeout=TIMEOUT):
        """Waits for the text (str or bytes) after the mark; moves the mark past it."""
        return self.expect_re(re.escape(text.encode() if isinstance(text, str) else text), timeout)

    def expect_re(self, pattern, timeout=TIMEOUT):
        """Waits for a match of the regular expression (bytes) after the mark."""
        rx = re.compile(pattern)
        end = time.monotonic() + timeout
        while True:
            m = rx.search(self.seen, self.mark)
            if m:
                self.mark = m.end()
                return m
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for %r; the terminal showed after the mark:\n%r"
                              % (pattern, self.seen[self.mark:]))
            if not self._read(min(left, 0.2)) and self.proc.poll() is not None:
                raise Failure("the program ended (status %s) while waiting for %r; it showed:\n%r"
                              % (self.proc.returncode, pattern, self.seen[self.mark:]))

    def since_mark(self, pattern, timeout=TIMEOUT):
        """The bytes shown from the mark up to the end of the match of pattern."""
        start = self.mark
        self.expect(pattern, timeout)
        return self.seen[start:self.mark]

    def wait_exit(self, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self._read(0.05)
            status = self.proc.poll()
            if status is not None:
                self.status = status
                while self._read(0.05):
                    pass
                return status
        raise Failure("the program did not end; it showed:\n%r" % self.seen[self.mark:])

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for fd in (self.fd, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def prompt(n):
    return " Kivo (%d) " % n


def main(tests):
    """Runs each test(kivo) of the list; prints the failures; exit status 1 when any failed."""
    kivo = os.path.abspath(sys.argv[1])
    failed = 0
    for test in tests:
        try:
            test(kivo)
            print("ok   %s" % test.__name__)
        except (Failure, OSError) as e:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e))
    sys.exit(1 if failed else 0)
