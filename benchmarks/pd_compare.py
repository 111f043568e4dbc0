#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Real Pd: 100 x morvane~ against 100 x osc~ 110, at clip 0 and at clip 1.

Each patch holds 100 oscillators at 110 Hz (morvane~ with Min_Sweep 10 and the clip given) and
is run by Pd in batch mode (no audio device, no display, as fast as it can) for the same stretch
of audio; an empty patch run the same way is taken off as Pd's own cost. Each figure is the
median of the runs; the ratio is to osc~ (Pd's table-lookup cosine).

    benchmarks/pd_compare.py PD_EXTERNAL_DIR [--seconds S] [--runs N] [--pd PD]

PD_EXTERNAL_DIR holds morvane~.pd_linux (build/release/pd). Needs Debian's puredata-core.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OBJECTS = 100


def patch(body_objects, messages, seconds):
    """A patch: loadbang turns DSP on, sends the messages, and quits after `seconds`."""
    lines = ["#N canvas 0 0 600 400 12;",
             "#X obj 10 10 loadbang;",
             f"#X msg 10 40 \\; pd dsp 1;",
             f"#X obj 10 70 delay {seconds * 1000:.0f};",
             "#X msg 10 100 \\; pd quit;"]
    connects = ["#X connect 0 0 1 0;", "#X connect 0 0 2 0;", "#X connect 2 0 3 0;"]
    index = 4
    message_indices = []
    for text, _ in messages:
        lines.append(f"#X msg 200 40 {text};")
        connects.append(f"#X connect 0 0 {index} 0;")
        message_indices.append(index)
        index += 1
    for k in range(body_objects[1]):
        lines.append(f"#X obj {10 + (k % 10) * 60} {140 + (k // 10) * 25} {body_objects[0]};")
        for (text, inlet), m in zip(messages, message_indices):
            connects.append(f"#X connect {m} 0 {index} {inlet};")
        index += 1
    return "\n".join(lines + connects) + "\n"


def run(pd, directory, name, text, external_dir):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    start = time.perf_counter()
    subprocess.run([pd, "-batch", "-nogui", "-noaudio", "-nomidi", "-r", "48000",
                    "-path", external_dir, "-open", path],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("external_dir")
    parser.add_argument("--seconds", type=float, default=60.0, help="audio per run (default 60)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--pd", default=shutil.which("pd") or "pd")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.external_dir, "morvane~.pd_linux")):
        sys.exit(f"no morvane~.pd_linux in {args.external_dir}")

    cases = {
        "empty patch": (("f", 0), []),
        "100 x osc~ 110": (("osc~ 110", OBJECTS), []),
        "100 x morvane~, clip 0": (("morvane~ 10", OBJECTS), [("110", 0), ("0", 2)]),
        "100 x morvane~, clip 1": (("morvane~ 10", OBJECTS), [("110", 0), ("1", 2)]),
    }
    times = {name: [] for name in cases}
    with tempfile.TemporaryDirectory() as directory:
        for _ in range(args.runs):  # in turns, so that a slow moment touches every case alike
            for k, (name, (objects, messages)) in enumerate(cases.items()):
                text = patch(objects, messages, args.seconds)
                times[name].append(run(args.pd, directory, f"case{k}.pd", text,
                                       os.path.abspath(args.external_dir)))
    empty = statistics.median(times["empty patch"])
    net = {name: max(statistics.median(t) - empty, 1e-9) for name, t in times.items()}
    samples = args.seconds * 48000 * OBJECTS
    print(f"real Pd, {OBJECTS} objects, {args.seconds:g} s of audio at 48 kHz, "
          f"median of {args.runs} runs, Pd's own cost ({empty:.2f} s) taken off")
    print("| Patch | seconds | ns per object-sample | ratio to osc~ |")
    print("|---|---|---|---|")
    for name in list(cases)[1:]:
        print(f"| {name} | {net[name]:.2f} | {1e9 * net[name] / samples:.2f} | "
              f"{net[name] / net['100 x osc~ 110']:.2f} |")


if __name__ == "__main__":
    main()
