#!/usr/bin/env python3
"""Prints one line per skipped test of a ctest run, with the reason the test gave.

usage: skipped_tests.py BUILD_DIR LABEL

Reads BUILD_DIR/Testing/Temporary/LastTest.log. The reason is the test's own line that says
"skipped: ..." (the checks that skip themselves), or the message after GoogleTest's "Skipped".
"""
import pathlib
import re
import sys

build, label = sys.argv[1], sys.argv[2]
log = pathlib.Path(build) / "Testing" / "Temporary" / "LastTest.log"
if not log.exists():
    sys.exit(0)
text = log.read_text(errors="replace")
starts = list(re.finditer(r"^\d+/\d+ Testing: (.+)$", text, re.M))
for k, start in enumerate(starts):
    block = text[start.start():starts[k + 1].start() if k + 1 < len(starts) else len(text)]
    output = block.split("Output:", 1)[-1].split("<end of output>", 1)[0]
    after = block.split("<end of output>", 1)[-1]
    if "Skip regular expression found" not in after and "SKIP_RETURN_CODE" not in after and \
            "Test Skipped" not in after:
        continue
    lines = [line.strip() for line in output.splitlines()]
    reason = next((line.split("skipped:", 1)[1].strip() for line in lines if "skipped:" in line),
                  None)
    for j, line in enumerate(lines):
        if reason is None and line.endswith(": Skipped") and j + 1 < len(lines):
            reason = lines[j + 1]
    print(f"skipped ({label}): {start.group(1)}: {reason or 'no reason given'}")
