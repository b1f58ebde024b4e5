#!/usr/bin/env python3
"""Runs the Kivo workloads of bench/workloads and their GNU Octave and Lua twins.

For each workload it prints the median wall time of several runs of every tool that is
installed and the ratio to each reference measured in the same run. Times are whole-process
times; the "net" ratio subtracts each tool's own start-up time (its empty-script median of the
same run), which is what the heavy kernels are judged on, because Octave alone takes ~0.1 s to
start. With --callgrind, each runnable Kivo workload (and its Lua twin) is also run once under
`valgrind --tool=callgrind` and its instruction count printed: a figure that does not drift with
the machine's load.

A workload that Kivo cannot run yet (an error message on standard error, a non-zero exit, a
time-out, or no "result = " line) is reported as "not runnable yet" with the first message line;
no number is made up for it.

Usage: bench/run.py [--runs N] [--only a,b] [--kivo PATH] [--callgrind] [--no-install]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
WORKLOADS = os.path.join(HERE, "workloads")

# name, description, target: (reference tool, kind, factor)
#   kind "faster": Kivo must be at least factor times faster than the reference;
#   kind "within": Kivo may take at most factor times the reference's time;
#   kind "ms": Kivo's own time must stay under factor milliseconds.
# check: whether the results of the tools must agree (not for random data).
WORKLOADS_TABLE = [
    ("startup", "empty script (kivo -nocpp)", [("", "ms", 10.0)], False),
    ("startup_cpp", "empty script through cpp (kivo)", [], False),
    ("scalar_loop", "1e7 Integer + Real additions", [("lua", "within", 3.0), ("octave", "faster", 50.0)], True),
    ("fib", "recursive fib(24)", [("octave", "faster", 10.0)], True),
    ("statespace", "4x4 x = A*x + B*u, 1e6 steps", [("octave", "faster", 10.0)], True),
    ("element_loop", "100x100 A(i,j) read+write, 2e5", [("octave", "faster", 20.0)], True),
    ("vector_math", "element-wise math, 2e6 elements x5", [("octave", "within", 1.5)], False),
    ("dense_mul", "400x400 product x50", [("octave", "within", 4.0)], False),
    ("dense_inv", "400x400 inv x30", [("octave", "within", 3.0)], False),
    ("dense_det", "400x400 det x30", [("octave", "within", 3.0)], False),
    ("dense_solve", "400x400 A\\B (400 rhs) x30", [("octave", "within", 3.0)], False),
    ("eigval_200", "200x200 eigval x20", [("octave", "within", 3.0)], False),
    ("eigval_400", "400x400 eigval x5", [("octave", "within", 3.0)], False),
    ("eig_200", "200x200 eig with vectors x10", [("octave", "within", 3.0)], False),
    ("eig_400", "400x400 eig with vectors x3", [("octave", "within", 3.0)], False),
    ("schur_400", "400x400 schur x3", [("octave", "within", 3.0)], False),
    ("sprintf_loop", "2e5 sprintf + length", [], True),
    ("list_nesting", "L = {L} nested 1600 deep", [("", "ms", 2000.0)], False),
    ("fft_real", "fft of a real 2^20 row x10", [("octave", "within", 3.0)], False),
    ("fft_complex", "fft of a complex 2^20 row x10", [("octave", "within", 3.0)], False),
    ("fft_col", "fft_col of 1024x1024 x5", [("octave", "within", 3.0)], False),
    ("svd_vectors", "400x400 svd with U and V", [("octave", "within", 3.0)], False),
    ("singval", "400x400 singular values x10", [("octave", "within", 3.0)], False),
    ("qr_dense", "400x400 qr x5", [("octave", "within", 3.0)], False),
    ("least_squares", "800x400 A\\b", [("octave", "within", 3.0)], False),
    ("matrix_exp", "200x200 matrix exponential x5", [("octave", "within", 2.0)], False),
    ("ode_vdp", "Van der Pol mu=1, t 0..200, Ode45Auto 1e-6", [("octave", "faster", 10.0)], False),
    ("ode_plant", "4-state plant, saturating feedback, 1e5 Ode steps", [("octave", "faster", 10.0)], False),
    ("ode_plant_fixed", "ode_plant; Octave also takes 1e5 RK4 steps", [("octave", "faster", 10.0)], False),
    ("ode_feval", "2-state f, 250000 evaluations in Ode", [("", "ms", 500.0)], False),
    ("file_binary", "1000x1000 binary record write + read x10", [("dd", "within", 2.0), ("octave", "within", 2.0)], False),
    ("file_text", "1000x1000 matrix text write + read", [("octave", "faster", 1.0)], False),
    ("fprintf_lines", "1e5 fprintf lines to a file", [("octave", "faster", 1.0)], True),
    ("poly_product", "degree-2000 polynomial product x200", [("octave", "within", 1.0)], False),
    ("poly_rat_eval", "degree-50 rational at 1e5 complex points x10", [("octave", "within", 1.0)], False),
    ("poly_roots", "roots of a degree-100 polynomial x20", [("octave", "within", 1.0)], False),
]

TIMEOUT = 300.0


def log(msg):
    print(msg, file=sys.stderr, flush=True)


def install_references(want_octave, want_lua):
    """Installs the reference tools from Debian's packages when they are missing; failure is not fatal."""
    missing = []
    if want_lua and not find_lua():
        missing.append("lua5.4")
    if want_octave and not shutil.which("octave-cli") and not shutil.which("octave"):
        missing.append("octave")
    if not missing or not shutil.which("apt-get"):
        return
    sudo = [] if os.geteuid() == 0 else (["sudo", "-n"] if shutil.which("sudo") else None)
    if sudo is None:
        log(f"note: {' '.join(missing)} missing and no root rights to install them")
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    log(f"installing {' '.join(missing)} (apt-get) ...")
    for attempt in range(2):
        if attempt == 1:
            subprocess.run(sudo + ["apt-get", "update"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        r = subprocess.run(sudo + ["apt-get", "install", "-y"] + missing, env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            return
    log("note: installing the reference tools failed; their columns stay empty")


def find_lua():
    for name in ("lua5.4", "lua"):
        path = shutil.which(name)
        if path:
            out = subprocess.run([path, "-v"], capture_output=True, text=True)
            if "5.4" in (out.stdout + out.stderr):
                return path
    return None


def build_kivo():
    build = os.path.join(REPO, "build-bench")
    try:
        if not os.path.exists(os.path.join(build, "build.ninja")):
            subprocess.run(["cmake", "-S", REPO, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                           check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["ninja", "-C", build, "kivo"], check=True, stdout=subprocess.DEVNULL)
    except (subprocess.CalledProcessError, FileNotFoundError) as e:
        log(f"note: building kivo failed ({e})")
    path = os.path.join(build, "bin", "kivo")
    if not os.path.exists(path):
        path = os.path.join(REPO, "build", "bin", "kivo")
    return path


class Tool:
    def __init__(self, name, ext, argv):
        self.name, self.ext, self.argv = name, ext, argv

    def command(self, script):
        return self.argv + [script]


RESULT_RE = re.compile(r"result\s*=\s*([-+0-9.eEinfINFaN]+)")


def run_once(cmd, cwd, env):
    """One run: (seconds, stdout, stderr, returncode) or None on time-out."""
    t0 = time.perf_counter()
    try:
        p = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=TIMEOUT,
                           stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return None
    return time.perf_counter() - t0, p.stdout, p.stderr, p.returncode


def failure_of(res, expect_result):
    """Why a run does not count, or None when it is good."""
    if res is None:
        return f"timed out after {TIMEOUT:.0f} s"
    _, out, err, rc = res
    lines = [l for l in err.splitlines() if l.strip() and not l.startswith("octave: ")]
    if rc != 0 or lines:
        return (lines[0].strip() if lines else f"exit status {rc}")[:110]
    if expect_result and not RESULT_RE.search(out):
        return "no result line"
    return None


def result_value(out):
    m = RESULT_RE.search(out)
    if not m:
        return None
    try:
        return float(m.group(1))
    except ValueError:
        return None


def command_for(tool, name):
    """The command line that runs workload `name` with `tool`, or None when it has no twin."""
    if name == "startup_cpp":  # the default mode: scripts pass through the C preprocessor
        if tool.name != "kivo":
            return None
        return [a for a in tool.command(os.path.join(WORKLOADS, "startup.kv")) if a != "-nocpp"]
    script = os.path.join(WORKLOADS, f"{name}.{tool.ext}")
    if not os.path.exists(script):
        return None
    return tool.command(script)


def measure(tools, name, runs, env, workdir):
    """Per tool name: median seconds of `runs` runs and the result value, or the reason it cannot run.

    The tools take turns, one run each per round, so that a spell of load on the machine falls on all
    of them alike and the ratios stay fair."""
    cmds = {t.name: command_for(t, name) for t in tools}
    cmds = {k: c for k, c in cmds.items() if c is not None}
    expect = not name.startswith("startup")
    results, times, firsts = {}, {k: [] for k in cmds}, {}
    for _ in range(max(runs, 1)):
        for tname, cmd in cmds.items():
            if tname in results:  # failed already
                continue
            r = run_once(cmd, workdir, env)
            why = failure_of(r, expect)
            if why:
                results[tname] = {"error": why}
                continue
            firsts.setdefault(tname, r)
            times[tname].append(r[0])
    for tname in cmds:
        if tname in results:
            continue
        t = times[tname]
        # The first run warms the caches of a cold binary; with three or more runs it is dropped.
        if len(t) >= 3:
            t = t[1:]
        results[tname] = {"time": statistics.median(t), "result": result_value(firsts[tname][1])}
    return results


def callgrind_count(cmd, workdir, env):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        try:
            p = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + cmd, cwd=workdir,
                               env=env, capture_output=True, text=True, timeout=3600, stdin=subprocess.DEVNULL)
        except (subprocess.TimeoutExpired, FileNotFoundError):
            return None
        m = re.search(r"Collected\s*:\s*(\d+)", p.stderr)
        return int(m.group(1)) if m else None


def fmt_time(t):
    return f"{t * 1000:9.1f} ms" if t < 10 else f"{t:9.2f} s "


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runs", type=int, default=5, help="runs per workload and tool (median; default 5)")
    ap.add_argument("--only", default="", help="comma-separated workload names")
    ap.add_argument("--kivo", default="", help="kivo binary (default: a release build in build-bench/)")
    ap.add_argument("--callgrind", action="store_true", help="also count instructions with valgrind --tool=callgrind")
    ap.add_argument("--no-install", action="store_true", help="do not apt-get install missing reference tools")
    ap.add_argument("--no-octave", action="store_true", help="skip GNU Octave")
    args = ap.parse_args()

    chosen = [w for w in WORKLOADS_TABLE if not args.only or w[0] in args.only.split(",")]
    if not args.no_install:
        install_references(not args.no_octave, True)

    kivo = args.kivo or build_kivo()
    if not os.path.exists(kivo):
        log("no kivo binary found")
        return 2
    tools = [Tool("kivo", "kv", [kivo, "-nocpp"])]
    lua = find_lua()
    if lua:
        tools.append(Tool("lua", "lua", [lua]))
    if shutil.which("dd"):  # the disk's raw speed: shell scripts of dd runs
        tools.append(Tool("dd", "sh", ["/bin/sh"]))
    octave_cli = shutil.which("octave-cli")
    octave = octave_cli or shutil.which("octave")
    if octave and not args.no_octave:
        extra = [] if octave_cli else ["--no-gui", "--no-window-system"]
        tools.append(Tool("octave", "m", [octave] + extra + ["--norc", "--no-history", "--quiet"]))

    # One thread for every tool: Kivo is single-threaded and the machine's load must not decide.
    env = dict(os.environ, OMP_NUM_THREADS="1", OPENBLAS_NUM_THREADS="1", LC_ALL="C")
    workdir = tempfile.mkdtemp(prefix="kivo-bench-")
    env["HOME"] = workdir

    print(f"kivo: {kivo}")
    print(f"references: {', '.join(t.name + ' (' + t.argv[0] + ')' for t in tools[1:]) or 'none installed'}")
    print(f"runs per workload: {args.runs} (median{', first run dropped' if args.runs >= 3 else ''}); "
          f"net = minus the tool's own start-up median")
    print()

    startup = {}
    if not any(w[0] == "startup" for w in chosen):
        for tname, m in measure(tools, "startup", args.runs, env, workdir).items():
            if "time" in m:
                startup[tname] = m["time"]

    header = f"{'workload':14s} {'tool':7s} {'median':>12s}  {'net ratio':>16s}  {'wall ratio':>10s}  target"
    print(header)
    print("-" * len(header))
    verdicts = []
    for name, desc, targets, check in chosen:
        results = measure(tools, name, args.runs, env, workdir)
        if name == "startup":
            for tname, m in results.items():
                if "time" in m:
                    startup[tname] = m["time"]
        print(f"{name:14s} ({desc})")
        k = results.get("kivo", {})
        for tname, m in results.items():
            if "error" in m:
                label = "not runnable yet: " if tname == "kivo" else "failed: "
                print(f"{'':14s} {tname:7s} {label}{m['error']}")
                continue
            line = f"{'':14s} {tname:7s} {fmt_time(m['time'])}"
            if tname != "kivo" and "time" in k:
                wall = m["time"] / k["time"]
                if name.startswith("startup"):
                    net_txt = ""
                else:
                    kn = k["time"] - startup.get("kivo", 0.0)
                    rn = m["time"] - startup.get(tname, 0.0)
                    net_txt = f"kivo {rn / kn:7.2f}x faster" if kn > 0 and rn > 0 else "n/a"
                line += f"  {net_txt:>16s}  {wall:9.2f}x"
                if check and m.get("result") is not None and k.get("result") is not None:
                    a, b = m["result"], k["result"]
                    if abs(a - b) > 1e-5 * max(abs(a), abs(b), 1.0):
                        line += f"  RESULTS DIFFER (kivo {b!r}, {tname} {a!r})"
            print(line)
        # Verdicts against the targets.
        for ref, kind, factor in targets:
            if "time" not in k:
                what = f"under {factor:g} ms" if kind == "ms" else (
                    f">= {factor:g}x faster than {ref}" if kind == "faster" else f"within {factor:g}x {ref}")
                verdicts.append((name, what, "not runnable yet"))
                continue
            if kind == "ms":
                ok = k["time"] * 1000 < factor
                verdicts.append((name, f"under {factor:g} ms", f"{'met' if ok else 'MISSED'} ({k['time'] * 1000:.1f} ms)"))
                continue
            m = results.get(ref)
            if not m or "time" not in m:
                verdicts.append((name, f"{kind} {factor:g}x {ref}", f"{ref} not available"))
                continue
            kn = k["time"] - startup.get("kivo", 0.0)
            rn = m["time"] - startup.get(ref, 0.0)
            if kn <= 0 or rn <= 0:
                verdicts.append((name, f"{kind} {factor:g}x {ref}", "n/a: a net time is within start-up noise"))
                continue
            speed = rn / kn  # > 1: Kivo faster
            if kind == "faster":
                ok = speed >= factor
                verdicts.append((name, f">= {factor:g}x faster than {ref}", f"{'met' if ok else 'MISSED'} ({speed:.2f}x)"))
            else:
                ok = 1.0 / speed <= factor
                verdicts.append((name, f"within {factor:g}x {ref}", f"{'met' if ok else 'MISSED'} (kivo takes {1.0 / speed:.2f}x)"))

    print()
    print("targets (net times):")
    for name, target, verdict in verdicts:
        print(f"  {name:14s} {target:30s} {verdict}")

    if args.callgrind:
        if not shutil.which("valgrind"):
            print("\ncallgrind: valgrind is not installed")
        else:
            print("\ninstructions (valgrind --tool=callgrind, one run):")
            for name, _, _, _ in chosen:
                for t in tools:
                    if t.name == "octave":
                        continue  # Octave under valgrind takes many minutes and is not what we tune
                    script = os.path.join(WORKLOADS, f"{name}.{t.ext}")
                    if name == "startup_cpp" or not os.path.exists(script):
                        continue
                    if t.name == "kivo" and failure_of(run_once(t.command(script), workdir, env),
                                                       not name.startswith("startup")):
                        print(f"  {name:14s} {t.name:7s} not runnable yet")
                        continue
                    n = callgrind_count(t.command(script), workdir, env)
                    print(f"  {name:14s} {t.name:7s} {n:>15,d}" if n else f"  {name:14s} {t.name:7s} (no count)")
    shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
