#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The SuperCollider extension as a user installs it, in sclang and a real-time scsynth.

The zipped extension folder is unpacked into the user extension folder of a fresh home; sclang
compiles it with the class library (a configuration of these two folders alone: a copy of the
classes installed on the machine is not compiled beside it) and boots a server on JACK's dummy
driver (no sound card), which loads the server's own plug-ins and the extension folder's (-U:
not a copy of the plug-in installed among the server's own, which it would load first).
Then:
- the class's argument checks and defaults answer as documented;
- both help files are found by SCDoc, parse, and render with every method documented;
- every example of the help files runs, piece by piece as a user evaluates it (a parenthesised
  block, or a line), and what the server plays meanwhile is recorded: no error in sclang or in
  the server, and every example sounds, finite and within -1..1;
- the examples whose comments say what they play do it, measured from their recordings (CLAIMS:
  the pitch, the FM's range, the hard sync, the edges' length, the clock's rate);
- so does each example that plays in the read-mes given (the extension's own and the
  project's), which must also be mono-correct: the same signal in both channels, at most the
  0.1 of full scale that they ask for.

Nothing here can hang: JACK must answer within its own wait, the server may not start one of
its own (JACK_NO_START_SERVER), and each stage of sclang's script (its checks, the server's
boot, each example, the exit) has a deadline; a stage that misses it is named, sclang and its
server are stopped, and sclang's log, written as it runs, is kept in the work folder.

    test_help_examples.py --sclang P --jackd P --zip EXTENSION.zip --work DIR
"""
import argparse
import math
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import recording_measures as measure  # noqa: E402
import scsynth_score as sc  # noqa: E402
from sclang_run import LIBRARY_FAILED, environment, sc_string, write_config  # noqa: E402

HELP_FILES = ["Morvane", "MorvaneSync"]  # HelpSource/Classes/NAME.schelp
JACK_WAIT_SECONDS = 20


def examples_of(schelp_text):
    """The code blocks of the help file's examples section, each split into the pieces a user
    evaluates one after another: a block in parentheses at the start of a line, or one line."""
    section = schelp_text.split("examples::", 1)[1]
    blocks = re.findall(r"code::\n(.*?)\n::", section, flags=re.S)
    examples = []
    for block in blocks:
        pieces, current, depth = [], [], 0
        for line in block.splitlines():
            stripped = line.strip()
            if depth == 0 and (not stripped or stripped.startswith("//")):
                continue
            current.append(line)
            depth += line.count("(") - line.count(")")
            if depth <= 0:
                pieces.append("\n".join(current))
                current, depth = [], 0
        examples.append(pieces)
    return examples


def example_comments(schelp_text):
    """The first comment line of each code block of the examples section (what it plays), in
    the order of examples_of."""
    section = schelp_text.split("examples::", 1)[1]
    blocks = re.findall(r"code::\n(.*?)\n::", section, flags=re.S)
    return [next((line.strip() for line in block.splitlines()
                  if line.strip().startswith("//")), "") for block in blocks]


def readme_examples(markdown):
    """The SuperCollider code blocks of a read-me that play something, as one piece each."""
    blocks = re.findall(r"```supercollider\n(.*?)```", markdown, flags=re.S)
    return [[b.strip()] for b in blocks if ".play" in b]


# --- What the examples' comments say, measured from the recordings ---
# Each measure takes the recording's channels and its sample rate and returns what it measured
# and a problem (empty when the comment holds). A measure looks only at the sound of the
# example's first piece that plays, from its onset, unless it says otherwise.

def pitch(hz, channel=0, cents=5):
    def check(channels, rate):
        x = channels[channel]
        first, last = measure.sounding(x)
        f = measure.cycle_frequencies(x, first + rate // 100, min(last, first + rate // 2), rate)
        low, high = min(f, default=0.0), max(f, default=0.0)
        ok = bool(f) and all(abs(1200 * math.log2(v / hz)) <= cents for v in (low, high))
        return (f"channel {channel}: {low:.2f}..{high:.2f} Hz",
                "" if ok else f"not {hz} Hz within {cents} cents")
    return check


def fm_range(hz, octaves, seconds, cents=20):
    """Cycle by cycle the frequency spans hz * 2^-octaves .. hz * 2^octaves."""
    def check(channels, rate):
        x = channels[0]
        first, _ = measure.sounding(x)
        f = measure.cycle_frequencies(x, first + rate // 100, first + int(seconds * rate), rate)
        low, high = min(f, default=0.0), max(f, default=0.0)
        want = (hz * 2 ** -octaves, hz * 2 ** octaves)
        ok = bool(f) and all(abs(1200 * math.log2(v / w)) <= cents for v, w in zip((low, high), want))
        return (f"{low:.1f}..{high:.1f} Hz",
                "" if ok else f"not {want[0]:.1f}..{want[1]:.1f} Hz within {cents} cents")
    return check


def holds_grow(seconds_early, seconds_late, by):
    """More of each cycle held flat later on (clip rising): the fraction of samples at the peak
    in the first seconds_early against the window seconds_late after the onset."""
    def check(channels, rate):
        x = channels[0]
        first, _ = measure.sounding(x)
        early = measure.held_fraction(x, first, first + int(seconds_early * rate))
        late = measure.held_fraction(x, first + int(seconds_late[0] * rate),
                                     first + int(seconds_late[1] * rate))
        return (f"held {early:.2f} of the time at first, {late:.2f} later",
                "" if late >= early + by else f"the holds do not grow by {by}")
    return check


def synced(master_hz):
    """A slave hard-synced by a master of master_hz, from the onset to the end of the sound."""
    def check(channels, rate):
        x = channels[0]
        first, last = measure.sounding(x)
        fraction, point = measure.sync_measure(x, first + 500, last - 500, rate / master_hz)
        return (f"in {fraction:.2f} of the master's periods a slave cycle is cut, ending at the"
                f" same point ({point} samples into the period)",
                "" if fraction >= 0.5 else f"not synced to {master_hz} Hz (in fewer than half"
                " of its periods)")
    return check


def edges(samples, seconds):
    def check(channels, rate):
        x = channels[0]
        first, _ = measure.sounding(x)
        lengths = measure.edge_lengths(x, first + rate // 50, first + int(seconds * rate))
        ok = len(lengths) >= 10 and all(abs(n - samples) <= 1 for n in lengths)
        return (f"{len(lengths)} rising edges of {min(lengths, default=0)}.."
                f"{max(lengths, default=0)} samples",
                "" if ok else f"not edges of {samples} samples")
    return check


def onsets_every(seconds, count):
    def check(channels, rate):
        x = channels[0]
        found = measure.onsets(x, 0, len(x), rate // 100)
        gaps = [b - a for a, b in zip(found, found[1:])]
        ok = len(found) >= count and all(abs(g - seconds * rate) <= 64 for g in gaps)
        return (f"{len(found)} onsets {min(gaps, default=0)}..{max(gaps, default=0)} samples"
                " apart", "" if ok else f"not {count} or more onsets {seconds} s apart")
    return check


# The comment that opens an example's code block, and what it must measure.
CLAIMS = [
    ("// The clip swept slowly: the same pitch, the timbre from soft to hollow",
     [pitch(220), holds_grow(0.3, (0.9, 1.2), 0.2)]),
    ("// Two channels: an array of frequencies gives one Morvane each, 110 Hz left and 165 Hz",
     [pitch(110, 0), pitch(165, 1)]),
    ("// Exponential FM: a vibrato of a quarter of an octave", [fm_range(330, 0.25, 0.5)]),
    ("// Hard sync from an Impulse of any amplitude", [synced(110)]),
    ("// Hard sync from another Morvane", [synced(110)]),
    ("// A SynthDef: its inputs as controls, a square with long edges (minSweep 48)",
     [pitch(110), edges(48, 0.5)]),
    ("// A master and a slave: the slave restarts its cycle at every cycle of the master",
     [synced(110)]),
    ("// The pulses as a clock: a percussive envelope at every cycle of a slow square",
     [onsets_every(0.25, 4)]),
]


def free_udp_port():
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# The language's checks: name, code, and what the answer must be.
CHECKS = [
    ("class", "Morvane.name", lambda v: v == "Morvane"),
    ("outputs", "var m; SynthDef(\\t, { m = Morvane.ar(440); Out.ar(0, m) }); [m.class, m.rate]",
     lambda v: v == "[ class Morvane, audio ]"),
    ("sync outputs", "var m; SynthDef(\\t, { m = MorvaneSync.ar(440); Out.ar(0, m) });"
     " [m.size, m[0].rate, m[1].rate]", lambda v: v == "[ 2, audio, audio ]"),
    ("kr", "var m; SynthDef(\\t, { m = Morvane.kr(2); Out.kr(0, m) }); [m.class, m.rate]",
     lambda v: v == "[ class Morvane, control ]"),
    ("multichannel", "var m; SynthDef(\\t, { m = Morvane.ar([100, 200]); Out.ar(0, m) });"
     " m.collect(_.class)", lambda v: v == "[ class Morvane, class Morvane ]"),
    ("defaults", "[Morvane.class.findMethod(\\ar), Morvane.class.findMethod(\\kr),"
     " MorvaneSync.class.findMethod(\\ar), MorvaneSync.class.findMethod(\\kr)]"
     ".collect { |m| [m.argNames.drop(1), m.prototypeFrame.drop(1)].flop }",
     lambda v: v == "[ " + ", ".join(
         ["[ [ freq, 440.0 ], [ fm, 0.0 ], [ clip, 0.0 ], [ skew, 0.0 ], [ sync, 0.0 ], "
          "[ minSweep, 10 ], [ mul, 1.0 ], [ add, 0.0 ] ]"] * 2 +
         ["[ [ freq, 440.0 ], [ fm, 0.0 ], [ clip, 0.0 ], [ skew, 0.0 ], [ sync, 0.0 ], "
          "[ minSweep, 10 ] ]"] * 2) + " ]"),
    ("minSweep control", "SynthDef(\\t, { Out.ar(0, Morvane.ar(440, minSweep: SinOsc.kr(1))) });"
     " \"accepted\"", lambda v: "minSweep is fixed when the synth starts" in v),
    ("minSweep 3", "SynthDef(\\t, { Out.ar(0, Morvane.ar(440, minSweep: 3)) }); \"accepted\"",
     lambda v: "minSweep must be an integer 4..100" in v),
    ("MorvaneSync minSweep 3", "SynthDef(\\t, { Out.ar(0, MorvaneSync.ar(440, minSweep: 3)) });"
     " \"accepted\"", lambda v: "minSweep must be an integer 4..100" in v),
    ("minSweep 0", "SynthDef(\\t, { Out.ar(0, Morvane.ar(440, minSweep: 0)) }); \"accepted\"",
     lambda v: v == "accepted"),
    ("minSweep ir", "SynthDef(\\t, { Out.kr(0, Morvane.kr(2, minSweep: \\m.ir(16))) });"
     " \"accepted\"", lambda v: v == "accepted"),
]


def script(examples, recordings, done_marker, port, plugins):
    lines = [
        "(",
        "var pieces = [" + ",\n".join(
            "[" + ", ".join(sc_string(p) for p in pieces) + "]" for pieces in examples) + "];",
        "var files = [" + ", ".join(sc_string(r) for r in recordings) + "];",
        "var check = { |name, f| var result = try { f.value } { |e| e.errorString };",
        "    (\"CHECK \" ++ name ++ \": \" ++ result).postln };",
        # A port of its own, so that another server on this machine is no matter.
        f"Server.default = Server(\\morvaneHelp, NetAddr(\"127.0.0.1\", {port}));",
        "s = Server.default;",
        "s.options.numInputBusChannels = 0;",
        "s.options.numOutputBusChannels = 2;",
        # The server's own plug-ins and the extension folders the test names, and nothing
        # else: a copy of the plug-in installed among the server's own would be loaded first.
        "s.options.ugenPluginsPath = [" + ", ".join(sc_string(p) for p in plugins) + "];",
        "s.recHeaderFormat = \"wav\"; s.recSampleFormat = \"float\";",
    ]
    lines += [f"check.({sc_string(name)}, {{ {code} }});" for name, code, _ in CHECKS]
    for name in HELP_FILES:
        # The help file as SCDoc finds it, and its page as the help browser shows it.
        lines += [
            f"check.(\"help {name}\", {{ var doc = SCDoc.documents[\"Classes/{name}\"];"
            " doc.notNil.if { SCDoc.parseFileFull(doc.fullPath).notNil } { \"not found\" } });",
            f"check.(\"page {name}\", {{ var doc = SCDoc.documents[\"Classes/{name}\"];"
            f" SCDoc.parseAndRender(doc); SCDoc.helpTargetDir ++ \"/Classes/{name}.html\" }});",
        ]
    lines += [
        "\"CHECKS DONE\".postln;",
        "s.waitForBoot({",
        "    \"SERVER BOOTED\".postln;",
        "    pieces.do { |example, k|",
        "        (\"EXAMPLE \" ++ k ++ \" START\").postln;",
        "        s.prepareForRecord(files[k], 2); s.sync; s.record; s.sync;",
        "        example.do { |code|",
        "            var f = code.compile;",
        "            if(f.isNil) { (\"EXAMPLE \" ++ k ++ \" SYNTAX ERROR\").postln } {",
        "                try { f.value } { |e| (\"EXAMPLE \" ++ k ++ \" ERROR \" ++ e.errorString).postln };",
        "            };",
        # The server has taken the piece in before the wait starts, so that each piece sounds
        # for at least the wait before the next reaches it, however late a busy server is to
        # take a message in (the measures look at the first half second of a piece).
        "            s.sync; 1.0.wait;",
        "        };",
        "        1.0.wait;",
        "        s.stopRecording; s.sync; 0.3.wait;",
        "        s.freeAll; s.sync;",
        "        (\"EXAMPLE \" ++ k ++ \" END\").postln;",
        "    };",
        f"    {sc_string(done_marker)}.postln;",
        "    s.quit; 0.5.wait; 0.exit;",
        "}, 100, { \"SERVER DID NOT BOOT\".postln; 1.exit });",
        ")",
    ]
    return "\n".join(lines) + "\n"


def stages(examples, done):
    """(marker, seconds after the previous marker, what did not answer) in the order sclang's
    script posts them."""
    out = [("CHECKS DONE", 180, "sclang's start and its checks (the class library, the help"
            " files)"),
           ("SERVER BOOTED", 60, "the server's boot on JACK's dummy driver")]
    for k, pieces in enumerate(examples):
        first = pieces[0].splitlines()[0] if pieces else ""
        out.append((f"EXAMPLE {k} START", 30, f"the recording before example {k}"))
        out.append((f"EXAMPLE {k} END", 30 + 10 * len(pieces), f"example {k} ({first[:60]})"))
    out.append((done, 30, "the end of the examples"))
    return out


def run_watched(command, env, cwd, log_path, watch, failure_markers):
    """Runs command, writing its output to log_path as it comes, and waits for each marker of
    watch in turn within its time. Returns the log and a problem (empty when every marker came
    and the program ended by itself). A program that misses a deadline is stopped with its
    process group."""
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    lines = queue.Queue()

    def read():
        with open(log_path, "w") as log:
            for raw in process.stdout:
                line = raw.decode(errors="replace")
                log.write(line)
                log.flush()
                lines.put(line)
        lines.put(None)

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    seen = []
    problem = ""
    ended = False
    for marker, seconds, what in list(watch) + [(None, 30, "sclang's exit")]:
        deadline = time.monotonic() + seconds
        while True:
            try:
                line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                problem = f"{what} did not answer within {seconds} s"
                break
            if line is None:
                ended = True
                if marker is not None:
                    problem = f"sclang ended before {what} (exit code {process.wait()})"
                break
            seen.append(line)
            bad = next((m for m in failure_markers if m in line), None)
            if bad is not None:
                problem = f"sclang said {bad!r}"
                break
            if marker is not None and line.rstrip("\n") == marker:
                break
        if problem or ended:
            break
    if problem or not ended:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()
    reader.join(timeout=10)
    return "".join(seen), problem


def stop_servers_on(port):
    """Stops any scsynth left listening on port (a server that sclang started)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if words and os.path.basename(words[0]) == b"scsynth" and str(port).encode() in words:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sclang", required=True)
    parser.add_argument("--jackd", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--readme", action="append", default=[],
                        help="a read-me whose playing examples run too")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    home = os.path.join(work, "home")
    extensions = os.path.join(home, ".local", "share", "SuperCollider", "Extensions")
    os.makedirs(extensions)
    with zipfile.ZipFile(args.zip) as z:
        z.extractall(extensions)
    for path, _, files in os.walk(extensions):  # zip files keep no execute bits
        for name in files:
            os.chmod(os.path.join(path, name), 0o755 if name.endswith(".so") else 0o644)
    examples, comments = [], []
    for name in HELP_FILES:
        with open(os.path.join(extensions, "morvane", "HelpSource", "Classes",
                               f"{name}.schelp")) as f:
            text = f.read()
        examples += examples_of(text)
        comments += example_comments(text)
    help_examples = len(examples)
    readmes = [os.path.join(extensions, "morvane", "README.md")] + args.readme
    for path in readmes:
        with open(path) as f:
            examples += readme_examples(f.read())
    recordings = [os.path.join(work, f"example{k}.wav") for k in range(len(examples))]
    done = "ALL EXAMPLES DONE"
    port = free_udp_port()
    script_path = os.path.join(work, "examples.scd")
    with open(script_path, "w") as f:
        f.write(script(examples, recordings, done, port, [sc.core_plugins(), extensions]))
    # The class library and the home's extension folder alone: no copy of the classes
    # installed on the machine is compiled beside the zip's.
    try:
        config = write_config(os.path.join(work, "sclang_conf.yaml"), args.sclang, [extensions])
    except RuntimeError as error:  # no class library beside sclang
        print("FAIL:", error)
        return 1

    jack_name = f"morvane-help-test-{os.getpid()}"
    # JACK_NO_START_SERVER: a client that cannot reach the dummy server fails at once, instead
    # of starting a server of its own on a sound card that is not there.
    env = environment(home, JACK_DEFAULT_SERVER=jack_name, JACK_NO_START_SERVER="1",
                      XDG_RUNTIME_DIR=os.path.join(work, "run"), SC_JACK_DEFAULT_OUTPUTS="")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    jack_log_path = os.path.join(work, "jackd.log")
    sclang_log_path = os.path.join(work, "sclang.log")
    failures = []
    log = ""
    with open(jack_log_path, "w") as jack_log:
        jack = subprocess.Popen([args.jackd, "--no-realtime", "-n", jack_name, "-d", "dummy",
                                 "-r", "48000", "-p", "256"], env=env, stdout=jack_log,
                                stderr=subprocess.STDOUT, start_new_session=True)
    try:
        jack_wait = os.path.join(os.path.dirname(args.jackd), "jack_wait")
        ready = subprocess.run([jack_wait, "-w", "-s", jack_name, "-t", str(JACK_WAIT_SECONDS)],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               timeout=JACK_WAIT_SECONDS + 10)
        if ready.returncode != 0 or jack.poll() is not None:
            failures.append(f"JACK's dummy server did not start within {JACK_WAIT_SECONDS} s: "
                            + open(jack_log_path).read()[-800:])
        else:
            log, problem = run_watched(
                [args.sclang, "-l", config, script_path], env, work, sclang_log_path,
                stages(examples, done), ["SERVER DID NOT BOOT", LIBRARY_FAILED])
            if problem:
                failures.append(f"{problem}; sclang's log: {sclang_log_path}; its last lines:\n"
                                + "".join(log.splitlines(True)[-15:]))
    finally:
        stop_servers_on(port)
        os.killpg(jack.pid, signal.SIGTERM)
        try:
            jack.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(jack.pid, signal.SIGKILL)
            jack.wait()

    if not log:  # sclang never ran: nothing more to look at
        for f in failures:
            print("FAIL:", f)
        return 1
    checks = dict(re.findall(r"^CHECK (.*?): (.*)$", log, flags=re.M))
    for name, _, ok in CHECKS:
        if name not in checks:
            failures.append(f"check {name}: no answer")
        elif not ok(checks[name]):
            failures.append(f"check {name}: {checks[name]}")
        else:
            print(f"ok   check {name}: {checks[name]}")
    for name in HELP_FILES:
        if checks.get(f"help {name}") != "true":
            failures.append(f"the help file {name}.schelp: {checks.get(f'help {name}')}")
        page = checks.get(f"page {name}", "")
        page_text = open(page, errors="replace").read() if os.path.isfile(page) else ""
        if not page_text or name not in page_text:
            failures.append(f"no help page was rendered for {name} ({page!r})")
        elif "Undocumented" in page_text:
            failures.append(f"the help page of {name} lists undocumented methods")
        else:
            print(f"ok   help page of {name} rendered, every method documented: {page}")
            shutil.copy(page, os.path.join(work, f"{name}.html"))
    for bad in ("FAILURE", "Exception", "alloc failed", "not installed"):
        if bad in log:
            failures.append(f"the log says {bad!r}")
    for k, pieces in enumerate(examples):
        section = log.split(f"EXAMPLE {k} START", 1)[-1].split(f"EXAMPLE {k} END", 1)[0]
        problem = ""
        if f"EXAMPLE {k} START" not in log or f"EXAMPLE {k} END" not in log:
            problem = "did not run to its end"
        elif "ERROR" in section:
            problem = "an error: " + section[section.index("ERROR"):][:300]
        else:
            try:
                rate, channels = sc.read_float_wav(recordings[k])
            except (OSError, ValueError) as error:
                channels, problem = None, f"no recording ({error})"
            if channels is not None:
                samples = [x for ch in channels for x in ch]
                peak = max((abs(x) for x in samples if math.isfinite(x)), default=0.0)
                if not all(math.isfinite(x) and abs(x) <= 1.0 for x in samples):
                    problem = "a sample is not finite or beyond 1"
                elif peak < 0.01:
                    problem = f"silent (peak {peak})"
                elif k >= help_examples and list(channels[0]) != list(channels[1]):
                    problem = "a read-me example whose two channels differ"
                elif k >= help_examples and peak > 0.1 + 1e-6:
                    problem = f"a read-me example louder than the 0.1 it asks for (peak {peak})"
        first = pieces[0].splitlines()[0] if pieces else ""
        kind = "example" if k < help_examples else "read-me example"
        print(f"{'ok  ' if not problem else 'FAIL'} {kind} {k}: {first[:70]}")
        if problem:
            failures.append(f"example {k}: {problem}")
        elif k < help_examples:
            for start, measures in CLAIMS:
                if comments[k].startswith(start):
                    for check in measures:
                        measured, wrong = check(channels, rate)
                        print(f"{'ok  ' if not wrong else 'FAIL'}   {start[3:50]}...: {measured}")
                        if wrong:
                            failures.append(f"example {k} ({start}): {wrong}: {measured}")
    for start, _ in CLAIMS:
        if not any(c.startswith(start) for c in comments):
            failures.append(f"no help example says {start!r}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        print("sclang's log:", sclang_log_path, "JACK's log:", jack_log_path)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
