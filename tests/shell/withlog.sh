#!/usr/bin/env bash
# Under -withlog every message line goes to Kivo_log.txt after a ctime line;
# the top-level report adds a line end when no function was active.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'x = 1\ny = x / 0\n' > a.kv
HOME=$work "$kivo" -nocpp -withlog a.kv >/dev/null 2>err
[ -f Kivo_log.txt ] || { echo "no Kivo_log.txt"; exit 1; }
expected_line='"a.kv", line 2: x(Integer), 0(Integer), Zero division'
[ "$(sed -n 2p Kivo_log.txt)" = "$expected_line" ] || { echo "log line 2 wrong:"; cat -A Kivo_log.txt; exit 1; }
sed -n 1p Kivo_log.txt | grep -Eq '^[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$' \
  || { echo "log line 1 is not a ctime line:"; cat -A Kivo_log.txt; exit 1; }
[ "$(wc -l < Kivo_log.txt)" = 3 ] && [ -z "$(sed -n 3p Kivo_log.txt)" ] || { echo "log should end with an empty line:"; cat -A Kivo_log.txt; exit 1; }
# Without -withlog nothing is written.
rm Kivo_log.txt
HOME=$work "$kivo" -nocpp a.kv >/dev/null 2>&1
[ ! -f Kivo_log.txt ] || { echo "log written without -withlog"; exit 1; }
