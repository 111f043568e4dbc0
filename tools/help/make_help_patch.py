#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes help/morvane~.maxhelp, the help patch, and host/package/extras/morvane-overview.maxpat,
the Max package's launch patch, in the host's JSON patcher format.

The help patch is laid out as Max's own help files are: a header (the object's name in large
bold type and its one-line digest, the reference page's) at the top of every tab, and one tab per
subject, each a subpatcher [p NAME] whose patcher is shown on a tab ("showontab"): basic use, FM,
hard sync by a bang and by a signal, and the sync outlet. The root patcher is not a tab of its
own ("showrootpatcherontab" 0).

The patches are generated so that their boxes and lines stay consistent; run this script after
changing it and commit the result (--check only compares the committed files with it).
"""
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
NAME = "morvane~"
# The reference page's digest, as Max's help header shows it under the name.
DIGEST = "Shape-morphing oscillator"
APPVERSION = {"major": 7, "minor": 3, "revision": 5, "architecture": "x64", "modernui": 1}


class Patcher:
    """The boxes and lines of one patcher; ids need only be unique within it."""

    def __init__(self):
        self.boxes = []
        self.lines = []

    def box(self, box_id, maxclass, rect, **fields):
        entry = {"id": box_id, "maxclass": maxclass, "patching_rect": rect}
        entry.update(fields)
        self.boxes.append({"box": entry})
        return box_id

    def newobj(self, box_id, text, rect, inlets, outlets, outlettype):
        return self.box(box_id, "newobj", rect, text=text, numinlets=inlets, numoutlets=outlets,
                        outlettype=outlettype)

    def flonum(self, box_id, rect, **limits):
        """A float number box; limits: minimum= and maximum=, if any."""
        return self.box(box_id, "flonum", rect, numinlets=1, numoutlets=2,
                        outlettype=["", "bang"], format=6, **limits)

    def message(self, box_id, text, rect):
        return self.box(box_id, "message", rect, text=text, numinlets=2, numoutlets=1,
                        outlettype=[""])

    def comment(self, box_id, text, rect, size=12.0, **fields):
        return self.box(box_id, "comment", rect, text=text, numinlets=1, numoutlets=0,
                        fontsize=size, **fields)

    def line(self, source, outlet, destination, inlet):
        self.lines.append({"patchline": {"source": [source, outlet],
                                         "destination": [destination, inlet]}})

    def header(self):
        """Max's help header: the name in large bold type, the digest on one line under it."""
        self.comment("title", NAME, [20, 10, 300, 34], 26.0, fontface=1,
                     varname="autohelp_top_title")
        self.comment("digest", DIGEST, [20, 46, 400, 21], 13.0, varname="autohelp_top_digest")

    def oscillator(self, box_id, rect, argument="12"):
        return self.newobj(box_id, f"{NAME} {argument}".strip(), rect, 5, 2, ["signal", "signal"])

    def output(self, source, x, y, scope=True):
        """The audio to a scope (if asked) and, at a fifth of full scale, to the speakers."""
        if scope:
            self.box(f"{source}-scope", "scope~", [x, y, 200, 120], numinlets=2, numoutlets=0)
            self.line(source, 0, f"{source}-scope", 0)
            x += 220
        self.newobj(f"{source}-gain", "*~ 0.2", [x, y, 60, 22], 2, 1, ["signal"])
        self.box(f"{source}-dac", "ezdac~", [x, y + 40, 45, 45], numinlets=2, numoutlets=0)
        self.line(source, 0, f"{source}-gain", 0)
        self.line(f"{source}-gain", 0, f"{source}-dac", 0)
        self.line(f"{source}-gain", 0, f"{source}-dac", 1)
        self.comment(f"{source}-dac-help", "click to hear it", [x + 50, y + 55, 110, 20])

    def dictionary(self, rect, **fields):
        patcher = {"fileversion": 1, "appversion": APPVERSION, "classnamespace": "box",
                   "rect": rect}
        patcher.update(fields)
        patcher.update({"default_fontsize": 12.0, "boxes": self.boxes, "lines": self.lines})
        return patcher


TAB_RECT = [100.0, 126.0, 700.0, 560.0]

# --- basic: frequency, clip and skew as floats, the audio to a scope and the speakers ---
basic = Patcher()
basic.header()
basic.comment("description", "An oscillator whose waveform is a chain of cosine sweeps and flat "
              "holds: Clip 0 is a cosine, Clip 1 a square with smooth edges, Skew bends it "
              "towards a ramp; exponential FM, hard sync and a sync-pulse output (see the tabs).",
              [20, 74, 640, 35])
basic.newobj("freq-start", "loadmess 110.", [20, 120, 90, 22], 1, 1, [""])
basic.flonum("freq", [20, 150, 70, 22])
basic.comment("freq-help", "Frequency", [20, 176, 80, 20])
basic.line("freq-start", 0, "freq", 0)
# Inlets 2 and 3: clip and skew, number boxes (floats); a signal works too.
basic.flonum("clip", [240, 150, 60, 22], minimum=0.0, maximum=1.0)
basic.comment("clip-help", "Clip (0-1) - squareness", [240, 176, 150, 20])
basic.flonum("skew", [400, 150, 60, 22], minimum=-1.0, maximum=1.0)
basic.comment("skew-help", "Skew (+/-1) - symmetry offset", [400, 176, 180, 20])
basic.oscillator("osc", [20, 210, 460, 22])
basic.comment("arg-help", "argument: shortest sweep in samples, 4 to 100 (0: random 8 to 16; "
              "default 10)", [20, 236, 480, 20])
basic.line("freq", 0, "osc", 0)
basic.line("clip", 0, "osc", 2)
basic.line("skew", 0, "osc", 3)
basic.output("osc", 20, 270)
basic.comment("audio-help", "Audio", [20, 394, 60, 20])
basic.comment("messages", "Messages: float on the Frequency, Clip and Skew inlets sets the "
              "value; bang on the Sync inlet restarts the cycle (a hard sync); a signal on any "
              "inlet overrides the float for each vector whose leading samples are not all 0 (so "
              "a signal that is constantly 0 counts as unconnected).", [20, 430, 640, 50])

# --- fm: inlet 1, a slow sine scaled by a depth in octaves ---
fm = Patcher()
fm.header()
fm.comment("about", "FM is exponential, in octaves: an FM signal of 1 is an octave up, -1 an "
           "octave down, at every sample. Here a sine at 0.2 Hz sweeps the pitch by the depth "
           "either way.", [20, 74, 640, 35])
fm.newobj("freq-start", "loadmess 220.", [20, 120, 90, 22], 1, 1, [""])
fm.flonum("freq", [20, 150, 70, 22])
fm.comment("freq-help", "Frequency", [20, 176, 80, 20])
fm.line("freq-start", 0, "freq", 0)
fm.newobj("fm-lfo", "cycle~ 0.2", [130, 150, 80, 22], 2, 1, ["signal"])
fm.newobj("fm-depth-start", "loadmess 0.5", [230, 120, 85, 22], 1, 1, [""])
fm.flonum("fm-depth", [230, 150, 60, 22])
fm.newobj("fm-scale", "*~ 0.", [130, 180, 60, 22], 2, 1, ["signal"])
fm.comment("fm-help", "FM (+/-10)", [130, 206, 80, 20])
fm.comment("fm-depth-help", "depth, octaves", [295, 150, 100, 20])
fm.line("fm-lfo", 0, "fm-scale", 0)
fm.line("fm-depth-start", 0, "fm-depth", 0)
fm.line("fm-depth", 0, "fm-scale", 1)
fm.oscillator("osc", [20, 240, 460, 22])
fm.line("freq", 0, "osc", 0)
fm.line("fm-scale", 0, "osc", 1)
fm.output("osc", 20, 280)
fm.comment("fm-bound", "FM cannot raise the frequency past the sample rate / 8: the phase advance "
           "is bounded at a quarter of pi per sample (4000 Hz + 1 octave at 48 kHz gives 6000 Hz, "
           "and a frequency at or above the bound is not modulated).", [20, 420, 640, 35])

# --- sync: inlet 4, a hard sync by a bang and by a signal from a master oscillator ---
sync = Patcher()
sync.header()
# By a bang.
sync.comment("bang-about", "By a bang: each click restarts the cycle at once (a hard sync).",
             [20, 74, 300, 35])
sync.newobj("bang-freq-start", "loadmess 110.", [20, 120, 90, 22], 1, 1, [""])
sync.flonum("bang-freq", [20, 150, 70, 22])
sync.comment("bang-freq-help", "Frequency", [20, 176, 80, 20])
sync.line("bang-freq-start", 0, "bang-freq", 0)
sync.box("sync-bang", "button", [220, 150, 24, 24], numinlets=1, numoutlets=1,
         outlettype=["bang"])
sync.comment("sync-help", "Sync (0 or 1)", [250, 152, 100, 20])
sync.oscillator("bang-osc", [20, 210, 240, 22])
sync.line("bang-freq", 0, "bang-osc", 0)
sync.line("sync-bang", 0, "bang-osc", 4)
# By a signal: a master morvane~ at 110 Hz whose sync outlet drives the slave's sync inlet.
sync.comment("signal-about", "By a signal: every sample at or above 1 takes the slave early to "
             "the start of a new cycle (a held 1 keeps re-syncing). The master's Sync out is 1 "
             "at the first sample of each of its cycles, so the slave restarts 110 times a "
             "second: you hear the master's pitch, and the slave's frequency (try 110 to 600) "
             "changes only the timbre. The slave bends its phase into the new cycle, so the "
             "sync does not click.", [360, 74, 320, 110])
sync.newobj("master-freq-start", "loadmess 110.", [360, 190, 90, 22], 1, 1, [""])
sync.flonum("master-freq", [360, 220, 70, 22])
sync.comment("master-freq-help", "master", [435, 220, 60, 20])
sync.line("master-freq-start", 0, "master-freq", 0)
sync.oscillator("master", [360, 250, 140, 22])
sync.line("master-freq", 0, "master", 0)
sync.newobj("slave-freq-start", "loadmess 290.", [520, 190, 90, 22], 1, 1, [""])
sync.flonum("slave-freq", [520, 220, 70, 22])
sync.comment("slave-freq-help", "slave", [595, 220, 60, 20])
sync.line("slave-freq-start", 0, "slave-freq", 0)
sync.oscillator("slave", [520, 290, 140, 22])
sync.line("slave-freq", 0, "slave", 0)
sync.line("master", 1, "slave", 4)
sync.comment("master-out-help", "Sync out of the master into the Sync inlet of the slave",
             [360, 316, 320, 20])
# One example at a time to the speakers.
sync.message("listen-bang", "1", [20, 340, 30, 22])
sync.message("listen-signal", "2", [60, 340, 30, 22])
sync.comment("listen-help", "listen to 1: the bang example, 2: the signal example",
             [100, 340, 300, 20])
sync.newobj("listen", "selector~ 2 2", [20, 370, 100, 22], 3, 1, ["signal"])
sync.line("listen-bang", 0, "listen", 0)
sync.line("listen-signal", 0, "listen", 0)
sync.line("bang-osc", 0, "listen", 1)
sync.line("slave", 0, "listen", 2)
sync.output("listen", 20, 410)

# --- sync-out: outlet 1, one sample of 1.0 at every cycle start, seen and counted ---
sync_out = Patcher()
sync_out.header()
sync_out.comment("about", "The second outlet is 1 at the first sample of every cycle and 0 "
                 "elsewhere: feed it to the Sync inlet of another morvane~ (see the sync tab), "
                 "or count the cycles with edge~.", [20, 74, 640, 35])
sync_out.newobj("freq-start", "loadmess 110.", [20, 120, 90, 22], 1, 1, [""])
sync_out.flonum("freq", [20, 150, 70, 22])
sync_out.comment("freq-help", "Frequency", [20, 176, 80, 20])
sync_out.line("freq-start", 0, "freq", 0)
sync_out.oscillator("osc", [20, 210, 460, 22])
sync_out.line("freq", 0, "osc", 0)
sync_out.box("pulses", "scope~", [240, 250, 200, 120], numinlets=2, numoutlets=0)
sync_out.line("osc", 1, "pulses", 0)
sync_out.comment("sync-out-help", "Sync out", [240, 374, 80, 20])
sync_out.newobj("edge", "edge~", [460, 250, 50, 22], 1, 2, ["bang", "bang"])
sync_out.newobj("count", "counter", [460, 280, 70, 22], 5, 4, ["int", "", "", "int"])
sync_out.box("cycles", "number", [460, 310, 60, 22], numinlets=1, numoutlets=2,
             outlettype=["", "bang"])
sync_out.comment("cycles-help", "cycles counted", [525, 310, 100, 20])
sync_out.line("osc", 1, "edge", 0)
sync_out.line("edge", 0, "count", 0)
sync_out.line("count", 0, "cycles", 0)
sync_out.output("osc", 20, 250, scope=False)
sync_out.comment("audio-help", "Audio", [20, 336, 60, 20])

# --- The root: the header and the tabs ---
help_root = Patcher()
help_root.header()
for k, (name, patcher) in enumerate(
        [("basic", basic), ("fm", fm), ("sync", sync), ("sync-out", sync_out)]):
    help_root.box(f"tab-{name}", "newobj", [20 + 110 * k, 90, 100, 22], text=f"p {name}",
                  numinlets=0, numoutlets=0, varname=f"{name}_tab",
                  patcher=patcher.dictionary(TAB_RECT, showontab=1),
                  saved_object_attributes={"description": "", "digest": "",
                                           "globalpatchername": "", "tags": ""})

# --- The package's launch patch (in extras/, named by package-info.json's homepatcher): what
# the package is, one oscillator to hear at once, and where the help and the reference are ---
overview = Patcher()
overview.comment("title", NAME, [20, 10, 200, 30], 24.0)
overview.comment("digest", "A shape-morphing oscillator: a chain of cosine sweeps and flat holds. "
                 "Clip 0 is a cosine, Clip 1 a square with smooth edges, Skew bends it towards a "
                 "ramp; exponential FM, hard sync by signal or bang, a sync-pulse outlet.",
                 [20, 44, 560, 50])
overview.newobj("clip-start", "loadmess 0.5", [20, 110, 85, 22], 1, 1, [""])
overview.flonum("clip", [20, 140, 60, 22], minimum=0.0, maximum=1.0)
overview.comment("clip-help", "Clip", [85, 140, 40, 20])
overview.flonum("skew", [140, 140, 60, 22], minimum=-1.0, maximum=1.0)
overview.comment("skew-help", "Skew", [205, 140, 40, 20])
overview.newobj("osc", NAME, [20, 180, 200, 22], 5, 2, ["signal", "signal"])
overview.newobj("freq", "loadmess 110.", [250, 110, 90, 22], 1, 1, [""])
overview.line("freq", 0, "osc", 0)
overview.line("clip-start", 0, "clip", 0)
overview.line("clip", 0, "osc", 2)
overview.line("skew", 0, "osc", 3)
overview.box("scope", "scope~", [20, 220, 200, 120], numinlets=2, numoutlets=0)
overview.newobj("gain", "*~ 0.2", [250, 220, 60, 22], 2, 1, ["signal"])
overview.box("dac", "ezdac~", [250, 260, 45, 45], numinlets=2, numoutlets=0)
overview.line("osc", 0, "scope", 0)
overview.line("osc", 0, "gain", 0)
overview.line("gain", 0, "dac", 0)
overview.line("gain", 0, "dac", 1)
overview.comment("dac-help", "click to hear it", [300, 270, 120, 20])
overview.comment("more", "Every inlet, outlet and message: the help patch (right-click morvane~, "
                 "then Open morvane~ Help) and the reference page (Reference in the same menu). "
                 "FM cannot raise the frequency past the sample rate / 8. Licence: MIT "
                 "(license.txt).", [20, 360, 560, 50])

outputs = {
    ROOT / "help" / "morvane~.maxhelp":
        help_root.dictionary([100.0, 100.0, 700.0, 600.0], showontab=0, showrootpatcherontab=0),
    ROOT / "host" / "package" / "extras" / "morvane-overview.maxpat":
        overview.dictionary([100.0, 100.0, 620.0, 440.0]),
}
stale = []
for path, patcher in outputs.items():
    text = json.dumps({"patcher": patcher}, indent=1) + "\n"
    if sys.argv[1:] == ["--check"]:
        if not path.exists() or path.read_text() != text:
            stale.append(path)
        continue
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    print(f"wrote {path}")
if stale:
    sys.exit("not what tools/help/make_help_patch.py writes (run it and commit the result): "
             + ", ".join(str(p.relative_to(ROOT)) for p in stale))
