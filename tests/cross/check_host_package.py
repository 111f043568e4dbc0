#!/usr/bin/env python3
"""Checks the Max package zip: one folder morvane~/ with the two Windows files, the universal
macOS bundle (its binary's slices and signatures intact after zipping), the help patch, the
reference page and package-info.json naming the platforms the files are for.

usage: check_host_package.py ZIP VERSION
"""
import json
import pathlib
import subprocess
import sys
import tempfile
import zipfile

here = pathlib.Path(__file__).parent
package, version = sys.argv[1], sys.argv[2]
required = ["morvane~/externals/morvane~.mxe64", "morvane~/externals/morvane~.mxe",
            "morvane~/externals/morvane~.mxo/Contents/MacOS/morvane~",
            "morvane~/externals/morvane~.mxo/Contents/Info.plist",
            "morvane~/externals/morvane~.mxo/Contents/PkgInfo",
            "morvane~/help/morvane~.maxhelp", "morvane~/docs/morvane~.maxref.xml",
            "morvane~/package-info.json"]
with zipfile.ZipFile(package) as archive, tempfile.TemporaryDirectory() as scratch:
    names = set(archive.namelist())
    missing = [name for name in required if name not in names]
    if missing:
        sys.exit(f"FAIL: {package} lacks {missing}")
    info = json.loads(archive.read("morvane~/package-info.json"))
    if info["version"] != version:
        sys.exit(f"FAIL: package-info.json gives version {info['version']}, not {version}")
    platforms = {system: sorted(entry["platform"]) for system, entry in info["os"].items()}
    if platforms != {"macintosh": ["aarch64", "x64"], "windows": ["x64", "x86"]}:
        sys.exit(f"FAIL: package-info.json names the platforms {platforms}")
    binary = archive.extract("morvane~/externals/morvane~.mxo/Contents/MacOS/morvane~", scratch)
    result = subprocess.run([sys.executable, str(here / "check_code_signature.py"), "--identifier",
                             "morvane~", binary, "x86_64", "arm64"], capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    if result.returncode != 0:
        sys.exit("FAIL: the bundle in the package is not the signed universal file")
print(f"{package}: the Windows files, the universal bundle, help, reference and package-info.json")
