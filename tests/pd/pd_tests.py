#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the Pd external in real Pd (puredata-core, batch mode) and checks what it did.

usage: pd_tests.py PD EXTERNAL_DIR PD_REFERENCE WORK_DIR CASE

PD is the Pd program, or a command that runs one, words split as a shell would (for example
the Windows Pd under Wine: "tests/pd/windows/pd_under_wine.sh wine bin/pd.com PREFIX").
CASE: floats | signals | sync | bang | nan | fm-block-1 | block-change | rate-change |
      arguments | help

Each case writes a test patch into WORK_DIR, runs `pd -nogui -noaudio -batch` with
EXTERNAL_DIR the only folder it searches besides the patch's own (-noprefs -nostdpath -path
EXTERNAL_DIR), which records
inputs and outputs with tabwrite~ into arrays and writes them with soundfiler, and ends with
`pd quit`; the log is checked for "couldn't create" and for the object's console texts, and
the recording is compared with the engine's own render (pd-reference). With
MORVANE_PD_PRELOAD set, Pd runs with those libraries preloaded (the sanitizer runtimes of an
external built with AddressSanitizer), and a sanitizer report in its log fails the case.
"""
import os
import pathlib
import shlex
import struct
import subprocess
import sys

pd, external_dir, reference, work, case = sys.argv[1:6]
work = pathlib.Path(work)
work.mkdir(parents=True, exist_ok=True)
RATE, SECONDS = 48000, 1.0
FRAMES = int(RATE * SECONDS)


class Patch:
    def __init__(self):
        self.lines = ["#N canvas 0 0 900 700 12;"]
        self.count = 0
        self.connections = []

    def add(self, text):
        self.lines.append(text + ";")
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self.add(f"#X obj 10 {10 + 25 * self.count} {text}")

    def msg(self, text):
        return self.add(f"#X msg 10 {10 + 25 * self.count} {text}")

    def connect(self, a, outlet, b, inlet):
        self.connections.append(f"#X connect {a} {outlet} {b} {inlet};")

    def text(self):
        return "\n".join(self.lines + self.connections) + "\n"


def recording_patch(osc_text, floats, sources, marker=False, block=None, later=None,
                    resize=None, rate_change=None, frames=FRAMES, name=None):
    """floats: {inlet: value} sent at load; sources: {inlet: [objects...]} a signal chain;
    block: the patch's block~ arguments; later: (milliseconds, [objects...], [inlets...]),
    a chain started that long after the start whose output goes to those inlets; resize:
    (milliseconds, size), the block~ set to that size then, and DSP off and on again;
    rate_change: (milliseconds, message), that message (Pd messages, each starting with "\\;")
    sent then, DSP restarted, and a marker recorded that turns 1 at the first block after the
    restart; frames: the length of each recording; name: the files' name (the case's by
    default). With rate_change the whole patch is a
    subpatch ("pd resampled"), whose block~ receives what is sent to "block-settings"."""
    wav = work / f"{name or case}.wav"
    wav.unlink(missing_ok=True)  # a recording left by an earlier run must not stand for this one
    p = Patch()
    osc = p.obj(osc_text)
    if block is not None:
        blk = p.obj(f"block~ {block}")
    if rate_change is not None:
        p.connect(p.obj("r block-settings"), 0, blk, 0)
    load = p.obj("loadbang")
    order = p.obj("t b b b")
    p.connect(load, 0, order, 0)
    # First (right outlet): the floats.
    for inlet, value in floats.items():
        m = p.msg(str(value))
        p.connect(order, 2, m, 0)
        p.connect(m, 0, osc, inlet)
    # The signal sources, each also recorded.
    recorded = []  # array names, in channel order
    for inlet, chain in sources.items():
        previous = None
        for text in chain:
            o = p.obj(text)
            if previous is not None:
                p.connect(previous, 0, o, 0)
            previous = o
        p.connect(previous, 0, osc, inlet)
        name = f"in{inlet}"
        p.obj(f"table {name} {frames}")
        w = p.obj(f"tabwrite~ {name}")
        p.connect(previous, 0, w, 0)
        p.connect(order, 0, w, 0)
        recorded.append((f"in{inlet}", inlet))
    # Second: DSP on.
    dsp = p.msg("\\; pd dsp 1")
    p.connect(order, 1, dsp, 0)
    # Third (left): start every recording, then write and quit after the render.
    outputs = []
    for outlet, name in ((0, "audio"), (1, "syncout")):
        p.obj(f"table {name} {frames}")
        w = p.obj(f"tabwrite~ {name}")
        p.connect(osc, outlet, w, 0)
        p.connect(order, 0, w, 0)
        outputs.append(name)
    if marker:
        # A bang 100 ms in: the hard sync, and a marker that turns 1 at the same block.
        d = p.obj("delay 100")
        p.connect(order, 0, d, 0)
        p.connect(d, 0, osc, 0)
        one = p.msg("1")
        p.connect(d, 0, one, 0)
        s = p.obj("sig~ 0")
        p.connect(one, 0, s, 0)
        p.obj(f"table marker {frames}")
        w = p.obj("tabwrite~ marker")
        p.connect(s, 0, w, 0)
        p.connect(order, 0, w, 0)
    if later is not None:
        milliseconds, chain, inlets = later
        previous = p.obj(f"delay {milliseconds}")
        p.connect(order, 0, previous, 0)
        for text in chain:
            o = p.obj(text)
            p.connect(previous, 0, o, 0)
            previous = o
        for inlet in inlets:
            p.connect(previous, 0, osc, inlet)
    if resize is not None:
        milliseconds, size = resize
        d = p.obj(f"delay {milliseconds}")
        p.connect(order, 0, d, 0)
        steps = p.obj("t b b")  # right first: the new size, then the restart
        p.connect(d, 0, steps, 0)
        m = p.msg(f"set {size}")
        p.connect(steps, 1, m, 0)
        p.connect(m, 0, blk, 0)
        restart = p.msg("\\; pd dsp 0 \\; pd dsp 1")
        p.connect(steps, 0, restart, 0)
    if rate_change is not None:
        milliseconds, message = rate_change
        d = p.obj(f"delay {milliseconds}")
        p.connect(order, 0, d, 0)
        change = p.msg(f"{message} \\; rate-marker 1 \\; pd dsp 0 \\; pd dsp 1")
        p.connect(d, 0, change, 0)
        s = p.obj("sig~ 0")
        p.connect(p.obj("r rate-marker"), 0, s, 0)
        p.obj(f"table ratemarker {frames}")
        w = p.obj("tabwrite~ ratemarker")
        p.connect(s, 0, w, 0)
        p.connect(order, 0, w, 0)
    arrays = [n for n, _ in recorded] + outputs + (["marker"] if marker else [])
    arrays += ["ratemarker"] if rate_change is not None else []
    finish = p.obj(f"delay {SECONDS * 1000 + 100}")
    p.connect(order, 0, finish, 0)
    # The file's rate is the one the recording starts at, whatever Pd's rate is by then.
    write = p.msg(f"write -wave -bytes 4 -rate {RATE} {wav} " + " ".join(arrays))
    p.connect(finish, 0, write, 0)
    sf = p.obj("soundfiler")
    p.connect(write, 0, sf, 0)
    quit_ = p.msg("\\; pd quit")
    p.connect(sf, 0, quit_, 0)
    channels = {name: k for k, name in enumerate(arrays)}
    text = p.text()
    if rate_change is not None:
        inner = text.splitlines()
        text = "\n".join([inner[0], "#N canvas 0 0 900 700 resampled 0;"] + inner[1:] +
                         ["#X restore 10 10 pd resampled;"]) + "\n"
    return text, wav, channels, recorded


def run_pd(patch_text, first_patches=(), verbose=False, name=None):
    """Runs Pd on the patch (after opening first_patches, if any) and returns its console text.
    name: the patch's and the log's file name (the case's by default)."""
    path = work / f"{name or case}.pd"
    path.write_text(patch_text)
    # No preferences of the user's and none of Pd's default folders (-nostdpath): a morvane~
    # installed on the machine (the Debian package's in Pd's extra folder, a deken package's
    # in ~/.local/lib/pd/extra) is never the one loaded.
    args = shlex.split(pd) + ["-nogui", "-noaudio", "-batch", "-noprefs", "-nostdpath",
                              "-r", str(RATE), "-stderr", "-path", external_dir]
    if verbose:
        args.append("-verbose")
    for first in first_patches:
        args += ["-open", str(first)]
    log_path = work / f"{name or case}.log"
    try:
        result = subprocess.run(args + ["-open", str(path)], capture_output=True, text=True,
                                timeout=120, env=pd_environment())
    except subprocess.TimeoutExpired as expired:
        # A Pd that does not end: the case says so, and what it wrote is kept.
        partial = b"".join(part for part in (expired.stdout, expired.stderr) if part)
        log_path.write_bytes(partial)
        sys.exit(f"FAIL: Pd did not exit within 120 s of opening {path.name}; its log so far: "
                 f"{log_path}")
    log = result.stdout + result.stderr
    log_path.write_text(log)
    if result.returncode != 0:
        # Pd ends with 0 after "pd quit"; anything else is a crash or a kill (a negative
        # status is the signal's number), and its log says how far it got.
        sys.exit(f"FAIL: Pd exited with status {result.returncode} on {path.name}; its log "
                 f"({log_path}):\n{log}")
    if "couldn't create" in log:
        sys.exit(f"FAIL: Pd could not create an object:\n{log}")
    if "ERROR: AddressSanitizer" in log or "runtime error:" in log:
        sys.exit(f"FAIL: the sanitizer stopped Pd:\n{log}")
    return log


def pd_environment():
    """Pd's environment. With MORVANE_PD_PRELOAD (the sanitizer runtimes of an external built
    with AddressSanitizer), they are loaded into Pd first, so that Pd, itself built without
    them, can load the external and every heap overrun or undefined behaviour in it stops Pd
    with a report. Pd's own allocations at exit are not leaks of the external's."""
    env = dict(os.environ)
    preload = env.pop("MORVANE_PD_PRELOAD", "")
    if preload:
        env["LD_PRELOAD"] = preload
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0:halt_on_error=1"
        env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"
    return env


def read_float_wav(path, channels):
    """The channels of a 32-bit float WAV file, as lists of samples."""
    data = pathlib.Path(path).read_bytes()
    at = 12
    while at + 8 <= len(data):
        size = struct.unpack_from("<I", data, at + 4)[0]
        if data[at:at + 4] == b"data":
            body = data[at + 8:at + 8 + size]
            samples = struct.unpack(f"<{len(body) // 4}f", body[:len(body) // 4 * 4])
            return [list(samples[k::channels]) for k in range(channels)]
        at += 8 + size + (size & 1)
    sys.exit(f"FAIL: no data in {path}")


def compare(wav, channels, recorded, min_sweep, constants, marker=False, block=64,
            new_rate=None):
    args = [reference, str(wav), "--audio", str(channels["audio"]),
            "--sync", str(channels["syncout"]), "--min-sweep", str(min_sweep),
            "--block", str(block)]
    if new_rate is not None:
        args += ["--rate-change", f"{channels['ratemarker']}={new_rate}"]
    for name, inlet in recorded:
        args += ["--in", f"{inlet}={channels[name]}"]
    for inlet, value in constants.items():
        args += ["--const", f"{inlet}={value}"]
    if marker:
        args += ["--bang-marker", str(channels["marker"])]
    if not pathlib.Path(wav).is_file() or pathlib.Path(wav).stat().st_size == 0:
        log_path = pathlib.Path(wav).with_suffix(".log")
        log = log_path.read_text() if log_path.is_file() else "(no log)"
        sys.exit(f"FAIL: Pd ended without writing its recording {wav}; its log ({log_path}):\n"
                 f"{log}")
    result = subprocess.run(args, capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    if result.returncode != 0:
        sys.exit(f"FAIL: the Pd render differs from the engine's ({case})")


if case == "floats":
    floats = {0: 440, 2: 0.6, 3: -0.3}
    text, wav, channels, recorded = recording_patch("morvane~ 12", floats, {})
    run_pd(text)
    compare(wav, channels, recorded, 12, floats)
elif case == "signals":
    sources = {1: ["osc~ 3", "*~ 0.7"], 2: ["osc~ 0.5", "*~ 0.5", "+~ 0.5"],
               3: ["phasor~ 0.3", "*~ 2", "-~ 1"]}
    text, wav, channels, recorded = recording_patch("morvane~", {0: 220}, sources)
    run_pd(text)
    compare(wav, channels, recorded, 10, {0: 220})
elif case == "sync":
    sources = {4: ["phasor~ 260", "rzero~ 1", "*~ -1000", "clip~ 0 1"]}
    floats = {0: 97, 2: 0.2}
    text, wav, channels, recorded = recording_patch("morvane~ 8", floats, sources)
    run_pd(text)
    compare(wav, channels, recorded, 8, floats)
elif case == "bang":
    floats = {0: 100}
    text, wav, channels, recorded = recording_patch("morvane~", floats, {}, marker=True)
    run_pd(text)
    compare(wav, channels, recorded, 10, floats, marker=True)
elif case == "nan":
    # NaN floats on Frequency, Clip and Skew 100 ms in change nothing: the render is the one of
    # the first floats throughout (before, clip and skew fell to 0).
    floats = {0: 440, 2: 0.6, 3: -0.3}
    nan = (100, ["expr 1e30*1e30", "expr $f1-$f1"], [0, 2, 3])
    text, wav, channels, recorded = recording_patch("morvane~", floats, {}, later=nan)
    log = run_pd(text)
    compare(wav, channels, recorded, 10, floats)
elif case == "fm-block-1":
    # Under block~ 1 the FM inlet is tested on its one sample: two octaves up on 100 Hz.
    sources = {1: ["sig~ 2"]}
    text, wav, channels, recorded = recording_patch("morvane~", {0: 100}, sources, block=1)
    run_pd(text)
    compare(wav, channels, recorded, 10, {0: 100}, block=1)
    sync = read_float_wav(wav, len(channels))[channels["syncout"]]
    pulses = sum(1 for x in sync if x == 1.0)
    if not 395 <= pulses <= 401:
        sys.exit(f"FAIL: {pulses} cycles in one second under block~ 1, expected about 400")
    print(f"{pulses} cycles in one second under block~ 1")
elif case == "block-change":
    # A DSP restart with a larger block: block~ 64, then "set 256" and DSP off and on again
    # 100 ms in. The object makes its buffers again for the new size (under AddressSanitizer an
    # overrun of the old ones is seen at once); the render goes on as if nothing had happened,
    # since with floats only the output does not depend on the block size.
    floats = {0: 480, 2: 1}
    text, wav, channels, recorded = recording_patch("morvane~ 12", floats, {}, block=64,
                                                    resize=(100, 256))
    run_pd(text)
    recording = read_float_wav(wav, len(channels))
    audio, sync = recording[channels["audio"]], recording[channels["syncout"]]
    outside = [k for k, x in enumerate(audio) if not -1.0 <= x <= 1.0]
    if outside:
        sys.exit(f"FAIL: after the block change the audio leaves -1..1 at sample {outside[0]}")
    if any(x not in (0.0, 1.0) for x in sync):
        sys.exit("FAIL: after the block change the sync outlet holds values other than 0 and 1")
    pulses = [k for k, x in enumerate(sync) if x == 1.0]
    gaps = {b - a for a, b in zip(pulses, pulses[1:])}
    if gaps != {100} or len(pulses) < 470:
        sys.exit(f"FAIL: {len(pulses)} cycles, spaced {sorted(gaps)} samples: not 480 Hz throughout")
    compare(wav, channels, recorded, 12, floats, block=64)
    print(f"block 64 then 256: {len(pulses)} cycles of 100 samples, within -1..1, as the engine")
elif case == "rate-change":
    # DSP restarted 100 ms in at another sample rate with the same block of 64: Pd's own rate
    # changed, or the object's subpatch resampled by its block~. The object, made at 48 kHz,
    # runs at the new rate from the restart: 480 Hz is a cycle of RATE / 480 samples there, and
    # the render is the engine's with the rate changed at the first block after the restart.
    audio_settings = "0 " * 16 + "96000 50 0 64"  # devices and channels, rate, delay, callback, block
    changes = [("Pd's rate 48 kHz to 96 kHz", f"\\; pd audio-dialog {audio_settings}", 96000),
               ("the subpatch upsampled by 2", "\\; block-settings set 64 1 2", 96000),
               ("the subpatch downsampled by 2", "\\; block-settings set 64 1 0.5", 24000)]
    floats = {0: 480, 2: 1}
    for k, (what, message, new_rate) in enumerate(changes):
        name = f"rate-change-{k}"
        text, wav, channels, recorded = recording_patch(
            "morvane~ 12", floats, {}, block="64 1 1", rate_change=(100, message),
            frames=RATE // 2, name=name)
        run_pd(text, name=name)
        recording = read_float_wav(wav, len(channels))
        sync, marker = recording[channels["syncout"]], recording[channels["ratemarker"]]
        if marker[-1] != 1.0:
            sys.exit(f"FAIL: {what}: the recording ended before the restart")
        restart = marker.index(1.0)
        pulses = [k for k, x in enumerate(sync) if x == 1.0]
        for part, first, last, rate in (("before", 0, restart, RATE),
                                        ("after", restart, len(sync), new_rate)):
            inside = [k for k in pulses if first <= k < last]
            gaps = {b - a for a, b in zip(inside, inside[1:])}
            if gaps != {rate // 480}:
                sys.exit(f"FAIL: {what}: {part} the restart the cycles are {sorted(gaps)} "
                         f"samples, not the {rate // 480} of 480 Hz at {rate} Hz")
        compare(wav, channels, recorded, 12, floats, new_rate=new_rate)
        print(f"{what}: cycles of {RATE // 480}, then {new_rate // 480} samples from sample "
              f"{restart} on, as the engine")
elif case == "arguments":
    p = Patch()
    for argument in ["3", "sweep", "12.5", "101", "0", "4", "100", "-5"]:
        p.obj(f"morvane~ {argument}")
    p.obj("loadbang")
    q = p.msg("\\; pd quit")
    p.connect(p.count - 2, 0, q, 0)
    log = run_pd(p.text())
    # Each refused argument is posted as an error of its box (Pd prints "error: " before it),
    # so that "Find last error" finds the box; nothing else is posted as an error.
    expected = {"morv~ min sweep range: 4-100": 3, "morv~ min sweep must be integer (4-100)": 2}
    for text, times in expected.items():
        found = sum(1 for line in log.splitlines() if line.strip() == f"error: {text}")
        if found != times:
            sys.exit(f"FAIL: \"{text}\" posted as an error {found} times, expected {times}:\n{log}")
    errors = sum(1 for line in log.splitlines() if line.strip().startswith("error: "))
    if errors != sum(expected.values()):
        sys.exit(f"FAIL: {errors} errors posted, expected {sum(expected.values())}:\n{log}")
    print("console errors as expected:", expected)
elif case == "help":
    # The help patch opens with every object created, and the external is the one in
    # EXTERNAL_DIR (Pd's verbose loader says which file it took).
    help_patch = pathlib.Path(external_dir) / "morvane~-help.pd"
    p = Patch()
    load = p.obj("loadbang")
    q = p.msg("\\; pd quit")
    p.connect(load, 0, q, 0)
    log = run_pd(p.text(), first_patches=[help_patch], verbose=True)
    tried = [line.split("tried ", 1)[1].rsplit(" and ", 1) for line in log.splitlines()
             if "tried " in line and (" and succeeded" in line or " and failed" in line)]
    externals = [pathlib.Path(path) for path, result in tried if result == "succeeded"
                 and pathlib.Path(path).name.startswith("morvane~.")
                 and pathlib.Path(path).suffix != ".pd"]
    if len(externals) != 1 or externals[0].parent.resolve() != pathlib.Path(external_dir).resolve():
        sys.exit(f"FAIL: morvane~ was not loaded from {external_dir}:\n{log}")
    if "error" in log.lower():
        sys.exit(f"FAIL: Pd reported an error opening the help patch:\n{log}")
    print(f"help patch opened; the external loaded: {externals[0]}")
else:
    sys.exit(f"unknown case {case}")
