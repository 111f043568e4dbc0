#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The version at the top of CHANGELOG.md is the project's (CMakeLists.txt) and the Debian
changelog's, so that a release cannot ship with a changelog that stops at the one before; and
its date is the Debian entry's (the date the Pd help's META gives as RELEASE_DATE).

usage: check_versions.py SOURCE_DIR

CHANGELOG.md's top version is its first "## [X.Y.Z]" heading ("## [Unreleased]" above it is
allowed); the Debian changelog's is the upstream part of its first entry's version.
"""
import email.utils
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1]).resolve()


def first(pattern, path):
    found = re.search(pattern, (source / path).read_text(), re.M)
    return found.group(1) if found else None


versions = {
    "CMakeLists.txt (project)": first(r"^project\(morvane VERSION ([0-9.]+)", "CMakeLists.txt"),
    "CHANGELOG.md (top version)": first(r"^## \[([0-9][^\]]*)\]", "CHANGELOG.md"),
    "host/debian/changelog (first entry)": first(r"^morvane \(([0-9.]+)(?:-[^)]*)?\)",
                                                 "host/debian/changelog"),
}
for where, version in versions.items():
    print(f"{where}: {version or 'NONE'}")
missing = [where for where, version in versions.items() if version is None]
if missing:
    sys.exit(f"no version found in {', '.join(missing)}")
if len(set(versions.values())) != 1:
    sys.exit("the versions differ: " + ", ".join(f"{w} {v}" for w, v in versions.items()))
print(f"every one is {versions['CMakeLists.txt (project)']}")

changelog_date = first(r"^## \[[0-9][^\]]*\] - ([0-9]{4}-[0-9]{2}-[0-9]{2})$", "CHANGELOG.md")
debian_stamp = first(r"^ -- .*>  (.+)$", "host/debian/changelog")
debian_date = email.utils.parsedate_to_datetime(debian_stamp).date().isoformat() if debian_stamp else None
print(f"CHANGELOG.md date: {changelog_date or 'NONE'}; host/debian/changelog date: {debian_date or 'NONE'}")
if changelog_date is None or changelog_date != debian_date:
    sys.exit("CHANGELOG.md's top version is not dated as the Debian changelog's entry")
print(f"both dated {debian_date}")
