#!/usr/bin/env python3
"""The SuperCollider extension as a user installs it, in sclang and a real-time scsynth.

The zipped extension folder is unpacked into the user extension folder of a fresh home; sclang
compiles it with the class library and boots a server on JACK's dummy driver (no sound card).
Then:
- the help file is found by SCDoc and parses;
- every example of the help file runs, piece by piece as a user evaluates it (a parenthesised
  block, or a line), and what the server plays meanwhile is recorded: no error in sclang or in
  the server, and every example sounds, finite and within -1..1;
- the class's argument checks answer as documented.

    test_help_examples.py --sclang P --jackd P --zip EXTENSION.zip --work DIR
"""
import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scsynth_score as sc  # noqa: E402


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


def sc_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def free_udp_port():
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def script(examples, recordings, help_file, done_marker, port):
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
        "s.recHeaderFormat = \"wav\"; s.recSampleFormat = \"float\";",
        # The language's checks.
        "check.(\"class\", { Morvane.name });",
        "check.(\"outputs\", { var m; SynthDef(\\t, { m = Morvane.ar(440); Out.ar(0, m) });"
        " [m.size, m[0].rate, m[1].rate] });",
        "check.(\"kr\", { Morvane.kr(440) });",
        "check.(\"minSweep control\", { SynthDef(\\t, { Out.ar(0, Morvane.ar(440,"
        " minSweep: SinOsc.kr(1))) }); \"accepted\" });",
        "check.(\"minSweep 3\", { SynthDef(\\t, { Out.ar(0, Morvane.ar(440, minSweep: 3)) });"
        " \"accepted\" });",
        "check.(\"minSweep 0\", { SynthDef(\\t, { Out.ar(0, Morvane.ar(440, minSweep: 0)) });"
        " \"accepted\" });",
        "check.(\"minSweep ir\", { SynthDef(\\t, { Out.ar(0, Morvane.ar(440,"
        " minSweep: \\m.ir(16))) }); \"accepted\" });",
        # The help file as SCDoc finds it.
        "check.(\"help\", { var doc = SCDoc.documents[\"Classes/Morvane\"];"
        " doc.notNil.if { SCDoc.parseFileFull(doc.fullPath).notNil } { \"not found\" } });",
        # The help page as the help browser shows it.
        "check.(\"help page\", { var doc = SCDoc.documents[\"Classes/Morvane\"];"
        " SCDoc.parseAndRender(doc); SCDoc.helpTargetDir ++ \"/Classes/Morvane.html\" });",
        "s.waitForBoot({",
        "    pieces.do { |example, k|",
        "        (\"EXAMPLE \" ++ k ++ \" START\").postln;",
        "        s.prepareForRecord(files[k], 2); s.sync; s.record; s.sync;",
        "        example.do { |code|",
        "            var f = code.compile;",
        "            if(f.isNil) { (\"EXAMPLE \" ++ k ++ \" SYNTAX ERROR\").postln } {",
        "                try { f.value } { |e| (\"EXAMPLE \" ++ k ++ \" ERROR \" ++ e.errorString).postln };",
        "            };",
        "            0.6.wait; s.sync;",
        "        };",
        "        1.0.wait;",
        "        s.stopRecording; s.sync; 0.3.wait;",
        "        s.freeAll; s.sync;",
        "        (\"EXAMPLE \" ++ k ++ \" END\").postln;",
        "    };",
        f"    {sc_string(done_marker)}.postln;",
        "    s.quit; 0.5.wait; 0.exit;",
        "});",
        ")",
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sclang", required=True)
    parser.add_argument("--jackd", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--work", required=True)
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
    help_file = os.path.join(extensions, "morvane", "HelpSource", "Classes", "Morvane.schelp")
    with open(help_file) as f:
        examples = examples_of(f.read())
    recordings = [os.path.join(work, f"example{k}.wav") for k in range(len(examples))]
    done = "ALL EXAMPLES DONE"
    script_path = os.path.join(work, "examples.scd")
    with open(script_path, "w") as f:
        f.write(script(examples, recordings, help_file, done, free_udp_port()))

    jack_name = f"morvane-help-test-{os.getpid()}"
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen",
               QTWEBENGINE_DISABLE_SANDBOX="1", JACK_DEFAULT_SERVER=jack_name,
               XDG_RUNTIME_DIR=os.path.join(work, "run"), SC_JACK_DEFAULT_OUTPUTS="")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    jack = subprocess.Popen([args.jackd, "--no-realtime", "-n", jack_name, "-d", "dummy",
                             "-r", "48000", "-p", "256"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        time.sleep(1.5)
        result = subprocess.run([args.sclang, script_path], env=env, cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=420)
        log = result.stdout.decode(errors="replace")
    finally:
        os.killpg(jack.pid, signal.SIGTERM)
        jack.wait(timeout=10)
    with open(os.path.join(work, "sclang.log"), "w") as f:
        f.write(log)

    failures = []
    checks = dict(re.findall(r"^CHECK (.*?): (.*)$", log, flags=re.M))
    expected = {
        "class": lambda v: v == "Morvane",
        "outputs": lambda v: v == "[ 2, audio, audio ]",
        "kr": lambda v: "not valid for this subclass" in v,
        "minSweep control": lambda v: "minSweep is fixed when the synth starts" in v,
        "minSweep 3": lambda v: "minSweep must be an integer 4..100" in v,
        "minSweep 0": lambda v: v == "accepted",
        "minSweep ir": lambda v: v == "accepted",
        "help": lambda v: v == "true",
    }
    page = checks.get("help page", "")
    page_text = open(page, errors="replace").read() if os.path.isfile(page) else ""
    if not page_text or "Morvane" not in page_text:
        failures.append(f"no help page was rendered ({page!r})")
    elif "Undocumented" in page_text:
        failures.append("the help page lists undocumented methods")
    else:
        print(f"ok   help page rendered, every method documented: {page}")
        shutil.copy(page, os.path.join(work, "Morvane.html"))
    expected.pop("help page", None)
    for name, ok in expected.items():
        if name not in checks:
            failures.append(f"check {name}: no answer")
        elif not ok(checks[name]):
            failures.append(f"check {name}: {checks[name]}")
        else:
            print(f"ok   check {name}: {checks[name]}")
    if done not in log:
        failures.append("sclang did not finish the examples")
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
                _, channels = sc.read_float_wav(recordings[k])
            except (OSError, ValueError) as error:
                channels, problem = None, f"no recording ({error})"
            if channels is not None:
                samples = [x for ch in channels for x in ch]
                peak = max((abs(x) for x in samples if math.isfinite(x)), default=0.0)
                if not all(math.isfinite(x) and abs(x) <= 1.0 for x in samples):
                    problem = "a sample is not finite or beyond 1"
                elif peak < 0.01:
                    problem = f"silent (peak {peak})"
        first = pieces[0].splitlines()[0] if pieces else ""
        print(f"{'ok  ' if not problem else 'FAIL'} example {k}: {first[:70]}")
        if problem:
            failures.append(f"example {k}: {problem}")
    for f in failures:
        print("FAIL:", f)
    if failures:
        print("sclang's log:", os.path.join(work, "sclang.log"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
