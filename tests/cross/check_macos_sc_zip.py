#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Opens the macOS SuperCollider zip as a user unpacks it and checks what SuperCollider finds
in it: one folder morvane/ with the quark's description at its top (where Quarks.install
looks), each class's help file in HelpSource/Classes/ under the class's name (where the help
browser looks), the class files in Classes/ and the server plug-in as plugins/MorvaneUGens.scx
(.scx: the server's plug-in files on macOS), the one plug-in file in the folder, as the Linux
and Windows zips lay them out; and the plug-in file itself, unzipped, through check_macos_sc_plugin.sh: a universal
Mach-O bundle of an x86-64 and an arm64 slice, each exporting the server's three entry points,
and each slice's code signature intact after zipping (check_code_signature.py).

usage: check_macos_sc_zip.py LLVM_OBJDUMP LLVM_NM ZIP
"""
import pathlib
import re
import subprocess
import sys
import tempfile
import zipfile

here = pathlib.Path(__file__).parent
FOLDER = "morvane/"
PLUGIN = FOLDER + "plugins/MorvaneUGens.scx"
# What the server would load as a plug-in file, on macOS or by mistake from another platform.
PLUGIN_SUFFIXES = (".scx", ".so", ".dylib", ".dll")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def classes_of(text):
    """The classes a class file defines ("Name : Superclass {" or "Name {" at a line's start)."""
    return set(re.findall(r"^([A-Z]\w*)\s*(?::\s*\w+\s*)?\{", text, re.M))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    objdump, nm, zip_path = sys.argv[1:]
    with zipfile.ZipFile(zip_path) as archive, tempfile.TemporaryDirectory() as scratch:
        files = [i.filename for i in archive.infolist() if not i.is_dir()]
        outside = [f for f in files if not f.startswith(FOLDER) or ".." in f.split("/")]
        check(not outside, f"entries outside the one folder {FOLDER}: {outside}")
        check(FOLDER + "morvane.quark" in files, f"no {FOLDER}morvane.quark at the folder's top")
        plugins = [f for f in files if f.endswith(PLUGIN_SUFFIXES)]
        check(plugins == [PLUGIN], f"plug-in files {plugins}, not the one {PLUGIN}")
        class_files = [f for f in files if f.endswith(".sc")]
        check(class_files and all(f.startswith(FOLDER + "Classes/") for f in class_files),
              f"class files {class_files}, not in {FOLDER}Classes/")
        classes = set()
        for f in class_files:
            classes |= classes_of(archive.read(f).decode(errors="replace"))
        help_files = {f for f in files if f.endswith(".schelp")}
        wanted = {f"{FOLDER}HelpSource/Classes/{c}.schelp" for c in classes}
        check(classes and help_files == wanted,
              f"help files {sorted(help_files)}, not one in {FOLDER}HelpSource/Classes/ for each "
              f"class {sorted(classes)}")
        if PLUGIN in files:
            # Unzipped under its own name, which each slice's signature records as its identifier.
            unzipped = archive.extract(PLUGIN, scratch)
            result = subprocess.run(
                [str(here / "check_macos_sc_plugin.sh"), objdump, nm, sys.executable, unzipped],
                capture_output=True, text=True)
            print(result.stdout + result.stderr, end="")
            check(result.returncode == 0, f"{PLUGIN} in the zip is not the universal, signed "
                  "plug-in the server loads")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{pathlib.Path(zip_path).name}: {FOLDER} with the quark, classes "
          f"{', '.join(sorted(classes))} and their help files, and {PLUGIN}: universal, signed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
