#!/usr/bin/env bash
# Through a pseudo-terminal: see term_paste.py.
exec python3 "$(dirname "$0")/term_paste.py" "$1"
