#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Real scsynth: 100 x Morvane against 100 x SinOsc.ar(110), at clip 0 and at clip 1.

Each score holds one synth of 100 oscillators at 110 Hz (Morvane with minSweep 10 and the clip
given, every input fixed) summed into one output, rendered by scsynth in non-real-time mode (as
fast as it can) for the same stretch of audio; an empty synth rendered the same way is taken
off as the server's own cost. Each figure is the median of the runs; the ratio is to SinOsc
(SuperCollider's table-lookup sine).

    benchmarks/sc_compare.py PLUGIN_DIR [--seconds S] [--runs N] [--scsynth P]

PLUGIN_DIR holds MorvaneUGens.so (build/release/sc/morvane/plugins). Needs Debian's
supercollider-server.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sc"))
import scsynth_score as sc  # noqa: E402

OBJECTS = 100
AUDIO = sc.AUDIO


def synthdef(kind, clip):
    """The oscillators, each added to the sum as soon as it is made (so that the server needs
    few wire buffers), into one output."""
    d = sc.SynthDef("bench")
    total = None
    for _ in range(OBJECTS if kind != "empty" else 0):
        if kind == "sine":
            o = d.ugen("SinOsc", AUDIO, [110, 0], [AUDIO])[0]
        else:
            o = d.ugen("Morvane", AUDIO, [110, 0, clip, 0, 0, 10], [AUDIO])[0]
        total = o if total is None else d.ugen("BinaryOpUGen", AUDIO, [total, o], [AUDIO])[0]
    if total is None:
        total = d.ugen("DC", AUDIO, [0], [AUDIO])[0]
    d.ugen("Out", AUDIO, [0, total], [])
    return d


def run(args, directory, kind, clip):
    score = os.path.join(directory, f"{kind}.osc")
    sc.write_score(score, [(0.0, [sc.osc_message("/d_recv", synthdef(kind, clip).bytes()),
                                  sc.osc_message("/s_new", "bench", 1000, 0, 0)]),
                           (args.seconds, [sc.osc_message("/c_set", 0, 0)])])
    start = time.perf_counter()
    result = subprocess.run([args.scsynth, "-N", score, "_", os.path.join(directory, "out.wav"),
                             "48000", "WAV", "float", "-o", "1", "-i", "0", "-w", "1024",
                             "-U", sc.plugin_paths(args.plugins)],
                            check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=900)
    elapsed = time.perf_counter() - start
    if b"FAILURE" in result.stdout or b"exception" in result.stdout:
        sys.exit(f"scsynth refused the {kind} synth:\n{result.stdout.decode(errors='replace')}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("plugins")
    parser.add_argument("--seconds", type=float, default=60.0, help="audio per run (default 60)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scsynth", default=shutil.which("scsynth") or "scsynth")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.plugins, "MorvaneUGens.so")):
        sys.exit(f"no MorvaneUGens.so in {args.plugins}")
    cases = {"empty synth": ("empty", 0.0), "100 x SinOsc.ar(110)": ("sine", 0.0),
             "100 x Morvane, clip 0": ("morvane", 0.0), "100 x Morvane, clip 1": ("morvane", 1.0)}
    times = {name: [] for name in cases}
    with tempfile.TemporaryDirectory() as directory:
        for _ in range(args.runs):  # in turns, so that a slow moment touches every case alike
            for name, (kind, clip) in cases.items():
                times[name].append(run(args, directory, kind, clip))
    empty = statistics.median(times["empty synth"])
    net = {name: max(statistics.median(t) - empty, 1e-9) for name, t in times.items()}
    samples = args.seconds * 48000 * OBJECTS
    print(f"real scsynth (non-real-time), {OBJECTS} oscillators in one synth, {args.seconds:g} s "
          f"at 48 kHz, block 64, median of {args.runs} runs, the server's own cost "
          f"({empty:.2f} s) taken off")
    print("| Synth | seconds | ns per oscillator-sample | ratio to SinOsc |")
    print("|---|---|---|---|")
    for name in list(cases)[1:]:
        print(f"| {name} | {net[name]:.2f} | {1e9 * net[name] / samples:.2f} | "
              f"{net[name] / net['100 x SinOsc.ar(110)']:.2f} |")


if __name__ == "__main__":
    main()
