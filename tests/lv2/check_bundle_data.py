#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The bundle's data as the LV2 tools read it.

- lv2_validate on all of the bundle's Turtle files together reports "Found 0 errors" (its exit
  code is 0 for some errors, so its last line is what counts);
- serdi parses each file alone;
- lv2info, seeing the bundle and LV2's own vocabularies from the system's LV2 folder alone
  (lv2_path.py; the classes are in them), lists both plug-ins from this bundle's library, with
  their class, every port by index with its symbol, the features and the four presets each;
- lv2bench instantiates and runs each plug-in with its defaults.
Both are run with a system folder that holds, beside the real one's bundles, a newer copy of
this one that cannot run (its plug-ins' minor version raised, its library empty), which lilv
would take in place of the build's were it seen, as it would an installed package's.

    check_bundle_data.py --bundle DIR --system-lv2 DIR --lv2-validate P --serdi P --lv2info P
                         [--lv2bench P]
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

import lv2_path

# What each plug-in's listing must show: its class, its ports' symbols in index order, its
# features and its presets' labels.
EXPECTED = {
    "urn:morvane:oscillator": {
        "class": "Oscillator Plugin",
        "ports": ["freq_cv", "freq", "fm_cv", "fm", "clip_cv", "clip", "skew_cv", "skew",
                  "sync_cv", "sync", "min_sweep", "out", "sync_out", "min_sweep_in_use"],
        "required": [],
        "optional": ["http://lv2plug.in/ns/ext/urid#map",
                     "http://lv2plug.in/ns/lv2core#hardRTCapable"],
    },
    "urn:morvane:instrument": {
        "class": "Instrument Plugin",
        "ports": ["midi_in", "clip", "skew", "bend_range", "glide", "retrigger", "mod_depth",
                  "mod_rate", "attack", "decay", "sustain", "release", "velocity", "level",
                  "min_sweep", "out_left", "out_right", "min_sweep_in_use"],
        "required": ["http://lv2plug.in/ns/ext/urid#map"],
        "optional": ["http://lv2plug.in/ns/lv2core#hardRTCapable"],
    },
}
PRESETS = ["Cosine", "Ramp", "Square", "Sync lead"]


def run(command, env=None):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)


def field_values(listing, name):
    """The values of a field of lv2info's header, which continue on indented lines."""
    values, taking = [], False
    for line in listing.splitlines():
        m = re.match(r"\t(\S[^:]*):\s*(.*)$", line)
        if m:
            taking = m.group(1) == name
            if taking and m.group(2):
                values.append(m.group(2).strip())
        elif taking and line.startswith("\t "):
            values.append(line.strip())
        elif line.startswith("\tPort"):
            taking = False
    return values


def system_with_a_newer_copy(system_dir, bundle, folder):
    """folder with a link to every bundle of system_dir but a morvane.lv2, and a copy of bundle
    there instead whose plug-ins have a higher minor version and whose library is empty."""
    os.makedirs(folder)
    for name in os.listdir(system_dir):
        if name != "morvane.lv2":
            os.symlink(os.path.join(system_dir, name), os.path.join(folder, name))
    copy = os.path.join(folder, "morvane.lv2")
    os.makedirs(copy)
    for path in glob.glob(os.path.join(bundle, "*.ttl")):
        with open(path) as f:
            text = re.sub(r"lv2:minorVersion \d+", "lv2:minorVersion 999", f.read())
        with open(os.path.join(copy, os.path.basename(path)), "w") as f:
            f.write(text)
    open(os.path.join(copy, "morvane.so"), "w").close()
    return folder


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--system-lv2", required=True)
    parser.add_argument("--lv2-validate", required=True)
    parser.add_argument("--serdi", required=True)
    parser.add_argument("--lv2info", required=True)
    parser.add_argument("--lv2bench")
    args = parser.parse_args()
    failures = []
    files = sorted(glob.glob(os.path.join(args.bundle, "*.ttl")))
    names = sorted(os.path.basename(f) for f in files)
    if names != ["instrument.ttl", "manifest.ttl", "oscillator.ttl", "presets.ttl"]:
        failures.append(f"the bundle's data files are {names}")

    validate = run([args.lv2_validate] + files)
    output = validate.stdout + validate.stderr
    summary = [line for line in output.splitlines() if re.match(r"Found \d+ errors?\b", line)]
    if len(summary) != 1 or not summary[0].startswith("Found 0 errors") or "error:" in output:
        failures.append("lv2_validate: " + output[-3000:])

    for f in files:
        parsed = run([args.serdi, "-i", "turtle", "-o", "ntriples", f])
        if parsed.returncode != 0:
            failures.append(f"serdi {os.path.basename(f)}: {parsed.stderr.strip()}")

    scratch = tempfile.TemporaryDirectory(prefix="morvane-lv2-path-")
    system = system_with_a_newer_copy(args.system_lv2, args.bundle,
                                      os.path.join(scratch.name, "system"))
    env = dict(os.environ, LV2_PATH=lv2_path.make_lv2_path(
        os.path.join(scratch.name, "lv2"), [args.bundle], system))
    library = os.path.realpath(os.path.join(args.bundle, "morvane.so"))
    for uri, want in EXPECTED.items():
        info = run([args.lv2info, uri], env)
        if info.returncode != 0 or not info.stdout.startswith(uri):
            failures.append(f"lv2info {uri}: exit {info.returncode}: {info.stderr.strip()}")
            continue
        listing = info.stdout
        if field_values(listing, "Class") != [want["class"]]:
            failures.append(f"{uri}: class {field_values(listing, 'Class')}")
        binary = field_values(listing, "Binary")  # a file URI
        if len(binary) != 1 or os.path.realpath(
                urllib.parse.unquote(urllib.parse.urlparse(binary[0]).path)) != library:
            failures.append(f"{uri}: binary {binary}")
        ports = re.findall(r"\tPort (\d+):.*?\n\t\tSymbol:\s+(\S+)", listing, re.S)
        if [int(i) for i, _ in ports] != list(range(len(want["ports"]))) or \
                [s for _, s in ports] != want["ports"]:
            failures.append(f"{uri}: ports {ports}")
        for field, key in (("Required Features", "required"), ("Optional Features", "optional")):
            if sorted(field_values(listing, field)) != sorted(want[key]):
                failures.append(f"{uri}: {field} {field_values(listing, field)}")
        if field_values(listing, "Extension Data") != ["http://lv2plug.in/ns/ext/state#interface"]:
            failures.append(f"{uri}: extension data {field_values(listing, 'Extension Data')}")
        presets = sorted(field_values(listing, "Presets"))
        if presets != PRESETS:
            failures.append(f"{uri}: presets {presets}")
        if args.lv2bench:
            bench = run([args.lv2bench, "-n", "48000", uri], env)
            if bench.returncode != 0 or uri not in bench.stdout:
                failures.append(f"lv2bench {uri}: exit {bench.returncode}: {bench.stderr}")
    scratch.cleanup()

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"lv2_validate: {summary[0]}; serdi, lv2info and lv2bench: both plug-ins as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
