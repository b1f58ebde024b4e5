#!/usr/bin/env bash
# The exit status at the end of the file list: 1 when a file argument (or a
# -e statement) could not be run or reported an error, else 0; exit N and
# quit end the program with their own status; errors read from standard
# input (the interactive session) and warnings do not count. Bad arguments
# of exit are errors that skip the rest of the file.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'print "ok ran\\n"\n' > ok.kv
printf 'x = 1\ny = x / 0\nprint "not reached\\n"\n' > runtime.kv
printf 'x = (1 +\n' > parse.kv
printf 'x = 1 @\n' > lexical.kv
printf 'print undefined_name\nprint "warned\\n"\n' > warning.kv
printf 'exit(3)\n' > exit3.kv
printf 'quit\n' > quit.kv
printf 'exit(1.5)\nprint "not reached\\n"\n' > exit_real.kv
printf 'exit 1, 2\nprint "not reached\\n"\n' > exit_two.kv
printf 'exit("a")\n' > exit_string.kv
printf 'Func void leave() { exit(2); }\nleave();\nprint "not reached\\n"\n' > exit_in_function.kv

fail=0
# expected status | arguments | standard input | text expected on standard error (or -)
while IFS='|' read -r expected args input message; do
  eval "set -- $args"
  { [ -z "$input" ] || printf '%s\n' "$input"; } | HOME=$work "$kivo" -nocpp "$@" >out 2>err
  status=$?
  if [ "$status" != "$expected" ]; then
    echo "kivo $args: status $status, expected $expected"; cat err; fail=1
  fi
  if [ "$message" != "-" ] && ! grep -qF -- "$message" err; then
    echo "kivo $args: standard error lacks: $message"; cat err; fail=1
  fi
  if grep -q "not reached" out; then
    echo "kivo $args: the rest of a file ran after an error"; fail=1
  fi
done <<'CASES'
0|ok.kv||-
1|runtime.kv|| Zero division
1|parse.kv||parse error
1|lexical.kv||Undefined Character
1|missing.kv||Can't open file: missing.kv
1|missing||Can't open file: missing.kv
0|warning.kv||Undefined variable
1|runtime.kv ok.kv||-
3|runtime.kv exit3.kv||-
0|runtime.kv quit.kv||-
1|exit_real.kv ok.kv||"exit_real.kv", line 1: Not suitable argument class in exit()
1|exit_two.kv ok.kv||"exit_two.kv", line 1: exit(), Too many arguments
1|exit_string.kv||Not suitable argument class in exit()
0|exit_in_function.kv ok.kv||-
1|-e 'x = 1 / 0'||Zero division
0|-e 'x = 1'||-
7|runtime.kv -e 'exit(7)'||-
0|-|y = q|Undefined variable
1|runtime.kv -|x = 2|-
CASES

# The next file still runs after an error or a bad exit.
HOME=$work "$kivo" -nocpp exit_real.kv ok.kv >out 2>/dev/null
grep -q "ok ran" out || { echo "the file after exit(1.5) did not run"; fail=1; }
exit $fail
