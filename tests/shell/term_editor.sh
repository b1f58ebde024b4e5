#!/usr/bin/env bash
# Through a pseudo-terminal: see term_editor.py.
exec python3 "$(dirname "$0")/term_editor.py" "$1"
