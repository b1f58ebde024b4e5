#!/usr/bin/env bash
# The first SIGINT abandons the running statement and prints the BREAK lines;
# the second one (no key typed in between) ends the program with the signal number.
set -u
set -m  # job control: the background interpreter does not start with SIGINT ignored
kivo=$1
work=$(mktemp -d)
cd "$work"
mkfifo in
HOME=$work "$kivo" -nocpp -nohist - <in >out 2>err &
pid=$!
trap 'kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
exec 3>in

# Waits up to 20 s for a pattern in a file.
wait_for() {
  for _ in $(seq 200); do
    grep -q "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "timed out waiting for '$1' in $2:"; cat "$2"; exit 1
}

printf 'x = 0; while (1) { x = x + 1; }\ny = 5\nwhile (1) { x = x + 1; }\n' >&3
wait_for 'Kivo (1)' err        # the prompt shows once the handlers are installed
sleep 0.3
kill -INT $pid
wait_for 'BREAK -- one more break character to quit the program.' err
kill -0 $pid || { echo "ended after the first interrupt"; exit 1; }
sleep 0.3
kill -INT $pid
wait $pid
status=$?
exec 3>&-
[ "$status" = 2 ] || { echo "status $status after the second interrupt, expected 2"; cat err; exit 1; }
grep -q '^y = 5$' out || { echo "statement after the break did not run:"; cat out; exit 1; }

# Every loop form gives way to an interrupt, including those whose body is empty and whose
# step and condition run as fused code, which execute nothing that polls on their own.
loops=(
  'for (i = 5; i > 0; ii = 1) { }'
  'for (i = 0; i < 1; i = i - 1) { }'
  'for (i = 1; i || 5; i++) { s = 1; }'
  'for (;;) { }'
  'i = 1; while (i > 0) { }'
  'while (1) { }'
  'do { } while (1);'
  'k = 0; while (1) { k = k + 1; A = [k]; }'
)
for loop in "${loops[@]}"; do
  rm -f out err in
  mkfifo in
  HOME=$work "$kivo" -nocpp -nohist - <in >out 2>err &
  pid=$!
  exec 3>in
  printf '%s\n"after"\n' "$loop" >&3
  wait_for 'Kivo (1)' err
  sleep 0.3
  kill -INT $pid
  echo "interrupting: $loop"
  wait_for 'BREAK -- one more' err
  exec 3>&-   # end of input: the interpreter ends once the rest has run
  for _ in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { echo "still running after end of input: $loop"; exit 1; }
  wait $pid
  grep -q '^after$' out || { echo "the statement after the loop did not run: $loop"; cat out err; exit 1; }
done
echo "every loop form was interrupted"
