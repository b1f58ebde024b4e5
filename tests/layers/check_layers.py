#!/usr/bin/env python3
"""Checks that each folder library of src/ sees only its own folder and the folders below it.

usage: check_layers.py BUILD_DIR SOURCE_DIR LAYER... (bottom first)

1. Every source of src/LAYER/ in compile_commands.json compiles with LAYER's include
   root (BUILD_DIR/layers/LAYER) and no other folder of the source tree or root.
2. For each layer, with the very command that compiles one of its sources, a scratch
   file including a header of its own folder must compile, and one including a
   header of any folder above must fail on that include.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

build_dir, source_dir, layers = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3:]
src = os.path.join(source_dir, "src")
roots = os.path.realpath(os.path.join(build_dir, "layers"))
failures = []


def include_dirs(args):
    dirs = []
    for i, a in enumerate(args):
        if a in ("-I", "-isystem", "-iquote"):
            dirs.append(args[i + 1])
        elif a.startswith("-I"):
            dirs.append(a[2:])
        elif a.startswith("-isystem") and len(a) > len("-isystem"):
            dirs.append(a[len("-isystem"):])
    return [os.path.realpath(d) for d in dirs]


def header_of(folder):
    for name in sorted(os.listdir(os.path.join(src, folder))):
        if name.endswith(".h"):
            return f"{folder}/{name}"
    return None


with open(os.path.join(build_dir, "compile_commands.json")) as f:
    entries = json.load(f)

command_of = {}
for e in entries:
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    if not path.startswith(src + os.sep):
        continue
    layer = os.path.relpath(path, src).split(os.sep)[0]
    if layer not in layers or path.endswith("/main.cpp"):
        continue
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    own_root = os.path.join(roots, layer)
    for d in include_dirs(args):
        if d == own_root:
            continue
        if d == src or d.startswith(src + os.sep) or d == source_dir or d.startswith(roots + os.sep):
            failures.append(f"{path}: compiled with the include folder {d}")
    if own_root not in include_dirs(args):
        failures.append(f"{path}: compiled without its include root {own_root}")
    command_of.setdefault(layer, (e["directory"], args, path))

with tempfile.TemporaryDirectory() as scratch_dir:
    for index, layer in enumerate(layers):
        if layer not in command_of:
            continue
        directory, args, source = command_of[layer]
        for target_index, folder in enumerate(layers):
            if target_index < index:
                continue  # the folders below: their own layers' checks show them compiling
            header = header_of(folder)
            if header is None:
                continue
            scratch = os.path.join(scratch_dir, f"{layer}_includes_{folder}.cpp")
            with open(scratch, "w") as f:
                f.write(f'#include "{header}"\n')
            command = []
            skip = False
            for a in args:
                if skip:
                    skip = False
                    continue
                if a in ("-o", "-MF", "-MT"):
                    skip = True
                    continue
                if a in ("-c", "-MD") or os.path.realpath(os.path.join(directory, a)) == source:
                    continue
                command.append(a)
            command += ["-fsyntax-only", scratch]
            run = subprocess.run(command, cwd=directory, capture_output=True, text=True)
            upward = target_index > index
            if upward:
                if run.returncode == 0:
                    failures.append(f"{layer} can include {header} from {folder}, a folder above it")
                elif header not in run.stderr:
                    failures.append(f"{layer} including {header} failed for another reason:\n{run.stderr}")
            elif run.returncode != 0:
                failures.append(f"{layer} cannot include {header}:\n{run.stderr}")

if not command_of:
    failures.append("no source of src/ found in compile_commands.json")
for line in failures:
    print(line)
sys.exit(1 if failures else 0)
