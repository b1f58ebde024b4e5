#!/usr/bin/env python3
"""Operator properties checked against an independent model.

  operator_props.py KIVO

1. Every nesting of && and || up to depth 3 over Integer, Real and NaN operands.
   Each leaf is an assignment (aK = v), so the script can tell which operands ran.
   The model: an operand is true when it is non-zero (NaN is false); evaluation
   short-circuits from the left as in C; the value is Integer 0 or 1.
2. Matrix powers -3 ... 5 of unimodular matrices, whose inverses are exact, against
   products computed here with exact integers.
3. Element-wise comparisons and two-argument max/min on real and complex matrices
   with equal, NaN and signed-zero elements, against IEEE comparisons done here.
"""
import itertools, math, os, random, subprocess, sys, tempfile

kivo = os.path.abspath(sys.argv[1])
random.seed(20261215)
failures = []

VALUES = ["0", "3", "0.0", "2.5", "NaN", "-1"]
TRUTH = {"0": False, "3": True, "0.0": False, "2.5": True, "NaN": False, "-1": True}


def shapes(depth):
    """Trees of && and || with at most `depth` levels of operators; leaves are None."""
    if depth == 0:
        return [None]
    smaller = shapes(depth - 1)
    return [None] + [(op, l, r) for op in ("&&", "||") for l in smaller for r in smaller]


def leaves(tree):
    return 1 if tree is None else leaves(tree[1]) + leaves(tree[2])


def render(tree, values, counter):
    if tree is None:
        k = counter[0]
        counter[0] += 1
        return "(a%d = %s)" % (k + 1, values[k])
    return "(%s %s %s)" % (render(tree[1], values, counter), tree[0], render(tree[2], values, counter))


def model(tree, values, counter, ran):
    if tree is None:
        k = counter[0]
        counter[0] += 1
        ran[k] = True
        return TRUTH[values[k]]
    op, left, right = tree
    lv = model(left, values, counter, ran)
    if (op == "&&" and not lv) or (op == "||" and lv):
        counter[0] += leaves(right)  # skipped leaves keep their numbers
        return lv
    return model(right, values, counter, ran)


def logic_cases():
    cases = []
    for tree in shapes(3):
        n = leaves(tree)
        if n <= 3:
            combos = list(itertools.product(VALUES, repeat=n))
        else:
            combos = [tuple(random.choice(VALUES) for _ in range(n)) for _ in range(6)]
        for values in combos:
            cases.append((tree, values))
    return cases


def logic_script(cases):
    lines = []
    for i, (tree, values) in enumerate(cases):
        n = leaves(tree)
        expr = render(tree, values, [0])
        reset = " ".join("a%d = -7;" % (k + 1) for k in range(n))
        ran = ", ".join("a%d != -7" % (k + 1) for k in range(n))
        fmt = "L%d %%d " % i + "%d" * n + "\\n"
        lines.append(reset)
        if i % 2 == 0:
            lines.append("r = %s;" % expr)
        else:  # as a condition, the other compiled form
            lines.append("if (%s) { r = 1; } else { r = 0; }" % expr)
        lines.append('s = sprintf("%s", r, %s); printf("%%s", s);' % (fmt, ran))
    return "\n".join(lines) + "\n"


def logic_expected(cases):
    out = []
    for i, (tree, values) in enumerate(cases):
        ran = [False] * leaves(tree)
        value = model(tree, values, [0], ran)
        out.append("L%d %d %s" % (i, int(value), "".join("1" if r else "0" for r in ran)))
    return out


# ---- matrix powers ------------------------------------------------------
MATRICES = {
    "A": [[2, 1], [1, 1]],
    "B": [[1, 2, 0], [0, 1, 3], [0, 0, 1]],
    "C": [[1, 1, 0], [1, 2, 1], [0, 1, 2]],  # det 1
}


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]


def identity(n):
    return [[1 if i == j else 0 for j in range(n)] for i in range(n)]


def det(m):
    if len(m) == 1:
        return m[0][0]
    return sum((-1) ** j * m[0][j] * det([row[:j] + row[j + 1:] for row in m[1:]]) for j in range(len(m)))


def adjugate_inverse(m):  # exact for det = +-1
    n, d = len(m), det(m)
    assert abs(d) == 1
    cof = [[(-1) ** (i + j) * det([r[:j] + r[j + 1:] for k, r in enumerate(m) if k != i]) for j in range(n)]
           for i in range(n)]
    return [[cof[j][i] * d for j in range(n)] for i in range(n)]


def power(m, k):
    base = adjugate_inverse(m) if k < 0 else m
    r = identity(len(m))
    for _ in range(abs(k)):
        r = matmul(r, base)
    return r


def power_script():
    lines = []
    for name, m in MATRICES.items():
        lines.append("%s = [%s];" % (name, "".join("[%s]" % ", ".join(str(x) for x in row) for row in m)))
        for k in range(-3, 6):
            lines.append("P = %s^%d;" % (name, k))
            cells = ", ".join("P(%d, %d)" % (i + 1, j + 1) for i in range(len(m)) for j in range(len(m)))
            lines.append('printf("%%s", sprintf("P %s %d%s\\n", %s));' % (name, k, " %g" * len(m) ** 2, cells))
    return "\n".join(lines) + "\n"


def power_expected():
    out = []
    for name, m in MATRICES.items():
        for k in range(-3, 6):
            p = power(m, k)
            out.append("P %s %d %s" % (name, k, " ".join("%d" % x for row in p for x in row)))
    return out


# ---- element-wise comparisons --------------------------------------------
NAN = float("nan")
LEFT = [1.0, NAN, 0.0, -0.0, 2.0, NAN, -3.0, 5.0]
RIGHT = [1.0, NAN, -0.0, 0.0, 3.0, 1.0, -3.0, 4.0]


def g(x):  # %g of the C library
    if math.isnan(x):
        return "nan"
    if x == 0:
        return "-0" if math.copysign(1, x) < 0 else "0"
    return "%g" % x


def kv(x):
    if math.isnan(x):
        return "NaN"
    if x == 0 and math.copysign(1, x) < 0:
        return "-0.0"
    return repr(x)


RELATIONS = {
    ".==": lambda a, b: a == b, ".!=": lambda a, b: a != b, ".<": lambda a, b: a < b,
    ".<=": lambda a, b: a <= b, ".>": lambda a, b: a > b, ".>=": lambda a, b: a >= b,
}


def compare_script():
    n = len(LEFT)
    lines = ["a = [[%s]]; b = [[%s]];" % (", ".join(kv(x) for x in LEFT), ", ".join(kv(x) for x in RIGHT)),
             "aa = Array(a); bb = Array(b);"]
    cells = lambda v, m=n: ", ".join("%s(%d)" % (v, k + 1) for k in range(m))
    for op in list(RELATIONS) + [op[1:] + "A" for op in RELATIONS if op != ".==" and op != ".!="]:
        if op.endswith("A"):  # the plain relation on two Arrays is element-wise
            expr = "aa %s bb" % op[:-1]
        else:
            expr = "a %s b" % op
        lines.append("R = %s;" % expr)
        lines.append('printf("%%s", sprintf("C %s%s\\n", %s));' % (op, " %g" * n, cells("R")))
    for fn in ("max", "min"):
        lines.append("R = %s(a, b);" % fn)
        lines.append('printf("%%s", sprintf("C %s%s\\n", %s));' % (fn, " %g" * n, cells("R")))
    # complex pair: equality by both parts, max/min by modulus with the real tie rule
    lines.append("ca = [[(1, 2), (0, 3), (3, 4), (NaN, 0), (2, 0)]];")
    lines.append("cb = [[(1, 2), (3, 0), (4, 3), (1, 1), (2, -0.0)]];")
    for op in (".==", ".!="):
        lines.append("R = ca %s cb;" % op)
        lines.append('printf("%%s", sprintf("Z %s%s\\n", %s));' % (op, " %g" * 5, cells("R", 5)))
    for fn in ("max", "min"):
        lines.append("R = %s(ca, cb);" % fn)
        parts = ", ".join("Re(R(%d)), Im(R(%d))" % (k + 1, k + 1) for k in range(5))
        lines.append('printf("%%s", sprintf("Z %s%s\\n", %s));' % (fn, " %g,%g" * 5, parts))
    return "\n".join(lines) + "\n"


def compare_expected():
    out = []
    for op, f in RELATIONS.items():
        out.append("C %s %s" % (op, " ".join("1" if f(a, b) else "0" for a, b in zip(LEFT, RIGHT))))
    for op, f in RELATIONS.items():
        if op in (".==", ".!="):
            continue
        out.append("C %sA %s" % (op[1:], " ".join("1" if f(a, b) else "0" for a, b in zip(LEFT, RIGHT))))
    out.append("C max " + " ".join(g(a if a > b else b) for a, b in zip(LEFT, RIGHT)))
    out.append("C min " + " ".join(g(b if a >= b else a) for a, b in zip(LEFT, RIGHT)))
    ca = [complex(1, 2), complex(0, 3), complex(3, 4), complex(NAN, 0), complex(2, 0)]
    cb = [complex(1, 2), complex(3, 0), complex(4, 3), complex(1, 1), complex(2, -0.0)]
    eq = [a.real == b.real and a.imag == b.imag for a, b in zip(ca, cb)]
    out.append("Z .== " + " ".join("1" if e else "0" for e in eq))
    out.append("Z .!= " + " ".join("0" if e else "1" for e in eq))
    mx = [a if abs(a) > abs(b) else b for a, b in zip(ca, cb)]
    mn = [b if abs(a) >= abs(b) else a for a, b in zip(ca, cb)]
    out.append("Z max " + " ".join("%s,%s" % (g(z.real), g(z.imag)) for z in mx))
    out.append("Z min " + " ".join("%s,%s" % (g(z.real), g(z.imag)) for z in mn))
    return out


def run(name, script, expected):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, name + ".kv")
        with open(path, "w") as f:
            f.write(script)
        env = dict(os.environ, HOME=work, LANG="C")
        try:
            proc = subprocess.run([kivo, path], cwd=work, env=env, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            failures.append("%s: no answer within 60 s" % name)
            return
    got = proc.stdout.replace("-nan", "nan").splitlines()  # the sign of a NaN carries no meaning
    if proc.stderr.strip():
        failures.append("%s: unexpected messages:\n%s" % (name, proc.stderr[:2000]))
    for k, want in enumerate(expected):
        have = got[k] if k < len(got) else "<missing>"
        if have != want:
            failures.append("%s: expected %r, got %r" % (name, want, have))
    if len(got) > len(expected):
        failures.append("%s: %d extra output lines" % (name, len(got) - len(expected)))


cases = logic_cases()
run("logic_nesting", logic_script(cases), logic_expected(cases))
run("matrix_powers", power_script(), power_expected())
run("element_compare", compare_script(), compare_expected())

for f in failures[:40]:
    print(f)
if failures:
    print("%d mismatches" % len(failures))
    sys.exit(1)
print("ok: %d logic cases, %d powers, comparisons" % (len(cases), len(MATRICES) * 9))
