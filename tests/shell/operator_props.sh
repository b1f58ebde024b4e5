#!/usr/bin/env bash
# Operator properties against an independent model (see operator_props.py).
exec python3 "$(dirname "$0")/operator_props.py" "$1"
