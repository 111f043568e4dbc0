#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Opens each platform's LV2 zip as a user unpacks it into an LV2 folder and checks it: one
folder morvane.lv2/ at the top, holding exactly the platform's library, the bundle's data
files, LICENSE (the project's, as it is), lv2-headers-notice.txt (the notice of the LV2 headers
whose inline functions the library holds, as the project has it) and, where the library is a Windows file holding
mingw-w64's winpthreads, winpthreads-notice.txt (the project's notice, naming the library);
the library the very file the build made; and the unpacked folder's data files the Linux
bundle's, the manifest naming that platform's library (lv2_bundle_data.py).

usage: check_lv2_zips.py LICENSE NOTICE LV2_NOTICE LINUX_BUNDLE PLATFORM=ZIP=LIBRARY...
    PLATFORM: linux, windows or macos; LIBRARY: the built library the zip must hold.
"""
import pathlib
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import lv2_bundle_data  # noqa: E402

FOLDER = "morvane.lv2/"
BINARIES = {"linux": "morvane.so", "windows": "morvane.dll", "macos": "morvane.dylib"}
DATA_FILES = ("manifest.ttl", "oscillator.ttl", "instrument.ttl", "presets.ttl")
WINPTHREADS = b"mingw-w64-libraries/winpthreads/"
NOTICE = "winpthreads-notice.txt"
LV2_NOTICE = "lv2-headers-notice.txt"


def zip_problems(platform, zip_path, library, licence, notice, lv2_notice, linux_bundle):
    binary = BINARIES[platform]
    name = pathlib.Path(zip_path).name
    found = []
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as scratch:
        files = sorted(i.filename for i in archive.infolist() if not i.is_dir())
        built = pathlib.Path(library).read_bytes()
        expected = [FOLDER + f for f in (binary, "LICENSE", LV2_NOTICE) + DATA_FILES]
        if platform == "windows" and WINPTHREADS in built:
            expected.append(FOLDER + NOTICE)
        if files != sorted(expected):
            found.append(f"{name}: holds {files}, not {sorted(expected)}")
        contents = {f: archive.read(f) for f in files}
        if contents.get(FOLDER + binary, built) != built:
            found.append(f"{name}: {FOLDER}{binary} is not the library the build made")
        if FOLDER + "LICENSE" in contents and contents[FOLDER + "LICENSE"] != licence:
            found.append(f"{name}: {FOLDER}LICENSE is not the project's licence")
        if FOLDER + LV2_NOTICE in contents and contents[FOLDER + LV2_NOTICE] != lv2_notice:
            found.append(f"{name}: {FOLDER}{LV2_NOTICE} is not the project's notice")
        if FOLDER + NOTICE in contents:
            text = contents[FOLDER + NOTICE]
            if text != notice:
                found.append(f"{name}: {FOLDER}{NOTICE} is not the project's notice")
            elif binary.encode() not in text:
                found.append(f"{name}: {FOLDER}{NOTICE} does not name {binary}")
        archive.extractall(scratch)
        bundle = pathlib.Path(scratch) / FOLDER
        if bundle.is_dir():
            found += [f"{name}: {p}" for p in
                      lv2_bundle_data.problems(bundle, binary, linux_bundle)]
    return found


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    licence = pathlib.Path(sys.argv[1]).read_bytes()
    notice = pathlib.Path(sys.argv[2]).read_bytes()
    lv2_notice = pathlib.Path(sys.argv[3]).read_bytes()
    linux_bundle = sys.argv[4]
    found, checked = [], []
    for argument in sys.argv[5:]:
        platform, zip_path, library = argument.split("=", 2)
        found += zip_problems(platform, zip_path, library, licence, notice, lv2_notice,
                              linux_bundle)
        checked.append(pathlib.Path(zip_path).name)
    for finding in found:
        print("FAIL:", finding, file=sys.stderr)
    if found:
        return 1
    print(f"{', '.join(checked)}: morvane.lv2/ with the built library, the data files, LICENSE "
          "the LV2 headers' notice and, beside a library holding winpthreads, its notice")
    return 0


if __name__ == "__main__":
    sys.exit(main())
