#!/usr/bin/env python3
"""Runs every example of the user's guide and the phrasebook and compares it with the output printed
beside it.

An example is a fenced block tagged `kivo` followed (after blank lines only) by a block tagged
`output`. The script runs as a file of its own in a fresh folder (`example.kv`, or the name given as
`kivo file=NAME`; `kivo cpp` runs it through the C preprocessor, the others run with -nocpp),
standard output and standard error together; the text must match exactly. Examples
of one page run in order in the same folder, so a later one can read what an earlier one wrote. Line ends at the very end of an
output do not count (a block cannot show them). A
`kivo` block without an output block is still run and must not crash the interpreter.

With --update after the binary, each page's output blocks are rewritten with what the examples print
(review the difference before committing it)."""
import glob
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FENCE = re.compile(r"^```(\S*)(.*)$")


def blocks(path):
    """(tag, info, text, line) for each fenced block of a Markdown file."""
    out, lines, k = [], open(path, encoding="utf-8").read().split("\n"), 0
    while k < len(lines):
        m = FENCE.match(lines[k])
        if not m or not m.group(1):
            k += 1
            continue
        start, body = k + 1, []
        k += 1
        while k < len(lines) and lines[k] != "```":
            body.append(lines[k])
            k += 1
        out.append((m.group(1), m.group(2).strip(), "\n".join(body) + "\n" if body else "", start, k))
        k += 1
    return out, lines


def examples(path):
    found, lines = blocks(path)
    for i, (tag, info, text, line, end) in enumerate(found):
        if tag != "kivo":
            continue
        expected = None
        if i + 1 < len(found) and found[i + 1][0] == "output":
            between = lines[end + 1:found[i + 1][3] - 1]
            if all(not l.strip() for l in between):
                expected = found[i + 1][2]
        name = "example.kv"
        m = re.search(r"file=(\S+)", info)
        if m:
            name = m.group(1)
        out_span = (found[i + 1][3], found[i + 1][4]) if expected is not None else None
        yield name, text, expected, line, out_span, "cpp" in info.split()


def main():
    kivo = os.path.abspath(sys.argv[1])
    update = "--update" in sys.argv[2:]
    pages = sorted(glob.glob(os.path.join(REPO, "docs", "guide", "*.md")))
    pages.append(os.path.join(REPO, "docs", "octave-phrasebook.md"))
    failures, count = [], 0
    for page in pages:
        if not os.path.exists(page):
            continue
        replacements = []
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, HOME=work, LC_ALL="C", KVPATH=work)
            for name, text, expected, line, out_span, cpp in examples(page):
                count += 1
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
                try:
                    options = ["-nofep", "-nohist"] if cpp else ["-nocpp", "-nofep", "-nohist"]
                    p = subprocess.run([kivo] + options + [name], cwd=work, env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, timeout=60)
                except subprocess.TimeoutExpired:
                    failures.append(f"{os.path.relpath(page, REPO)}:{line}: timed out")
                    continue
                got = p.stdout.decode("utf-8", "replace")
                if update and out_span is not None:
                    replacements.append((out_span, got))
                    continue
                where = f"{os.path.relpath(page, REPO)}:{line}"
                if p.returncode < 0:
                    failures.append(f"{where}: killed by signal {-p.returncode}")
                elif expected is not None and got.rstrip("\n") != expected.rstrip("\n"):
                    failures.append(f"{where}: output differs\n--- expected\n{expected}--- got\n{got}")
        if replacements:
            lines = open(page, encoding="utf-8").read().split("\n")
            for (a, b), got in reversed(replacements):
                lines[a:b] = got.rstrip("\n").split("\n") if got else []
            open(page, "w", encoding="utf-8").write("\n".join(lines))
    for f in failures:
        print(f)
    if count == 0:
        print("no examples found")
        return 1
    print(f"{count} examples, {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
