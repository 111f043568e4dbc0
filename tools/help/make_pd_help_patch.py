#!/usr/bin/env python3
"""Writes source/audio/morvane~-pd/morvane~-help.pd, the Pd help patch, in Pd's conventions
(title, description, one example per inlet, outlets, messages, the differences from Max).

Generated so that object indices in the connect lines stay right; run after changing it.
"""
import pathlib

lines = ["#N canvas 80 60 760 640 12;"]
count = 0


def add(text):
    global count
    lines.append(text + ";")
    count += 1
    return count - 1


def obj(x, y, text):
    return add(f"#X obj {x} {y} {text}")


def msg(x, y, text):
    return add(f"#X msg {x} {y} {text}")


def number(x, y, width=6):
    return add(f"#X floatatom {x} {y} {width} 0 0 0 - - - 0")


def comment(x, y, text, width=None):
    escaped = text.replace(",", " \\,").replace(";", " \\;").replace("$", "\\$")
    return add(f"#X text {x} {y} {escaped}" + (f", f {width}" if width else ""))


connections = []


def connect(a, outlet, b, inlet):
    connections.append(f"#X connect {a} {outlet} {b} {inlet};")


comment(20, 12, "morvane~ - shape-morphing oscillator")
comment(20, 40, "A chain of cosine sweeps and flat holds: Clip 0 and Skew 0 give a cosine, "
        "Clip 1 a square with smooth edges, Skew bends it towards a ramp. Exponential FM, hard "
        "sync by signal or bang, and a one-sample pulse at every cycle start.", 80)

# Inlet 0: Frequency (float or signal), and the bang for a hard sync.
start = obj(20, 110, "loadbang")
start_value = msg(20, 135, "110")
freq = number(20, 165, 7)
comment(20, 190, "Frequency")
bang = obj(110, 165, "bng 19 250 50 0 empty empty empty 0 -10 0 12 #fcfcfc #000000 #000000")
comment(135, 165, "bang: hard sync")
connect(start, 0, start_value, 0)
connect(start_value, 0, freq, 0)

# Inlet 1: FM in octaves, a slow sine times a depth.
fm_lfo = obj(250, 110, "osc~ 0.2")
fm_depth = number(330, 110, 5)
fm = obj(250, 140, "*~")
comment(250, 190, "FM (+/-10)")
comment(385, 110, "depth (octaves)")
connect(fm_lfo, 0, fm, 0)
connect(fm_depth, 0, fm, 1)

# Inlets 2 and 3: Clip and Skew, numbers (or signals).
clip = number(250, 230, 5)
comment(250, 255, "Clip (0-1) - squareness")
skew = number(430, 230, 5)
comment(430, 255, "Skew (+/-1) - symmetry offset")

# Inlet 4: Sync, a pulse from a phasor~: 1 at the sample where it wraps (where its difference
# from the sample before is negative).
master = number(560, 110, 5)
master_phasor = obj(560, 135, "phasor~")
master_edge = obj(560, 160, "rzero~ 1")
master_scale = obj(560, 185, "*~ -1000")
master_pulse = obj(560, 210, "clip~ 0 1")
comment(560, 255, "Sync (0 or 1)")
comment(615, 110, "master Hz (0: off)")
connect(master, 0, master_phasor, 0)
connect(master_phasor, 0, master_edge, 0)
connect(master_edge, 0, master_scale, 0)
connect(master_scale, 0, master_pulse, 0)

osc = obj(20, 300, "morvane~ 12")
comment(125, 300, "argument: shortest sweep in samples (4 to 100; 0: random 8 to 16; "
        "default 10)", 70)
connect(freq, 0, osc, 0)
connect(bang, 0, osc, 0)
connect(fm, 0, osc, 1)
connect(clip, 0, osc, 2)
connect(skew, 0, osc, 3)
connect(master_pulse, 0, osc, 4)

# Outlet 0: Audio, to a scope and the speakers.
gain = obj(20, 360, "*~ 0.1")
dac = obj(20, 390, "dac~")
comment(20, 340, "Audio")
scope_metro = obj(120, 360, "metro 100")
scope_on = msg(120, 335, "1")
scope_write = obj(120, 390, "tabwrite~ morvane-help-scope")
graph = add("#N canvas 0 50 450 250 (subpatch) 0")
lines[-1] = "#N canvas 0 50 450 250 (subpatch) 0;"
count -= 1
lines.append("#X array morvane-help-scope 441 float 0;")
lines.append("#X coords 0 1 441 -1 200 100 1 0 0;")
graph = add("#X restore 120 420 graph")
connect(osc, 0, gain, 0)
connect(gain, 0, dac, 0)
connect(gain, 0, dac, 1)
connect(osc, 0, scope_write, 0)
connect(scope_on, 0, scope_metro, 0)
connect(scope_metro, 0, scope_write, 0)

# Outlet 1: Sync out, one sample of 1 at every cycle start, counted.
sync_edge = obj(400, 360, "threshold~ 0.5 0 0.5 0")
sync_count = obj(400, 390, "f")
sync_next = obj(440, 390, "+ 1")
cycles = number(400, 420, 8)
comment(400, 340, "Sync out")
comment(480, 420, "cycles counted")
connect(osc, 1, sync_edge, 0)
connect(sync_edge, 0, sync_count, 0)
connect(sync_count, 0, sync_next, 0)
connect(sync_next, 0, sync_count, 1)
connect(sync_count, 0, cycles, 0)

dsp_on = msg(20, 545, "\\; pd dsp 1")
dsp_off = msg(110, 545, "\\; pd dsp 0")
comment(20, 480, "Messages: float on the Frequency, Clip and Skew inlets sets the value; bang "
        "on the left inlet restarts the cycle (hard sync); a signal on any inlet overrides the "
        "float for each block whose leading samples are not all 0.", 95)
comment(20, 580, "In Pd, unlike Max: the hard-sync bang goes to the left inlet (Pd's signal "
        "inlets take no bang); a float on the Sync inlet is a constant signal there, so 1 or "
        "more keeps re-syncing; and the argument 12.0 is the same number as 12.", 95)

text = "\n".join(lines + connections) + "\n"
path = pathlib.Path(__file__).resolve().parents[2] / "source/audio/morvane~-pd/morvane~-help.pd"
path.write_text(text)
print(f"wrote {path}")
