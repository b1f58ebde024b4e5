#!/bin/sh
# Runs every benchmark workload; see bench/run.py --help for the options.
exec python3 "$(dirname "$0")/run.py" "$@"
