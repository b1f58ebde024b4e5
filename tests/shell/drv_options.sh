#!/usr/bin/env bash
# --help and -h are -help; --version prints the version lines of the banner.
# All three end the program with status 0 before any script runs.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'print "start-up file ran\\n"\n' > _kivorc
fail=0
HOME=$work "$kivo" -help >usage 2>&1 || { echo "-help: status $?"; fail=1; }
grep -qF "  -help        Print this message" usage || { echo "-help gave no usage text"; fail=1; }
grep -q "start-up file ran" usage && { echo "-help ran the start-up file"; fail=1; }
for option in --help -h; do
  HOME=$work "$kivo" "$option" >out 2>&1; status=$?
  [ "$status" = 0 ] || { echo "$option: status $status"; fail=1; }
  cmp -s out usage || { echo "$option differs from -help:"; diff usage out; fail=1; }
done
while IFS='|' read -r args expected; do
  HOME=$work "$kivo" $args >out 2>err; status=$?
  [ "$status" = 0 ] || { echo "$args: status $status"; fail=1; }
  [ "$(cat out)" = "$(printf "$expected")" ] || { echo "$args printed:"; cat out; fail=1; }
  [ -s err ] && { echo "$args wrote to standard error:"; cat err; fail=1; }
done <<'CASES'
--version|Kivo Interpreter (Real-Time)\nWindows9x/ME/NT/2000(Visual C++) version 5.2.20
-v4 --version|Kivo Interpreter (Real-Time)\nWindows9x/ME/NT/2000(Visual C++) version 4.577
CASES
exit $fail
