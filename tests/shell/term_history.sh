#!/usr/bin/env bash
# Through a pseudo-terminal: see term_history.py.
exec python3 "$(dirname "$0")/term_history.py" "$1"
