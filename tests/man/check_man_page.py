#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""morvane-render's manual page says what its --help says, and is a clean page.

usage: check_man_page.py PROGRAM MAN_PAGE CHANGELOG

The page is rendered with man-db's man (plain text, no hyphenation, no justification, lines
wide enough that no paragraph wraps), and every line of the help, read as words, is a run of
words of the page, each after the one before: every option with its whole description (its
continuation lines too), every heading and every paragraph, in the order of the help. Words
are compared without case and without a colon at their end (a heading "Output:" is the
subsection "Output", "Exit status:" the section EXIT STATUS). Each option's term starts a line
of its own (an indented tag), and no option name in the page's source has a plain "-" (a hyphen,
where \\- is the minus sign that copies as typed). The page's header names the section, its
footer the program's version (--version) and the date of the Debian changelog's first entry;
NAME, SYNOPSIS, DESCRIPTION, OPTIONS and SEE ALSO are there. man --warnings (groff's warnings,
as lintian runs it) reports nothing, and lexgrog reads the NAME line as "morvane-render - ...".
Without man-db it is skipped.
"""
import email.utils
import os
import re
import shutil
import subprocess
import sys

program, page, changelog = sys.argv[1:4]
TIMEOUT = 120
failures = []


def run(command, env=None):
    """COMMAND's result; a program that does not answer in TIMEOUT seconds fails the test."""
    try:
        return subprocess.run(command, capture_output=True, text=True, env=env, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        sys.exit(f"FAIL: {' '.join(command)} did not answer in {TIMEOUT} s")


def man_environment(**settings):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("MAN", "GROFF", "LC_", "LANG"))}
    env.update(settings)
    return env


if not shutil.which("man") or not shutil.which("lexgrog"):
    print("skipped: man-db (man, lexgrog) is not installed (Debian: man-db)")
    sys.exit(0)

help_text = run([program, "--help"]).stdout
version_text = run([program, "--version"]).stdout.strip()
version_line, _, copyright_text = version_text.partition("\n")
version = version_line.split()[-1]
rendered = run(["man", "--nj", "--nh", "-l", page],
               man_environment(LC_ALL="C", MANWIDTH="3000", PAGER="cat"))
if rendered.returncode != 0 or not rendered.stdout.strip():
    sys.exit(f"FAIL: man -l {page} rendered nothing: {rendered.stderr}")
text = rendered.stdout
lines = text.splitlines()


def words(line):
    return [w.casefold().removesuffix(":") for w in line.split()]


# Every line of the help, in order, as a run of words of the page.
page_words = words(text)
position = 0
for line in help_text.splitlines():
    wanted = words(re.sub(r"^usage:\s*", "", line))
    if not wanted:
        continue
    found = next((i for i in range(position, len(page_words) - len(wanted) + 1)
                  if page_words[i:i + len(wanted)] == wanted), None)
    if found is None:
        earlier = any(page_words[i:i + len(wanted)] == wanted for i in range(position))
        failures.append(f"the help's line {line.strip()!r} is not in the page"
                        + (" after the line before it (it is earlier)" if earlier else ""))
    else:
        position = found + len(wanted)
print(f"the page holds the help's {sum(1 for l in help_text.splitlines() if l.strip())} lines "
      "in order" if not failures else "the page does not hold the help")

# The copyright and licence --version gives, under COPYRIGHT.
after_copyright = text.partition("\nCOPYRIGHT\n")[2]
if copyright_text and words(copyright_text) != words(after_copyright)[:len(words(copyright_text))]:
    failures.append(f"the page has no COPYRIGHT section holding --version's {copyright_text!r}")

# Each option's term begins a line of the page (its tag).
terms = [m.group(1) for m in re.finditer(r"^ {1,8}(-\S+(?: \S+)*?)(?:  |$)", help_text, re.M)]
stripped = [l.strip() for l in lines]
for term in terms:
    if not any(l.startswith(term) for l in stripped):
        failures.append(f"the option {term!r} has no tag line of its own")
print(f"{len(terms)} options, each a tag line")

# Option names in the source: minus signs, not hyphens.
source = open(page, encoding="utf-8").read()
for number, line in enumerate(source.splitlines(), 1):
    if line.startswith(".\\\""):
        continue
    for hyphen in re.finditer(r"(?:^|[\s(\"]|\\f[BIR])(-+[A-Za-z])", line):
        failures.append(f"{page}:{number}: {hyphen.group(1)!r} has a hyphen, not \\-: {line}")

# Header, footer and sections.
trailer = re.search(r"^ -- .*>  (.+)$", open(changelog).read(), re.M)
date = email.utils.parsedate_to_datetime(trailer.group(1)).date().isoformat()
content = [l for l in lines if l.strip()]
if not re.match(r"^MORVANE-RENDER\(1\)\s", content[0]):
    failures.append(f"the header is {content[0]!r}, not MORVANE-RENDER(1)")
footer = content[-1].split()
if footer[:2] != ["morvane", version] or date not in footer:
    failures.append(f"the footer is {content[-1]!r}, not morvane {version} dated {date}")
sections = [l for l in lines if re.match(r"^[A-Z][A-Z ]+$", l)]
for section in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "SEE ALSO"]:
    if section not in sections:
        failures.append(f"no section {section} (sections: {', '.join(sections)})")
print(f"header, footer (morvane {version}, {date}) and sections: {', '.join(sections)}")

# groff's warnings, as lintian asks for them, and the whatis entry.
warnings = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
               man_environment(LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80"))
if warnings.returncode != 0 or warnings.stderr.strip():
    failures.append(f"man --warnings: {warnings.stderr.strip() or warnings.returncode}")
whatis = run(["lexgrog", page])
if whatis.returncode != 0 or not re.search(r': "morvane-render - \S', whatis.stdout):
    failures.append(f"lexgrog: {whatis.stdout.strip()} {whatis.stderr.strip()}")
print(f"man --warnings: none; lexgrog: {whatis.stdout.strip()}")

for failure in failures:
    print(f"FAIL: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
