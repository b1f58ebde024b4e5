#!/usr/bin/env bash
# Through a pseudo-terminal: see term_console.py.
exec python3 "$(dirname "$0")/term_console.py" "$1"
