#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The UGen Morvane in real scsynth (non-real-time) against the engine's own render.

Each case is a SynthDef and a score written by scsynth_score.py: the inputs at audio rate (from
the score's input file), at control rate (a control of the synth, changed by /n_set in the
middle of blocks) or fixed (constants), rendered by `scsynth -N` into a 32-bit float file and
compared sample for sample with sc-reference, the engine under the UGen's documented rules.

    test_scsynth.py --scsynth P --plugins DIR --reference P --work DIR GROUP
    GROUP: inputs | rates | blocks | values | synths | memory
"""
import argparse
import array
import math
import os
import random
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scsynth_score as sc  # noqa: E402

NAN, INF = float("nan"), float("inf")
FREQ, FM, CLIP, SKEW, SYNC = range(5)
NAMES = ["freq", "fm", "clip", "skew", "sync"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class Case:
    """One render: inputs[k] is ("fixed", value), ("audio", samples) or ("control", per-block
    values); master, when given, is a Morvane with fixed inputs whose sync output drives this
    one's sync input at audio rate."""

    def __init__(self, name, inputs, sample_rate=48000, block=64, seconds=0.5, min_sweep=10.0,
                 master=None, pulses=True):
        self.name = name
        self.pulses = pulses  # MorvaneSync (the audio and the pulses), else Morvane (the audio)
        self.inputs = inputs
        self.sample_rate = sample_rate
        self.block = block
        self.frames = int(seconds * sample_rate)
        self.min_sweep = min_sweep
        self.master = master

    @property
    def blocks(self):
        return -(-self.frames // self.block) + 2  # the render may run a block or two longer

    def synthdef(self):
        d = sc.SynthDef("case")
        audio = [k for k in range(5) if self.inputs[k][0] == "audio"]
        control = [k for k in range(5) if self.inputs[k][0] == "control"]
        ins = {}
        if audio:
            # The input file's channels start after the output buses.
            outs = d.ugen("In", sc.AUDIO, [self.outputs], [sc.AUDIO] * len(audio))
            ins.update(dict(zip(audio, outs)))
        if control:
            outs = d.controls_ugen(sc.CONTROL,
                                   [(NAMES[k], self.inputs[k][1][0]) for k in control])
            ins.update(dict(zip(control, outs)))
        for k in range(5):
            if self.inputs[k][0] == "fixed":
                ins[k] = self.inputs[k][1]
        if self.master is not None:
            m = d.ugen("MorvaneSync", sc.AUDIO, list(self.master) + [10], [sc.AUDIO, sc.AUDIO])
            ins[SYNC] = m[1]
        m = d.ugen("MorvaneSync" if self.pulses else "Morvane", sc.AUDIO,
                   [ins[k] for k in range(5)] + [self.min_sweep],
                   [sc.AUDIO] * self.outputs)
        d.ugen("Out", sc.AUDIO, [0] + m, [])
        return d

    @property
    def outputs(self):
        return 2 if self.pulses else 1

    def audio_channels(self):
        n = self.blocks * self.block
        channels = []
        for k in range(5):
            if self.inputs[k][0] == "audio":
                samples = [f32(x) for x in self.inputs[k][1][:n]]
                channels.append(samples + [0.0] * (n - len(samples)))
        return channels

    def control_changes(self):
        """(seconds, /n_set message) for every block whose control values change."""
        changes = []
        for b in range(1, self.blocks):
            pairs = []
            for k in range(5):
                if self.inputs[k][0] != "control":
                    continue
                values = self.inputs[k][1]
                now, before = values[min(b, len(values) - 1)], values[min(b - 1, len(values) - 1)]
                if not (struct.pack("<f", now) == struct.pack("<f", before)):
                    pairs += [NAMES[k], float(now)]
            if pairs:
                # In the middle of block b: the server applies it to that block.
                changes.append(((b * self.block + self.block / 2) / self.sample_rate,
                                sc.osc_message("/n_set", 1000, *pairs)))
        return changes


def render_scsynth(case, args, work, extra_options=()):
    score, wav_in, wav_out = (os.path.join(work, n) for n in ("score.osc", "in.wav", "out.wav"))
    timed = [(0.0, [sc.osc_message("/d_recv", case.synthdef().bytes()),
                    sc.osc_message("/s_new", "case", 1000, 0, 0)])]
    timed += [(t, [m]) for t, m in case.control_changes()]
    timed.append((case.frames / case.sample_rate, [sc.osc_message("/c_set", 0, 0)]))
    sc.write_score(score, timed)
    channels = case.audio_channels()
    if channels:
        sc.write_float_wav(wav_in, channels, case.sample_rate)
    (rate, out), text = sc.render(args.scsynth, score, wav_in if channels else None, wav_out,
                                  case.sample_rate, case.block, len(channels), case.outputs,
                                  sc.plugin_paths(args.plugins))
    return out, text


def write_floats(path, values):
    with open(path, "wb") as f:
        array.array("f", values).tofile(f)


def reference_inputs(case, work, frames):
    """sc-reference's input options; the master's sync output rendered first where there is one."""
    options = []
    n = case.blocks * case.block
    for k in range(5):
        kind, value = case.inputs[k]
        path = os.path.join(work, f"input{k}.f32")
        if k == SYNC and case.master is not None:
            continue
        if kind == "fixed":
            options += ["--fixed", f"{k}={value!r}"]
        elif kind == "audio":
            samples = [f32(x) for x in value[:n]]
            write_floats(path, samples + [0.0] * (n - len(samples)))
            options += ["--audio", f"{k}={path}"]
        else:
            per_block = [f32(value[min(b, len(value) - 1)]) for b in range(case.blocks)]
            write_floats(path, per_block)
            options += ["--control", f"{k}={path}"]
    if case.master is not None:
        master_out = os.path.join(work, "master.f32")
        master_options = []
        for k, v in enumerate(case.master):
            master_options += ["--fixed", f"{k}={float(v)!r}"]
        run_reference(case, master_out, master_options, frames=n)
        rendered = array.array("f")
        with open(master_out, "rb") as f:
            rendered.frombytes(f.read())
        path = os.path.join(work, "input4.f32")
        write_floats(path, rendered[1::2])
        options += ["--audio", f"4={path}"]
    return options


def run_reference(case, out_path, options, frames, min_sweep=10.0, random_pick=12):
    command = [ARGS.reference, "--rate", str(case.sample_rate), "--block", str(case.block),
               "--frames", str(frames), "--out", out_path, "--min-sweep", repr(float(min_sweep)),
               "--random", str(random_pick)] + options
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return result.stdout.decode()


def same(a, b):
    return a == b or (a != a and b != b)


def compare(case, out, work):
    """Empty when scsynth's render equals the engine's; else the first difference."""
    frames = len(out[0])
    if frames < case.frames:
        return f"scsynth rendered {frames} frames, fewer than {case.frames}"
    options = reference_inputs(case, work, frames)
    picks = range(8, 17) if f32(case.min_sweep) == 0 else [12]
    first = None
    for pick in picks:
        ref_path = os.path.join(work, "reference.f32")
        run_reference(case, ref_path, options, frames, case.min_sweep, pick)
        ref = array.array("f")
        with open(ref_path, "rb") as f:
            ref.frombytes(f.read())
        difference = None
        for i in range(frames):
            # The Out bus adds to silence: -0 arrives as +0, which compares equal.
            if not same(out[0][i], ref[2 * i]):
                difference = f"audio differs at frame {i}: {out[0][i]!r} vs {ref[2 * i]!r}"
                break
            if len(out) > 1 and not same(out[1][i], ref[2 * i + 1]):
                difference = f"sync differs at frame {i}: {out[1][i]!r} vs {ref[2 * i + 1]!r}"
                break
        if difference is None:
            return ""
        first = first or difference
    return first


def check_valid(out):
    """Empty when every sample is finite, the audio within -1..1 and the sync 0 or 1."""
    for i, x in enumerate(out[0]):
        if not (-1.0 <= x <= 1.0):
            return f"audio sample {i} is {x!r}"
    for i, x in enumerate(out[1] if len(out) > 1 else []):
        if x not in (0.0, 1.0):
            return f"sync sample {i} is {x!r}"
    return ""


def messages_of(text):
    return [line for line in text.splitlines() if line.startswith("morv~")]


def run_case(case, args, failures, expected_messages=None):
    work = os.path.join(args.work, "".join(c if c.isalnum() else "_" for c in case.name)[:60])
    os.makedirs(work, exist_ok=True)
    try:
        out, text = render_scsynth(case, args, work)
    except Exception as error:  # a crash or a failed render is the test's finding
        failures.append(f"{case.name}: {error}")
        return
    problem = check_valid(out) or compare(case, out, work)
    if not problem and expected_messages is not None and messages_of(text) != expected_messages:
        problem = f"messages {messages_of(text)} instead of {expected_messages}"
    print(f"{'ok  ' if not problem else 'FAIL'} {case.name}"
          f" ({case.sample_rate} Hz, block {case.block}, {len(out[0])} frames)")
    if problem:
        failures.append(f"{case.name}: {problem}")


# --- Input signals ---

def frames_for(seconds, rate, block):
    return (-(-int(seconds * rate) // block) + 2) * block


def sweep(n, lo, hi):
    return [lo * (hi / lo) ** (i / max(1, n - 1)) for i in range(n)]


def ramp(n, lo, hi):
    return [lo + (hi - lo) * i / max(1, n - 1) for i in range(n)]


def sine(n, rate, hz, depth, offset=0.0):
    return [offset + depth * math.sin(2 * math.pi * hz * i / rate) for i in range(n)]


def triggers(n, every, height=1.0, width=1):
    """Pulses of height and width (samples) every so many samples, from sample 0."""
    out = [0.0] * n
    for i in range(0, n, every):
        out[i:i + width] = [height] * len(out[i:i + width])
    return out


def pulse_wave(n, period, high, low=0.0):
    """A square wave between low and high, period samples long, starting high: exact values."""
    return [high if i % period < period // 2 else low for i in range(n)]


def fixed(value):
    return ("fixed", value)


def stepping(blocks, values, every):
    return ("control", [values[(b // every) % len(values)] for b in range(blocks)])


def rich_case(name, rate, block, seconds=0.4):
    """Every kind of input at once: freq swept at audio rate, FM at audio rate, clip stepping at
    control rate, skew at audio rate and exactly 0 half the time, hard sync from a master."""
    n = frames_for(seconds, rate, block)
    blocks = n // block
    return Case(name, [("audio", sweep(n, 40, 12000)), ("audio", sine(n, rate, 3, 0.8)),
                       stepping(blocks, [0.0, 0.35, 0.8, 1.0], max(1, 2048 // block)),
                       ("audio", pulse_wave(n, 3000, 0.0, -0.3)), fixed(0.0)],
                sample_rate=rate, block=block, seconds=seconds, master=(173.0, 0, 0.5, 0, 0))


def group_inputs(args, failures):
    rate, block, seconds = 48000, 64, 0.5
    n = frames_for(seconds, rate, block)
    blocks = n // block
    with_silent_blocks = sweep(n, 100, 3000)
    for b in range(5, blocks, 9):  # whole blocks of exact 0 Hz
        with_silent_blocks[b * block:(b + 1) * block] = [0.0] * block
    # A trigger control: 1 for the block it is set in, then 0.
    trigger_blocks = [1.0 if b % 40 == 7 else 0.0 for b in range(blocks)]
    cases = [
        Case("clip 0, skew 0 at 441 Hz is a cosine, every input fixed",
             [fixed(441), fixed(0), fixed(0), fixed(0), fixed(0)]),
        Case("every input fixed: fm 0.25 octave, clip 0.7, skew -0.4, minSweep 16",
             [fixed(300), fixed(0.25), fixed(0.7), fixed(-0.4), fixed(0)], min_sweep=16),
        Case("freq at audio rate: a sweep from 30 Hz to 15 kHz",
             [("audio", sweep(n, 30, 15000)), fixed(0), fixed(0.3), fixed(0.2), fixed(0)]),
        Case("fm at audio rate: a 5 Hz sine of 1.5 octaves",
             [fixed(440), ("audio", sine(n, rate, 5, 1.5)), fixed(0.2), fixed(0), fixed(0)]),
        Case("fm at audio rate: 300 Hz, audio-rate FM",
             [fixed(220), ("audio", sine(n, rate, 300, 1.0)), fixed(0), fixed(0), fixed(0)]),
        Case("clip at audio rate: a ramp from 0 to 1.2",
             [fixed(150), fixed(0), ("audio", ramp(n, 0.0, 1.2)), fixed(0), fixed(0)]),
        Case("skew at audio rate: a ramp from -1.2 to 1.2",
             [fixed(150), fixed(0), fixed(0.4), ("audio", ramp(n, -1.2, 1.2)), fixed(0)]),
        Case("sync at audio rate: a trigger of 1 every 1000 samples",
             [fixed(97), fixed(0), fixed(0.5), fixed(0), ("audio", triggers(n, 1000))]),
        Case("sync at audio rate: impulses of 0.5 (a sync at each)",
             [fixed(97), fixed(0), fixed(0.5), fixed(0), ("audio", triggers(n, 960, 0.5))]),
        Case("sync at audio rate: a pulse wave of 0.3, high for 480 samples (a sync per rise)",
             [fixed(61), fixed(0), fixed(0.2), fixed(0.1), ("audio", pulse_wave(n, 960, 0.3))]),
        Case("sync at audio rate: tiny, negative and NaN steps (rises from 0 or below only)",
             [fixed(73), fixed(0), fixed(0.4), fixed(0),
              ("audio", [[0.0, 1e-30, -1.0, 0.5, NAN, 1.0, 0.0, -0.0, 2.0][(i // 500) % 9]
                         for i in range(n)])]),
        Case("freq, clip and skew at control rate, stepping per block",
             [stepping(blocks, [110, 220, 55, 1000, 330], 7),
              stepping(blocks, [0.0, 0.5, 1.0, 0.25], 5), stepping(blocks, [0.0, -0.8, 0.6], 3),
              fixed(0), fixed(0)]),
        Case("fm and sync at control rate (sync held high for blocks: one sync per rise)",
             [fixed(200), stepping(blocks, [0.0, 0.5, -1.0, 2.0], 4), fixed(0.3), fixed(0),
              stepping(blocks, [0.0, 0.0, 0.0, 1.0], 6)]),
        Case("sync from a trigger control, 1 for one block (one sync, not one per sample)",
             [fixed(83), fixed(0), fixed(0.5), fixed(0), ("control", trigger_blocks)]),
        Case("hard sync from a master Morvane's sync output",
             [fixed(370), fixed(0), fixed(0.4), fixed(0.1), fixed(0)], master=(110.0, 0, 0, 0, 0)),
        Case("hard sync from a master, the slave's frequency swept at audio rate",
             [("audio", sweep(n, 200, 2000)), fixed(0), fixed(0.6), fixed(0), fixed(0)],
             master=(90.0, 0, 0.3, 0, 0)),
        Case("a changing clip: control-rate steps, skew at audio rate",
             [fixed(260), fixed(0), stepping(blocks, [0.0, 0.1, 0.2, 0.4, 0.8, 1.0], 2),
              ("audio", sine(n, rate, 2, 0.9)), fixed(0)]),
        Case("an audio-rate freq of exact 0 for whole blocks (0 Hz there, not unconnected)",
             [("audio", with_silent_blocks), fixed(0), fixed(0.2), fixed(0), fixed(0)]),
        Case("an audio-rate clip between exact 1 and 0 (square, then cosine again)",
             [fixed(330), fixed(0), ("audio", pulse_wave(n, 9600, 1.0)), fixed(0), fixed(0)]),
        Case("audio-rate fm and skew of exact 0 in every other block",
             [fixed(180), ("audio", pulse_wave(n, 128, 0.0, 1.0)), fixed(0.3),
              ("audio", pulse_wave(n, 256, 0.0, -0.6)), fixed(0)]),
        Case("the unit with one output: the audio alone",
             [fixed(250), ("audio", sine(n, rate, 3, 0.5)), fixed(0.6), fixed(0.2),
              ("audio", triggers(n, 700, 0.5))], pulses=False),
    ]
    for case in cases:
        run_case(case, args, failures)
    # The minSweep rules, each with the messages the server prints.
    for value, messages in [(4, []), (100, []), (0, []), (3, ["morv~ min sweep range: 4-100"]),
                            (101, ["morv~ min sweep range: 4-100"]),
                            (-1, ["morv~ min sweep range: 4-100"]),
                            (10.5, ["morv~ min sweep must be integer (4-100)"]),
                            (1e10, ["morv~ min sweep must be integer (4-100)"]),
                            (NAN, ["morv~ min sweep must be integer (4-100)"])]:
        case = Case(f"minSweep {value}", [fixed(200), fixed(0), fixed(1), fixed(0.2), fixed(0)],
                    seconds=0.1, min_sweep=value)
        run_case(case, args, failures, expected_messages=messages)


def group_rates(args, failures):
    for rate in (44100, 48000, 88200, 96000, 176400, 192000):
        run_case(rich_case(f"every kind of input at {rate} Hz", rate, 64), args, failures)


def group_blocks(args, failures):
    # scsynth takes the block size up to the next power of two (asked for 3, its units are
    # called with 4), so the sizes it offers are the powers of two.
    for block in (1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024):
        seconds = 0.15 if block < 4 else 0.4
        run_case(rich_case(f"every kind of input in blocks of {block}", 48000, block, seconds),
                 args, failures)


def group_values(args, failures):
    rate, block, seconds = 48000, 64, 0.4
    n = frames_for(seconds, rate, block)
    blocks = n // block
    bad = [NAN, INF, -INF, 1e30, -1e30]
    rng = random.Random(5)

    def spoiled(samples):
        out = list(samples)
        for i in range(0, n, 97):
            out[i + rng.randrange(97) if i + 97 < n else i] = rng.choice(bad)
        return out

    typical = [sweep(n, 50, 5000), sine(n, rate, 4, 1.0), ramp(n, 0, 1), ramp(n, -1, 1),
               triggers(n, 700, 0.5, 3)]
    run_case(Case("NaN, infinities and huge values on every input at audio rate",
                  [("audio", spoiled(typical[k])) for k in range(5)]), args, failures)
    for k in range(5):
        for value in bad:
            inputs = [fixed(300), fixed(0), fixed(0.3), fixed(0.1), fixed(0)]
            inputs[k] = fixed(value)
            run_case(Case(f"{NAMES[k]} fixed at {value}", inputs, seconds=0.1), args, failures)
        inputs = [fixed(300), fixed(0), fixed(0.3), fixed(0.1), fixed(0)]
        inputs[k] = stepping(blocks, [0.5 if k != FREQ else 300] + bad, 3)
        run_case(Case(f"{NAMES[k]} at control rate through NaN and infinities", inputs),
                 args, failures)


def group_synths(args, failures):
    """A thousand synths started and freed while the server renders: no crash, every sample
    finite, the sum within the bound of the synths' gains."""
    rate, block = 48000, 64
    work = os.path.join(args.work, "thousand")
    os.makedirs(work, exist_ok=True)
    d = sc.SynthDef("voice")
    controls = d.controls_ugen(sc.CONTROL, [("freq", 200.0), ("fm", 0.0), ("clip", 0.0),
                                            ("skew", 0.0), ("sync", 0.0)])
    m = d.ugen("MorvaneSync", sc.AUDIO, list(controls) + [0], [sc.AUDIO, sc.AUDIO])
    gain = 1.0 / 1000
    scaled = d.ugen("BinaryOpUGen", sc.AUDIO, [m[0], gain], [sc.AUDIO], special=2)
    pulses = d.ugen("BinaryOpUGen", sc.AUDIO, [m[1], gain], [sc.AUDIO], special=2)
    d.ugen("Out", sc.AUDIO, [0, scaled[0], pulses[0]], [])
    rng = random.Random(11)
    events = []
    for voice in range(1000):
        start = rng.uniform(0, 9.5)
        length = rng.uniform(0.002, 0.5)
        params = ["freq", rng.choice([rng.uniform(0.1, 24000), NAN, INF, 0.0]),
                  "fm", rng.choice([0.0, rng.uniform(-3, 3)]), "clip", rng.uniform(-0.2, 1.2),
                  "skew", rng.uniform(-1.2, 1.2), "sync", rng.choice([0.0, 0.0, 1.0])]
        events.append((start, sc.osc_message("/s_new", "voice", 2000 + voice, 0, 0,
                                              *[p if isinstance(p, str) else float(p)
                                                for p in params])))
        events.append((start + length, sc.osc_message("/n_free", 2000 + voice)))
        if rng.random() < 0.3:
            events.append((start + length / 2, sc.osc_message(
                "/n_set", 2000 + voice, "freq", rng.uniform(1, 20000), "clip", rng.random())))
    events.sort(key=lambda e: e[0])
    timed = [(0.0, [sc.osc_message("/d_recv", d.bytes())])]
    timed += [(t, [m]) for t, m in events]
    timed.append((10.0, [sc.osc_message("/c_set", 0, 0)]))
    score = os.path.join(work, "score.osc")
    sc.write_score(score, timed)
    try:
        (_, out), text = sc.render(args.scsynth, score, None, os.path.join(work, "out.wav"),
                                   rate, block, 0, 2, sc.plugin_paths(args.plugins))
    except Exception as error:
        failures.append(f"a thousand synths: {error}")
        return
    worst = max(max(abs(x) for x in out[0]), max(abs(x) for x in out[1]))
    finite = all(math.isfinite(x) for ch in out for x in ch)
    problem = "" if finite and worst <= 1.0 else f"finite {finite}, largest {worst}"
    if "alloc failed" in text or "FAILURE" in text:
        problem = problem or "the server reported a failure"
    print(f"{'ok  ' if not problem else 'FAIL'} a thousand synths created and freed "
          f"({len(out[0])} frames, largest sum {worst:.3f})")
    if problem:
        failures.append(f"a thousand synths: {problem}")


def group_memory(args, failures):
    """A server without the real-time memory for the unit's buffers: the unit says so and stays
    silent; the server goes on."""
    rate, block = 48000, 1024
    work = os.path.join(args.work, "memory")
    os.makedirs(work, exist_ok=True)
    case = Case("no real-time memory", [fixed(300), fixed(0), fixed(0.5), fixed(0), fixed(0)],
                block=block, seconds=0.2)
    score = os.path.join(work, "score.osc")
    # 32 KB hold the synth but not the unit's 56 KB of buffers. (With less, scsynth itself
    # stops when a synth does not fit.)
    timed = [(0.0, [sc.osc_message("/d_recv", case.synthdef().bytes()),
                    sc.osc_message("/s_new", "case", 1000, 0, 0)])]
    timed.append((0.2, [sc.osc_message("/c_set", 0, 0)]))
    sc.write_score(score, timed)
    problem = ""
    try:
        (_, out), text = sc.render(args.scsynth, score, None, os.path.join(work, "out.wav"), rate,
                                   block, 0, 2, sc.plugin_paths(args.plugins), options=["-m", "32"])
    except RuntimeError as error:
        problem = str(error)[-600:]
    else:
        if "Morvane_Ctor: alloc failed" not in text:
            problem = "the unit did not say that its memory failed"
        elif not all(math.isfinite(x) and abs(x) <= 1.0 for ch in out for x in ch):
            problem = "a sample is not finite or beyond 1"
    print(f"{'ok  ' if not problem else 'FAIL'} units without real-time memory stay silent")
    if problem:
        failures.append(problem)


GROUPS = {"inputs": group_inputs, "rates": group_rates, "blocks": group_blocks,
          "values": group_values, "synths": group_synths, "memory": group_memory}


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scsynth", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("group", choices=sorted(GROUPS))
    ARGS = parser.parse_args()
    if os.path.isdir(ARGS.work):
        shutil.rmtree(ARGS.work)
    os.makedirs(ARGS.work)
    failures = []
    GROUPS[ARGS.group](ARGS, failures)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
