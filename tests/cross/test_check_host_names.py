#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Shows that check_host_names.py refuses what the real host would refuse.

Each case runs the checker on the real built files (or the real stub) against a table of host
names changed in one place, or on a stub changed in one place, and requires it to fail with
the finding that names the fault; the unchanged table and stub must pass.

  test_check_host_names.py TABLE STUB.tbd [--macos LLVM_OBJDUMP LLVM_NM BUNDLE_BINARY]
                           [--windows OBJDUMP FILE]...
"""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

CHECKER = Path(__file__).with_name("check_host_names.py")


def run_checker(*args):
    result = subprocess.run([sys.executable, str(CHECKER), *args], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def changed_table(table_text, name, column_index, mark):
    """The table with one cell of the names section set to mark ("yes" or "-")."""
    lines = table_text.splitlines()
    for k, line in enumerate(lines):
        fields = line.split()
        if fields and fields[0] == name and len(fields) == 6:
            fields[column_index] = mark
            lines[k] = "  ".join(fields)
            return "\n".join(lines) + "\n"
    raise SystemExit(f"no row {name} in the table")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("table")
    parser.add_argument("stub")
    parser.add_argument("--macos", nargs=3, metavar=("OBJDUMP", "NM", "FILE"))
    parser.add_argument("--windows", nargs=2, action="append", default=[],
                        metavar=("OBJDUMP", "FILE"))
    args = parser.parse_args()
    table_text = Path(args.table).read_text()
    stub_text = Path(args.stub).read_text()
    failures = []
    work = Path(tempfile.mkdtemp(prefix="host-names-"))

    def expect(what, checker_args, should_pass, finding=None):
        code, output = run_checker(*checker_args)
        if should_pass and code != 0:
            failures.append(f"{what}: refused the real files:\n{output}")
        elif not should_pass and code == 0:
            failures.append(f"{what}: the checker passed it")
        elif not should_pass and finding and not re.search(finding, output):
            failures.append(f"{what}: failed without the finding /{finding}/:\n{output}")
        else:
            print(f"ok: {what}")

    def table_file(label, text):
        path = work / f"{label}.txt"
        path.write_text(text)
        return str(path)

    # The stub: the real one passes; versions or exports other than the real framework's fail.
    expect("the stub as it is", ["tbd", "--names", args.table, args.stub], True)
    stub_cases = [
        ("no compatibility version (the linker's 1.0.0)",
         re.sub(r"^compatibility-version:.*\n", "", stub_text, flags=re.M),
         r"compatibility version 1, the real MaxAudioAPI has 0\.0\.0"),
        ("current version 7", re.sub(r"^current-version:.*$", "current-version: 7", stub_text,
                                     flags=re.M), r"current version 7"),
        ("common_symbols_init exported by the arm64 slice",
         stub_text.replace("[ x86_64-macos ]", "[ x86_64-macos, arm64-macos ]"),
         r"arm64-macos exports common_symbols_init"),
        ("sys_getsr missing from both slices", stub_text.replace("_sys_getsr, ", ""),
         r"x86_64-macos lacks sys_getsr"),
    ]
    for what, text, finding in stub_cases:
        path = work / "stub.tbd"
        path.write_text(text)
        expect(f"stub with {what}", ["tbd", "--names", args.table, str(path)], False, finding)

    if args.macos:
        objdump, nm, binary = args.macos
        base = ["macos", "--objdump", objdump, "--nm", nm]
        expect("the bundle as it is", base + ["--names", args.table, binary, "x86_64", "arm64"],
               True)
        # Columns: 1 MaxAPI.dll, 2 MaxAudio.dll, 3 MaxAudioAPI:x86_64, 4 MaxAudioAPI:arm64,
        # 5 host-process.
        cases = [
            ("a framework slice without z_dsp_setup", changed_table(table_text, "z_dsp_setup", 4, "-"),
             r"arm64: z_dsp_setup is bound to MaxAudioAPI, whose arm64 slice does not export it"),
            ("a host process without common_symbols_gettable",
             changed_table(table_text, "common_symbols_gettable", 5, "-"),
             r"arm64: common_symbols_gettable is left to the Max process"),
            ("libSystem at compatibility version 0.0.0",
             re.sub(r"^(libSystem\s+\S+\s+)1\.0\.0", r"\g<1>0.0.0", table_text, flags=re.M),
             r"asks for libSystem compatibility version 1\.0\.0, above the real library's 0\.0\.0"),
            ("a framework whose x86-64 slice needs macOS 10.13",
             re.sub(r"^(MaxAudioAPI:x86_64\s+)10\.11", r"\g<1>10.13", table_text, flags=re.M),
             r"x86_64: claims macOS 10\.11, older than the 10\.13"),
        ]
        for k, (what, text, finding) in enumerate(cases):
            expect(f"bundle against {what}",
                   base + ["--names", table_file(f"macos-{k}", text), binary, "x86_64", "arm64"],
                   False, finding)

    for objdump, file in args.windows:
        name = Path(file).name
        base = ["windows", "--objdump", objdump]
        expect(f"{name} as it is", base + ["--names", args.table, file], True)
        cases = [
            ("a MaxAPI.dll without gensym", changed_table(table_text, "gensym", 1, "-"),
             r"imports gensym from MaxAPI\.dll, which does not export it"),
            ("a MaxAudio.dll without sys_getsr", changed_table(table_text, "sys_getsr", 2, "-"),
             r"imports sys_getsr from MaxAudio\.dll, which does not export it"),
        ]
        for k, (what, text, finding) in enumerate(cases):
            expect(f"{name} against {what}",
                   base + ["--names", table_file(f"windows-{k}", text), file], False, finding)

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
