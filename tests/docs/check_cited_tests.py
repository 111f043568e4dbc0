#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every test a page cites as holding a promise is a registered test, so that a promise cannot
point at a test that does not exist (or no longer does).

usage: check_cited_tests.py SOURCE_DIR BUILD_DIR CTEST PAGE...

A page cites tests in sentences that say "held by" (any case): every name in backticks there,
outside parentheses, up to the sentence's end, is a test's name, and each such sentence names
one at least. A name is registered when `ctest -N` of the build lists it, or, for a test that
this build's configuration leaves out (the cross builds, the browser build), when the sources
register it: add_test(NAME ...) in a CMake file (a ${...} in the name matching any text, a name
that is only a variable matching none), or,
for PROGRAM.Suite.Case, a TEST(Suite, Case) in tests/ with a TEST_PREFIX "PROGRAM." in a CMake
file.
"""
import pathlib
import re
import subprocess
import sys

source = pathlib.Path(sys.argv[1]).resolve()
build = pathlib.Path(sys.argv[2]).resolve()
ctest = sys.argv[3]
pages = [pathlib.Path(p) for p in sys.argv[4:]]


def cited(page):
    """(sentence start line, [names]) for each sentence that says "held by"."""
    text = page.read_text()
    for found in re.finditer(r"held by\b", text, re.I):
        rest = text[found.end():]
        # The sentence ends at a full stop followed by a space or the end of the line (a dot
        # inside a test's name is followed by its next part).
        end = re.search(r"\.(\s|$)", rest)
        sentence = rest[: end.start() if end else len(rest)]
        without_notes = re.sub(r"\([^()]*\)", "", sentence)
        line = text.count("\n", 0, found.start()) + 1
        yield line, re.findall(r"`([^`]+)`", without_notes)


def registered_in_build():
    listing = subprocess.run([ctest, "--test-dir", str(build), "-N"], capture_output=True,
                             text=True, timeout=120)
    if listing.returncode != 0:
        sys.exit(f"ctest -N in {build} failed: {listing.stderr.strip()}")
    return set(re.findall(r"^\s*Test\s+#\d+: (\S+)", listing.stdout, re.M))


def cmake_files():
    for path in source.rglob("*"):
        if (path.name == "CMakeLists.txt" or path.suffix == ".cmake") and \
                "build" not in path.relative_to(source).parts[:1]:
            yield path


def registered_in_sources(name):
    cmake_text = "\n".join(p.read_text(errors="replace") for p in cmake_files())
    for declared in re.findall(r"add_(?:skippable_)?test\(\s*(?:NAME\s+)?([^\s)]+)", cmake_text):
        if not re.sub(r"\$\{[^}]*\}", "", declared):
            continue  # a name that is all variable (a helper's own add_test) names nothing
        pattern = "".join(".+" if part.startswith("${") else re.escape(part)
                          for part in re.split(r"(\$\{[^}]*\})", declared))
        if re.fullmatch(pattern, name):
            return True
    # PROGRAM.Suite.Case, PROGRAM.Instances/Suite.Case/Parameter for parameterised tests.
    gtest = re.fullmatch(r"([A-Za-z0-9_]+)\.(?:[A-Za-z0-9_]+/)?([A-Za-z0-9_]+)\."
                         r"([A-Za-z0-9_]+)(?:/[A-Za-z0-9_]+)?", name)
    if not gtest or f'TEST_PREFIX "{gtest.group(1)}."' not in cmake_text:
        return False
    declaration = re.compile(r"\bTEST(?:_F|_P)?\(\s*%s,\s*%s\s*\)" % (gtest.group(2), gtest.group(3)))
    return any(declaration.search(p.read_text(errors="replace"))
               for p in (source / "tests").rglob("*.cpp"))


in_build = registered_in_build()
problems = []
count = 0
for page in pages:
    for line, names in cited(page):
        if not names:
            problems.append(f"{page.name}:{line}: \"held by\" names no test")
        for name in names:
            count += 1
            if name in in_build:
                print(f"{page.name}:{line}: {name}: registered")
            elif registered_in_sources(name):
                print(f"{page.name}:{line}: {name}: registered by the sources (not in this build)")
            else:
                problems.append(f"{page.name}:{line}: {name}: no such test")
if count == 0:
    problems.append("no page cites a test")
for problem in problems:
    print(f"FAIL: {problem}", file=sys.stderr)
sys.exit(1 if problems else 0)
