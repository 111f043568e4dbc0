#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every package holding a Windows file with mingw-w64's winpthreads in it carries
winpthreads' notice (its copyright lines and licence terms, which its licences ask to go with
every copy) where a user of that file finds it.

  check_winpthreads_notice.py PACKAGE...

PACKAGE: a zip (the Max package, a SuperCollider zip), a deken package (.dek, a zip) or a
Debian package (.deb, opened with dpkg-deb). Every PE file in it (one that starts with "MZ" and
has the "PE" signature where its header points) is read: it holds winpthreads when its bytes
hold the library's source path, which the library's assertions carry. Then:
  - in a zip, winpthreads-notice.txt must be in the file's folder or a folder above it in the
    package, name the file, and hold mingw-w64's and Lockless Inc.'s copyright lines and their
    licences' terms;
  - in a .deb, the copyright file must have a stanza for the file with both copyright lines.
A package without such a file needs no notice, and is reported as such.
"""
import io
import pathlib
import posixpath
import re
import struct
import subprocess
import sys
import tarfile
import zipfile

NOTICE = "winpthreads-notice.txt"
MARKER = b"mingw-w64-libraries/winpthreads/"
DEB_COPYRIGHT = "usr/share/doc/morvane/copyright"
# What the notice must hold, whitespace aside: winpthreads' own copyright line and its expat
# terms, and those of its headers (Lockless Inc., BSD-3-clause).
NOTICE_TEXTS = {
    "mingw-w64's copyright line": "Copyright (c) 2011-2016 mingw-w64 project",
    "the expat licence's terms": "The above copyright notice and this permission notice shall be "
                                 "included in all copies or substantial portions of the Software.",
    "Lockless Inc.'s copyright line": "Copyright (c) 2010 Lockless Inc.",
    "the BSD-3-clause licence's terms": "Neither the name of Lockless Inc. nor the names of its "
                                        "contributors may be used to endorse or promote products",
}
COPYRIGHT_HOLDERS = ("mingw-w64 project", "Lockless Inc.")


def is_pe(data):
    if data[:2] != b"MZ" or len(data) < 0x40:
        return False
    header = struct.unpack_from("<I", data, 0x3C)[0]
    return data[header:header + 4] == b"PE\0\0"


def flat(text):
    return " ".join(text.split())


def package_files(package):
    """The package's files as {path: bytes}, paths relative to its root, with "/"."""
    if package.suffix == ".deb":
        try:
            tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(package)], check=True,
                                 capture_output=True).stdout
        except (OSError, subprocess.CalledProcessError) as error:
            sys.exit(f"FAIL: {package}: dpkg-deb could not open it: {error}")
        with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
            return {posixpath.normpath(m.name).lstrip("/"): archive.extractfile(m).read()
                    for m in archive.getmembers() if m.isfile()}
    with zipfile.ZipFile(package) as archive:
        return {name: archive.read(name) for name in archive.namelist() if not name.endswith("/")}


def notice_problems(name, notice_text):
    """What the notice beside the file NAME lacks."""
    text = flat(notice_text)
    problems = [what for what, words in NOTICE_TEXTS.items() if flat(words) not in text]
    base = posixpath.basename(name)
    # The name as a word of its own: morvane~.mxe64 does not name morvane~.mxe.
    if not re.search(r"(?<![\w~.-])" + re.escape(base) + r"(?![\w~-]|\.\w)", text):
        problems.append(f"the name {base}")
    return problems


def zip_problems(files, name):
    folder = posixpath.dirname(name)
    while True:
        candidate = posixpath.join(folder, NOTICE) if folder else NOTICE
        if candidate in files:
            lacks = notice_problems(name, files[candidate].decode("utf-8", errors="replace"))
            return [f"{candidate} lacks {', '.join(lacks)}"] if lacks else [], candidate
        if not folder:
            return [f"no {NOTICE} in its folder or one above it"], None
        folder = posixpath.dirname(folder)


def deb_problems(files, name):
    if DEB_COPYRIGHT not in files:
        return [f"no /{DEB_COPYRIGHT}"], None
    for stanza in files[DEB_COPYRIGHT].decode("utf-8", errors="replace").split("\n\n"):
        fields = re.split(r"^(\w[\w-]*):", stanza, flags=re.M)[1:]
        values = {key: flat(value) for key, value in zip(fields[::2], fields[1::2])}
        if name in values.get("Files", "").split() and all(
                holder in values.get("Copyright", "") for holder in COPYRIGHT_HOLDERS):
            return [], "/" + DEB_COPYRIGHT
    return [f"/{DEB_COPYRIGHT} has no stanza for it with the copyright lines of "
            f"{' and '.join(COPYRIGHT_HOLDERS)}"], None


def check(package):
    files = package_files(package)
    windows = sorted(name for name, data in files.items() if is_pe(data))
    if not windows:
        what = "the copyright file" if package.suffix == ".deb" else "the package"
        print(f"{package.name}: no Windows file in it: {what} needs no winpthreads notice")
        return []
    failures = []
    for name in windows:
        if MARKER not in files[name]:
            print(f"{package.name}: {name}: no winpthreads in it")
            continue
        problems, where = (deb_problems if package.suffix == ".deb" else zip_problems)(files, name)
        failures += [f"{package.name}: {name} holds winpthreads: {p}" for p in problems]
        if not problems:
            print(f"{package.name}: {name} holds winpthreads: its notice in {where}")
    return failures


def main(argv):
    if not argv:
        sys.exit(__doc__)
    failures = []
    for argument in argv:
        package = pathlib.Path(argument)
        if not package.is_file():
            failures.append(f"{argument}: no such package")
            continue
        failures += check(package)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
