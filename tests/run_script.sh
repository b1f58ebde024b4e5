#!/usr/bin/env bash
# Runs one golden script: tests/run_script.sh KIVO_BINARY path/to/NAME.kv
#   NAME.args    command-line arguments (default: NAME.kv); $SCRIPT stands for the script's file name
#   NAME.in      standard input (default: empty)
#   NAME.out     expected standard output (required)
#   NAME.err     expected standard error (compared only when present)
#   NAME.status  expected exit status (default 0)
#   NAME.files/  extra files copied into the working folder first
# The script runs in an empty temporary folder with HOME pointing there.
set -u
kivo=$1
script=$2
dir=$(dirname "$script")
name=$(basename "$script" .kv)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$script" "$work/"
[ -d "$dir/$name.files" ] && cp -r "$dir/$name.files/." "$work/"
args="$name.kv"
[ -f "$dir/$name.args" ] && args=$(cat "$dir/$name.args")
input=/dev/null
[ -f "$dir/$name.in" ] && input="$dir/$name.in"
expected_status=0
[ -f "$dir/$name.status" ] && expected_status=$(cat "$dir/$name.status")

cd "$work" || exit 2
SCRIPT="$name.kv"
eval "set -- $args"
env -u KIVODIR -u KIVOINPUTS -u KIVOCPP -u PAGER HOME="$work" LANG=C \
    timeout 60 "$kivo" "$@" <"$input" >"$work/.stdout" 2>"$work/.stderr"
status=$?

fail=0
if ! diff -u "$dir/$name.out" "$work/.stdout" >"$work/.diff"; then
  echo "standard output differs:"; cat "$work/.diff"; fail=1
fi
if [ -f "$dir/$name.err" ] && ! diff -u "$dir/$name.err" "$work/.stderr" >"$work/.diff"; then
  echo "standard error differs:"; cat "$work/.diff"; fail=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"; echo "standard error was:"; cat "$work/.stderr"; fail=1
fi
exit $fail
