#!/usr/bin/env bash
# An interrupt during a long integration abandons it like any statement: the
# prompt comes back, no integration is left running (OdeXY answers with empty
# matrices), and the next integration works; for both forms of f and g. One
# interpreter per case: a second interrupt would end the program.
set -u
set -m  # job control: the background interpreter does not start with SIGINT ignored
kivo=$1
work=$(mktemp -d)
cd "$work"
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT

# Waits up to 20 s for a pattern in a file.
wait_for() {
  for _ in $(seq 200); do
    grep -q -- "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1' in $2:"; cat "$2"; exit 1
}

# Defines f and g, gives the long statement $1 once its prompt shows, interrupts
# it after a while, then runs $2 and checks the output against $3. (Whether the
# traceback names f depends on where the interrupt is polled.)
run_case() {
  rm -f in out err
  mkfifo in
  HOME=$work "$kivo" -nocpp -nohist - <in >out 2>err &
  pid=$!
  exec 3>in
  cat >&3 <<'KV'
Func Matrix decay(t, x, u) Real t; Matrix x, u; { return -x; }
Func void decayp(dx, t, x, u) Matrix dx, x, u; Real t; { dx = -x; }
Func void holdp(u, t, x) Matrix u, x; Real t; { u = -x; }
KV
  wait_for 'Kivo (4)' err
  printf '%s\n' "$1" >&3
  sleep 0.5
  kill -INT $pid
  wait_for 'BREAK -- one more break character to quit the program.' err
  kill -0 $pid || { echo "ended after the interrupt of: $1"; cat err; exit 1; }
  printf '%s\n' "$2" >&3
  exec 3>&-
  for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { echo "still running after end of input: $1"; cat err; exit 1; }
  wait $pid
  status=$?
  pid=
  [ "$status" = 0 ] || { echo "exit status $status after: $1"; cat err; exit 1; }
  [ "$(cat out)" = "$3" ] || { echo "after the interrupt of $1:"; cat out; echo "expected:"; echo "$3"; cat err; exit 1; }
  echo "interrupted: $1"
}

# Ten million steps or sampling intervals: far longer than the test waits.
run_case 'L = Ode(0, 1e5, [[1]], decay, "none", 0.01, 1e4);' \
  'OdeXY()
L = Ode(0, 1, [[1]], decay);
Cols(L(1, Array))' \
  'ans = {MATRIX, MATRIX}
ans = 26'
run_case 'L = OdeHybridAuto(0, 1e7, 1, [[1]], decayp, holdp);' \
  'OdeXY()
L = OdeHybrid(0, 1, 0.5, [[1]], decayp, holdp);
Cols(L(1, Array))
X = L(2, Array);
abs(X(1, 28) - exp(-1)) < 1e-7' \
  'ans = {MATRIX, MATRIX}
ans = 28
ans = 1'
run_case 'L = Ode45Auto(0, 1e7, [[1]], decayp, holdp, 1e-6, 1e3);' \
  'OdeXY()
L = Ode45(0, 1, [[1]], decayp, holdp, 0.5, 0.5);
Cols(L(1, Array))' \
  'ans = {MATRIX, MATRIX}
ans = 3'
