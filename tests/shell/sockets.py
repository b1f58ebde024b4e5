"""Kivo's socket builtins against a Python peer on 127.0.0.1.

Each case runs one kivo script in its own process while a Python thread
plays the other side; ports are asked from the system. Every wait has a
timeout of seconds, so a fault fails the case instead of hanging it."""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

KIVO = os.path.abspath(sys.argv[1])
TIMEOUT = 30
failures = []


def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_kivo(script, env_extra):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "case.kv")
        with open(path, "w") as f:
            f.write(script)
        env = dict(os.environ, HOME=work, LANG="C", **env_extra)
        for k in ("KIVODIR", "KIVOINPUTS", "KIVOCPP", "PAGER"):
            env.pop(k, None)
        p = subprocess.run([KIVO, "-nohist", "case.kv"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=TIMEOUT)
        return p.stdout, p.stderr


def expect(case, out, err, lines_out, lines_err=()):
    for line in lines_out:
        if line not in out:
            failures.append(f"{case}: stdout lacks {line!r}\n--- stdout:\n{out}\n--- stderr:\n{err}")
    for line in lines_err:
        if line not in err:
            failures.append(f"{case}: stderr lacks {line!r}\n--- stdout:\n{out}\n--- stderr:\n{err}")


def peer(target):
    errors = []

    def body():
        try:
            target()
        except Exception as e:  # reported by the case
            errors.append(repr(e))

    t = threading.Thread(target=body, daemon=True)
    t.start()
    return t, errors


def finish(case, thread, errors):
    thread.join(TIMEOUT)
    if thread.is_alive():
        failures.append(f"{case}: the Python peer did not finish")
    for e in errors:
        failures.append(f"{case}: peer: {e}")


# ---- kivo as TCP client: text lines, matrices both ways, the peer closing ----
def case_tcp_client():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    server.settimeout(TIMEOUT)
    port = server.getsockname()[1]
    seen = {}

    def serve():
        c, _ = server.accept()
        c.settimeout(TIMEOUT)
        f = c.makefile("rb")
        seen["line"] = f.readline()
        c.sendall(b"reply from python\nabcdefgh\n")
        seen["matrix"] = struct.unpack("<4d", f.read(32))
        seen["ints"] = struct.unpack("<3i", f.read(12))
        c.sendall(struct.pack("<6d", 1.5, -2, 3, 4, 5e10, 6))
        c.sendall(struct.pack("<d", 7.0))  # then the peer leaves before the second element
        c.close()
        server.close()

    t, errors = peer(serve)
    out, err = run_kivo("""
s = socket_open("tcp");
r = socket_connect(s, eval(getenv("PORT")), "localhost")
n = socket_puts(s, "hello from kivo\\n")
line = socket_gets(s)
part = socket_gets(s, 3)
rest = socket_gets(s)
n = socket_write(s, [[1, 2][3, 4.5]], "double")
n = socket_write(s, [[7, -8, 9.9]], "int")
M = socket_read(s, 2, "double", 3);
printf("%g %g %g / %g %g %g\\n", M(1, 1), M(1, 2), M(1, 3), M(2, 1), M(2, 2), M(2, 3));
short = socket_read(s, 2, "double")
after = socket_gets(s)
c = socket_close(s)
""", {"PORT": str(port)})
    finish("tcp client", t, errors)
    expect("tcp client", out, err,
           ["r = 0", "n = 16", 'line = reply from python', "part = abc", "rest = defgh",
            "n = 4", "n = 3", "1.5 -2 3 / 4 5e+10 6", "c = 0"])
    if err:
        failures.append(f"tcp client: unexpected messages\n{err}")
    if "after = " not in out:
        failures.append(f"tcp client: a closed peer did not give the empty line\n{out}\n{err}")
    if seen.get("line") != b"hello from kivo\n":
        failures.append(f"tcp client: peer got {seen.get('line')!r}")
    if seen.get("matrix") != (1, 2, 3, 4.5) or seen.get("ints") != (7, -8, 9):
        failures.append(f"tcp client: peer got {seen.get('matrix')} {seen.get('ints')}")


# ---- kivo as TCP server: bind, listen, accept, a matrix from the peer ----
def case_tcp_server():
    port = free_port()

    def client():
        deadline = time.time() + TIMEOUT
        while True:
            try:
                c = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.05)
        c.sendall(b"line one\n" + struct.pack("<2f", 0.5, -4))
        f = c.makefile("rb")
        answer = f.readline()
        c.close()
        if answer != b"got 2\n":
            raise AssertionError(f"answer {answer!r}")

    t, errors = peer(client)
    out, err = run_kivo("""
s = socket_open("TCP");
b = socket_bind(s, eval(getenv("PORT")), "127.0.0.1")
l = socket_listen(s)
c = socket_accept(s);
ok = c > 0
line = socket_gets(c)
V = socket_read(c, 1, "float", 2)
n = socket_puts(c, sprintf("got %d\\n", Cols(V)))
x = socket_shutdown(c)
x = socket_shutdown(c, 3)
x = socket_close(c)
x = socket_close(s)
""", {"PORT": str(port)})
    finish("tcp server", t, errors)
    expect("tcp server", out, err, ["b = 0", "l = 0", "ok = 1", "line = line one", "n = 6", "x = -1"],
           ["Incorrect shutdown type(how)"])


# ---- UDP datagrams both ways ----
def case_udp():
    kivo_port = free_port(socket.SOCK_DGRAM)
    me = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    me.bind(("127.0.0.1", 0))
    me.settimeout(0.1)
    got = {}

    def chat():
        deadline = time.time() + TIMEOUT
        while time.time() < deadline and "ack" not in got:
            me.sendto(b"datagram one", ("127.0.0.1", kivo_port))
            try:
                got["ack"] = me.recvfrom(2048)[0]
            except socket.timeout:
                pass
        me.close()

    t, errors = peer(chat)
    out, err = run_kivo("""
u = socket_open("udp");
b = socket_bind(u, eval(getenv("PORT")), "")
{data, sender} = socket_recvfrom(u);
data
n = socket_sendto(u, eval(getenv("PEER")), "127.0.0.1", "ack from kivo")
n = socket_sendto(u, 9, "", "x")
x = socket_close(u)
""", {"PORT": str(kivo_port), "PEER": str(me.getsockname()[1])})
    finish("udp", t, errors)
    expect("udp", out, err, ["b = 0", "data = datagram one", "n = 0", "n = -1", "x = 0"],
           ["Hostname must be specified"])
    if got.get("ack") != b"ack from kivo":
        failures.append(f"udp: peer got {got.get('ack')!r}")


# ---- refused connection, a port in use, bad types: messages, and the script goes on ----
def case_failures():
    port = free_port()
    out, err = run_kivo("""
s = socket_open("Tcp")
s = socket_open("tcp");
r = socket_connect(s, eval(getenv("PORT")), "127.0.0.1")
x = socket_close(s);
w = socket_write(0, [[1, 2]], "double")
M = socket_read(0, 2, "double")
still = "here"
""", {"PORT": str(port)})
    expect("failures", out, err, ["s = -1", "r = -1", "w = 0", "still = here"],
           ["Incorrect socket type", "connect() error: 111", "Socket is 0"])
    # a TCP listener's port is taken for another TCP bind even with address reuse
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    out, err = run_kivo("""
t = socket_open("tcp");
b = socket_bind(t, eval(getenv("BUSY")), "127.0.0.1")
""", {"BUSY": str(holder.getsockname()[1])})
    holder.close()
    expect("port in use", out, err, ["b = -1"], ["bind() error: 98"])


for case in (case_tcp_client, case_tcp_server, case_udp, case_failures):
    try:
        case()
    except subprocess.TimeoutExpired:
        failures.append(f"{case.__name__}: kivo did not finish in {TIMEOUT} s")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
