#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes source/audio/morvane~-pd/morvane~-help.pd, the Pd help patch, in Pd's conventions
(title, description, one example per inlet, the outlets, messages, the differences from Max, and
a [pd META] subpatch with DESCRIPTION, LICENSE, VERSION, AUTHOR and a line per inlet and outlet).

Generated so that object indices in the connect lines stay right; run after changing it (the
version comes from CMakeLists.txt; --check only compares). Laid out on a grid in Pd's font of size 12 (7 by 16 pixels
a character) with room between every two boxes; tests/pd/check_help_layout.py checks that no two
boxes or comments overlap.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(morvane VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

# What the objects file of the deken package says of the object, and the help's first line.
DESCRIPTION = ("shape-morphing oscillator: cosine to square (clip), towards a ramp (skew), "
               "exponential FM, hard sync by signal or bang, sync-pulse outlet")

lines = ["#N canvas 60 40 820 850 12;"]
count = 0


def add(text):
    global count
    lines.append(text + ";")
    count += 1
    return count - 1


def escape(text):
    # Commas, semicolons and dollars are Pd's own; a semicolon would also break the line.
    assert ";" not in text, "a semicolon breaks a comment's line in Pd"
    return text.replace(",", " \\,").replace("$", "\\$")


def obj(x, y, text):
    return add(f"#X obj {x} {y} {text}")


def msg(x, y, text):
    return add(f"#X msg {x} {y} {text}")


def number(x, y, width=6):
    return add(f"#X floatatom {x} {y} {width} 0 0 0 - - - 0")


def comment(x, y, text, width=None):
    return add(f"#X text {x} {y} {escape(text)}" + (f", f {width}" if width else ""))


connections = []


def connect(a, outlet, b, inlet):
    connections.append(f"#X connect {a} {outlet} {b} {inlet};")


comment(20, 10, "morvane~ - shape-morphing oscillator")
comment(20, 36, "A chain of cosine sweeps and flat holds: Clip 0 and Skew 0 give a cosine, "
        "Clip 1 a square with smooth edges, Skew bends it towards a ramp. Exponential FM, hard "
        "sync by signal or bang, and a one-sample pulse at every cycle start.", 90)

# The conventional META subpatch: what Pd's help browser and the deken objects file read.
lines.append("#N canvas 100 100 520 300 META 0;")
meta = [f"DESCRIPTION {DESCRIPTION}", "LICENSE MIT", f"VERSION {VERSION}",
        "AUTHOR The morvane~ developers",
        "KEYWORDS oscillator waveshaping hard sync FM",
        "INLET_0 float bang signal - frequency in Hz (a bang restarts the cycle)",
        "INLET_1 signal - FM in octaves",
        "INLET_2 float signal - clip from 0 (cosine) to 1 (square)",
        "INLET_3 float signal - skew from -1 to 1",
        "INLET_4 signal - sync: a sample of 1 or more restarts the cycle",
        "OUTLET_0 signal - audio from -1 to 1",
        "OUTLET_1 signal - sync out: 1 at the first sample of every cycle"]
for k, text in enumerate(meta):
    lines.append(f"#X text 12 {10 + 22 * k} {escape(text)}, f 70;")
add("#X restore 660 12 pd META")

# One column per inlet, its title above it, so that no cord crosses a title.
comment(20, 100, "Frequency (Hz)")
comment(190, 100, "FM (+/-10)")
comment(370, 100, "Clip (0-1) - squareness", 12)
comment(490, 100, "Skew (+/-1) - symmetry offset", 15)
comment(630, 100, "Sync (0 or 1)")

# Inlet 0: Frequency (float or signal), and the bang for a hard sync.
start = obj(20, 150, "loadbang")
start_value = msg(20, 180, "110")
freq = number(20, 210, 7)
bang = obj(100, 240, "bng 19 250 50 0 empty empty empty 0 -10 0 12 #fcfcfc #000000 #000000")
comment(100, 266, "bang: hard sync", 9)
connect(start, 0, start_value, 0)
connect(start_value, 0, freq, 0)

# Inlet 1: FM in octaves, a slow sine times a depth.
fm_lfo = obj(190, 150, "osc~ 0.2")
fm_depth = number(270, 150, 4)
comment(308, 150, "depth", 5)
fm = obj(190, 210, "*~")
connect(fm_lfo, 0, fm, 0)
connect(fm_depth, 0, fm, 1)

# Inlets 2 and 3: Clip and Skew, numbers (or signals).
clip = number(370, 210, 5)
skew = number(490, 210, 5)

# Inlet 4: Sync, a pulse from a phasor~: 1 at the sample where it wraps (where its difference
# from the sample before is negative).
master = number(630, 150, 5)
comment(680, 150, "master Hz (0: off)", 10)
master_phasor = obj(630, 190, "phasor~")
master_edge = obj(630, 220, "rzero~ 1")
master_scale = obj(630, 250, "*~ -1000")
master_pulse = obj(630, 280, "clip~ 0 1")
connect(master, 0, master_phasor, 0)
connect(master_phasor, 0, master_edge, 0)
connect(master_edge, 0, master_scale, 0)
connect(master_scale, 0, master_pulse, 0)

osc = obj(20, 330, "morvane~ 12")
comment(130, 330, "argument: the shortest sweep in samples, 4 to 100 (0: random 8 to 16, "
        "default 10)", 56)
connect(freq, 0, osc, 0)
connect(bang, 0, osc, 0)
connect(fm, 0, osc, 1)
connect(clip, 0, osc, 2)
connect(skew, 0, osc, 3)
connect(master_pulse, 0, osc, 4)

# Outlet 0: Audio, to the speakers and a scope of 10 ms.
comment(20, 390, "Audio")
gain = obj(20, 420, "*~ 0.1")
dac = obj(20, 460, "dac~")
scope_on = msg(130, 390, "1")
comment(170, 390, "scope on")
scope_metro = obj(130, 420, "metro 100")
scope_write = obj(130, 460, "tabwrite~ morvane-help-scope")
lines.append("#N canvas 0 50 450 250 (subpatch) 0;")
lines.append("#X array morvane-help-scope 441 float 8;")  # 8: the name is not drawn
lines.append("#X coords 0 1 441 -1 240 120 1 0 0;")
add("#X restore 130 500 graph")
connect(osc, 0, gain, 0)
connect(gain, 0, dac, 0)
connect(gain, 0, dac, 1)
connect(osc, 0, scope_write, 0)
connect(scope_on, 0, scope_metro, 0)
connect(scope_metro, 0, scope_write, 0)

# Outlet 1: Sync out, one sample of 1 at every cycle start, counted.
comment(440, 390, "Sync out")
sync_edge = obj(440, 420, "threshold~ 0.5 0 0.5 0")
sync_count = obj(440, 460, "f")
sync_next = obj(490, 460, "+ 1")
cycles = number(440, 500, 8)
comment(520, 500, "cycles counted")
connect(osc, 1, sync_edge, 0)
connect(sync_edge, 0, sync_count, 0)
connect(sync_count, 0, sync_next, 0)
connect(sync_next, 0, sync_count, 1)
connect(sync_count, 0, cycles, 0)

comment(20, 650, "Messages: a float on the Frequency, Clip or Skew inlet sets that value, a bang "
        "on the left inlet restarts the cycle (hard sync), and a signal on any inlet overrides "
        "the float for each block whose leading samples are not all 0.", 100)
comment(20, 710, "FM cannot raise the frequency past the sample rate / 8: the phase advance is "
        "bounded at a quarter of pi per sample (4000 Hz + 1 octave at 48 kHz gives 6000 Hz, "
        "and a frequency at or above the bound is not modulated).", 100)
comment(20, 770, "In Pd, unlike Max: the hard-sync bang goes to the left inlet (Pd's signal "
        "inlets take no bang), a float on the Sync inlet is a constant signal there (1 or more "
        "keeps re-syncing), and an argument with a decimal point but no fraction is a whole "
        "number in Pd, so it is accepted.", 100)
dsp_on = msg(560, 590, "\\; pd dsp 1")
dsp_off = msg(650, 590, "\\; pd dsp 0")
comment(560, 560, "audio on / off")

text = "\n".join(lines + connections) + "\n"
path = ROOT / "source/audio/morvane~-pd/morvane~-help.pd"
if sys.argv[1:] == ["--check"]:
    # The committed patch is what this script writes (its version among others).
    if path.read_text() != text:
        sys.exit(f"FAIL: {path} is not what {pathlib.Path(__file__).name} writes: run it again")
    print(f"{path.name} is up to date")
else:
    path.write_text(text)
    print(f"wrote {path}")
