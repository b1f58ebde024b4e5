#!/usr/bin/env bash
# An interrupt taken deep inside nested runs (a function called by eval inside a
# loop of a file run by load) abandons the whole statement: the traceback names
# the active calls, the workspace and ans stay as they were, and the next
# statements, evaluations and loads behave as in a fresh session.
set -u
set -m  # job control: the background interpreter does not start with SIGINT ignored
kivo=$1
work=$(mktemp -d)
cd "$work"
cat > spin.kv <<'EOF'
Func Integer rec_spin(n)
Integer n;
{
  Integer k;
  k = n;
  while (1) { k = k + 1; }
  return k;
}
Func Integer rec_outer(n)
Integer n;
{
  return rec_spin(n) + 1;
}
EOF
cat > deep.kv <<'EOF'
Integer i;
for (i = 0; i < 3; i++) {
  w = i;
  if (i == 1) { eval("rec_outer(5)"); }
}
w = 99;
EOF
cat > quick.kv <<'EOF'
q = 7;
EOF
mkfifo in
HOME=$work "$kivo" -nocpp -nohist spin.kv - <in >out 2>err &
pid=$!
trap 'kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
exec 3>in

wait_for() {
  for _ in $(seq 200); do
    grep -q "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1' in $2:"; cat "$2"; exit 1
}

printf 'x = 5\nload "deep.kv"\n' >&3
wait_for 'Kivo (2)' err
sleep 0.5
kill -INT $pid
wait_for 'BREAK -- one more break character to quit the program.' err
# The statements that follow run in the same session.
printf 'x\nw\nk\nans\neval("x * 2")\nload "quick.kv"\nq\nfor (j = 0; j < 3; j++) { y = j; }\ny\n' >&3
exec 3>&-
for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && { echo "still running after end of input"; cat out err; exit 1; }
wait $pid
status=$?
[ "$status" = 0 ] || { echo "status $status, expected 0"; cat out err; exit 1; }

expected_out='x = 5
x = 5
w = 1
ans = 1
ans = 10
q = 7
y = 2'
[ "$(cat out)" = "$expected_out" ] || { echo "standard output differs:"; diff <(echo "$expected_out") out; exit 1; }
grep -q 'Kivo (2) Break was hit in rec_spin() from rec_outer().$' err ||
  { echo "no traceback of the interrupted calls:"; cat err; exit 1; }
grep -q 'Kivo (5) line 6: k, Undefined variable' err ||
  { echo "a local of the interrupted call is visible, or the counter is off:"; cat err; exit 1; }
# Eleven statements, then the prompt at the end of input: the counter went on
# from the interrupted statement.
grep -q 'Kivo (12) $' err || { echo "prompt counter:"; cat err; exit 1; }
echo "the interrupted session went on"
