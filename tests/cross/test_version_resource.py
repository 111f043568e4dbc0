#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Shows that check_version_resource.py catches what it is there to catch, on copies of built
Windows files (a PE32+ and a PE32 one, whose optional headers differ): each untouched copy
passes, alone and in a zip; the resource directory emptied or moved out of .rsrc, no RT_VERSION
resource, a damaged VS_FIXEDFILEINFO signature, a file or product version that is not the
project's, a file type that is not a DLL, a block that overruns the resource, each required
string missing, a version string or the licence changed, a translation that does not name the
string table, the file under another name, another version or copyright line expected, a
damaged file in a zip and a zip with no Windows file each fail with a message saying which.

usage: test_version_resource.py VERSION LICENSE FILE...
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile
import zipfile

checker = pathlib.Path(__file__).with_name("check_version_resource.py")
version, licence, files = sys.argv[1], sys.argv[2], sys.argv[3:]
sys.path.insert(0, str(checker.parent))
import check_version_resource as cv  # noqa: E402


def layout(data):
    """File offsets of the version resource's parts: 'root' (VS_VERSION_INFO's length),
    'fixed' (VS_FIXEDFILEINFO), 'Translation', and each string's value by its name."""
    at, size = cv.version_resource_at(data)
    _, _, children, fixed = cv.block(data, at, at + size, at)
    offsets = {"root": at, "fixed": fixed}
    for key, _, grandchildren, _ in children:
        for _, _, entries, _ in grandchildren:
            for name, _, _, value_at in entries:
                offsets[name] = value_at
        for name, _, _, value_at in grandchildren if key == "VarFileInfo" else []:
            offsets[name] = value_at
    return offsets


def patched(data, offset, fmt, value):
    copy = bytearray(data)
    struct.pack_into(fmt, copy, offset, value)
    return bytes(copy)


def key_renamed(data, name):
    """DATA with the string NAME's key changed in its last letter."""
    at, size = cv.version_resource_at(data)
    key = (name + "\0").encode("utf-16-le")
    found = data.find(key, at, at + size)
    assert found >= 0, name
    return patched(data, found + 2 * (len(name) - 1), "<H", ord("_"))


def cases_for(path):
    """(name, file name, bytes, extra checker arguments, expected text or None for a pass)."""
    original = pathlib.Path(path).read_bytes()
    name = os.path.basename(path)
    at = layout(original)
    directory = cv.data_directory_at(original, cv.RESOURCE_DIRECTORY)
    base, _, _ = cv.resource_section(original)
    text_address = next(s[1] for s in cv.sections(original) if s[0] == ".text")
    type_entries = cv.directory_entries(original, base, 0)
    version_entry = base + 16 + 8 * [e[0] for e in type_entries].index(cv.RT_VERSION)
    numbers = [int(part) for part in version.split(".")]
    cases = [
        ("untouched", name, original, [], None),
        ("the resource directory emptied", name, patched(original, directory, "<Q", 0), [],
         "no resource directory"),
        ("the resource directory in .text", name,
         patched(original, directory, "<I", text_address), [], "lies in .text"),
        ("RT_VERSION taken for another type", name, patched(original, version_entry, "<I", 17),
         [], "no RT_VERSION"),
        ("the fixed part's signature damaged", name,
         patched(original, at["fixed"], "<I", 0xFEEF04BC), [], "signature is 0xfeef04bc"),
        ("the file version's patch number one higher", name,
         patched(original, at["fixed"] + 12, "<I", (numbers[2] + 1) << 16), [],
         "the file version is"),
        ("the product version's major number one higher", name,
         patched(original, at["fixed"] + 16, "<I", (numbers[0] + 1) << 16 | numbers[1]), [],
         "the product version is"),
        ("the file type an application's", name, patched(original, at["fixed"] + 36, "<I", 1),
         [], "the file type is 1"),
        ("the root block longer than the resource", name,
         patched(original, at["root"], "<H", 0xFFFC), [], "overruns"),
        ("the translation another language", name,
         patched(original, at["Translation"], "<H", 0x407), [], "not named in VarFileInfo"),
        ("FileVersion's last digit changed", name,
         patched(original, at["FileVersion"] + 2 * (len(version) - 1), "<H", ord("9")), [],
         "FileVersion is"),
        ("ProductVersion's first digit changed", name,
         patched(original, at["ProductVersion"], "<H", ord("7")), [], "ProductVersion is"),
        ("the licence's first letter changed", name,
         patched(original, at["Comments"], "<H", ord("X")), [], "does not name the licence"),
        ("the file under another name", "other" + name[name.rindex("."):], original, [],
         "OriginalFilename is"),
        ("another version expected", name, original, ["--version", "9.8.7"],
         "the file version is"),
    ]
    for key in cv.REQUIRED_STRINGS:
        cases.append((f"no {key}", name, key_renamed(original, key), [],
                      f"the string {key} is missing"))
    return original, cases


def run(path, extra):
    # The checker takes the last of a repeated option, so EXTRA overrides these.
    arguments = ["--version", version, "--licence", licence] + extra
    result = subprocess.run([sys.executable, str(checker)] + arguments + [path],
                            capture_output=True, text=True)
    return result.returncode == 0, (result.stdout + result.stderr).strip()


failures = 0


def report(name, passed, text, expected):
    global failures
    ok = passed if expected is None else (not passed and expected in text)
    last = text.splitlines()[-1] if text else ""
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {last}"
          + ("" if ok else f" (expected {'a pass' if expected is None else repr(expected)})"))
    failures += not ok


with tempfile.TemporaryDirectory() as scratch:
    other_licence = os.path.join(scratch, "LICENSE")
    pathlib.Path(other_licence).write_text("MIT License\n\nCopyright (c) 1999 Somebody else\n")
    for path in files:
        original, cases = cases_for(path)
        kind = os.path.basename(path)
        for name, file_name, data, extra, expected in cases:
            copy = os.path.join(scratch, file_name)
            pathlib.Path(copy).write_bytes(data)
            report(f"{kind}: {name}", *run(copy, extra), expected)
            os.remove(copy)
        copy = os.path.join(scratch, kind)
        pathlib.Path(copy).write_bytes(original)
        passed, text = run(copy, ["--version", version, "--licence", other_licence])
        report(f"{kind}: another copyright line expected", passed, text, "LegalCopyright is")
        # In a zip: the untouched file passes, a damaged one fails under its member's name.
        damaged = next(data for name, _, data, _, _ in cases
                       if name == "the fixed part's signature damaged")
        for zip_name, member_data, expected in (("good.zip", original, None),
                                                ("damaged.zip", damaged, f"plugins/{kind}")):
            archive = os.path.join(scratch, zip_name)
            with zipfile.ZipFile(archive, "w") as out:
                out.writestr("morvane/README.md", "read me\n")
                out.writestr(f"morvane/plugins/{kind}", member_data)
            report(f"{kind}: in {zip_name}", *run(archive, []), expected)
    archive = os.path.join(scratch, "empty.zip")
    with zipfile.ZipFile(archive, "w") as out:
        out.writestr("morvane/README.md", "read me\n")
    report("a zip with no Windows file", *run(archive, []), "holds no Windows plug-in file")
sys.exit(1 if failures else 0)
