#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the deken packages of the Pd external, each one zip with the .dek name deken reads and
beside it the .dek.sha256 (the bare hex digest deken compares) and the .dek.txt objects file
(one line per object: name, a tab, the DESCRIPTION of the help patch's [pd META]).

usage: make_deken_package.py OUT_DIR VERSION README LICENSE HELP_PATCH PLATFORM=FILE...
       make_deken_package.py --sources SOURCE_DIR OUT_DIR VERSION HELP_PATCH

The first holds the folder morvane~/ with the external for every platform given, the help
patch, the README and the licence. PLATFORM: Linux-amd64 | Windows-amd64 | Windows-i386 |
Darwin-fat (a universal x86-64 and arm64 file, which deken lists as Darwin-amd64 and
Darwin-arm64). The second, the "(Sources)" package deken asks for beside every upload, holds
the project's source tree (the files git tracks or would track, or without git every file but build trees) in
morvane~/, with the Pd build note (source/audio/morvane~-pd/BUILDING.txt) also at its top.
Each prints the package's path.

The zip's entries are sorted and dated 1980-01-01, so the same files make the same package;
they carry Unix modes: folders and scripts (files that start with "#!") 755, other files 644.
"""
import hashlib
import pathlib
import re
import subprocess
import sys
import zipfile

NAME = "morvane~"
# The file name each platform's external gets in the package (names Pd's loader tries for that
# platform before the generic ones), and the deken architectures it provides.
PLATFORMS = {
    "Linux-amd64": (".l_amd64", ["Linux-amd64-32"]),
    "Windows-amd64": (".m_amd64", ["Windows-amd64-32"]),
    "Windows-i386": (".m_i386", ["Windows-i386-32"]),
    "Darwin-fat": (".d_fat", ["Darwin-amd64-32", "Darwin-arm64-32"]),
}
STAMP = (1980, 1, 1, 0, 0, 0)


def meta_description(help_patch):
    """The DESCRIPTION line of the help patch's [pd META] subpatch, as Pd shows it."""
    text = pathlib.Path(help_patch).read_text()
    in_meta = False
    for record in re.split(r"(?<!\\);\s*\n", text):
        record = record.strip()
        if record.startswith("#N canvas") and record.endswith(" META 0"):
            in_meta = True
        elif in_meta and record.startswith("#X restore"):
            break
        elif in_meta:
            match = re.match(r"#X text \d+ \d+ DESCRIPTION (.*?)(?:, f \d+)?$", record)
            if match:
                return match.group(1).replace(" \\,", ",").replace("\\,", ",")
    sys.exit(f"{help_patch}: no DESCRIPTION in a [pd META] subpatch")


def source_mode(data):
    """A source file's mode in the package: a script (one that starts with "#!") executable by
    all, every other file readable only. Taken from the content, not the checkout, so that
    every script stays runnable when deken or unzip unpacks it whatever the checkout's own
    modes (a file system without them, a new script not yet made executable), and the same
    files make the same package."""
    return 0o100755 if data.startswith(b"#!") else 0o100644


def write_package(out_dir, version, architectures, entries, description):
    arch_text = "".join(f"({arch})" for arch in sorted(architectures))
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    package = out / f"{NAME}[v{version}]{arch_text}.dek"
    # Older packages of the same kind with other platforms would be confused with this one.
    sources = architectures == ["Sources"]
    for old in out.glob(f"{NAME}[[]v*.dek*"):
        if ("(Sources)" in old.name) == sources:
            old.unlink()
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        folders = {f"{NAME}/"}
        for name in entries:
            parts = name.split("/")[:-1]
            folders.update("/".join(parts[:k]) + "/" for k in range(1, len(parts) + 1))
        for folder in sorted(folders):
            info = zipfile.ZipInfo(folder, STAMP)
            info.create_system = 3  # the modes are Unix modes, which unzip then restores
            info.external_attr = (0o40755 << 16) | 0x10
            archive.writestr(info, b"")
        for name in sorted(entries):
            data, mode = entries[name]
            info = zipfile.ZipInfo(name, STAMP)
            info.create_system = 3
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    digest = hashlib.sha256(package.read_bytes()).hexdigest()
    pathlib.Path(f"{package}.sha256").write_text(digest + "\n")
    pathlib.Path(f"{package}.txt").write_text(f"{NAME}\t{description}\n")
    print(package)


def source_files(root):
    """The project's source files, relative to root."""
    def git(*args):
        return subprocess.run(["git", "-C", str(root), *args], check=True,
                              capture_output=True).stdout.decode()

    try:
        is_work_tree = pathlib.Path(git("rev-parse", "--show-toplevel").strip()) == root
    except (OSError, subprocess.CalledProcessError):
        is_work_tree = False
    if is_work_tree:
        listed = git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
        return sorted(f for f in listed if f and (root / f).is_file())
    left_out = {"build", ".git", "__pycache__"}
    return sorted(str(p.relative_to(root)) for p in root.rglob("*")
                  if p.is_file() and not left_out & set(p.relative_to(root).parts))


def main():
    args = sys.argv[1:]
    if args[:1] == ["--sources"] and len(args) == 5:
        root, out_dir, version, help_patch = pathlib.Path(args[1]).resolve(), *args[2:]
        entries = {}
        for name in source_files(root):
            data = (root / name).read_bytes()
            entries[f"{NAME}/{name}"] = (data, source_mode(data))
        # How to build the external from them, at the top where one who unpacks them looks.
        note = root / "source/audio/morvane~-pd/BUILDING.txt"
        entries[f"{NAME}/BUILDING.txt"] = (note.read_bytes(), 0o100644)
        write_package(out_dir, version, ["Sources"], entries, meta_description(help_patch))
        return
    if len(args) < 6:
        sys.exit(__doc__)
    out_dir, version, readme, license_file, help_patch = args[:5]
    entries = {f"{NAME}/{NAME}-help.pd": (pathlib.Path(help_patch).read_bytes(), 0o100644),
               f"{NAME}/README.txt": (pathlib.Path(readme).read_bytes(), 0o100644),
               f"{NAME}/LICENSE.txt": (pathlib.Path(license_file).read_bytes(), 0o100644)}
    architectures = []
    for argument in args[5:]:
        platform, _, path = argument.partition("=")
        if platform not in PLATFORMS or not path:
            sys.exit(f"unknown platform or no file named: {argument}")
        # A platform is claimed only with its file: without it the package is not made at all.
        if not pathlib.Path(path).is_file():
            sys.exit(f"{platform}: no file {path}: no package made")
        extension, archs = PLATFORMS[platform]
        entries[f"{NAME}/{NAME}{extension}"] = (pathlib.Path(path).read_bytes(), 0o100644)
        architectures += archs
    write_package(out_dir, version, architectures, entries, meta_description(help_patch))


if __name__ == "__main__":
    main()
