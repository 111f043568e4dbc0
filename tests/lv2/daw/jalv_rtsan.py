#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The LV2 instrument built under RealtimeSanitizer (the rtsan build, where its run() is marked
nonblocking), run by hosts that were not: jalv on JACK's dummy driver playing notes, bends, the
mod wheel and the controllers it takes, with glide, vibrato and a random Min_Sweep on; and
lv2bench running both plug-ins of the bundle with empty inputs. Each host has the sanitizer's
runtime preloaded (librtsan_preload.so), so that an allocation, a lock or a blocking call made
in run() stops it with a report. Each must exit 0 with no "ERROR: RealtimeSanitizer" in its
output, and jalv must have played (a recording that sounds). Both see the build's bundle and
LV2's own vocabularies alone (lv2_path.py), not an installed morvane.lv2.

    jalv_rtsan.py --jalv P --jackd P --lv2bench P --recorder P --preload LIB --uri URI
                  --bundle DIR --system-lv2 DIR --work DIR
"""
import argparse
import array
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import jack_host  # noqa: E402
import lv2_path  # noqa: E402

RATE = jack_host.RATE
FRAMES = 2 * RATE
BENCH_SECONDS = 60
CONTROLS = [("glide", 0.05), ("mod_depth", 1), ("min_sweep", 0), ("clip", 0.5), ("skew", 0.3)]
# Every kind of message the instrument acts on, at frames inside JACK's periods and at their
# edges: overlapping notes, pitch bend, the mod wheel, all notes off (123), all sound off
# (120), reset all controllers (121), and a program change and channel pressure it ignores.
MESSAGES = [
    (0, 0x90, 60, 100), (100, 0xB0, 1, 127), (255, 0x90, 64, 90), (256, 0xE0, 0, 96),
    (12000, 0x80, 60, 0), (12001, 0x91, 67, 127), (20000, 0xE1, 127, 127), (24000, 0xC0, 5, 0),
    (24000, 0xD0, 40, 0), (30000, 0x81, 67, 0), (36000, 0xB0, 123, 0), (40000, 0x90, 48, 64),
    (48000, 0xB0, 120, 0), (50000, 0x90, 50, 1), (60000, 0xB0, 121, 0), (70000, 0x80, 50, 0),
    (80000, 0x90, 72, 127), (90000, 0x80, 72, 0),
]
REPORT = "ERROR: RealtimeSanitizer"


def sanitizer_reports(path):
    """The report lines in a host's output, each with the stack lines after it."""
    with open(path, errors="replace") as f:
        lines = f.readlines()
    return ["".join(lines[k:k + 12]) for k, line in enumerate(lines) if REPORT in line]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ["--jalv", "--jackd", "--lv2bench", "--recorder", "--preload", "--uri",
                   "--bundle", "--system-lv2", "--work"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    preload = {"LD_PRELOAD": os.path.abspath(args.preload)}
    lv2 = lv2_path.make_lv2_path(os.path.join(work, "lv2"), [args.bundle], args.system_lv2)
    failures = []

    notes_path = os.path.join(work, "notes.txt")
    with open(notes_path, "w") as f:
        f.write("".join(f"{m[0]} {m[1]} {m[2]} {m[3]}\n" for m in MESSAGES))
    recording_path = os.path.join(work, "recording.raw")
    sessions, error = jack_host.play(args.recorder, notes_path, FRAMES, recording_path,
                                     args.jackd, args.jalv, args.uri, CONTROLS, work, lv2,
                                     jalv_env=preload)
    if error:
        failures.append(str(error))
    else:
        samples = array.array("f")
        with open(recording_path, "rb") as f:
            samples.frombytes(f.read())
        if max(map(abs, samples)) < 0.01:
            failures.append("jalv played nothing (the recording is silent)")
    # Every session's jalv: a report from one whose recording was lost counts as much.
    for session in sessions:
        if os.path.exists(session.jalv_log):
            failures += [f"jalv: {r}" for r in sanitizer_reports(session.jalv_log)]
    if os.path.exists(sessions[-1].jalv_log) and sessions[-1].jalv_status != 0:
        failures.append(f"jalv exited with {sessions[-1].jalv_status}:\n"
                        + jack_host.tail(sessions[-1].jalv_log))

    # lv2bench: every plug-in of the bundle, from its first run after activation on.
    bundle_uris = [args.uri] + [u for u in ["urn:morvane:oscillator"] if u != args.uri]
    for uri in bundle_uris:
        log_path = os.path.join(work, f"lv2bench-{uri.rsplit(':', 1)[-1]}.log")
        command = [args.lv2bench, "-b", "256", "-n", str(RATE), uri]
        with open(log_path, "w") as log:
            try:
                done = subprocess.run(command, env=dict(os.environ, LV2_PATH=lv2,
                                                        **preload),
                                      stdout=log, stderr=subprocess.STDOUT,
                                      timeout=BENCH_SECONDS)
                status = done.returncode
            except subprocess.TimeoutExpired:
                status = f"still running after {BENCH_SECONDS} s"
        failures += [f"lv2bench {uri}: {r}" for r in sanitizer_reports(log_path)]
        with open(log_path) as f:
            ran = uri in f.read()
        if status != 0 or not ran:
            failures.append(f"lv2bench {uri}: exit {status}" + ("" if ran else ", not run")
                            + ":\n" + jack_host.tail(log_path))

    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("jalv and lv2bench ran the instrument with no report from RealtimeSanitizer")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
