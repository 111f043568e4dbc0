#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints one line per skipped test of a ctest run, with the reason the test gave.

usage: skipped_tests.py BUILD_DIR LABEL

Reads BUILD_DIR/test-results.xml, the JUnit file the test presets write. The reason is the
test's own line that says "skipped: ..." (the checks that skip themselves), or the message
after GoogleTest's "Skipped".
"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

build, label = sys.argv[1], sys.argv[2]
results = pathlib.Path(build) / "test-results.xml"
if not results.exists():
    sys.exit(0)
for case in ElementTree.parse(results).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    output = case.findtext("system-out") or ""
    lines = [line.strip() for line in output.splitlines()]
    reason = next((line.split("skipped:", 1)[1].strip() for line in lines if "skipped:" in line),
                  None)
    for k, line in enumerate(lines):
        if reason is None and line.endswith(": Skipped") and k + 1 < len(lines):
            reason = lines[k + 1]
    print(f"skipped ({label}): {case.get('name')}: {reason or 'no reason given'}")
