#!/usr/bin/env python3
"""Checks what CTest will give each test of a build folder: a time limit, and
for the tests of the window test programs their whole environment. Prints
each test that lacks them and fails when there is one.

usage: check_test_properties.py CTEST BUILD_DIR TIMEOUT WINDOW_PROGRAMS WINDOW_ENV...
WINDOW_PROGRAMS is a comma-separated list of program names; each WINDOW_ENV is
one NAME=VALUE."""
import json
import os
import subprocess
import sys


def main():
    ctest, build, timeout, programs = sys.argv[1:5]
    window_env = sys.argv[5:]
    window_programs = set(programs.split(","))
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    bad = []
    seen_window = 0
    for t in tests:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        program = os.path.basename(t.get("command", [""])[0])
        env = props.get("ENVIRONMENT", [])
        if props.get("TIMEOUT") != float(timeout):
            bad.append(f"{t['name']}: time limit {props.get('TIMEOUT')}, not {timeout}")
        # Each entry is one variable: a word on its own is a property name
        # taken for the value.
        for entry in env:
            if "=" not in entry:
                bad.append(f"{t['name']}: environment entry {entry!r} sets no variable")
        if program in window_programs:
            seen_window += 1
            if env != window_env:
                bad.append(f"{t['name']}: environment {env}, not {window_env}")
    if not seen_window:
        bad.append(f"no test of the window test programs ({programs}) is listed")
    for line in bad:
        print(line)
    print(f"{len(tests)} tests, {seen_window} of them window tests, {len(bad)} faults")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
