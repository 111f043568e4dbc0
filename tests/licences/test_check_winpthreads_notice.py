#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds check_winpthreads_notice.py to what it must refuse and what it must let pass, on small
packages made here: a stand-in PE file with or without winpthreads' source path, and the
project's notice where a package puts it, elsewhere, without its copyright lines or without the
file's name. With dpkg-deb, Debian packages too: a Windows file with and without the copyright
file's stanza, and none.

  test_check_winpthreads_notice.py NOTICE
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

here = pathlib.Path(__file__).parent
checker = here / "check_winpthreads_notice.py"
notice = pathlib.Path(sys.argv[1]).read_text()
MARKER = b"./mingw-w64-libraries/winpthreads/src/rwlock.c\0"


def pe(*payload):
    """A stand-in PE file: the DOS header pointing at the "PE" signature, then payload."""
    header = bytearray(b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little"))
    return bytes(header) + b"PE\0\0" + b"".join(payload)


WITH = pe(b"code", MARKER, b"more code")
WITHOUT = pe(b"code without the library")
# Not a PE file, though it starts with "MZ": no signature where a PE header would point.
NOT_PE = b"MZ is how this text starts; " + MARKER
NO_LOCKLESS = notice[:notice.index("mingw-w64-libraries/winpthreads/include")]
NO_MINGW = notice.replace("Copyright (c) 2011-2016 mingw-w64 project", "")
# morvane~.mxe named only as part of morvane~.mxe64.
NO_MXE = notice.replace("morvane~.mxe64 and\nmorvane~.mxe,", "morvane~.mxe64,")
EXE = "morvane~/externals/morvane~.mxe"
EXE64 = "morvane~/externals/morvane~.mxe64"

# name, the package's files, whether it passes, what the checker's output says
ZIP_CASES = [
    ("notice beside the file", {EXE64: WITH, "morvane~/externals/winpthreads-notice.txt": notice},
     True, "its notice in morvane~/externals/winpthreads-notice.txt"),
    ("notice in a folder above",
     {EXE64: WITH, EXE: WITH, "morvane~/winpthreads-notice.txt": notice},
     True, "morvane~.mxe holds winpthreads: its notice in morvane~/winpthreads-notice.txt"),
    ("notice at the top",
     {"morvane/plugins/MorvaneUGens.scx": WITH, "winpthreads-notice.txt": notice},
     True, "its notice in winpthreads-notice.txt"),
    ("no notice", {EXE64: WITH, "morvane~/license.txt": b"MIT License"},
     False, "morvane~.mxe64 holds winpthreads: no winpthreads-notice.txt in its folder or one"),
    ("notice in a folder beside", {EXE64: WITH, "morvane~/docs/winpthreads-notice.txt": notice},
     False, "no winpthreads-notice.txt in its folder or one above"),
    ("notice without Lockless Inc.", {EXE64: WITH, "morvane~/winpthreads-notice.txt": NO_LOCKLESS},
     False, "lacks Lockless Inc.'s copyright line, the BSD-3-clause licence's terms"),
    ("notice without mingw-w64's line", {EXE64: WITH, "morvane~/winpthreads-notice.txt": NO_MINGW},
     False, "lacks mingw-w64's copyright line"),
    ("notice naming other files", {"morvane~/externals/other.mxe64": WITH,
                                   "morvane~/winpthreads-notice.txt": notice},
     False, "lacks the name other.mxe64"),
    ("a name only inside a longer one", {EXE: WITH, "morvane~/winpthreads-notice.txt": NO_MXE},
     False, "morvane~.mxe holds winpthreads: morvane~/winpthreads-notice.txt lacks the name "
            "morvane~.mxe"),
    ("one file with, one without", {EXE64: WITH, EXE: WITHOUT},
     False, "morvane~.mxe64 holds winpthreads: no winpthreads-notice.txt"),
    ("no winpthreads in the file", {EXE64: WITHOUT, "morvane~/license.txt": b"MIT License"},
     True, "morvane~.mxe64: no winpthreads in it"),
    ("not a PE file", {"morvane~/notes.txt": NOT_PE},
     True, "no Windows file in it: the package needs no winpthreads notice"),
]

STANZA = ("Files: usr/lib/morvane/morvane~.mxe64\n"
          "Copyright: 2011-2016 mingw-w64 project\n 2010 Lockless Inc.\nLicence: expat\n")
COPYRIGHT = "usr/share/doc/morvane/copyright"
DEB_CASES = [
    ("a Windows file with its stanza",
     {"usr/lib/morvane/morvane~.mxe64": WITH, COPYRIGHT: "Files: *\nLicense: Expat\n\n" + STANZA},
     True, "morvane~.mxe64 holds winpthreads: its notice in /" + COPYRIGHT),
    ("a Windows file without it",
     {"usr/lib/morvane/morvane~.mxe64": WITH, COPYRIGHT: "Files: *\nLicense: Expat\n"},
     False, "has no stanza for it with the copyright lines of mingw-w64 project and Lockless Inc."),
    ("no Windows file", {"usr/bin/morvane-render": b"\x7fELF", COPYRIGHT: "Files: *\n"},
     True, "no Windows file in it: the copyright file needs no winpthreads notice"),
]


def make_zip(path, files):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in files.items():
            archive.writestr(name, data)


def make_deb(path, files, scratch):
    root = scratch / "root"
    shutil.rmtree(root, ignore_errors=True)
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN/control").write_text(
        "Package: morvane\nVersion: 0.1.0\nArchitecture: all\nMaintainer: t <t@example.org>\n"
        "Description: a package made by the checker's test\n")
    for name, data in files.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_bytes(data if isinstance(data, bytes) else data.encode())
    subprocess.run(["dpkg-deb", "-Znone", "--build", str(root), str(path)], check=True,
                   capture_output=True)


def main():
    failures = []
    cases = [(c, ".zip") for c in ZIP_CASES]
    if shutil.which("dpkg-deb"):
        cases += [(c, ".deb") for c in DEB_CASES]
    else:
        print("not run: the Debian package cases (dpkg-deb missing)")
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        for k, ((name, files, passes, said), suffix) in enumerate(cases):
            package = scratch / f"case{k}{suffix}"
            if suffix == ".deb":
                make_deb(package, files, scratch)
            else:
                make_zip(package, files)
            result = subprocess.run([sys.executable, str(checker), str(package)],
                                    capture_output=True, text=True)
            output = result.stdout + result.stderr
            if (result.returncode == 0) != passes or said not in output:
                failures.append(f"{name} ({suffix}): expected it to {'pass' if passes else 'fail'} "
                                f"saying {said!r}; exit {result.returncode}:\n{output}")
            else:
                print(f"{name} ({suffix}): {'passes' if passes else 'refused'} as it should")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
