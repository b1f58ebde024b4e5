"""A 200-line script pasted at the prompt in one piece is read without loss and
gives what the same script gives when run as a file."""
import os
import re
import subprocess

from term_pty import Session, check, main, prompt


def script_lines():
    lines = ["s = 0; p = 1;", "Matrix\tM;", "M = Z(1, 20);"]
    k = 1
    while len(lines) < 190:
        lines.append("s = s + %d; M(1, %d) = M(1, %d) + %d;" % (k, k % 20 + 1, k % 20 + 1, k))
        k += 1
    lines += [
        "for (i = 1; i <= 5; i++) {",
        "  p = p * i;",
        "}",
        "Func Integer twice(x)",
        "Integer x;",
        "{",
        "  return 2 * x;",
        "}",
        'printf("total %d %d %d %g\\n", s, p, twice(s), sum(M));',
        'printf("done\\n");',
    ]
    assert len(lines) == 200
    return lines


def paste_200_lines(kivo):
    lines = script_lines()
    text = "\n".join(lines) + "\n"
    with Session(kivo, ["-nohist"]) as s:
        path = os.path.join(s.cwd, "pasted.kv")
        with open(path, "w") as f:
            f.write(text)
        as_file = subprocess.run([kivo, "-nocpp", path], capture_output=True, text=True, timeout=60)
        expected = re.search(r"total [^\n]*", as_file.stdout)
        check(expected is not None, "the script as a file printed %r" % as_file.stdout)
        s.expect(prompt(1))
        s.send(text)                      # all at once, as a terminal paste delivers it
        s.expect("done\r\n", timeout=60)
        got = re.findall(rb"total \d[^\r\n]*", s.seen)
        check(got == [expected.group(0).encode()],
              "pasted: %r, as a file: %r" % (got, expected.group(0)))
        check(b"rror" not in s.seen and b"Undefined" not in s.seen,
              "the paste reported an error:\n%r" % s.seen)


if __name__ == "__main__":
    main([paste_200_lines])
