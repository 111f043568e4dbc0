#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Max package zip against the host's package guide: one folder morvane~/ with the
two Windows files (no debug data, no symbol table), the universal macOS bundle (sealed, its seal
intact after zipping: every file in it; no debug data), the help patch, the reference page,
the launch patch in extras/ that package-info.json's homepatcher names, license.txt (MIT), the
notice of the winpthreads in the Windows files (its contents: check_winpthreads_notice.py), a
short readme, a 500 x 500 icon.png, and package-info.json naming the platforms as the guide
spells them and the licence; and nothing else (no picture or file that nothing in the package
uses).

usage: check_host_package.py ZIP VERSION
"""
import json
import pathlib
import struct
import subprocess
import sys
import tempfile
import zipfile

here = pathlib.Path(__file__).parent
package, version = sys.argv[1], sys.argv[2]
ROOT = "morvane~/"
bundle = ROOT + "externals/morvane~.mxo/Contents/"
expected = {ROOT + name for name in (
    "externals/morvane~.mxe64", "externals/morvane~.mxe", "help/morvane~.maxhelp",
    "docs/morvane~.maxref.xml", "extras/morvane-overview.maxpat", "license.txt", "readme.txt",
    "icon.png", "package-info.json")} | {bundle + name for name in (
        "MacOS/morvane~", "Info.plist", "PkgInfo", "_CodeSignature/CodeResources")}
expected.add(ROOT + "winpthreads-notice.txt")  # for the winpthreads in the Windows files
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def pe_debug_data(data):
    """The names of a PE file's debug sections, and its COFF symbol count."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    symbol_table, symbols = struct.unpack_from("<II", data, pe + 12)
    table = pe + 24 + optional_size
    names = []
    for k in range(sections):
        raw = data[table + 40 * k:table + 40 * k + 8].rstrip(b"\0").decode("latin-1")
        if raw.startswith("/"):  # a long name, in the string table after the symbols
            offset = symbol_table + 18 * symbols + int(raw[1:])
            raw = data[offset:data.index(b"\0", offset)].decode("latin-1")
        names.append(raw)
    return [n for n in names if n.startswith((".debug", ".zdebug"))], symbols


def macho_debug_sections(data):
    """Segment and section names of each slice of a universal Mach-O file that hold debug data."""
    found = []
    for k in range(struct.unpack_from(">I", data, 4)[0]):
        offset = struct.unpack_from(">iiIII", data, 8 + 20 * k)[2]
        commands, at = struct.unpack_from("<I", data, offset + 16)[0], offset + 32
        for _ in range(commands):
            command, size = struct.unpack_from("<II", data, at)
            if command == 0x19:  # LC_SEGMENT_64
                segment = data[at + 8:at + 24].rstrip(b"\0").decode()
                sections = struct.unpack_from("<I", data, at + 64)[0]
                for s in range(sections):
                    name = data[at + 72 + 80 * s:at + 88 + 80 * s].rstrip(b"\0").decode()
                    if segment == "__DWARF" or name.startswith("__debug"):
                        found.append(f"{segment},{name}")
            at += size
    return found


with zipfile.ZipFile(package) as archive, tempfile.TemporaryDirectory() as scratch:
    names = {n for n in archive.namelist() if not n.endswith("/")}
    check(not (expected - names), f"the package lacks {sorted(expected - names)}")
    check(not (names - expected), f"the package holds what nothing uses: {sorted(names - expected)}")
    info = json.loads(archive.read(ROOT + "package-info.json"))
    check(info.get("version") == version, f"package-info.json gives version {info.get('version')}")
    check(info.get("name") == "morvane~", "package-info.json: the name is not the folder's")
    check(info.get("license") == "MIT", "package-info.json: no licence MIT")
    platforms = {system: sorted(entry["platform"]) for system, entry in info["os"].items()}
    check(platforms == {"macintosh": ["aarch64", "x64"], "windows": ["ia32", "x64"]},
          f"package-info.json names the platforms {platforms}, not the guide's x64, aarch64 and ia32")
    check(ROOT + "extras/" + info.get("homepatcher", "") in names,
          f"the homepatcher {info.get('homepatcher')!r} is not in extras/")
    check(archive.read(ROOT + "license.txt").startswith(b"MIT License"),
          "license.txt is not the MIT licence")
    icon = archive.read(ROOT + "icon.png")
    check(icon[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", icon[16:24]) == (500, 500),
          "icon.png is not a 500 x 500 PNG")
    for name in ("externals/morvane~.mxe64", "externals/morvane~.mxe"):
        debug, symbols = pe_debug_data(archive.read(ROOT + name))
        check(not debug and symbols == 0,
              f"{name} carries debug data {debug} or {symbols} symbols: it is not stripped")
    binary_bytes = archive.read(bundle + "MacOS/morvane~")
    check(not macho_debug_sections(binary_bytes),
          f"the bundle carries debug data: {macho_debug_sections(binary_bytes)}")
    # The whole bundle, as a user unpacks it: its seal covers every file in it.
    archive.extractall(scratch, [n for n in archive.namelist() if n.startswith(bundle)])
    unzipped = pathlib.Path(scratch, ROOT, "externals", "morvane~.mxo")
    result = subprocess.run([sys.executable, str(here / "check_code_signature.py"), "--bundle",
                             str(unzipped), "x86_64", "arm64"], capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    check(result.returncode == 0, "the bundle in the package is not the sealed universal bundle")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
if failures:
    sys.exit(1)
print(f"{package}: as the host's package guide lays it out: externals (stripped, signed), help, "
      f"reference, launch patch, licence, readme, icon, package-info.json")
