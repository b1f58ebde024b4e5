#!/usr/bin/env python3
"""Runs every script of examples/ and compares what it prints (standard output and standard error
together) with examples/NAME.out. socket_server.kv and socket_client.kv run as two interpreters on a
free loopback port; the client starts once the server listens."""
import glob
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples")


def run(kivo, name, work, env, background=False):
    cmd = [kivo, "-nocpp", "-nofep", "-nohist", os.path.join(EXAMPLES, name + ".kv")]
    if background:
        return subprocess.Popen(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
    return subprocess.run(cmd, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120).stdout


def expected(name):
    with open(os.path.join(EXAMPLES, name + ".out"), "rb") as f:
        return f.read()


def listening(port):
    """True once a socket listens on the port (read from /proc, so no connection is used up)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] == "0A":
                        return True
        except OSError:
            pass
    return False


def main():
    kivo = os.path.abspath(sys.argv[1])
    failures, count = [], 0
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work, LC_ALL="C")
        for path in sorted(glob.glob(os.path.join(EXAMPLES, "*.kv"))):
            name = os.path.basename(path)[:-3]
            if name.startswith("socket_"):
                continue
            count += 1
            got = run(kivo, name, work, env)
            if got != expected(name):
                failures.append(f"{name}: output differs\n--- expected\n{expected(name).decode()}--- got\n{got.decode()}")
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        env["PORT"] = str(port)
        server = run(kivo, "socket_server", work, env, background=True)
        deadline = time.monotonic() + 30
        while not listening(port) and time.monotonic() < deadline and server.poll() is None:
            time.sleep(0.05)
        client = run(kivo, "socket_client", work, env)
        server_out = server.communicate(timeout=60)[0]
        count += 2
        for name, got in (("socket_client", client), ("socket_server", server_out)):
            if got != expected(name):
                failures.append(f"{name}: output differs\n--- expected\n{expected(name).decode()}--- got\n{got.decode()}")
    for f in failures:
        print(f)
    print(f"{count} examples, {len(failures)} failing")
    return 1 if failures or count == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
