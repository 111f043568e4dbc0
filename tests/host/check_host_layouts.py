#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the project's table of the host's structure layouts (host/api/max_host_layout.h), and
the declarations the binding is compiled with (host/api/max_host_api.h), to the host's own table
of layouts (host-facts/layouts.tsv) row by row and column by column.

  check_host_layouts.py API_DIR LAYOUTS_TSV [--compiler TARGET=COMMAND]...

Every target of the host's table must have a row in the project's table, and every column a
field there, with the host's value. For each TARGET given a compiler (COMMAND: the compiler and
its target options, split as a shell would), a file of compile-time checks generated from the
host's row is compiled against the declarations: the project's table picks that row for the
target, and each size, alignment and offset of the declarations is the host's.
The compile-time checks of max_host_layout.h itself only hold the declarations to the project's
table; a declaration changed together with its row passes those, but not these.

Exits 1 with a line per finding.
"""
import argparse
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

# The row of the project's table for each target of the host's.
TARGET_ROWS = {
    "x86_64-linux": "lp64",
    "x86_64-w64-mingw32": "windows_x64",
    "i686-w64-mingw32": "windows_x86",
    "x86_64-apple-macos": "lp64",
    "arm64-apple-macos": "lp64",
}

# For each column of the host's table: the field of the project's Layout, and the expression
# of the declarations that gives it.
VALUE = "static_cast<atom*>(nullptr)->a_w"
COLUMNS = {
    "object_size": ("object_size", "sizeof(object)"),
    "object_align": ("object_alignment", "alignof(object)"),
    "object_magic_off": ("object_magic_offset", "offsetof(object, magic)"),
    "object_inlet_off": ("object_inlets_offset", "offsetof(object, inlets)"),
    "object_outlet_off": ("object_outlets_offset", "offsetof(object, outlets)"),
    "symbol_size": ("symbol_size", "sizeof(symbol)"),
    "symbol_thing_off": ("symbol_thing_offset", "offsetof(symbol, s_thing)"),
    "atom_size": ("atom_size", "sizeof(atom)"),
    "atom_align": ("atom_alignment", "alignof(atom)"),
    "atom_type_off": ("atom_type_offset", "offsetof(atom, a_type)"),
    "atom_type_size": ("atom_type_size", "sizeof(atom::a_type)"),
    "atom_value_off": ("atom_value_offset", "offsetof(atom, a_w)"),
    "atom_value_size": ("atom_value_size", "sizeof(atom::a_w)"),
    "atom_long_size": ("atom_long_size", f"sizeof({VALUE}.w_long)"),
    "atom_float_size": ("atom_float_size", f"sizeof({VALUE}.w_float)"),
    "pxobject_size": ("signal_object_size", "sizeof(signal_object)"),
    "pxobject_align": ("signal_object_alignment", "alignof(signal_object)"),
    "pxobject_in_off": ("inlet_count_offset", "offsetof(signal_object, inlet_count)"),
    "pxobject_in_size": ("inlet_count_size", "sizeof(signal_object::inlet_count)"),
    "pxobject_proxy_off": ("signal_inlets_offset", "offsetof(signal_object, signal_inlets)"),
    "pxobject_disabled_off": ("disabled_offset", "offsetof(signal_object, disabled)"),
    "pxobject_disabled_size": ("disabled_size", "sizeof(signal_object::disabled)"),
    "pxobject_count_off": ("connection_count_offset",
                           "offsetof(signal_object, connection_count)"),
    "pxobject_misc_off": ("flags_offset", "offsetof(signal_object, flags)"),
}


def host_table(path):
    """The host's table: {target: {column: value}}, and its columns in order."""
    lines = [line for line in Path(path).read_text().splitlines()
             if line.strip() and not line.startswith("#")]
    header = lines[0].split()
    rows = {}
    for line in lines[1:]:
        fields = line.split()
        if len(fields) != len(header):
            sys.exit(f"{path}: a row of {len(fields)} fields under {len(header)} columns: {line}")
        rows[fields[0]] = {column: int(value) for column, value in zip(header[1:], fields[1:])}
    return rows, header[1:]


def project_table(path):
    """The project's table: {row name: {field: value}}, the fields read from struct Layout."""
    text = re.sub(r"//[^\n]*", "", Path(path).read_text())
    body = re.search(r"struct Layout \{(.*?)\};", text, re.S).group(1)
    fields = []
    for declaration in body.split(";"):
        match = re.match(r"\s*std::size_t\s+(.*)", declaration, re.S)
        if match:
            fields += [name.strip() for name in match.group(1).split(",")]
    rows = {}
    for name, values in re.findall(r"constexpr Layout (\w+) = \{\s*\"[^\"]*\",([^}]*)\}", text):
        numbers = [int(v) for v in values.replace("\n", " ").split(",") if v.strip()]
        if len(numbers) != len(fields):
            sys.exit(f"{path}: row {name} has {len(numbers)} values for {len(fields)} fields")
        rows[name] = dict(zip(fields, numbers))
    return rows, fields


def compiled_checks(target, host_row, row_name):
    """A translation unit that compiles only where the declarations and the project's choice of
    row for this target are the host's row."""
    lines = ['#include "max_host_api.h"', "",
             f"static_assert(&host_layout::this_target == &host_layout::{row_name},",
             f'              "{target}: the project\'s table does not pick its row {row_name}");']
    for column, value in host_row.items():
        _, expression = COLUMNS[column]
        lines.append(f'static_assert({expression} == {value}, "{target}: {column} is not the '
                     f'host\'s {value}");')
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("api_dir")
    parser.add_argument("layouts")
    parser.add_argument("--compiler", action="append", default=[], metavar="TARGET=COMMAND")
    args = parser.parse_args()
    host_rows, host_columns = host_table(args.layouts)
    project_rows, _ = project_table(Path(args.api_dir) / "max_host_layout.h")
    findings = []
    for column in host_columns:
        if column not in COLUMNS:
            findings.append(f"the project's table has no field for the host's column {column}")
    for target, host_row in host_rows.items():
        row_name = TARGET_ROWS.get(target)
        if row_name is None or row_name not in project_rows:
            findings.append(f"{target}: no row of the project's table for this target")
            continue
        for column, value in host_row.items():
            if column not in COLUMNS:
                continue
            field = COLUMNS[column][0]
            ours = project_rows[row_name].get(field)
            if ours != value:
                findings.append(f"{target}: {column} is {value} in the host's table, {ours} in "
                                f"the project's row {row_name} ({field})")
    compilers = dict(item.split("=", 1) for item in args.compiler)
    for target in compilers:
        if target not in host_rows:
            findings.append(f"--compiler {target}: no such target in the host's table")
    with tempfile.TemporaryDirectory(prefix="host-layouts-") as work:
        for target, host_row in host_rows.items():
            if target not in compilers or target not in TARGET_ROWS:
                print(f"{target}: the project's table checked; declarations not compiled (no "
                      f"compiler for it given)")
                continue
            source = Path(work) / f"{target}.cpp"
            known = {c: v for c, v in host_row.items() if c in COLUMNS}
            source.write_text(compiled_checks(target, known, TARGET_ROWS[target]))
            command = shlex.split(compilers[target]) + [
                "-std=c++17", "-fsyntax-only", "-I", args.api_dir, str(source)]
            result = subprocess.run(command, capture_output=True, text=True)
            if result.returncode != 0:
                findings.append(f"{target}: the declarations compiled for it differ from the "
                                f"host's row:\n{result.stdout}{result.stderr}")
            else:
                print(f"{target}: the project's table and the declarations compiled for it "
                      f"match the host's {len(known)} columns")
    for finding in findings:
        print("FAIL:", finding, file=sys.stderr)
    if not findings:
        print(f"{len(host_rows)} targets, {len(host_columns)} columns: as the host's table")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
