#!/usr/bin/env bash
# A script run through the preprocessor and ended by SIGTERM removes its
# preprocessed copy, and under -v says so on standard error before exiting 1.
set -u
kivo=$1
command -v cpp >/dev/null || { echo "no cpp: nothing to check"; exit 0; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp
printf 'k = 0;\nwhile (1) { k = k + 1; }\n' > spin.kv
fail=0
TMP="$work/tmp" "$kivo" -v spin.kv </dev/null >out 2>err &
pid=$!
for _ in $(seq 100); do
  [ -n "$(ls -A tmp)" ] && break
  sleep 0.1
done
copy=$(ls tmp)
[ -n "$copy" ] || { echo "no preprocessed copy appeared in TMP"; fail=1; }
sleep 0.3
kill -TERM "$pid"
wait "$pid"; status=$?
[ "$status" = 1 ] || { echo "exit status $status, expected 1"; fail=1; }
grep -qxF "kivo is removing $work/tmp/$copy." err || { echo "no removal message:"; cat err; fail=1; }
left=$(ls -A tmp)
[ -z "$left" ] || { echo "left in TMP: $left"; fail=1; }
exit $fail
