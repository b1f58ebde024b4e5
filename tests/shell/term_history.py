"""History at the terminal: browsing, the listing, recall (!N) and replay (!N:M),
the history file across runs with its size limits and the quit/exit filter."""
import os
import tempfile

from term_pty import Session, check, main, prompt

UP, DOWN = "\x1b[A", "\x1b[B"


def listing(numbers_and_lines):
    return "".join("   %2d  %s\r\n" % (n, line) for n, line in numbers_and_lines)


def browse_recall_replay_and_file(kivo):
    folder = tempfile.mkdtemp(prefix="kivo_hist_")
    his = os.path.join(folder, "_kivo.his")
    with Session(kivo, cwd=folder) as s:
        s.expect(prompt(1))                 # no history file yet
        for n, line in enumerate(["a = 1", "b = 2", "c = 1 + 2"], 1):
            s.send(line + "\r")
            s.expect(prompt(n + 1))
        s.send("\r")                        # an empty line is not stored
        s.expect(prompt(4))
        # Up twice and Down once: entry 2 after 3 (browsing from the newest)
        s.send(UP)
        s.expect("\r" + prompt(4) + "c = 1 + 2")
        s.send(UP + "\x10" + DOWN)
        s.expect("\r" + prompt(4) + "b = 2    \b\b\b\b")   # the longer text is wiped
        s.send("\r")
        s.expect("b = 2\r\n" + prompt(5))
        # !1 shows entry 1 and runs it; it is stored again, the request itself is not
        s.send("!1\r")
        s.expect("a = 1\r\na = 1\r\n" + prompt(6))
        # !2:3 runs entry 2 at once and entry 3 at the next request, without keys
        s.send("!2:3\r")
        s.expect("b = 2\r\nb = 2\r\n")
        s.expect("c = 1 + 2\r\nc = 3\r\n" + prompt(8))
        # Backspace at the start of the line lists the history, then redraws
        s.send("\x7f")
        s.expect("\r\n" + listing([(1, "a = 1"), (2, "b = 2"), (3, "c = 1 + 2"), (4, "b = 2"),
                                   (5, "a = 1"), (6, "b = 2"), (7, "c = 1 + 2")]) + "\r" + prompt(8))
        s.send("quit\r")
        check(s.wait_exit() == 0, "quit ended with %s" % s.status)
    with open(his) as f:
        text = f.read()
    check(text == "a = 1\nb = 2\nc = 1 + 2\nb = 2\na = 1\nb = 2\nc = 1 + 2\n",
          "history file after the first run: %r" % text)

    # Second run, ring of 5: the first 5 lines are read, the prompt counts on from them.
    env = {"KIVO_HISTSIZE": "5", "KIVO_HISTFILESIZE": "3"}
    with Session(kivo, cwd=folder, env=env) as s:
        s.expect(prompt(6))
        s.send(UP)
        s.expect("\r" + prompt(6) + "a = 1")   # line 5 of the file is the newest entry
        s.send("\x15d = 4\r")
        s.expect("d = 4\r\n" + prompt(7))
        s.send("!3\r")                       # numbers count every line stored: 3 is c = 1 + 2
        s.expect("c = 1 + 2\r\nc = 3\r\n" + prompt(8))
        s.send("\x08")                       # the ring wrapped: entries 3 ... 7, oldest first
        s.expect(listing([(3, "c = 1 + 2"), (4, "b = 2"), (5, "a = 1"), (6, "d = 4"), (7, "c = 1 + 2")]))
        s.send("exit\r")
        check(s.wait_exit() == 0, "exit ended with %s" % s.status)
    with open(his) as f:
        text = f.read()
    # the 3 most recent entries, without the exit line
    check(text == "d = 4\nc = 1 + 2\n", "history file after the second run: %r" % text)

    # -nohist: the file is neither read nor written
    with Session(kivo, ["-nohist"], cwd=folder) as s:
        s.expect(prompt(1))
        s.send("e = 5\r")
        s.expect("e = 5\r\n")
        s.send("quit\r")
        s.wait_exit()
    with open(his) as f:
        check(f.read() == text, "-nohist changed the history file")


def history_file_by_name_and_empty_slots(kivo):
    folder = tempfile.mkdtemp(prefix="kivo_hist_")
    his = os.path.join(folder, "named.his")
    with open(his, "w") as f:
        f.write("f = 6\nquit\n")
    with Session(kivo, cwd=folder, env={"KIVO_HISTFILE": his}) as s:
        s.expect(prompt(3))
        s.send("!9\r")                      # slot 9 of 50 is empty: nothing runs
        s.expect(prompt(3))
        s.send("!1\r")
        s.expect("f = 6\r\nf = 6\r\n" + prompt(4))
        s.send("\x04\x04")
        check(s.wait_exit() == 0, "two Ctrl-D ended with %s" % s.status)
    with open(his) as f:
        text = f.read()
    check(text == "f = 6\nf = 6\n", "history file: %r" % text)


if __name__ == "__main__":
    main([browse_recall_replay_and_file, history_file_by_name_and_empty_slots])
