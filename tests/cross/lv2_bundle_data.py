#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a cross-built LV2 bundle folder's data files against the Linux build's bundle: the
library BINARY is in the folder; the manifest names it as every plug-in's lv2:binary and names
no other platform's library; every file the manifest sends a host to (rdfs:seeAlso) is there;
the folder holds the same .ttl files as the Linux bundle, each the same bytes, the manifest
the same but for the library's name.

usage: lv2_bundle_data.py BUNDLE BINARY LINUX_BUNDLE
"""
import pathlib
import re
import sys

LIBRARIES = ("morvane.so", "morvane.dll", "morvane.dylib")


def problems(bundle, binary, linux_bundle):
    """The findings for the folder bundle, one a line."""
    bundle, linux_bundle = pathlib.Path(bundle), pathlib.Path(linux_bundle)
    found = []
    if not (bundle / binary).is_file():
        found.append(f"no {binary} in {bundle.name}/")
    manifest_path = bundle / "manifest.ttl"
    if not manifest_path.is_file():
        return found + [f"no manifest.ttl in {bundle.name}/"]
    manifest = manifest_path.read_text()
    binaries = re.findall(r"lv2:binary\s+<([^>]*)>", manifest)
    if len(binaries) < 2 or set(binaries) != {binary}:
        found.append(f"the manifest's lv2:binary names {binaries}, not {binary} for both plug-ins")
    for ttl in sorted(bundle.glob("*.ttl")):
        others = [name for name in LIBRARIES if name != binary and name in ttl.read_text()]
        if others:
            found.append(f"{ttl.name} names {', '.join(others)}, another platform's library")
    for name in sorted(set(re.findall(r"rdfs:seeAlso\s+<([^>]*)>", manifest))):
        if not (bundle / name).is_file():
            found.append(f"the manifest sends hosts to {name}, which is not in {bundle.name}/")
    linux_files = sorted(p.name for p in linux_bundle.glob("*.ttl"))
    files = sorted(p.name for p in bundle.glob("*.ttl"))
    if files != linux_files:
        found.append(f"data files {files}, not the Linux bundle's {linux_files}")
    linux_binary = next((n for n in LIBRARIES if (linux_bundle / n).is_file()), "morvane.so")
    for name in sorted(set(files) & set(linux_files)):
        expected = (linux_bundle / name).read_text()
        if name == "manifest.ttl":
            expected = expected.replace(linux_binary, binary)
        if (bundle / name).read_text() != expected:
            found.append(f"{name} differs from the Linux bundle's"
                         + (f" (beyond {linux_binary} named {binary})" if name == "manifest.ttl"
                            else ""))
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    found = problems(*sys.argv[1:])
    for finding in found:
        print("FAIL:", finding, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
