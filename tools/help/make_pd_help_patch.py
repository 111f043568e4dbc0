#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes source/audio/morvane~-pd/morvane~-help.pd, the Pd help patch, in Pd's conventions
(title, description, one example per inlet, the outlets, messages, the differences from Max, a
[pd reference] subpatch listing each inlet, outlet and the argument as Pd's own help patches do
since 0.52, "see also" objects, and a [pd META] subpatch with DESCRIPTION, LICENSE, VERSION,
RELEASE_DATE, AUTHOR and a line per inlet and outlet). There is no web site, so no WEBSITE line.

Generated so that object indices in the connect lines stay right; run after changing it (the
version comes from CMakeLists.txt; --check only compares). Laid out on a grid in Pd's font of size 12 (7 by 16 pixels
a character) with room between every two boxes; tests/pd/check_help_layout.py checks that no two
boxes or comments overlap, that no cord runs through a box or comment or passes another inlet
of its box, and that the reference, META and "see also" are there.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = re.search(r"project\(morvane VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
# The date of the release, from the newest entry of the Debian changelog: its trailer line
# " -- NAME <MAIL>  Thu, 24 Dec 2026 12:00:00 +0000", as YYYY-MM-DD.
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
_day, _month, _year = re.search(r"^ -- .*?  \w{3}, (\d{1,2}) (\w{3}) (\d{4}) ",
                                (ROOT / "host/debian/changelog").read_text(), re.M).groups()
RELEASE_DATE = f"{_year}-{MONTHS.index(_month) + 1:02d}-{int(_day):02d}"

# What the objects file of the deken package says of the object, and the help's first line.
DESCRIPTION = ("shape-morphing oscillator: cosine to square (clip), towards a ramp (skew), "
               "exponential FM, hard sync by signal or bang, sync-pulse outlet")

lines = ["#N canvas 60 40 820 900 12;"]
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

# The reference, as in Pd's own help patches since 0.52: each inlet with what it takes, each
# outlet, and the creation argument.
lines.append("#N canvas 120 80 600 330 reference 0;")
reference = [(10, "morvane~ - reference"),
             (40, "Inlets:"),
             (64, "1st: float/signal - frequency in Hz. bang - restarts the cycle (hard sync)."),
             (88, "2nd: signal - FM in octaves (+/-10)."),
             (112, "3rd: float/signal - clip from 0 (cosine) to 1 (square)."),
             (136, "4th: float/signal - skew from -1 to 1."),
             (160, "5th: signal/float - sync: a sample of 1 or more restarts the cycle."),
             (190, "Outlets:"),
             (214, "1st: signal - audio from -1 to 1."),
             (238, "2nd: signal - sync out: 1 at the first sample of every cycle."),
             (268, "Argument:"),
             (292, "1) float - the shortest sweep in samples, 4 to 100 (0: random 8 to 16, "
                   "default 10).")]
for y, text in reference:
    lines.append(f"#X text 20 {y} {escape(text)}, f 80;")
add("#X restore 540 12 pd reference")

# The conventional META subpatch: what Pd's help browser and the deken objects file read.
lines.append("#N canvas 100 100 520 320 META 0;")
meta = [f"DESCRIPTION {DESCRIPTION}", "LICENSE MIT", f"VERSION {VERSION}",
        f"RELEASE_DATE {RELEASE_DATE}", "AUTHOR The morvane~ developers",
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

# One column per inlet, 150 pixels apart, its title above it, so that no cord crosses a title,
# and each column's cord runs straight down to its inlet of the wide morvane~ box below.
comment(20, 100, "Frequency (Hz)")
comment(170, 100, "FM (+/-10)")
comment(320, 100, "Clip (0-1) - squareness", 12)
comment(470, 100, "Skew (+/-1) - symmetry offset", 15)
comment(620, 100, "Sync (0 or 1)")

# Inlet 0: Frequency (float or signal), and the bang for a hard sync.
start = obj(20, 150, "loadbang")
start_value = msg(20, 180, "110")
freq = number(20, 210, 7)
bang = obj(100, 240, "bng 19 250 50 0 empty empty empty 0 -10 0 12 #fcfcfc #000000 #000000")
comment(100, 266, "bang: hard sync", 9)
connect(start, 0, start_value, 0)
connect(start_value, 0, freq, 0)

# Inlet 1: FM in octaves, a slow sine times a depth.
fm_lfo = obj(170, 150, "osc~ 0.2")
fm_depth = number(250, 150, 4)
comment(290, 150, "depth", 5)
fm = obj(170, 210, "*~")
connect(fm_lfo, 0, fm, 0)
connect(fm_depth, 0, fm, 1)

# Inlets 2 and 3: Clip and Skew, numbers (or signals).
clip = number(320, 210, 5)
skew = number(470, 210, 5)

# Inlet 4: Sync, a pulse from a phasor~: 1 at the sample where it wraps (where its difference
# from the sample before is negative).
master = number(620, 150, 5)
comment(670, 150, "master Hz (0: off)", 10)
master_phasor = obj(620, 190, "phasor~")
master_edge = obj(620, 220, "rzero~ 1")
master_scale = obj(620, 250, "*~ -1000")
master_pulse = obj(620, 280, "clip~ 0 1")
connect(master, 0, master_phasor, 0)
connect(master_phasor, 0, master_edge, 0)
connect(master_edge, 0, master_scale, 0)
connect(master_scale, 0, master_pulse, 0)

# 86 characters wide (606 pixels at size 12), so that Pd spreads its five inlets 150 pixels
# apart, under the columns above, and its right outlet lies under the Sync out column.
osc = obj(20, 330, "morvane~ 12, f 86")
comment(130, 360, "argument: the shortest sweep in samples, 4 to 100 (0: random 8 to 16, "
        "default 10)", 60)
connect(freq, 0, osc, 0)
connect(bang, 0, osc, 0)
connect(fm, 0, osc, 1)
connect(clip, 0, osc, 2)
connect(skew, 0, osc, 3)
connect(master_pulse, 0, osc, 4)

# Outlet 0: Audio, to the speakers and a scope of 10 ms.
gain = obj(20, 450, "*~ 0.1")
comment(70, 450, "Audio")
dac = obj(20, 490, "dac~")
scope_on = msg(200, 420, "1")
comment(240, 420, "scope on")
scope_metro = obj(200, 450, "metro 100")
scope_write = obj(200, 490, "tabwrite~ morvane-help-scope")
lines.append("#N canvas 0 50 450 250 (subpatch) 0;")
lines.append("#X array morvane-help-scope 441 float 8;")  # 8: the name is not drawn
lines.append("#X coords 0 1 441 -1 240 120 1 0 0;")
add("#X restore 200 530 graph")
connect(osc, 0, gain, 0)
connect(gain, 0, dac, 0)
connect(gain, 0, dac, 1)
connect(osc, 0, scope_write, 0)
connect(scope_on, 0, scope_metro, 0)
connect(scope_metro, 0, scope_write, 0)

# Outlet 1: Sync out, one sample of 1 at every cycle start, counted.
comment(640, 410, "Sync out")
sync_edge = obj(620, 450, "threshold~ 0.5 0 0.5 0")
sync_count = obj(620, 490, "f")
sync_next = obj(670, 490, "+ 1")
cycles = number(620, 530, 8)
comment(690, 530, "cycles counted")
connect(osc, 1, sync_edge, 0)
connect(sync_edge, 0, sync_count, 0)
connect(sync_count, 0, sync_next, 0)
connect(sync_next, 0, sync_count, 1)
connect(sync_count, 0, cycles, 0)

dsp_on = msg(470, 590, "\\; pd dsp 1")
dsp_off = msg(560, 590, "\\; pd dsp 0")
comment(470, 560, "audio on / off")
comment(470, 650, "see also:")
obj(550, 650, "osc~")
obj(600, 650, "phasor~")

comment(20, 680, "Messages: a float on the Frequency, Clip or Skew inlet sets that value, a bang "
        "on the left inlet restarts the cycle (hard sync), and a signal on any inlet overrides "
        "the float for each block whose leading samples are not all 0.", 100)
comment(20, 740, "FM cannot raise the frequency past the sample rate / 8: the phase advance is "
        "bounded at a quarter of pi per sample (4000 Hz + 1 octave at 48 kHz gives 6000 Hz, "
        "and a frequency at or above the bound is not modulated).", 100)
comment(20, 800, "In Pd, unlike Max: the hard-sync bang goes to the left inlet (Pd's signal "
        "inlets take no bang), a float on the Sync inlet is a constant signal there (1 or more "
        "keeps re-syncing), and an argument with a decimal point but no fraction is a whole "
        "number in Pd, so it is accepted.", 100)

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
