#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes help/morvane~.maxhelp, the help patch, and host/package/extras/morvane-overview.maxpat,
the Max package's launch patch, in the host's JSON patcher format.

The patch is generated so that its boxes and lines stay consistent; run this script after
changing it and commit the result.
"""
import json
import pathlib

boxes = []
lines = []


def box(box_id, maxclass, rect, **fields):
    entry = {"id": box_id, "maxclass": maxclass, "patching_rect": rect}
    entry.update(fields)
    boxes.append({"box": entry})
    return box_id


def newobj(box_id, text, rect, inlets, outlets, outlettype):
    return box(box_id, "newobj", rect, text=text, numinlets=inlets, numoutlets=outlets,
               outlettype=outlettype)


def flonum(box_id, rect, **limits):
    """A float number box; limits: minimum= and maximum=, if any."""
    return box(box_id, "flonum", rect, numinlets=1, numoutlets=2, outlettype=["", "bang"],
               format=6, **limits)


def comment(box_id, text, rect, size=12.0):
    return box(box_id, "comment", rect, text=text, numinlets=1, numoutlets=0, fontsize=size)


def line(source, outlet, destination, inlet):
    lines.append({"patchline": {"source": [source, outlet], "destination": [destination, inlet]}})


comment("title", "morvane~", [20, 10, 200, 30], 24.0)
comment("digest", "Shape-morphing oscillator: cosine to square by Clip, towards a ramp by Skew, "
        "with exponential FM, hard sync and a sync-pulse output.", [20, 44, 640, 20])

# Inlet 0: frequency, a number box with a start value.
newobj("freq-start", "loadmess 110.", [20, 90, 90, 22], 1, 1, [""])
flonum("freq", [20, 120, 70, 22])
comment("freq-help", "Frequency", [20, 146, 80, 20])
line("freq-start", 0, "freq", 0)

# Inlet 1: FM, a slow sine scaled by a depth in octaves.
newobj("fm-lfo", "cycle~ 0.2", [130, 90, 80, 22], 2, 1, ["signal"])
flonum("fm-depth", [220, 90, 60, 22])
newobj("fm-scale", "*~ 0.", [130, 120, 60, 22], 2, 1, ["signal"])
comment("fm-help", "FM (+/-10)", [130, 146, 80, 20])
comment("fm-depth-help", "depth, octaves", [285, 90, 100, 20])
line("fm-lfo", 0, "fm-scale", 0)
line("fm-depth", 0, "fm-scale", 1)

# Inlets 2 and 3: clip and skew, number boxes (floats); a signal works too.
flonum("clip", [240, 160, 60, 22], minimum=0.0, maximum=1.0)
comment("clip-help", "Clip (0-1) - squareness", [240, 184, 150, 20])
flonum("skew", [400, 160, 60, 22], minimum=-1.0, maximum=1.0)
comment("skew-help", "Skew (+/-1) - symmetry offset", [400, 184, 180, 20])

# Inlet 4: a bang for a hard sync, or a sync signal from another oscillator's sync outlet.
box("sync-bang", "button", [560, 120, 24, 24], numinlets=1, numoutlets=1, outlettype=["bang"])
comment("sync-help", "Sync (0 or 1)", [590, 122, 100, 20])

newobj("osc", "morvane~ 12", [20, 230, 560, 22], 5, 2, ["signal", "signal"])
comment("arg-help", "argument: shortest sweep in samples, 4 to 100 (0: random 8 to 16; "
        "default 10)", [20, 256, 480, 20])
line("freq", 0, "osc", 0)
line("fm-scale", 0, "osc", 1)
line("clip", 0, "osc", 2)
line("skew", 0, "osc", 3)
line("sync-bang", 0, "osc", 4)

# Outlet 0: audio, to a scope and the speakers.
box("scope", "scope~", [20, 290, 200, 120], numinlets=2, numoutlets=0)
comment("audio-help", "Audio", [20, 414, 60, 20])
newobj("gain", "*~ 0.2", [240, 290, 60, 22], 2, 1, ["signal"])
box("dac", "ezdac~", [240, 330, 45, 45], numinlets=2, numoutlets=0)
line("osc", 0, "scope", 0)
line("osc", 0, "gain", 0)
line("gain", 0, "dac", 0)
line("gain", 0, "dac", 1)

# Outlet 1: one sample of 1.0 at every cycle start, counted.
newobj("edge", "edge~", [400, 290, 50, 22], 1, 2, ["bang", "bang"])
newobj("count", "counter", [400, 320, 70, 22], 5, 4, ["int", "", "", "int"])
box("cycles", "number", [400, 350, 60, 22], numinlets=1, numoutlets=2, outlettype=["", "bang"])
comment("sync-out-help", "Sync out", [400, 376, 80, 20])
comment("cycles-help", "cycles counted", [465, 350, 100, 20])
line("osc", 1, "edge", 0)
line("edge", 0, "count", 0)
line("count", 0, "cycles", 0)

comment("messages", "Messages: float on the Frequency, Clip and Skew inlets sets the value; "
        "bang on the Sync inlet restarts the cycle (a hard sync); a signal on any inlet overrides "
        "the float for each vector whose leading samples are not all 0 (so a signal that is "
        "constantly 0 counts as unconnected).", [20, 440, 640, 50])

comment("fm-bound", "FM cannot raise the frequency past the sample rate / 8: the phase advance "
        "is bounded at a quarter of pi per sample (4000 Hz + 1 octave at 48 kHz gives 6000 Hz, "
        "and a frequency at or above the bound is not modulated).", [20, 500, 640, 35])



def write_patch(path, rect):
    patch = {
        "patcher": {
            "fileversion": 1,
            "appversion": {"major": 7, "minor": 3, "revision": 5, "architecture": "x64",
                           "modernui": 1},
            "classnamespace": "box",
            "rect": rect,
            "default_fontsize": 12.0,
            "boxes": boxes,
            "lines": lines,
        }
    }
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(patch, indent=1) + "\n")
    print(f"wrote {path}")


root = pathlib.Path(__file__).resolve().parents[2]
write_patch(root / "help" / "morvane~.maxhelp", [100.0, 100.0, 700.0, 560.0])

# The package's launch patch (in extras/, named by package-info.json's homepatcher): what the
# package is, one oscillator to hear at once, and where the help and the reference are.
boxes.clear()
lines.clear()
comment("title", "morvane~", [20, 10, 200, 30], 24.0)
comment("digest", "A shape-morphing oscillator: a chain of cosine sweeps and flat holds. Clip 0 "
        "is a cosine, Clip 1 a square with smooth edges, Skew bends it towards a ramp; "
        "exponential FM, hard sync by signal or bang, a sync-pulse outlet.", [20, 44, 560, 50])
newobj("clip-start", "loadmess 0.5", [20, 110, 85, 22], 1, 1, [""])
flonum("clip", [20, 140, 60, 22], minimum=0.0, maximum=1.0)
comment("clip-help", "Clip", [85, 140, 40, 20])
flonum("skew", [140, 140, 60, 22], minimum=-1.0, maximum=1.0)
comment("skew-help", "Skew", [205, 140, 40, 20])
newobj("osc", "morvane~", [20, 180, 200, 22], 5, 2, ["signal", "signal"])
newobj("freq", "loadmess 110.", [250, 110, 90, 22], 1, 1, [""])
line("freq", 0, "osc", 0)
line("clip-start", 0, "clip", 0)
line("clip", 0, "osc", 2)
line("skew", 0, "osc", 3)
box("scope", "scope~", [20, 220, 200, 120], numinlets=2, numoutlets=0)
newobj("gain", "*~ 0.2", [250, 220, 60, 22], 2, 1, ["signal"])
box("dac", "ezdac~", [250, 260, 45, 45], numinlets=2, numoutlets=0)
line("osc", 0, "scope", 0)
line("osc", 0, "gain", 0)
line("gain", 0, "dac", 0)
line("gain", 0, "dac", 1)
comment("dac-help", "click to hear it", [300, 270, 120, 20])
comment("more", "Every inlet, outlet and message: the help patch (right-click morvane~, then "
        "Open morvane~ Help) and the reference page (Reference in the same menu). FM cannot "
        "raise the frequency past the sample rate / 8. Licence: MIT (license.txt).",
        [20, 360, 560, 50])
write_patch(root / "host" / "package" / "extras" / "morvane-overview.maxpat",
            [100.0, 100.0, 620.0, 440.0])
