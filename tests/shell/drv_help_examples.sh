#!/usr/bin/env bash
# Every example of the help texts runs as written. Each example (the lines
# after "Example:" up to a blank line, without the "gives ..." or
# "makes ..." remarks) is typed into its own session in an empty folder;
# reading standard input, later lines are still compiled after a run-time
# error. An example fails when the parser rejects it, when it uses a name it
# does not define, or when it does not finish.
set -u
kivo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
help=$here/../../inputs/kivo.hlp
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

rejected='parse error|parser stack overflow|Undefined Character|Too many parentheses|Missing quote'
rejected+='|is not defined|Double dots|Name too long|String is too long|Line starts with #'
rejected+='|Used outside|Undeclared function|Undefined variable|\(Undefined\)|Label must be'
rejected+='|Duplicate switch label|Switch label too deep|Switch too|Void is a class only|Redeclaration|redefined'

mkdir "$work/examples"
awk -v dir="$work/examples" '
  /^\/\* [^ ]+ \*\/$/ { name = $2; next }
  /^  Example:$/ { file = dir "/" name ".kv"; count++; next }
  file && /^$/ { close(file); file = ""; next }
  file {
    line = $0; sub(/^ +/, "", line)
    if (match(line, /  +(gives|makes) /)) line = substr(line, 1, RSTART - 1)
    sub(/ +$/, "", line)
    print line > file
  }
  END { print count > (dir "/.count") }' "$help"

count=$(cat "$work/examples/.count")
files=$(ls "$work/examples"/*.kv | wc -l)
[ "$count" -gt 250 ] && [ "$count" = "$files" ] \
  || { echo "expected one example per entry: $count blocks, $files files"; exit 1; }

fail=0
for example in "$work/examples"/*.kv; do
  name=$(basename "$example" .kv)
  run=$work/run/$name
  mkdir -p "$run"
  (cd "$run" && env -u KIVODIR -u KIVOINPUTS -u PAGER HOME="$run" TMPDIR="$run" \
     timeout 20 "$kivo" -nocpp -nohist - <"$example" >out 2>err)
  status=$?
  if [ "$status" = 124 ]; then
    echo "help $name: the example did not finish"; fail=1
  elif [ "$status" -ge 125 ] || grep -Eq 'Sanitizer|runtime error: ' "$run/err"; then
    echo "help $name: kivo did not run or crashed (status $status):"; tail -5 "$run/err"; fail=1
  elif grep -Eq "$rejected" "$run/err"; then
    echo "help $name: the example does not run as written:"
    sed 's/^/    /' "$example"
    grep -E "$rejected" "$run/err" | sed 's/^ *\(Kivo ([0-9]*) \)*/  -> /'
    fail=1
  fi
done
exit $fail
