#!/usr/bin/env bash
# Every example of docs/guide/ and docs/octave-phrasebook.md against the output printed beside it.
exec python3 "$(dirname "$0")/guide_examples.py" "$1"
