#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tools/playground's command line as its user meets it: --help names tools/playground and
only the options it takes, and what it does not take is refused before anything is served.

usage: check_playground_help.py SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys

source = pathlib.Path(sys.argv[1]).resolve()
playground = source / "tools" / "playground"
failures = []


def run(arguments):
    try:
        return subprocess.run([str(playground), *arguments], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        failures.append(f"tools/playground {' '.join(arguments)} did not end within 60 s")
        return None


help_run = run(["--help"])
if help_run is not None:
    text = help_run.stdout
    usage = text.splitlines()[0] if text else ""
    options = set(re.findall(r"^\s+(--?[a-z-]+)", text, re.M))
    # (what, holds): one row per promise of the help screen.
    for what, holds in (
            ("exits 0", help_run.returncode == 0),
            ("its usage names tools/playground", usage.startswith("usage: tools/playground ")),
            ("it names no other program", "serve.py" not in text and "playground.py" not in text),
            ("it asks for no argument (the page's folder is the build's)",
             re.search(r"\b(folder|FOLDER)\b", usage) is None and usage.rstrip().endswith("]")),
            ("its options are -h, --port and --host", options == {"-h", "--port", "--host"}),
            ("--port takes N", "--port N" in text),
            ("--host takes ADDRESS", "--host ADDRESS" in text)):
        print(f"{'ok' if holds else 'FAIL'}: --help {what}")
        if not holds:
            failures.append(f"--help {what}:\n{text}{help_run.stderr}")

# Arguments it does not take: refused (exit 2, with the usage), never served.
for arguments in (["build/release/web"], ["--folder", "x"], ["--port"], ["--port", "eighty"]):
    result = run(arguments)
    if result is None:
        continue
    holds = result.returncode == 2 and "usage: tools/playground" in result.stderr
    print(f"{'ok' if holds else 'FAIL'}: tools/playground {' '.join(arguments)} is refused")
    if not holds:
        failures.append(f"tools/playground {' '.join(arguments)} exited {result.returncode}:\n"
                        f"{result.stdout}{result.stderr}")

if failures:
    sys.exit("\n".join(failures))
