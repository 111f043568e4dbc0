#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the Max versions that package-info.json declares (max_version_min, max_version_max) to
the versions the documents promise.

Each document is read for every "Max N" it names ("Max 7, 8 and 9", "Max 8.1.11 and later",
"Documents/Max 9/Packages", ...). In every document the lowest Max named must be
max_version_min; the highest must be max_version_max's (its major version), or, where the json
says "none" (no upper bound), the same in every document. A document that tells where to put
the package must name the Packages folder of every major version from the lowest to the
highest, and no other. Both keys must be strings, as in the host's own package-info.json.

usage: check_max_versions.py PACKAGE_INFO_JSON DOCUMENT... [--others DOCUMENT...]

Each DOCUMENT must name the Max versions; a document after --others is held to the same rules
where it names any Max version at all (a page about the other hosts need not).
"""
import json
import re
import sys

VERSION = r"\d+(?:\.\d+)*"
# "Max 7", "Max 7, 8 and 9", "Max 7, 8, 9", "Max 8 or 9": every version of the list.
MAX_LIST = re.compile(rf"\bMax ({VERSION}(?:(?:,? and |,? or |, ){VERSION})*)\b")
# "Documents/Max 9/Packages", the Packages folder of one major version.
PACKAGES_FOLDER = re.compile(r"\bMax (\d+)[/\\]Packages\b")


def as_tuple(text):
    """"7.0" -> (7,); "8.1.11" -> (8, 1, 11): trailing zeros dropped, so 7 and 7.0 compare equal."""
    parts = [int(p) for p in text.split(".")]
    while len(parts) > 1 and parts[-1] == 0:
        parts.pop()
    return tuple(parts)


def shown(version):
    return ".".join(str(p) for p in version)


def promised(text):
    """The Max versions a document names, and the major versions of its Packages folders."""
    text = " ".join(text.split())  # a list may run over a line break
    versions = [as_tuple(v) for found in MAX_LIST.finditer(text)
                for v in re.findall(VERSION, found.group(1))]
    folders = {int(n) for n in PACKAGES_FOLDER.findall(text)}
    return versions, folders


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    info_path, documents = sys.argv[1], sys.argv[2:]
    others = []
    if "--others" in documents:
        at = documents.index("--others")
        documents, others = documents[:at], documents[at + 1:]
    with open(info_path) as f:
        info = json.load(f)
    failures = []
    for key in ("max_version_min", "max_version_max"):
        if not isinstance(info.get(key), str):
            failures.append(f"{info_path}: {key} is {info.get(key)!r}, not a string")
    if failures:
        print("\n".join("FAIL: " + f for f in failures), file=sys.stderr)
        return 1
    lowest = as_tuple(info["max_version_min"])
    highest = None if info["max_version_max"] == "none" else as_tuple(info["max_version_max"])
    print(f"{info_path}: Max {shown(lowest)} to "
          f"{'any later Max' if highest is None else 'Max ' + shown(highest)}")

    newest = {}  # document -> the highest major version it names
    for path in documents + [o for o in others if o not in documents]:
        with open(path) as f:
            versions, folders = promised(f.read())
        if not versions:
            if path not in others:
                failures.append(f"{path}: names no Max version")
            continue
        if min(versions) != lowest:
            failures.append(f"{path}: the lowest Max it names is {shown(min(versions))}, but "
                            f"package-info.json's max_version_min is {info['max_version_min']}")
        top = max(v[0] for v in versions)
        newest[path] = top
        if highest is not None and top != highest[0]:
            failures.append(f"{path}: the highest Max it names is {top}, but package-info.json's "
                            f"max_version_max is {info['max_version_max']}")
        if folders and folders != set(range(lowest[0], top + 1)):
            failures.append(f"{path}: Packages folders for Max {sorted(folders)}, not for every "
                            f"Max from {lowest[0]} to {top}")
        print(f"{path}: Max {shown(min(versions))} to {top}"
              + (f"; Packages folders of Max {', '.join(map(str, sorted(folders)))}"
                 if folders else ""))
    if len(set(newest.values())) > 1:
        failures.append(f"the documents name different newest Max versions: {newest}")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
