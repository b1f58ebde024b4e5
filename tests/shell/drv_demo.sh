#!/usr/bin/env bash
# The demo of the script library: found by the script search as "demo" from
# any folder, it runs without a message, and afterwards the procedure demo
# runs it again. help demo shows its opening comment.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'load "demo"\nprint "--- again\\n"\ndemo\nhelp demo\n' > tour.kv
fail=0
env -u KIVODIR -u KIVOINPUTS -u PAGER HOME="$work" "$kivo" -nohist tour.kv >out 2>err
status=$?
[ "$status" = 0 ] || { echo "status $status"; fail=1; }
[ -s err ] && { echo "the demo reported:"; cat err; fail=1; }
for text in "--- Matrices" "--- A linear system" "--- Matrix algebra" "6! = 720" "pi^2/6 = 1.644934" \
            "--- again" "load \"demo\"   runs the tour"; do
  grep -qF -- "$text" out || { echo "output lacks: $text"; fail=1; }
done
[ "$(grep -c -- '--- A linear system' out)" = 2 ] || { echo "demo did not run twice"; fail=1; }
exit $fail
