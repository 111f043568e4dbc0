#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds package-info.json to the host's own package-info.json, as the host's published facts
list it (package-info.txt): every key the host's file has, with the JSON type of its value
there; the platform names of each system as the host spells them; and the macOS minimum,
os.macintosh.min_version, written as the host writes it ("10.11.x") for the system that the
macOS x86-64 slice is built for (the deployment target cmake/CrossPlugins.cmake sets).

usage: check_package_info.py PACKAGE_INFO_JSON HOST_PACKAGE_INFO_TXT CROSS_PLUGINS_CMAKE
"""
import json
import re
import sys

# The JSON types as package-info.txt names them, and the Python types json gives for them.
JSON_TYPES = {"string": str, "number": (int, float), "object": dict, "array": list,
              "boolean": bool}


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    info_path, facts_path, cmake_path = sys.argv[1:4]
    # The file is the template CMake configures; the version placeholder is inside a string.
    with open(info_path, encoding="utf-8") as f:
        info = json.load(f)
    keys, platforms = {}, {}
    with open(facts_path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words[:1] == ["key"] and len(words) == 3:
                keys[words[1]] = words[2]
            elif words[:1] == ["platform"] and len(words) >= 3:
                platforms.setdefault(words[1], []).append(words[2])
    failures = []
    if not keys or not platforms:
        failures.append(f"{facts_path}: no keys or no platforms read")
    for key, kind in keys.items():
        if key not in info:
            failures.append(f"no key {key!r} (the host's file has it, a {kind})")
        elif kind not in JSON_TYPES:
            failures.append(f"{facts_path}: the key {key!r} has a type {kind!r} this check "
                            f"does not know")
        elif not isinstance(info[key], JSON_TYPES[kind]) or (
                kind == "number" and isinstance(info[key], bool)):
            failures.append(f"{key!r} is {info[key]!r}, not a {kind} as in the host's file")
    systems = info.get("os") if isinstance(info.get("os"), dict) else {}
    for system, names in platforms.items():
        given = systems.get(system, {}).get("platform")
        if sorted(given or []) != sorted(names):
            failures.append(f"os.{system}.platform is {given!r}, not the host's {sorted(names)}")

    # The macOS minimum: "major.minor.x" of the x86-64 slice's deployment target.
    with open(cmake_path, encoding="utf-8") as f:
        target = re.search(r"^set\(mac_min_x86_64 ([0-9.]+)\)", f.read(), re.M)
    if target is None:
        failures.append(f"{cmake_path}: no set(mac_min_x86_64 ...), the x86-64 deployment target")
    else:
        major_minor = ".".join((target.group(1).split(".") + ["0"])[:2])
        wanted = major_minor + ".x"
        given = systems.get("macintosh", {}).get("min_version")
        if given != wanted:
            failures.append(f"os.macintosh.min_version is {given!r}, not {wanted!r} (the "
                            f"host writes \"x.y.x\"; the x86-64 slice is built for macOS "
                            f"{target.group(1)})")
    for failure in failures:
        print(f"FAIL: {info_path}: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"{info_path}: the host's keys {', '.join(keys)} with their types, the platforms "
          f"{platforms}, macOS {systems['macintosh']['min_version']}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
