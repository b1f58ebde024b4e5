#!/usr/bin/env bash
# The first SIGINT abandons the running statement and prints the BREAK lines;
# the second one (no key typed in between) ends the program with the signal number.
set -u
set -m  # job control: the background interpreter does not start with SIGINT ignored
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkfifo in
HOME=$work "$kivo" -nocpp -nohist - <in >out 2>err &
pid=$!
trap 'kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT
exec 3>in
printf 'x = 0; while (1) { x = x + 1; }\ny = 5\nwhile (1) { x = x + 1; }\n' >&3
sleep 0.5
kill -INT $pid
sleep 0.5
grep -q 'BREAK -- one more break character to quit the program.' err || { echo "no BREAK lines:"; cat err; exit 1; }
kill -0 $pid || { echo "ended after the first interrupt"; exit 1; }
kill -INT $pid
wait $pid
status=$?
exec 3>&-
[ "$status" = 2 ] || { echo "status $status after the second interrupt, expected 2"; cat err; exit 1; }
grep -q '^y = 5$' out || { echo "statement after the break did not run:"; cat out; exit 1; }
