#!/usr/bin/env bash
# Sockets on the loopback interface against a Python peer (see sockets.py).
exec python3 "$(dirname "$0")/sockets.py" "$1"
