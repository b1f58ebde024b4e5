#!/usr/bin/env bash
# Through a pseudo-terminal: see term_wrap.py.
exec python3 "$(dirname "$0")/term_wrap.py" "$1"
