"""Runs kivo on a pseudo-terminal for the terminal tests: send keys, wait for output.

Waits are bounded by seconds-long timeouts and never by fixed sleeps, so the
tests hold on a loaded machine."""
import os
import pty
import re
import select
import signal
import sys
import tempfile
import time

TIMEOUT = 20.0


class Failure(Exception):
    pass


class Session:
    def __init__(self, kivo, args=(), env=None, cwd=None):
        self.cwd = cwd or tempfile.mkdtemp(prefix="kivo_term_")
        environment = dict(os.environ)
        environment.update({"HOME": self.cwd, "TERM": "xterm", "LANG": "C"})
        for name in ("KIVO_HISTSIZE", "KIVO_HISTFILE", "KIVO_HISTFILESIZE"):
            environment.pop(name, None)
        environment.update(env or {})
        kivo = os.path.abspath(kivo)
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.cwd)
                os.execve(kivo, [kivo, "-nocpp"] + list(args), environment)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.seen = b""   # everything the terminal showed
        self.mark = 0     # start of the part expect() still searches
        self.status = None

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
            raise EOFError
        self.seen += chunk
        return True

    def expect(self, pattern, timeout=TIMEOUT):
        """Waits for the bytes (or regex) after the mark; moves the mark past the match."""
        rx = re.compile(pattern if isinstance(pattern, bytes) else re.escape(pattern.encode()))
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
            try:
                self._read(left)
            except EOFError:
                raise Failure("the program ended while waiting for %r; it showed:\n%r"
                              % (pattern, self.seen[self.mark:]))

    def since_mark(self, pattern, timeout=TIMEOUT):
        """The bytes shown from the mark up to the end of the match of pattern."""
        start = self.mark
        self.expect(pattern, timeout)
        return self.seen[start:self.mark]

    def wait_exit(self, timeout=TIMEOUT):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                self._read(0.05)
            except EOFError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                try:
                    while self._read(0.05):
                        pass
                except EOFError:
                    pass
                return self.status
        raise Failure("the program did not end; it showed:\n%r" % self.seen[self.mark:])

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        try:
            os.close(self.fd)
        except OSError:
            pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def main(tests):
    """Runs each test(kivo) of the list; prints the failures; exit status 1 when any failed."""
    kivo = os.path.abspath(sys.argv[1])
    failed = 0
    for test in tests:
        try:
            test(kivo)
            print("ok   %s" % test.__name__)
        except Failure as e:
            failed += 1
            print("FAIL %s: %s" % (test.__name__, e))
    sys.exit(1 if failed else 0)
