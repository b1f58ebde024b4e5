#!/usr/bin/env bash
# system() returns when its child cannot be waited for (SIGCHLD ignored).
exec python3 "$(dirname "$0")/system_ignored_sigchld.py" "$1"
