#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The README links to the pages of docs/ for details and repeats none of them: a detail is
written once, in its page, so that the two cannot come to say different things.

usage: check_readme_repeats.py SOURCE_DIR

The README repeats a page where
- a run of RUN words of its prose (headings, paragraphs, list items and table rows, without
  the links' targets and the code spans' backquotes) is also a page's,
- a row of one of its tables is also a page's (the Max table, for one, is only in
  docs/building.md), or
- a command of its code blocks (of four words or more) is also in a page's code blocks.
"""
import pathlib
import re
import sys

RUN = 10
source = pathlib.Path(sys.argv[1]).resolve()
readme = (source / "README.md").read_text()
pages = {p.relative_to(source): p.read_text() for p in sorted((source / "docs").glob("*.md"))}


def code_lines(text):
    lines = set()
    for block in re.findall(r"```[a-z]*\n(.*?)```", text, re.S):
        for line in block.splitlines():
            line = " ".join(re.sub(r"\s+#\s.*$", "", line).split())
            if len(line.split()) >= 4:
                lines.add(line)
    return lines


def table_rows(text):
    rows = set()
    for line in re.sub(r"```.*?```", "", text, flags=re.S).splitlines():
        cells = [" ".join(c.split()) for c in line.strip().strip("|").split("|")]
        if line.lstrip().startswith("|") and not all(re.fullmatch(r":?-+:?", c) for c in cells):
            rows.add(tuple(cells))
    return rows


def words(text):
    prose = re.sub(r"```.*?```", " ", text, flags=re.S)
    prose = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", prose)  # a link's words, not its target
    prose = re.sub(r"[`*|#>]", " ", prose)
    return re.findall(r"[\w~./+-]+", prose.lower())


def runs(sequence):
    return {tuple(sequence[i:i + RUN]): i for i in range(len(sequence) - RUN + 1)}


failures = []
readme_words = words(readme)
readme_runs = runs(readme_words)
for name, text in pages.items():
    shared = sorted(readme_runs[r] for r in runs(words(text)).keys() & readme_runs.keys())
    # One line per stretch of the README that the page repeats, not per run of words.
    start = None
    for k, at in enumerate(shared):
        if start is None:
            start = at
        if k + 1 == len(shared) or shared[k + 1] > at + 1:
            failures.append(f"the README repeats {name}: "
                            f"\"{' '.join(readme_words[start:at + RUN])}\"")
            start = None
    for row in sorted(table_rows(readme) & table_rows(text)):
        failures.append(f"the README repeats a row of {name}'s tables: | {' | '.join(row)} |")
    for line in sorted(code_lines(readme) & code_lines(text)):
        failures.append(f"the README repeats a command of {name}: {line}")

for failure in failures:
    print("FAIL: " + failure)
if failures:
    sys.exit(f"{len(failures)} repeat(s): the README links to the page, the page holds the detail")
print(f"the README repeats none of {len(pages)} pages (no run of {RUN} words, table row or "
      "command in common)")
