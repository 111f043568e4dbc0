#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the built plug-in files, and the stand-in SDK's stubs, to the host's real libraries.

The table host/facts/host-names.txt says which host library (and the host process) provides
each name the files use, and the real versions of the libraries the macOS files load.

  check_host_names.py macos --objdump LLVM_OBJDUMP --nm LLVM_NM --names TABLE
                            [--pd-def PD_DEF] FILE ARCH...
      every name bound to MaxAudioAPI is one that slice of the framework exports; every name
      left to the host process is one the host provides (Max; with --pd-def, Pd's names); no
      other library is asked for a name; every library loaded is a known one, at a
      compatibility version not above its real one; a slice that loads MaxAudioAPI does not
      claim an older macOS than that slice of the framework runs on
  check_host_names.py windows --objdump OBJDUMP --names TABLE FILE
      every name imported from MaxAPI.dll or MaxAudio.dll is one that DLL exports
  check_host_names.py tbd --names TABLE STUB.tbd
      the stub's install name and versions are the library's real ones and, where the table
      has the library's export columns, each target exports exactly that slice's names
  check_host_names.py facts --names TABLE DIR
      the table agrees with the host's full export lists in DIR

Exits 1 with a line per finding.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

# The column of the table for each macOS slice of MaxAudioAPI, and the file of the full list
# for each column.
SLICE_COLUMN = {"x86_64": "MaxAudioAPI:x86_64", "arm64": "MaxAudioAPI:arm64"}
TBD_TARGET_SLICE = {"x86_64-macos": "x86_64", "arm64-macos": "arm64"}
FACT_FILES = {
    "MaxAPI.dll": "MaxAPI.dll.exports",
    "MaxAudio.dll": "MaxAudio.dll.exports",
    "MaxAudioAPI:x86_64": "MaxAudioAPI-x86_64.exports",
    "MaxAudioAPI:arm64": "MaxAudioAPI-arm64.exports",
    "host-process": "macos-host-process.names",
}


class Table:
    """host-names.txt: names per library, library versions, minimum systems."""

    def __init__(self, path):
        self.columns = []
        self.provides = {}  # column -> set of names
        self.names = []
        self.libraries = {}  # short name -> (current, compatibility, install name)
        self.minimum = {}  # slice column -> version
        section = None
        header = None
        for line in Path(path).read_text().splitlines():
            if line.startswith("# name "):
                header = line[1:].split()
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            if stripped.endswith(":") and " " not in stripped:
                section = stripped[:-1]
                continue
            fields = stripped.split()
            if section == "names":
                if header is None or len(fields) != len(header):
                    raise SystemExit(f"{path}: bad names row: {line}")
                self.columns = header[1:]
                self.names.append(fields[0])
                for column, mark in zip(header[1:], fields[1:]):
                    if mark not in ("yes", "-"):
                        raise SystemExit(f"{path}: {fields[0]}: {column} is neither yes nor -")
                    if mark == "yes":
                        self.provides.setdefault(column, set()).add(fields[0])
            elif section == "libraries":
                self.libraries[fields[0]] = (fields[1], fields[2], fields[3])
            elif section == "minimum-systems":
                self.minimum[fields[0]] = fields[1]
            else:
                raise SystemExit(f"{path}: a row outside a section: {line}")
        for column in self.columns:
            self.provides.setdefault(column, set())

    def library_by_install_name(self, install_name):
        for name, (current, compatibility, path) in self.libraries.items():
            if path == install_name:
                return name, current, compatibility
        return None


def version(text):
    """'7' or '1.2' or '1.2.3' -> (major, minor, patch)."""
    parts = [int(p) for p in text.split(".")]
    return tuple(parts + [0] * (3 - len(parts)))


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class Findings:
    def __init__(self, file):
        self.file = file
        self.lines = []

    def add(self, text):
        self.lines.append(f"FAIL: {self.file}: {text}")

    def finish(self, ok_text):
        for line in self.lines:
            print(line, file=sys.stderr)
        if self.lines:
            return 1
        print(f"{self.file}: {ok_text}")
        return 0


def load_commands(objdump, file, arch):
    """The slice's LC_LOAD_DYLIB entries (name, current, compatibility) and its minimum macOS."""
    text = run(objdump, "--macho", f"--arch={arch}", "--private-headers", file)
    dylibs, minimum = [], None
    blocks = re.split(r"\n(?=Load command \d+)", text)
    for block in blocks:
        command = re.search(r"^\s*cmd (\S+)", block, re.M)
        if command is None:
            continue
        if command.group(1) in ("LC_LOAD_DYLIB", "LC_LOAD_WEAK_DYLIB", "LC_REEXPORT_DYLIB"):
            name = re.search(r"^\s*name (\S+)", block, re.M).group(1)
            current = re.search(r"current version (\S+)", block).group(1)
            compatibility = re.search(r"compatibility version (\S+)", block).group(1)
            dylibs.append((name, current, compatibility))
        elif command.group(1) == "LC_BUILD_VERSION":
            minimum = re.search(r"^\s*minos (\S+)", block, re.M).group(1)
        elif command.group(1) == "LC_VERSION_MIN_MACOSX":
            minimum = re.search(r"^\s*version (\S+)", block, re.M).group(1)
    return dylibs, minimum


def undefined_names(nm, file, arch):
    """(name without the leading underscore, where it is bound) for every undefined name."""
    names = []
    for line in run(nm, f"--arch={arch}", "-m", file).splitlines():
        match = re.search(r"\(undefined\) (?:weak )?external (\S+)(?: \((.*)\))?$", line)
        if match:
            symbol, binding = match.group(1), match.group(2) or ""
            if symbol == "dyld_stub_binder":
                names.append((symbol, binding))
            else:
                names.append((symbol[1:] if symbol.startswith("_") else symbol, binding))
    return names


def check_macos(args):
    table = Table(args.names)
    pd_names = None
    if args.pd_def:
        text = Path(args.pd_def).read_text()
        pd_names = set(re.findall(r"^\s+(\w+)", text.split("EXPORTS", 1)[1], re.M))
    findings = Findings(args.file)
    for arch in args.arch:
        column = SLICE_COLUMN[arch]
        dylibs, minimum = load_commands(args.objdump, args.file, arch)
        loads_max_audio = False
        for name, current, compatibility in dylibs:
            known = table.library_by_install_name(name)
            if known is None:
                findings.add(f"{arch}: loads {name}, not a library the host or macOS is known to have")
                continue
            library, _, real_compatibility = known
            if version(compatibility) > version(real_compatibility):
                findings.add(f"{arch}: asks for {library} compatibility version {compatibility}, "
                             f"above the real library's {real_compatibility}: macOS before 12 "
                             f"refuses to load it")
            loads_max_audio |= library == "MaxAudioAPI"
        if loads_max_audio:
            needed = table.minimum[column]
            if minimum is None or version(minimum) < version(needed):
                findings.add(f"{arch}: claims macOS {minimum}, older than the {needed} that "
                             f"MaxAudioAPI's {arch} slice needs")
        host = "Pd" if pd_names is not None else "Max"
        for name, binding in undefined_names(args.nm, args.file, arch):
            if binding == "from MaxAudioAPI":
                if name not in table.provides[column]:
                    findings.add(f"{arch}: {name} is bound to MaxAudioAPI, whose {arch} slice "
                                 f"does not export it")
            elif binding == "dynamically looked up":
                provided = pd_names if pd_names is not None else table.provides["host-process"]
                if name not in provided:
                    findings.add(f"{arch}: {name} is left to the {host} process, which does not "
                                 f"provide it")
            elif binding in ("from libSystem", "from libc++") or name == "dyld_stub_binder":
                pass  # the system's own names: the file checks list which ones are allowed
            else:
                findings.add(f"{arch}: {name} is bound to {binding or 'nothing'}")
    return findings.finish(f"every host name is one the host provides to the "
                           f"{', '.join(args.arch)} slices; library versions as the real ones")


def windows_imports(objdump, file):
    """(dll, name) for every import of a PE file, from objdump -p."""
    imports, dll = [], None
    for line in run(objdump, "-p", file).splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1)
            continue
        if not line.strip():
            dll = None
            continue
        match = re.match(r"\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$", line)
        if dll and match:
            imports.append((dll, match.group(1)))
    return imports


def check_windows(args):
    table = Table(args.names)
    findings = Findings(args.file)
    imports = windows_imports(args.objdump, args.file)
    host_dlls = {"maxapi.dll": "MaxAPI.dll", "maxaudio.dll": "MaxAudio.dll"}
    count = 0
    for dll, name in imports:
        column = host_dlls.get(dll.lower())
        if column is None:
            continue
        count += 1
        if name not in table.provides[column]:
            findings.add(f"imports {name} from {dll}, which does not export it")
    if count == 0:
        findings.add("imports nothing from MaxAPI.dll or MaxAudio.dll")
    return findings.finish(f"all {count} names imported from MaxAPI.dll and MaxAudio.dll are "
                           f"exported by them")


def parse_tbd(path):
    """install name, current and compatibility version, and {target: set of names}."""
    text = Path(path).read_text()
    text = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))

    def field(key, default):
        match = re.search(rf"^{key}:\s*'?([^'\n]+?)'?\s*$", text, re.M)
        return match.group(1) if match else default

    exports = {}
    section = text.split("\nexports:", 1)
    if len(section) == 2:
        body = re.split(r"\n\S", section[1], maxsplit=1)[0]
        for entry in re.split(r"\n\s*-\s+", "\n" + body)[1:]:
            targets = re.search(r"targets:\s*\[([^\]]*)\]", entry)
            symbols = re.search(r"symbols:\s*\[([^\]]*)\]", entry, re.S)
            if targets is None or symbols is None:
                continue
            names = {s.strip().lstrip("_") for s in symbols.group(1).split(",") if s.strip()}
            for target in (t.strip() for t in targets.group(1).split(",")):
                exports.setdefault(target, set()).update(names)
    # Without the fields, the linker takes version 1.0.0 for both.
    return (field("install-name", ""), field("current-version", "1"),
            field("compatibility-version", "1"), exports)


def check_tbd(args):
    table = Table(args.names)
    findings = Findings(args.stub)
    install_name, current, compatibility, exports = parse_tbd(args.stub)
    known = table.library_by_install_name(install_name)
    if known is None:
        findings.add(f"install name {install_name} is not one of a known library")
        return findings.finish("")
    library, real_current, real_compatibility = known
    if real_current != "any" and version(current) != version(real_current):
        findings.add(f"current version {current}, the real {library} has {real_current}")
    if version(compatibility) != version(real_compatibility):
        findings.add(f"compatibility version {compatibility}, the real {library} has "
                     f"{real_compatibility}")
    checked_exports = False
    for target, names in sorted(exports.items()):
        slice_name = TBD_TARGET_SLICE.get(target)
        column = f"{library}:{slice_name}"
        if column not in table.provides:
            continue
        checked_exports = True
        extra = sorted(names - table.provides[column])
        missing = sorted(table.provides[column] - names)
        if extra:
            findings.add(f"{target} exports {', '.join(extra)}, which that slice of the real "
                         f"{library} does not")
        if missing:
            findings.add(f"{target} lacks {', '.join(missing)}, which that slice of the real "
                         f"{library} exports")
    exports_text = "; exports per slice as the real slices'" if checked_exports else ""
    return findings.finish(f"{library}: install name and versions as the real library's"
                           f"{exports_text}")


def check_facts(args):
    table = Table(args.names)
    findings = Findings(args.names)
    for column, file_name in FACT_FILES.items():
        path = Path(args.directory) / file_name
        real = set(path.read_text().split())
        for name in table.names:
            said = name in table.provides[column]
            if said != (name in real):
                findings.add(f"{name}: the table says {'yes' if said else '-'} for {column}, "
                             f"the host's list {file_name} says {'-' if said else 'yes'}")
    return findings.finish(f"agrees with the host's export lists in {args.directory}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    macos = commands.add_parser("macos")
    macos.add_argument("--objdump", required=True)
    macos.add_argument("--nm", required=True)
    macos.add_argument("--names", required=True)
    macos.add_argument("--pd-def")
    macos.add_argument("file")
    macos.add_argument("arch", nargs="+", choices=sorted(SLICE_COLUMN))
    windows = commands.add_parser("windows")
    windows.add_argument("--objdump", required=True)
    windows.add_argument("--names", required=True)
    windows.add_argument("file")
    tbd = commands.add_parser("tbd")
    tbd.add_argument("--names", required=True)
    tbd.add_argument("stub")
    facts = commands.add_parser("facts")
    facts.add_argument("--names", required=True)
    facts.add_argument("directory")
    args = parser.parse_args()
    return {"macos": check_macos, "windows": check_windows, "tbd": check_tbd,
            "facts": check_facts}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
