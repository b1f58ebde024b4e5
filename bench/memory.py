#!/usr/bin/env python3
"""Peak memory of Kivo over long loops: does memory stay flat as the iterations grow?

Each workload is one loop kind whose body makes a small Matrix, String or List (or runs an
`eval`, a `switch`, an error) on every iteration. It runs twice, with N = 10^5 and N = 10^6
iterations (--sizes), each in a fresh `kivo -nocpp`, and the runner prints the peak resident
set size of each run (the kernel's ru_maxrss, as GNU time reports it) and the growth per 1000
iterations between the two sizes. A loop whose memory is flat shows the same peak at both
sizes and a growth near 0; a leak shows as a steady growth per iteration. The start-up peak
(an empty script) is printed first for reference.

Errors leave the statement for the top-level recovery point, which ends a loop written in
Kivo; so the error workload is N lines on standard input, each an `eval` that fails at run
time, and the run loop is the loop that recovers from each.

A run that does not finish within --timeout seconds is stopped; its peak so far is printed
with the time it was stopped. A run that ends with an unexpected message or status is
reported with its first message line. Nothing here passes or fails: the figures are printed
for a person to read (docs/benchmarks.md keeps the latest ones).

Usage: bench/memory.py [--kivo PATH] [--sizes 100000,1000000] [--only for,eval] [--timeout S]
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import build_kivo, log  # noqa: E402

# name, what the loop does, script (the variable N holds the iteration count), standard input
# line (repeated N times; kivo then reads standard input).
WORKLOADS = [
    ("startup", "an empty script", "", None),
    ("for", "for loop: a 1x2 Matrix and a sprintf String per iteration",
     'for (k = 0; k < N; k++) { v = [k, k + 1]; s = sprintf("%d", k); }', None),
    ("while", "while loop, same body",
     'k = 0; while (k < N) { v = [k, k + 1]; s = sprintf("%d", k); k++; }', None),
    ("do", "do-while loop, same body",
     'k = 0; do { v = [k, k + 1]; s = sprintf("%d", k); k++; } while (k < N);', None),
    ("switch", "switch compiled once, run in a for loop",
     "for (k = 0; k < N; k++) { switch (k - 3 * (k / 3)) { case 0: y = [k]; break; "
     "case 1: y = 2; break; default: y = 3; } }", None),
    ("list", "nested List literal {k, {k, {[k, k], \"x\"}}} built and replaced",
     'for (k = 0; k < N; k++) { L = {k, {k, {[k, k], "x"}}}; }', None),
    ("eval", "eval of an expression in a for loop",
     'for (k = 0; k < N; k++) { x = eval("k + 1"); }', None),
    ("eval_for", "eval of a for loop in a for loop",
     'for (k = 0; k < N; k++) { x = eval("for (j = 0; j < 2; j++) { y = j; }"); }', None),
    ("eval_while", "eval of a while loop in a for loop",
     'for (k = 0; k < N; k++) { x = eval("j = 0; while (j < 2) { j++; }"); }', None),
    ("eval_switch", "eval of a switch (compiled on each call) in a for loop",
     'for (k = 0; k < N; k++) { x = eval("switch (k - 3 * (k / 3)) { case 0: y = 1; break; default: y = 2; }"); }',
     None),
    ("errors", "N statements on standard input, each an eval failing at run time (size error)",
     "", 'x = eval("[1, 2] * [3, 4]");'),
]

DEFAULT_SIZES = [100_000, 1_000_000]


TIME = "/usr/bin/time"


def ensure_time():
    """GNU time measures the child alone; Python's own pages would count for a child spawned from it."""
    if os.path.exists(TIME):
        return True
    log("installing GNU time (package time) ...")
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    for cmd in (sudo + ["apt-get", "install", "-y", "time"], sudo + ["apt-get", "update"],
                sudo + ["apt-get", "install", "-y", "time"]):
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(TIME):
            return True
    return False


def run_measured(cmd, cwd, stdin_path, timeout):
    """Runs cmd under GNU time; returns (seconds, peak RSS in KiB, exit status or None when stopped, stderr)."""
    err_path = os.path.join(cwd, "stderr.txt")
    rss_path = os.path.join(cwd, "rss.txt")
    timed = [TIME, "-f", "%M", "-o", rss_path] + cmd
    with open(stdin_path or os.devnull, "rb") as fin, open(os.devnull, "wb") as fout, open(err_path, "wb") as ferr:
        t0 = time.perf_counter()
        pid = os.posix_spawn(TIME, timed, os.environ | {"HOME": cwd},
                             file_actions=[(os.POSIX_SPAWN_DUP2, fin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, fout.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, ferr.fileno(), 2)])
        stopped = False
        while True:
            got, status = os.waitpid(pid, os.WNOHANG)
            if got == pid:
                break
            if time.perf_counter() - t0 > timeout and not stopped:
                # kivo is time's only child: stopping it lets time report the peak so far.
                try:
                    with open(f"/proc/{pid}/task/{pid}/children") as f:
                        for child in f.read().split():
                            os.kill(int(child), signal.SIGKILL)
                except OSError:
                    os.kill(pid, signal.SIGKILL)
                stopped = True
            time.sleep(0.02)
        seconds = time.perf_counter() - t0
    with open(err_path, "r", errors="replace") as f:
        err = f.read()
    peak = 0
    with open(rss_path) as f:
        lines = f.read().split()
        if lines and lines[-1].isdigit():
            peak = int(lines[-1])
    return seconds, peak, None if stopped else os.waitstatus_to_exitcode(status), err


def measure(kivo, name, script, line, n, timeout):
    with tempfile.TemporaryDirectory(prefix="kivo-mem-") as work:
        cwd = os.path.join(work, "run")
        os.mkdir(cwd)
        script_path = os.path.join(work, f"{name}.kv")
        with open(script_path, "w") as f:
            f.write(f"N = {n};\n{script}\n" if script else "")
        stdin_path = None
        cmd = [kivo, "-nocpp", script_path]
        if line is not None:
            stdin_path = os.path.join(work, "input.kv")
            with open(stdin_path, "w") as f:
                f.write((line + "\n") * n)
            cmd = [kivo, "-nocpp", "--"]
        seconds, peak, status, err = run_measured(cmd, cwd, stdin_path, timeout)
    problem = None
    if status is None:
        problem = f"stopped after {timeout:.0f} s"
    elif status != 0:
        problem = f"exit status {status}: {first_line(err)}"
    elif err and line is None:
        problem = f"message: {first_line(err)}"
    return seconds, peak, problem


def first_line(text):
    for ln in text.splitlines():
        if ln.strip():
            return ln.strip()[:100]
    return ""


def fmt_kib(kib):
    return f"{kib / 1024:.1f} MiB"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kivo", default="", help="kivo binary (default: a release build in build-bench/)")
    ap.add_argument("--sizes", default=",".join(map(str, DEFAULT_SIZES)),
                    help="iteration counts, smallest first (default 100000,1000000)")
    ap.add_argument("--only", default="", help="comma-separated workload names")
    ap.add_argument("--timeout", type=float, default=300.0, help="seconds before a run is stopped (default 300)")
    args = ap.parse_args()

    if not ensure_time():
        log("GNU time (/usr/bin/time) is needed and could not be installed")
        return 2
    kivo = os.path.abspath(args.kivo) if args.kivo else build_kivo()
    sizes = [int(s) for s in args.sizes.split(",") if s]
    only = set(filter(None, args.only.split(",")))
    log(f"kivo: {kivo}; sizes: {', '.join(map(str, sizes))}")

    header = f"{'workload':<12}" + "".join(f"{'N = ' + str(n):>26}" for n in sizes)
    if len(sizes) > 1:
        header += f"{'growth per 1000 iterations':>30}"
    print(header)
    for name, what, script, line in WORKLOADS:
        if only and name not in only and name != "startup":
            continue
        runs = [measure(kivo, name, script, line, 1 if name == "startup" else n, args.timeout) for n in sizes]
        if name == "startup":
            seconds, peak, problem = runs[0]
            print(f"{name:<12}{fmt_kib(peak) + f' {seconds:6.2f} s':>26}   {problem or what}")
            continue
        row = f"{name:<12}"
        for seconds, peak, problem in runs:
            row += f"{fmt_kib(peak) + f' {seconds:7.2f} s' + ('*' if problem else ' '):>26}"
        if len(sizes) > 1:
            (_, p0, e0), (_, p1, e1) = runs[0], runs[-1]
            if e0 or e1:
                row += f"{'-':>30}"
            else:
                growth = (p1 - p0) * 1024 / ((sizes[-1] - sizes[0]) / 1000)
                row += f"{f'{growth:,.0f} bytes':>30}"
        print(row + f"   {what}")
        for n, (_, _, problem) in zip(sizes, runs):
            if problem:
                print(f"{'':<12}* N = {n}: {problem}")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
