#!/usr/bin/env bash
# whos, which, what and help write their listings, and -e its statement, to
# private files of the temporary folder (TMPDIR) and remove only those: files
# of the user's with the names the listings once used stay as they were.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tmp
for f in Kivo.who Kivo.whi Kivo.wht tmp.hlp KivoEVAL.kv; do echo "the user's own $f" > "$f"; done
printf '/* myhelp: the opening comment of a script\n */\nx = 1;\n' > myhelp.kv
fail=0

run() { env -u PAGER HOME="$work" TMPDIR="$work/tmp" "$kivo" "$@" </dev/null >out 2>err; }

# Standard output is not a terminal: each listing is written out.
run -nocpp -e 'x = 1; whos' -e 'which' -e 'what' -e 'help sin' -e 'help myhelp'
for text in "Size(Value)" "Built-in Function" "[Builtin Functions]" "Builtin function" \
            "the opening comment of a script"; do
  grep -qF -- "$text" out || { echo "listing lacks: $text"; fail=1; }
done
[ -s err ] && { echo "unexpected messages:"; cat err; fail=1; }

# An error, and exit inside the statement, still remove the statement's file.
run -nocpp -e 'y = 1 / 0' -e 'exit(0)'
grep -qF '"KivoEVAL.kv", line 1: ' err || { echo "-e messages should name KivoEVAL.kv:"; cat err; fail=1; }
# Through the preprocessor too: its line markers name the private file.
if command -v cpp >/dev/null; then
  run -e 'y = 1 / 0'
  grep -qF '"KivoEVAL.kv", line 1: ' err || { echo "-e messages should name KivoEVAL.kv (cpp):"; cat err; fail=1; }
fi

for f in Kivo.who Kivo.whi Kivo.wht tmp.hlp KivoEVAL.kv; do
  [ "$(cat "$f" 2>/dev/null)" = "the user's own $f" ] || { echo "$f was changed or removed"; fail=1; }
done
left=$(ls -A tmp)
[ -z "$left" ] || { echo "scratch files left in TMPDIR: $left"; fail=1; }
exit $fail
