#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every path under build/release/ that the README or a page of docs/ names (in code, as a
reader copies it) is there after the build, so that no page sends a reader to a folder where
the file is not.

usage: check_built_paths.py SOURCE_DIR BUILD_DIR --have=PART,PART,...

BUILD_DIR stands for build/release. In a name, VERSION stands for the project's version and
PLATFORM, ARCH and "..." for any part. A path of a part that this build leaves out (PARTS; the
build names the parts it has with --have) is skipped, and so is one that a later step makes,
not the build (MADE_LATER), where that step has not run; each with a line saying so.
"""
import glob
import pathlib
import re
import sys

source, build = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
have = {part for a in sys.argv[3:] if a.startswith("--have=") for part in a[7:].split(",") if part}
PAGES = [source / "README.md", *sorted((source / "docs").glob("*.md"))]
PREFIX = "build/release/"
# Paths that exist only after a step other than the build, and the step.
MADE_LATER = {
    "build/release/demo/": "tools/build-all (it renders the demo)",
    "build/release/morvane_VERSION_ARCH.deb": "cpack -G DEB in the build tree",
    "build/release/tests/web/browser/": "the test web_browser (its screenshots)",
    "build/release/steady/": "tools/test-all --steady (each round's results)",
}
# The paths that only a build with a part has (the first prefix that fits); any other path
# every build has.
PARTS = [
    ("build/release/bin/engine_bench", "benchmarks"),
    ("build/release/bin/morvane-math-errors", "math-errors"),
    ("build/release/bin/morvane-render", "render"),
    ("build/release/cross/", "cross"),
    ("build/release/package/", "cross"),
    ("build/release/deken/", "cross"),
    ("build/release/morvane~-VERSION.zip", "cross"),
    ("build/release/morvane-supercollider-VERSION-macos", "cross"),
    ("build/release/morvane-supercollider-VERSION-linux", "sc"),
    ("build/release/morvane-lv2-VERSION-macos", "cross"),
    ("build/release/morvane-lv2-VERSION-linux", "lv2"),
    ("build/release/lv2/", "lv2"),
    ("build/release/sc", "sc"),
    ("build/release/pd", "pd"),
    ("build/release/web", "web"),
    ("build/release/morvane-worklet-", "npm"),
]
version = re.search(r"project\(morvane VERSION ([\d.]+)",
                    (source / "CMakeLists.txt").read_text()).group(1)
failures = []


def paths_named(text):
    """The build/release/ paths of a page's code: its code spans and its code blocks."""
    code = re.findall(r"```[a-z]*\n(.*?)```", text, re.S)
    code += re.findall(r"`([^`\n]+)`", re.sub(r"```.*?```", "", text, flags=re.S))
    for piece in code:
        for word in piece.split():
            start = word.find(PREFIX)
            if start < 0:
                continue
            # A word may carry a variable before it (R=...) or a shell's punctuation after it.
            yield word[start:].rstrip(".,;:")


def pattern_of(path):
    path = glob.escape(path.replace("VERSION", "\0V"))
    for placeholder in ("PLATFORM", "ARCH", "..."):
        path = path.replace(placeholder, "*")
    return path.replace("\0V", version)


checked = set()
for page in PAGES:
    for path in paths_named(page.read_text()):
        if (page, path) in checked:
            continue
        checked.add((page, path))
        where = str(build) + "/" + pattern_of(path)[len(PREFIX):]
        found = glob.glob(where.rstrip("/"))
        name = page.relative_to(source)
        part = next((part for prefix, part in PARTS if path.startswith(prefix)), None)
        if part is not None and part not in have:
            print(f"skipped: {name}: {path}: this build has no {part}")
        elif not found and path in MADE_LATER:
            print(f"skipped: {name}: {path}: made by {MADE_LATER[path]}, not run in this build")
        elif not found:
            print(f"FAIL: {name}: {path}: there is no such file in the release build")
            failures.append(f"{name} names {path}, which the release build does not have")
        elif path.endswith("/") and not pathlib.Path(found[0]).is_dir():
            print(f"FAIL: {name}: {path}: not a folder")
            failures.append(f"{name} names the folder {path}, which is a file")
        else:
            print(f"ok: {name}: {path}")

if not checked:
    failures.append("no page names a path under build/release/: is this the right checkout?")
if failures:
    sys.exit("\n".join(failures))
print(f"every path of this build that the pages name is there ({len(checked)} names)")
