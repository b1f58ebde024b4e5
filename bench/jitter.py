#!/usr/bin/env python3
"""Jitter of the real-time task: a Kivo task at 1 ms for 10 s records gettimer()
each cycle; beside it, in the same run, a bare C loop on absolute clock_nanosleep
deadlines shows the machine's own floor. Prints the distribution of the period
error (median, 99th percentile, maximum, in microseconds) and the overruns (a gap
of more than 1.5 periods) for both, at normal priority (capability CAP_SYS_NICE
dropped, so SCHED_FIFO is refused) and, where permitted, under SCHED_FIFO.
Target: the task's median and 99th percentile within 1.5x of the bare loop's, no
overrun on an idle machine.

Usage: bench/jitter.py [--seconds S] [--kivo PATH]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PERIOD_MS = 1

TASK = """
n = {count};
T = Z(1, n);
k = 0;
Func void rec()
{{
  extern Matrix T;
  extern Integer k;
  extern Integer n;
  if (k < n) {{ k = k + 1; T(k) = gettimer(); }}
}}
settimer();
rtSetClock({period});
rtSetTask(rec);
rtStart();
pause({seconds} + 0.3);
rtStop();
to = rtIsTimeOut();
printf("timeout %d\\n", to);
for (i = 1; i <= k; i++) {{ printf("%.9f\\n", T(i)); }}
"""


def stats(times, period):
    gaps = [b - a for a, b in zip(times, times[1:])]
    if not gaps:
        return None
    errors = sorted(abs(g - period) * 1e6 for g in gaps)
    p99 = errors[min(len(errors) - 1, int(0.99 * len(errors)))]
    overruns = sum(1 for g in gaps if g > 1.5 * period)
    return statistics.median(errors), p99, errors[-1], overruns, len(gaps)


def show(label, s):
    if s is None:
        print(f"{label:34s} no samples")
        return
    med, p99, mx, over, n = s
    print(f"{label:34s} median {med:8.1f} us  p99 {p99:8.1f} us  max {mx:9.1f} us  overruns {over:5d} / {n}")


def run_pair(kivo, bare, seconds, fifo, work):
    prefix = [] if fifo else ["capsh", "--drop=cap_sys_nice", "--"]
    if not fifo and not shutil.which("capsh"):
        return None
    script = os.path.join(work, "jitter.kv")
    with open(script, "w") as f:
        f.write(TASK.format(count=int(seconds * 1000 / PERIOD_MS), period=PERIOD_MS / 1000, seconds=seconds))
    bare_cmd = [bare, str(PERIOD_MS), str(seconds)] + (["fifo"] if fifo else [])
    kivo_cmd = [kivo, "-nocpp", script]
    if prefix:
        bare_cmd = prefix + ["-c", " ".join(bare_cmd)]
        kivo_cmd = prefix + ["-c", " ".join(kivo_cmd)]
    b = subprocess.Popen(bare_cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=work)
    k = subprocess.Popen(kivo_cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=work)
    bout, _ = b.communicate()
    kout, kerr = k.communicate()
    lines = kout.split()
    timeout = "?"
    if len(lines) >= 2 and lines[0] == "timeout":
        timeout = lines[1]
        lines = lines[2:]
    ktimes = [float(x) for x in lines]
    btimes = [float(x) for x in bout.split()]
    return stats(btimes, PERIOD_MS / 1000), stats(ktimes, PERIOD_MS / 1000), timeout, kerr.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--kivo", default=os.path.join(REPO, "build", "bin", "kivo"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as work:
        bare = os.path.join(work, "jitter_bare")
        subprocess.run(["cc", "-O2", "-o", bare, os.path.join(HERE, "jitter_bare.c")], check=True)
        with open("/proc/loadavg") as f:
            print("load average:", " ".join(f.read().split()[:3]), " cpus:", os.cpu_count())
        for fifo in (False, True):
            r = run_pair(args.kivo, bare, args.seconds, fifo, work)
            name = "SCHED_FIFO" if fifo else "normal priority"
            if r is None:
                print(f"{name}: not measured (capsh missing)")
                continue
            bs, ks, timeout, kerr = r
            print(f"-- {name}, period {PERIOD_MS} ms, {args.seconds:g} s")
            show("bare clock_nanosleep loop", bs)
            show("Kivo task (gettimer per cycle)", ks)
            print(f"{'':34s} rtIsTimeOut() = {timeout}" + (f"; stderr: {kerr}" if kerr else ""))
            if bs and ks:
                print(f"{'':34s} ratio median {ks[0] / bs[0]:.2f}x  p99 {ks[1] / bs[1]:.2f}x (target <= 1.5x)")


if __name__ == "__main__":
    main()
