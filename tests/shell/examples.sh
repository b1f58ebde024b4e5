#!/usr/bin/env bash
# The scripts of examples/ against their expected outputs.
exec python3 "$(dirname "$0")/examples.py" "$1"
