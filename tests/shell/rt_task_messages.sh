#!/usr/bin/env bash
# Messages of real-time control on standard error: an error inside the task is
# printed with its traceback while the interpreter carries on; a task procedure
# with parameters is named in the refusal.
set -u
kivo=$1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work"
cat > a.kv <<'KV'
A = [1, 2];
Func void bad() { extern Matrix A; A = A + [1, 2, 3]; }
rtSetClock(0.002);
rtSetTask(bad);
B = 1;
Func void ok() { extern Integer B; B = B + 1; }
rtSetTask(ok);
rtStart();
pause(0.05);
rtSetTask(bad);
pause(0.1);
rtIsRunning()
"next statement\n"
KV
HOME=$work "$kivo" -nocpp a.kv >out 2>err
status=$?
[ "$status" = 0 ] || { echo "status $status"; cat err; exit 1; }
grep -qx 'A(1x2) + (1x3) : Not same size in MatAdd().' err || { echo "no MatAdd message:"; cat err; exit 1; }
grep -qx 'Error was found in bad().' err || { echo "no traceback:"; cat err; exit 1; }
[ "$(grep -c 'MatAdd' err)" = 1 ] || { echo "reported more than once:"; cat err; exit 1; }
grep -q 'ans = 0$' out && grep -qx 'next statement' out || { echo "stdout:"; cat out; exit 1; }
