#!/usr/bin/env python3
"""A command run by system() while the interpreter ignores SIGCHLD (inherited from its parent): the
child is reaped by the kernel, so the wait for it fails; the call must return, not spin."""
import signal
import subprocess
import sys


def main():
    kivo = sys.argv[1]
    try:
        p = subprocess.run([kivo, "-nocpp", "-nofep", "-nohist", "-e", 'x = system("true")'],
                           preexec_fn=lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN),
                           capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        print("system() never returned")
        return 1
    if "x = " not in p.stdout:
        print("no result:", p.stdout, p.stderr)
        return 1
    print("ok", p.stdout.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
