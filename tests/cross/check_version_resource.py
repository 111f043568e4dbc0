#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the version resource of Windows plug-in files, read from the PE file itself (no
Windows tool): the resource directory that the optional header's data directory points to, in
the .rsrc section; in it the RT_VERSION resource; and in that the VS_VERSIONINFO block, whose
VS_FIXEDFILEINFO must carry its signature, the type of a DLL, and the project's version as the
file and the product version, and whose StringFileInfo must hold every string Explorer shows:
CompanyName, FileDescription, FileVersion and ProductVersion (the project's version),
InternalName (the file's name without its extension), LegalCopyright (the copyright line of
LICENSE), OriginalFilename (the file's own name), ProductName, and Comments (the licence the
file is distributed under: the SuperCollider plug-in's is the GPL, the others' MIT), in a
language and code page that VarFileInfo's Translation names.

A zip (or a deken .dek) is checked member by member: every Windows plug-in file in it, under
its own name; a zip with none fails.

usage: check_version_resource.py --version VERSION --licence LICENSE FILE_OR_ZIP...
"""
import argparse
import pathlib
import struct
import sys
import zipfile

WINDOWS_SUFFIXES = (".mxe64", ".mxe", ".m_amd64", ".m_i386", ".scx", ".dll")
RESOURCE_DIRECTORY = 2  # the index of the resource table in the optional header's data directory
RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD
VFT_DLL = 2
REQUIRED_STRINGS = ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                    "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion",
                    "Comments")
# The licence each kind of file is distributed under, as its Comments string begins.
LICENCES = {".scx": "GNU General Public License, version 2 or later"}
DEFAULT_LICENCE = "MIT License"


class Fault(Exception):
    pass


def unpack(fmt, data, offset):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise Fault(f"a structure at 0x{offset:x} runs past the end of the file")
    return struct.unpack_from(fmt, data, offset)


def sections(data):
    """[(name, virtual address, virtual size, file offset, raw size)] of a PE file."""
    if data[:2] != b"MZ":
        raise Fault("not a PE file (no MZ header)")
    pe = unpack("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Fault("not a PE file (no PE signature)")
    count, _, _, _, optional_size = unpack("<HIIIH", data, pe + 6)
    at = pe + 24 + optional_size
    table = []
    for _ in range(count):
        name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
        virtual_size, address, raw_size, raw_at = unpack("<IIII", data, at + 8)
        table.append((name, address, virtual_size, raw_at, raw_size))
        at += 40
    return table


def data_directory_at(data, index):
    """The file offset of entry INDEX of the optional header's data directory."""
    pe = unpack("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = unpack("<H", data, optional)[0]
    if magic == 0x10B:  # PE32
        count_at, first = optional + 92, optional + 96
    elif magic == 0x20B:  # PE32+
        count_at, first = optional + 108, optional + 112
    else:
        raise Fault(f"unknown optional header magic 0x{magic:x}")
    if unpack("<I", data, count_at)[0] <= index:
        raise Fault(f"the data directory has no entry {index}")
    return first + 8 * index


def resource_section(data):
    """(file offset, RVA, size) of the resource directory, which must lie in .rsrc."""
    address, size = unpack("<II", data, data_directory_at(data, RESOURCE_DIRECTORY))
    if address == 0 or size == 0:
        raise Fault("no resource directory (the data directory's resource entry is empty)")
    for name, start, virtual_size, raw_at, raw_size in sections(data):
        if start <= address < start + max(virtual_size, raw_size):
            if name != ".rsrc":
                raise Fault(f"the resource directory lies in {name}, not in .rsrc")
            if address - start + size > raw_size:
                raise Fault("the resource directory runs past the end of .rsrc")
            return raw_at + address - start, address, size
    raise Fault(f"the resource directory's address 0x{address:x} is in no section")


def directory_entries(data, base, offset):
    """[(id or None for a named entry, is a directory, offset from BASE)] of one directory."""
    named, ids = unpack("<HH", data, base + offset + 12)
    entries = []
    for n in range(named + ids):
        name, target = unpack("<II", data, base + offset + 16 + 8 * n)
        entries.append((None if name & 0x80000000 else name, bool(target & 0x80000000),
                        target & 0x7FFFFFFF))
    return entries


def version_resource_at(data):
    """(file offset, size) of the first RT_VERSION resource's data."""
    base, rva, _ = resource_section(data)
    types = [entry for entry in directory_entries(data, base, 0) if entry[0] == RT_VERSION]
    if not types:
        raise Fault("no RT_VERSION (16) resource")
    _, is_directory, offset = types[0]
    # Type, then name, then language: two directory levels below the type, then the data entry.
    for level in ("name", "language"):
        if not is_directory:
            raise Fault(f"RT_VERSION has no {level} directory")
        entries = directory_entries(data, base, offset)
        if not entries:
            raise Fault(f"RT_VERSION's {level} directory is empty")
        _, is_directory, offset = entries[0]
    if is_directory:
        raise Fault("RT_VERSION's language entry is a directory, not its data")
    data_rva, size = unpack("<II", data, base + offset)
    return base + data_rva - rva, size


def align4(offset, origin):
    return origin + ((offset - origin + 3) & ~3)


def block(data, at, end, origin):
    """One block of a version resource: (key, value bytes, [child blocks], value's offset)."""
    length, value_length, kind = unpack("<HHH", data, at)
    if length < 6 or at + length > end:
        raise Fault(f"a version block at 0x{at:x} of length {length} overruns its parent")
    key_end = at + 6
    while True:
        if key_end + 2 > at + length:
            raise Fault(f"the key of the version block at 0x{at:x} is not terminated")
        if data[key_end:key_end + 2] == b"\0\0":
            break
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = align4(key_end + 2, origin)
    value_size = value_length * 2 if kind == 1 else value_length
    if value_at + value_size > at + length:
        raise Fault(f"the value of {key!r} overruns its block")
    value = data[value_at:value_at + value_size]
    children = []
    child = align4(value_at + value_size, origin)
    while child < at + length:
        children.append(block(data, child, at + length, origin))
        child = align4(child + unpack("<H", data, child)[0], origin)
    return key, value, children, value_at


def read_version(data):
    """(the VS_FIXEDFILEINFO's fields, {string table key: {name: value}}, [(lang, code page)])."""
    at, size = version_resource_at(data)
    if at < 0 or at + size > len(data):
        raise Fault("the RT_VERSION data lies outside the file")
    key, value, children, _ = block(data, at, at + size, at)
    if key != "VS_VERSION_INFO":
        raise Fault(f"the version resource's root is {key!r}, not 'VS_VERSION_INFO'")
    if len(value) < 52:
        raise Fault("no VS_FIXEDFILEINFO in VS_VERSION_INFO")
    fixed = struct.unpack_from("<13I", value)
    tables, translations = {}, []
    for child_key, _, grandchildren, _ in children:
        if child_key == "StringFileInfo":
            for table_key, _, strings, _ in grandchildren:
                tables[table_key] = {name: text.decode("utf-16-le").rstrip("\0")
                                     for name, text, _, _ in strings}
        elif child_key == "VarFileInfo":
            for var_key, var_value, _, _ in grandchildren:
                if var_key == "Translation":
                    translations += [struct.unpack_from("<HH", var_value, n)
                                     for n in range(0, len(var_value) - 3, 4)]
    return fixed, tables, translations


def check(data, file_name, version, copyright_line):
    """Raises Fault, naming the first thing wrong, unless the file's version resource is right."""
    fixed, tables, translations = read_version(data)
    if fixed[0] != FIXED_FILE_INFO_SIGNATURE:
        raise Fault(f"VS_FIXEDFILEINFO's signature is 0x{fixed[0]:08x}, not 0xfeef04bd")
    numbers = [int(part) for part in version.split(".")] + [0, 0, 0, 0]
    most, least = numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]
    for what, (ms, ls) in (("file version", fixed[2:4]), ("product version", fixed[4:6])):
        if (ms, ls) != (most, least):
            found = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            raise Fault(f"the {what} is {found}, not {version}")
    if fixed[9] != VFT_DLL:
        raise Fault(f"the file type is {fixed[9]}, not a DLL ({VFT_DLL})")
    if not tables:
        raise Fault("no StringFileInfo string table")
    if len(tables) != 1:
        raise Fault(f"more than one string table: {sorted(tables)}")
    (table_key, strings), = tables.items()
    try:
        language, code_page = int(table_key[:4], 16), int(table_key[4:], 16)
    except ValueError:
        raise Fault(f"the string table's key {table_key!r} is not a language and code page")
    if (language, code_page) not in translations:
        raise Fault(f"the string table {table_key} is not named in VarFileInfo's Translation")
    for name in REQUIRED_STRINGS:
        if not strings.get(name):
            raise Fault(f"the string {name} is missing or empty")
    stem, suffix = file_name, ""
    if "." in file_name:
        stem, suffix = file_name[:file_name.rindex(".")], file_name[file_name.rindex("."):]
    licence = LICENCES.get(suffix, DEFAULT_LICENCE)
    expected = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": file_name,
                "InternalName": stem}
    if copyright_line:
        expected["LegalCopyright"] = copyright_line
    for name, value in expected.items():
        if strings[name] != value:
            raise Fault(f"{name} is {strings[name]!r}, not {value!r}")
    if not strings["Comments"].startswith(licence):
        raise Fault(f"Comments is {strings['Comments']!r}, which does not name the licence "
                    f"{licence!r}")
    return strings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--licence", help="LICENSE, whose copyright line LegalCopyright must be")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    copyright_line = None
    if args.licence:
        copyright_line = next((line.strip() for line in
                               pathlib.Path(args.licence).read_text().splitlines()
                               if line.startswith("Copyright ")), None)
        if not copyright_line:
            raise SystemExit(f"FAIL: {args.licence} has no copyright line")
    failures = 0

    def one(label, data, file_name):
        nonlocal failures
        try:
            strings = check(data, file_name, args.version, copyright_line)
            print(f"{label}: version {args.version}, OriginalFilename {file_name}, "
                  f"{strings['FileDescription']!r}, {strings['Comments']!r}")
        except Fault as fault:
            print(f"FAIL: {label}: {fault}", file=sys.stderr)
            failures += 1

    for path in args.paths:
        if zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as archive:
                members = [name for name in archive.namelist()
                           if name.endswith(WINDOWS_SUFFIXES)]
                if not members:
                    print(f"FAIL: {path}: holds no Windows plug-in file", file=sys.stderr)
                    failures += 1
                for member in members:
                    one(f"{pathlib.Path(path).name}:{member}", archive.read(member),
                        pathlib.PurePosixPath(member).name)
        else:
            one(path, pathlib.Path(path).read_bytes(), pathlib.Path(path).name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
