#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a deken package against what its name claims.

usage: check_deken_package.py PACKAGE.dek VERSION

The name is parsed as deken parses it (NAME[vVERSION](OS-CPU-FLOATSIZE)...): the name must be
morvane~ and the version VERSION. The zip must hold one folder morvane~/ with the help patch, a
README, the MIT licence and one external per claimed platform, named for that platform and of its binary format
(ELF x86-64; PE DLL x86-64 or x86; a universal Mach-O bundle whose slices are the claimed
Darwin CPUs), and no external that the name does not claim. Beside it, PACKAGE.dek.sha256 must
hold the package's SHA-256 as bare hex (deken compares the whole text) and PACKAGE.dek.txt one
line per object, NAME<TAB>DESCRIPTION, naming morvane~ with the DESCRIPTION of the help patch's
[pd META]. A "(Sources)" package must hold the source tree in morvane~/ (what builds the
external, the note BUILDING.txt on how, and its licence) and no built file, with the same two
files beside it.

Every entry carries a Unix mode (made on Unix, so that deken and unzip restore it): folders 755,
and files 644, but in the sources package every script (a file that starts with "#!") 755, so
that it can be run where it was unpacked; no other file executable.
"""
import hashlib
import pathlib
import re
import struct
import sys
import zipfile

NAME = "morvane~"
# The file a claimed platform's external is in, by (OS, CPU).
EXTENSIONS = {("Linux", "amd64"): ".l_amd64", ("Windows", "amd64"): ".m_amd64",
              ("Windows", "i386"): ".m_i386", ("Darwin", "amd64"): ".d_fat",
              ("Darwin", "arm64"): ".d_fat"}
EXTERNAL_SUFFIXES = {".l_amd64", ".l_i386", ".l_arm", ".l_arm64", ".pd_linux", ".so", ".dll",
                     ".m_amd64", ".m_i386", ".d_fat", ".d_amd64", ".d_arm64", ".pd_darwin"}
MACHO_CPUS = {0x01000007: "amd64", 0x0100000C: "arm64"}


def fail(text):
    sys.exit(f"FAIL: {text}")


def parse_name(file_name):
    """deken's own reading of a v1 package name: (name, version, [architectures])."""
    match = re.fullmatch(r"([^\[\]()]+)((\[[^\[\]()]+\])*)((\([^\[\]()]+\))*)\.dek", file_name)
    if not match:
        fail(f"{file_name} is not a deken package name")
    options = re.findall(r"\[([^\]]+)\]", match.group(2))
    versions = [o[1:] for o in options if o.startswith("v")]
    archs = re.findall(r"\(([^)]+)\)", match.group(4))
    return match.group(1), versions[0] if versions else "", archs


def binary_kind(data):
    """(format, [CPUs]) of an external's bytes."""
    if data[:4] == b"\x7fELF":
        machine = struct.unpack_from("<H", data, 18)[0]
        return "elf", [{62: "amd64", 3: "i386", 183: "arm64"}.get(machine, f"machine {machine}")]
    if data[:2] == b"MZ":
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            return "bad PE", []
        machine, = struct.unpack_from("<H", data, pe + 4)
        characteristics, = struct.unpack_from("<H", data, pe + 22)
        kind = "pe-dll" if characteristics & 0x2000 else "pe-exe"
        return kind, [{0x8664: "amd64", 0x14C: "i386"}.get(machine, f"machine {machine:#x}")]
    if struct.unpack_from(">I", data, 0)[0] == 0xCAFEBABE:
        cpus = []
        for k in range(struct.unpack_from(">I", data, 4)[0]):
            cputype, _, offset, _, _ = struct.unpack_from(">iiIII", data, 8 + 20 * k)
            magic, _, _, filetype = struct.unpack_from("<IiiI", data, offset)
            if magic != 0xFEEDFACF or filetype != 8:  # MH_BUNDLE
                return "bad Mach-O slice", []
            cpus.append(MACHO_CPUS.get(cputype & 0xFFFFFFFF, f"cputype {cputype:#x}"))
        return "macho-universal", cpus
    return "unknown", []


def meta_description(help_text):
    """The DESCRIPTION of the help patch's [pd META] subpatch, as Pd shows it."""
    meta = re.search(r"#N canvas [^;]* META 0;(.*?)#X restore", help_text, re.S)
    if not meta:
        return None
    line = re.search(r"#X text \d+ \d+ DESCRIPTION (.*?)(?:, f \d+)?;", meta.group(1), re.S)
    return line.group(1).replace(" \\,", ",").replace("\n", " ") if line else None


def check_side_files(package, description):
    """The .sha256 beside the package holds its digest alone; the objects file names the
    object with the META description."""
    digest = hashlib.sha256(package.read_bytes()).hexdigest()
    hash_file = pathlib.Path(f"{package}.sha256")
    if not hash_file.is_file() or hash_file.read_text().strip().lower() != digest:
        fail(f"{hash_file.name} does not hold the package's SHA-256 alone")
    objects_file = pathlib.Path(f"{package}.txt")
    lines = objects_file.read_text().splitlines() if objects_file.is_file() else []
    objects = dict(line.split("\t", 1) for line in lines if "\t" in line)
    if len(objects) != len(lines) or objects.get(NAME, "").strip() == "":
        fail(f"{objects_file.name} does not list {NAME}<TAB>description")
    if description is None or objects[NAME] != description:
        fail(f"{objects_file.name}: {objects[NAME]!r} is not the help patch's META DESCRIPTION "
             f"{description!r}")


def check_one_folder(archive, names):
    if archive.testzip() is not None:
        fail("a damaged entry")
    for entry in names:
        if not entry.startswith(f"{NAME}/") or ".." in entry.split("/"):
            fail(f"{entry}: outside the one folder {NAME}/")


def check_modes(archive, sources):
    """Each entry's Unix mode: folders 755; scripts 755 in the sources package; other files 644."""
    wrong = []
    for info in archive.infolist():
        mode = info.external_attr >> 16
        if info.is_dir():
            want = 0o40755
        elif sources and archive.read(info.filename).startswith(b"#!"):
            want = 0o100755
        else:
            want = 0o100644
        if info.create_system != 3 or mode != want:
            made = "Unix" if info.create_system == 3 else f"system {info.create_system}"
            wrong.append(f"{info.filename} ({made}, mode {mode:o}, not {want:o})")
    if wrong:
        shown = ", ".join(wrong[:8]) + (f" and {len(wrong) - 8} more" if len(wrong) > 8 else "")
        fail(f"{len(wrong)} entries with the wrong mode (unpacked, a script would not run or "
             f"another file would be executable): {shown}")


def check_sources(package, archive):
    """The (Sources) package: the source tree in morvane~/, with what builds the external and
    its licence, and no built external."""
    names = archive.namelist()
    check_one_folder(archive, names)
    for required in ("LICENSE", "BUILDING.txt", "CMakeLists.txt",
                     "source/audio/morvane~/Morvane.cpp",
                     "source/audio/morvane~-pd/morvane~-pd.cpp",
                     "source/audio/morvane~-pd/morvane~-help.pd"):
        if f"{NAME}/{required}" not in names:
            fail(f"{package.name}: no {NAME}/{required}")
    for entry in names:
        if entry.endswith("/"):
            continue
        kind, _ = binary_kind(archive.read(entry)[:4096] + b"\0" * 64)
        if pathlib.PurePosixPath(entry).suffix in EXTERNAL_SUFFIXES or kind in (
                "elf", "pe-dll", "pe-exe", "macho-universal"):
            fail(f"{entry}: a built file in the sources package")
    check_modes(archive, sources=True)
    scripts = sum(1 for i in archive.infolist() if i.external_attr >> 16 == 0o100755)
    help_text = archive.read(f"{NAME}/source/audio/morvane~-pd/morvane~-help.pd").decode()
    check_side_files(package, meta_description(help_text))
    print(f"{package.name}: the source tree ({len(names)} entries, {scripts} scripts executable); "
          "sha256 and objects file match")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    package, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    name, found_version, archs = parse_name(package.name)
    if name != NAME or found_version != version:
        fail(f"{package.name}: name {name!r} version {found_version!r}, expected {NAME!r} {version!r}")
    if not archs or len(set(archs)) != len(archs):
        fail(f"{package.name}: no platforms, or one named twice: {archs}")
    if archs == ["Sources"]:
        with zipfile.ZipFile(package) as archive:
            check_sources(package, archive)
        return

    expected_files = {}  # extension -> CPUs claimed for it
    for arch in archs:
        parts = arch.split("-")
        if len(parts) != 3 or parts[2] != "32":
            fail(f"{arch}: not OS-CPU-32")
        key = (parts[0], parts[1])
        if key not in EXTENSIONS:
            fail(f"{arch}: a platform this package has no file name for")
        expected_files.setdefault(EXTENSIONS[key], []).append(parts[1])

    with zipfile.ZipFile(package) as archive:
        names = archive.namelist()
        check_one_folder(archive, names)
        for required in (f"{NAME}/{NAME}-help.pd", f"{NAME}/README.txt", f"{NAME}/LICENSE.txt"):
            if required not in names:
                fail(f"{package.name}: no {required}")
        # The build note is the (Sources) package's: beside built files it would only mislead.
        if f"{NAME}/BUILDING.txt" in names:
            fail(f"{package.name}: holds the (Sources) package's BUILDING.txt")
        check_modes(archive, sources=False)
        license_text = archive.read(f"{NAME}/LICENSE.txt").decode()
        if not license_text.startswith("MIT License"):
            fail(f"{NAME}/LICENSE.txt is not the MIT licence")
        externals = {pathlib.PurePosixPath(n).suffix: n for n in names
                     if pathlib.PurePosixPath(n).suffix in EXTERNAL_SUFFIXES}
        if set(externals) != set(expected_files):
            fail(f"externals {sorted(externals)} but the name claims {sorted(expected_files)}")
        for suffix, entry in sorted(externals.items()):
            if entry != f"{NAME}/{NAME}{suffix}":
                fail(f"{entry}: not named {NAME}{suffix}")
            kind, cpus = binary_kind(archive.read(entry))
            want = {".l_amd64": "elf", ".m_amd64": "pe-dll", ".m_i386": "pe-dll",
                    ".d_fat": "macho-universal"}[suffix]
            if kind != want or sorted(cpus) != sorted(expected_files[suffix]):
                fail(f"{entry}: {kind} for {cpus}, but the name claims {want} for "
                     f"{expected_files[suffix]}")
            print(f"{entry}: {kind} for {', '.join(cpus)}")
        description = meta_description(archive.read(f"{NAME}/{NAME}-help.pd").decode())
    check_side_files(package, description)
    print(f"{package.name}: {', '.join(archs)}; licence, modes, sha256 and objects file match")


if __name__ == "__main__":
    main()
