#!/usr/bin/env python3
"""The pager of the listings (what, whos, which, help).

Usage: drv_pager.py KIVO_BINARY
With standard output on a pseudo-terminal: PAGER is honoured with its own
options; without PAGER the default is "less -FRX" (the text stays on the
screen and a listing that fits is not paged). With standard output on a
pipe no pager runs and the listing is written out.
"""
import os
import pty
import shutil
import subprocess
import sys
import tempfile

FAKE_PAGER = """#!/bin/sh
# Records how it was called and what it was given to show.
printf '%s\\n' "$@" > "{record}.args"
for last in "$@"; do :; done
cat "$last" > "{record}.text"
"""


def make_pager(folder, name, record):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(FAKE_PAGER.format(record=record))
    os.chmod(path, 0o755)
    return path


def run_on_terminal(kivo, work, env):
    """Runs `kivo -nocpp -e what` with standard output on a pseudo-terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(kivo, [kivo, "-nocpp", "-nohist", "-e", "what"], env)
    output = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    _, status = os.waitpid(pid, 0)
    return os.WEXITSTATUS(status), output.decode("latin-1")


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def main():
    kivo = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    failures = []
    try:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        make_pager(bin_dir, "less", os.path.join(work, "less"))
        custom = make_pager(bin_dir, "mypager", os.path.join(work, "mypager"))
        base = {k: v for k, v in os.environ.items() if k not in ("PAGER", "KIVODIR", "KIVOINPUTS")}
        base.update(HOME=work, TMPDIR=work, PATH=bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))

        # The default pager: less with -FRX, given the listing.
        status, _ = run_on_terminal(kivo, work, base)
        args = read(os.path.join(work, "less.args"))
        text = read(os.path.join(work, "less.text")) or ""
        if status != 0:
            failures.append(f"default pager run: exit status {status}")
        if args is None or args.split("\n")[0] != "-FRX":
            failures.append(f"default pager called with {args!r}, expected -FRX first")
        if "[Builtin Functions]" not in text:
            failures.append(f"default pager was not given the listing: {text[:80]!r}")

        # PAGER, with options of its own.
        env = dict(base, PAGER=custom + " --keep")
        status, _ = run_on_terminal(kivo, work, env)
        args = read(os.path.join(work, "mypager.args"))
        text = read(os.path.join(work, "mypager.text")) or ""
        if args is None or args.split("\n")[0] != "--keep":
            failures.append(f"PAGER called with {args!r}, expected --keep first")
        if "[Builtin Functions]" not in text:
            failures.append("PAGER was not given the listing")

        # Standard output on a pipe: no pager, the text itself.
        for name in ("less.args", "mypager.args"):
            os.remove(os.path.join(work, name))
        done = subprocess.run([kivo, "-nocpp", "-nohist", "-e", "what"], cwd=work, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if "[Builtin Functions]" not in done.stdout:
            failures.append("with a pipe the listing was not written out")
        for name in ("less.args", "mypager.args"):
            if os.path.exists(os.path.join(work, name)):
                failures.append(f"a pager ran although standard output is a pipe ({name})")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
