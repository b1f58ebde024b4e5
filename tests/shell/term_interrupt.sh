#!/usr/bin/env bash
# Through a pseudo-terminal: see term_interrupt.py.
exec python3 "$(dirname "$0")/term_interrupt.py" "$1"
