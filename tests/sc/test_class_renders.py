#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The classes Morvane and MorvaneSync as a user writes them, rendered by real scsynth.

sclang builds each case's SynthDef through the classes (keywords, defaults, mul and add,
multichannel expansion, .kr, real UGens as sources: Impulse, LFPulse, Duty, trigger and
audio-rate controls) and writes it to a file; sclang also says how many channels of which rate
the graph gave. `scsynth -N` renders each one (a control-rate graph into a buffer, one sample per
control block), and every channel is compared sample for sample with sc-reference, the engine
under the UGen's documented rules, given the inputs the case says each keyword reaches (the
sources as the server rendered them). A keyword that reached another input, a wrong default, a
mul or add left out, or a graph at the wrong rate renders other samples.

    test_class_renders.py --sclang P --scsynth P --extension DIR --reference P --work DIR
"""
import argparse
import array
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scsynth_score as sc  # noqa: E402
from sclang_run import sc_string, write_synthdefs  # noqa: E402


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# --- What a case expects ---

def channel(c):
    """An input that is the graph's output channel c (a source, recorded beside the result)."""
    return ("channel", c)


def per_block(values):
    """An input from a control whose value in block b is values(b)."""
    return ("blocks", values)


class Voice:
    """One Morvane of the graph: its five inputs (number, channel(c) or per_block(f)) and
    minSweep."""

    def __init__(self, freq, fm, clip, skew, sync, min_sweep=10):
        self.inputs = [freq, fm, clip, skew, sync]
        self.min_sweep = min_sweep


def audio(voice, mul=1.0, add=0.0):
    return ("audio", voice, mul, add)


def pulses(voice):
    return ("pulses", voice)


SOURCE = ("source",)


class Case:
    """graph: the SynthDef function's body in SuperCollider, giving an array of channels.
    channels: what each channel of the graph is. changes: (block, control, value) sent by
    /n_set in the middle of that block. control_rate: the graph runs at control rate."""

    def __init__(self, name, graph, voices, channels, changes=(), control_rate=False,
                 sample_rate=48000, block=64, seconds=0.5):
        self.name, self.graph, self.voices, self.channels = name, graph, voices, channels
        self.changes = list(changes)
        self.control_rate = control_rate
        self.sample_rate, self.block = sample_rate, block
        self.blocks = -(-int(seconds * sample_rate) // block)

    @property
    def frames(self):
        """Frames of the result: one per control block at control rate."""
        return self.blocks if self.control_rate else self.blocks * self.block


TRIGGERS = {7, 47, 87, 127, 128, 300}  # blocks in which \t_sync is set (two in a row)

CASES = [
    Case("Morvane.ar with no arguments: the documented defaults",
         "[Morvane.ar]", [Voice(440, 0, 0, 0, 0, 10)], [audio(0)]),
    Case("MorvaneSync.ar with no arguments: the defaults, and the pulses",
         "MorvaneSync.ar", [Voice(440, 0, 0, 0, 0, 10)], [audio(0), pulses(0)]),
    Case("every keyword of Morvane.ar reaches its own input",
         "var t = Impulse.ar(37); [Morvane.ar(skew: -0.4, sync: t, minSweep: 16, add: 0.25, "
         "mul: 0.5, clip: 0.7, fm: 0.25, freq: 300), t]",
         [Voice(300, 0.25, 0.7, -0.4, channel(1), 16)], [audio(0, 0.5, 0.25), SOURCE]),
    Case("Morvane.ar's arguments in their documented order",
         "var t = Impulse.ar(37); [Morvane.ar(300, 0.25, 0.7, -0.4, t, 16, 0.5, 0.25), t]",
         [Voice(300, 0.25, 0.7, -0.4, channel(1), 16)], [audio(0, 0.5, 0.25), SOURCE]),
    Case("every keyword of MorvaneSync.ar reaches its own input",
         "var t = Impulse.ar(41); MorvaneSync.ar(skew: 0.3, sync: t, minSweep: 20, clip: 0.6, "
         "fm: -0.5, freq: 500) ++ [t]",
         [Voice(500, -0.5, 0.6, 0.3, channel(2), 20)], [audio(0), pulses(0), SOURCE]),
    Case("mul alone and add alone",
         "[Morvane.ar(250, clip: 0.5, mul: 0.3), Morvane.ar(250, clip: 0.5, add: -0.5)]",
         [Voice(250, 0, 0.5, 0, 0)], [audio(0, 0.3, 0.0), audio(0, 1.0, -0.5)]),
    Case("Morvane.ar([100, 200]) is two audio channels",
         "Morvane.ar([100, 200], clip: 0.5)",
         [Voice(100, 0, 0.5, 0, 0), Voice(200, 0, 0.5, 0, 0)], [audio(0), audio(1)]),
    Case("hard sync from MorvaneSync's pulses",
         "var m = MorvaneSync.ar(110); [Morvane.ar(370, clip: 0.4, skew: 0.1, sync: m[1]), m[1]]",
         [Voice(370, 0, 0.4, 0.1, channel(1))], [audio(0), SOURCE]),
    Case("sync from Impulse.ar(50, 0, 0.5): a sync at every impulse",
         "var t = Impulse.ar(50, 0, 0.5); MorvaneSync.ar(97, clip: 0.5, sync: t) ++ [t]",
         [Voice(97, 0, 0.5, 0, channel(2))], [audio(0), pulses(0), SOURCE]),
    Case("sync from LFPulse.ar(50): one sync per rising edge",
         "var t = LFPulse.ar(50); MorvaneSync.ar(61, clip: 0.2, sync: t) ++ [t]",
         [Voice(61, 0, 0.2, 0, channel(2))], [audio(0), pulses(0), SOURCE]),
    Case("sync from a trigger control: one sync per /n_set",
         "MorvaneSync.ar(83, clip: 0.5, sync: \\t_sync.tr(0))",
         [Voice(83, 0, 0.5, 0, per_block(lambda b: 1.0 if b in TRIGGERS else 0.0))],
         [audio(0), pulses(0)], changes=[(b, "t_sync", 1.0) for b in sorted(TRIGGERS)]),
    Case("clip from LFPulse.ar(2): a square, then a cosine again in the zero halves",
         "var c = LFPulse.ar(2); [Morvane.ar(220, clip: c), c]",
         [Voice(220, 0, channel(1), 0, 0)], [audio(0), SOURCE], seconds=1.2),
    Case("freq from Duty.ar: 0 Hz in the zero steps",
         "var f = Duty.ar(0.1, 0, Dseq([220, 0], inf)); [Morvane.ar(f, clip: 0.3), f]",
         [Voice(channel(1), 0, 0.3, 0, 0)], [audio(0), SOURCE], seconds=1.0),
    Case("clip from an audio-rate control set from 1 to 0: a cosine again",
         "var c = \\clip.ar(1); [Morvane.ar(330, clip: c), c]",
         [Voice(330, 0, channel(1), 0, 0)], [audio(0), SOURCE], changes=[(200, "clip", 0.0)]),
    Case("fm from LFPulse.ar: exact zeros are no modulation",
         "var m = LFPulse.ar(5, 0, 0.5, 1); [Morvane.ar(200, fm: m, clip: 0.4), m]",
         [Voice(200, channel(1), 0.4, 0, 0)], [audio(0), SOURCE]),
    Case("every keyword at 192 kHz in blocks of 128",
         "var t = Impulse.ar(37); [Morvane.ar(skew: -0.4, sync: t, minSweep: 16, add: 0.25, "
         "mul: 0.5, clip: 0.7, fm: 0.25, freq: 300), t]",
         [Voice(300, 0.25, 0.7, -0.4, channel(1), 16)], [audio(0, 0.5, 0.25), SOURCE],
         sample_rate=192000, block=128, seconds=0.25),
    Case("Morvane.kr: one sample per control block, with mul and add",
         "[Morvane.kr(50, clip: 0.5, mul: 0.5, add: 0.5)]",
         [Voice(50, 0, 0.5, 0, 0)], [audio(0, 0.5, 0.5)], control_rate=True, seconds=2.0),
    Case("MorvaneSync.kr synced by LFPulse.kr",
         "var t = LFPulse.kr(7); MorvaneSync.kr(30, skew: 0.5, sync: t) ++ [t]",
         [Voice(30, 0, 0, 0.5, channel(2))], [audio(0), pulses(0), SOURCE],
         control_rate=True, seconds=2.0),
    Case("MorvaneSync.kr at 96 kHz in blocks of 16 (a control rate of 6 kHz)",
         "var t = LFPulse.kr(40); MorvaneSync.kr(200, clip: 0.5, sync: t) ++ [t]",
         [Voice(200, 0, 0.5, 0, channel(2))], [audio(0), pulses(0), SOURCE],
         control_rate=True, sample_rate=96000, block=16, seconds=0.5),
    Case("Morvane.kr in blocks of 1024 (a control rate of 46.875 Hz)",
         "[Morvane.kr(3, clip: 0.7, skew: -0.5)]",
         [Voice(3, 0, 0.7, -0.5, 0)], [audio(0)], control_rate=True, block=1024, seconds=8.0),
    Case("Morvane.kr([2, 3]) with a control-rate clip",
         "var c = SinOsc.kr(0.5).range(0, 1); Morvane.kr([2, 3], clip: c) ++ [c]",
         [Voice(2, 0, channel(2), 0, 0), Voice(3, 0, channel(2), 0, 0)],
         [audio(0), audio(1), SOURCE], control_rate=True, seconds=3.0),
]


def sclang_script(cases, defs, done):
    """Writes each case's SynthDef into defs and posts "DEF k CHANNELS rates" (or "DEF k ERROR
    message")."""
    lines = ["(", f"var dir = {sc_string(defs)};"]
    for k, case in enumerate(cases):
        body = case.graph
        ending = "RecordBuf.kr(sig, 0, loop: 0)" if case.control_rate else "Out.ar(0, sig)"
        lines += [
            "try {",
            f"    var rates; SynthDef(\\case{k}, {{ var sig = ({{ {body} }}.value).asArray.flat;",
            f"        rates = sig.collect(_.rate); {ending} }}).writeDefFile(dir);",
            f"    (\"DEF {k} \" ++ rates.size ++ \" \" ++ rates.join(\",\")).postln;",
            f"}} {{ |e| (\"DEF {k} ERROR \" ++ e.errorString).postln }};",
        ]
    lines += [f"{sc_string(done)}.postln;", "0.exit;", ")"]
    return "\n".join(lines) + "\n"


def build_defs(args, work):
    """Runs sclang on the script; returns {case index: (channels, rates) or error text}."""
    log, defs = write_synthdefs(args.sclang, args.extension, work,
                                lambda defs, done: sclang_script(CASES, defs, done))
    found = {}
    for line in log.splitlines():
        if line.startswith("DEF "):
            _, k, rest = line.split(" ", 2)
            found[int(k)] = rest
    return defs, found


def render(case, k, defs, args, work):
    """scsynth's render of case k: a list of channels, and what the server printed."""
    with open(os.path.join(defs, f"case{k}.scsyndef"), "rb") as f:
        definition = f.read()
    score = os.path.join(work, "score.osc")
    out_wav = os.path.join(work, "out.wav")
    buffer_wav = os.path.join(work, "buffer.wav")
    n = len(case.channels)
    start = [sc.osc_message("/d_recv", definition)]
    if case.control_rate:
        start.append(sc.osc_message("/b_alloc", 0, case.blocks + 4, n))
    start.append(sc.osc_message("/s_new", f"case{k}", 1000, 0, 0))
    timed = [(0.0, start)]
    for block, name, value in case.changes:
        timed.append(((block * case.block + case.block / 2) / case.sample_rate,
                      [sc.osc_message("/n_set", 1000, name, float(value))]))
    end = (case.blocks * case.block) / case.sample_rate
    if case.control_rate:
        timed.append((end, [sc.osc_message("/b_write", 0, buffer_wav, "wav", "float")]))
    timed.append((end + 0.01, [sc.osc_message("/c_set", 0, 0)]))
    sc.write_score(score, timed)
    (_, out), text = sc.render(args.scsynth, score, None, out_wav, case.sample_rate, case.block,
                               0, 1 if case.control_rate else n, sc.plugin_paths(args.plugins))
    if case.control_rate:
        _, out = sc.read_float_wav(buffer_wav)
    return [list(ch[:case.frames]) for ch in out], text


def write_floats(path, values):
    with open(path, "wb") as f:
        array.array("f", values).tofile(f)


def reference(case, voice, rendered, args, work, v):
    """The engine's render of one voice under the documented rules: (audio, pulses)."""
    control = case.control_rate
    rate = case.sample_rate / case.block if control else case.sample_rate
    block = 1 if control else case.block
    options = []
    for k, given in enumerate(voice.inputs):
        path = os.path.join(work, f"voice{v}-input{k}.f32")
        if isinstance(given, tuple) and given[0] == "channel":
            write_floats(path, rendered[given[1]])
            # A source of a control-rate graph is read once per control block.
            options += ["--control" if control else "--audio", f"{k}={path}"]
        elif isinstance(given, tuple) and given[0] == "blocks":
            write_floats(path, [given[1](b) for b in range(case.blocks)])
            options += ["--control", f"{k}={path}"]
        else:
            options += ["--fixed", f"{k}={float(given)!r}"]
    out = os.path.join(work, f"voice{v}.f32")
    subprocess.run([args.reference, "--rate", repr(rate), "--block", str(block),
                    "--frames", str(case.frames), "--out", out,
                    "--min-sweep", repr(float(voice.min_sweep))] + options,
                   stdout=subprocess.PIPE, check=True)
    samples = array.array("f")
    with open(out, "rb") as f:
        samples.frombytes(f.read())
    return list(samples[0::2]), list(samples[1::2])


def same(a, b):
    return a == b or (a != a and b != b)


def check(case, k, defs, found, args):
    """Empty when scsynth renders every channel as the rules say; else what differs."""
    work = os.path.join(args.work, f"case{k}")
    os.makedirs(work)
    expected_rate = "control" if case.control_rate else "audio"
    said = found.get(k, "nothing")
    # A source's rate is its own; the oscillators' channels must be at the graph's rate.
    parts = said.split(" ")
    if said.startswith("ERROR") or len(parts) != 2:
        return f"sclang gave no SynthDef: {said}"
    count, rates = int(parts[0]), parts[1].split(",")
    if count != len(case.channels):
        return f"the graph gave {count} channels ({parts[1]}), not {len(case.channels)}"
    for c, what in enumerate(case.channels):
        if what is not SOURCE and rates[c] != expected_rate:
            return f"channel {c} is at {rates[c]} rate, not {expected_rate}"
    rendered, text = render(case, k, defs, args, work)
    if any(len(ch) < case.frames for ch in rendered):
        return f"scsynth rendered {min(len(ch) for ch in rendered)} frames, not {case.frames}"
    references = {}
    for c, what in enumerate(case.channels):
        if what is SOURCE:
            continue
        v = what[1]
        if v not in references:
            references[v] = reference(case, case.voices[v], rendered, args, work, v)
        ref_audio, ref_pulses = references[v]
        if what[0] == "audio":
            mul, add = what[2], what[3]
            expected = [f32(f32(x * f32(mul)) + f32(add)) for x in ref_audio]
        else:
            expected = ref_pulses
        for i in range(case.frames):
            if not same(rendered[c][i], expected[i]):
                return (f"channel {c} ({what[0]}) differs at frame {i}: "
                        f"{rendered[c][i]!r} vs {expected[i]!r}")
        if what[0] == "pulses" and sum(1 for x in expected if x == 1.0) == 0:
            return f"channel {c}: the oscillator never started a cycle"
    if "FAILURE" in text or "not found" in text:
        return "the server said: " + text[-500:]
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sclang", required=True)
    parser.add_argument("--scsynth", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    args.plugins = os.path.join(args.extension, "plugins")
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    try:
        defs, found = build_defs(args, args.work)
    except RuntimeError as error:
        print("FAIL:", error)
        return 1
    failures = []
    for k, case in enumerate(CASES):
        try:
            problem = check(case, k, defs, found, args)
        except Exception as error:  # a crash or a failed render is the test's finding
            problem = f"{type(error).__name__}: {error}"
        print(f"{'ok  ' if not problem else 'FAIL'} {case.name} "
              f"({case.sample_rate} Hz, block {case.block}{', control rate' if case.control_rate else ''})")
        if problem:
            failures.append(f"{case.name}: {problem}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
