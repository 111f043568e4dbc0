# SPDX-License-Identifier: MIT
"""Scores for scsynth's non-real-time mode, written without sclang.

- SynthDef: a graph of UGens written in SuperCollider's binary SynthDef format (version 2).
- Score: timed OSC bundles in the binary score format that `scsynth -N` reads.
- 32-bit float WAV files, read and written with the standard library only.
- render(): runs `scsynth -N` on a score with an input file and returns the output channels.
- plugin_paths(): the -U list of the server's own plug-ins and the build's, without a copy of
  ours installed among the server's own (the Debian package's), which would be loaded first.
"""
import array
import atexit
import os
import shutil
import struct
import subprocess
import sys
import tempfile

AUDIO, CONTROL, SCALAR = 2, 1, 0  # the rates of a UGen in a SynthDef


def _pstring(text):
    data = text.encode()
    return struct.pack(">B", len(data)) + data


class SynthDef:
    """A SynthDef built UGen by UGen. An input is a number (a constant) or (ugen, output)."""

    def __init__(self, name):
        self.name = name
        self.constants = []
        self.controls = []  # (name, default, rate)
        self.ugens = []     # (class, rate, inputs, output rates, special index)

    def constant(self, value):
        value = struct.unpack(">f", struct.pack(">f", value))[0]
        for k, c in enumerate(self.constants):
            if struct.pack(">f", c) == struct.pack(">f", value):
                return k
        self.constants.append(value)
        return len(self.constants) - 1

    def ugen(self, class_name, rate, inputs, outputs, special=0):
        """Adds a UGen; returns its outputs as inputs for later UGens."""
        index = len(self.ugens)
        self.ugens.append((class_name, rate, list(inputs), list(outputs), special))
        return [(index, k) for k in range(len(outputs))]

    def controls_ugen(self, rate, names_and_defaults):
        """One Control UGen (rate SCALAR for .ir, CONTROL for .kr) for the named parameters."""
        first = len(self.controls)
        for name, default in names_and_defaults:
            self.controls.append((name, default, rate))
        class_name = "Control"
        return self.ugen(class_name, rate, [], [rate] * len(names_and_defaults), special=first)

    def _input(self, source):
        if isinstance(source, tuple):
            return struct.pack(">ii", source[0], source[1])
        return struct.pack(">ii", -1, self.constant(float(source)))

    def bytes(self):
        body = b""
        for class_name, rate, inputs, outputs, special in self.ugens:
            for source in inputs:  # register constants before the constant table is written
                if not isinstance(source, tuple):
                    self.constant(float(source))
        body += _pstring(self.name)
        body += struct.pack(">i", len(self.constants))
        body += b"".join(struct.pack(">f", c) for c in self.constants)
        body += struct.pack(">i", len(self.controls))
        body += b"".join(struct.pack(">f", d) for _, d, _ in self.controls)
        body += struct.pack(">i", len(self.controls))
        for k, (name, _, _) in enumerate(self.controls):
            body += _pstring(name) + struct.pack(">i", k)
        body += struct.pack(">i", len(self.ugens))
        for class_name, rate, inputs, outputs, special in self.ugens:
            body += _pstring(class_name)
            body += struct.pack(">biih", rate, len(inputs), len(outputs), special)
            body += b"".join(self._input(s) for s in inputs)
            body += b"".join(struct.pack(">b", r) for r in outputs)
        body += struct.pack(">h", 0)  # no variants
        return b"SCgf" + struct.pack(">ih", 2, 1) + body


def _osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_message(address, *args):
    """An OSC message; ints are 'i', floats 'f', strings 's', bytes 'b' (a blob)."""
    tags = ","
    data = b""
    for a in args:
        if isinstance(a, bool):
            raise TypeError("no booleans in scores")
        if isinstance(a, int):
            tags += "i"
            data += struct.pack(">i", a)
        elif isinstance(a, float):
            tags += "f"
            data += struct.pack(">f", a)
        elif isinstance(a, str):
            tags += "s"
            data += _osc_string(a)
        elif isinstance(a, (bytes, bytearray)):
            tags += "b"
            data += struct.pack(">i", len(a)) + bytes(a) + b"\0" * (-len(a) % 4)
        else:
            raise TypeError(f"no OSC type for {a!r}")
    return _osc_string(address) + _osc_string(tags) + data


def write_score(path, timed_messages):
    """timed_messages: (seconds, [message bytes, ...]) in time order."""
    with open(path, "wb") as f:
        for seconds, messages in timed_messages:
            whole = int(seconds)
            fraction = int(round((seconds - whole) * 2**32))
            if fraction >= 2**32:
                whole, fraction = whole + 1, fraction - 2**32
            bundle = b"#bundle\0" + struct.pack(">II", whole, fraction)
            for m in messages:
                bundle += struct.pack(">i", len(m)) + m
            f.write(struct.pack(">i", len(bundle)) + bundle)


def write_float_wav(path, channels, sample_rate):
    """channels: equal-length sequences of floats; written as 32-bit float WAV."""
    frames = len(channels[0])
    interleaved = array.array("f", [0.0]) * (frames * len(channels))
    for c, samples in enumerate(channels):
        interleaved[c::len(channels)] = array.array("f", samples)
    if sys.byteorder != "little":
        interleaved.byteswap()
    data = interleaved.tobytes()
    n = len(channels)
    fmt = struct.pack("<HHIIHH", 3, n, int(sample_rate), int(sample_rate) * 4 * n, 4 * n, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    """Returns (sample rate, [channel arrays]) of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos = 12
    channels = rate = None
    data = None
    while pos + 8 <= len(raw):
        tag, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt_tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt_tag == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt_tag = struct.unpack("<H", body[24:26])[0]
            if fmt_tag != 3 or bits != 32:
                raise ValueError(f"{path}: not 32-bit float")
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    samples = array.array("f")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return rate, [samples[c::channels] for c in range(channels)]


# The server's own plug-in folders, where Debian (or a build installed into /usr/local) puts them.
SYSTEM_PLUGIN_DIRS = ("/usr/lib/SuperCollider/plugins", "/usr/local/lib/SuperCollider/plugins")
# The names of the units our plug-in defines (and so the bytes every copy of it holds).
OUR_UNITS = b"Morvane"
_core_plugins = None


def holds_our_units(path):
    """Whether the file at path holds the names of our units: a copy of our plug-in, such as the
    one the project's Debian package installs among the server's own."""
    try:
        with open(path, "rb") as f:
            return OUR_UNITS in f.read()
    except OSError:
        return False


def core_plugins():
    """A private folder of links to the server's own plug-in files (In, Out, the oscillators,
    the buffers' units), without any copy of ours installed beside them: the server keeps the
    first definition of a unit it loads, so an installed copy would silently stand in for the
    build's. Made once per process, in a temporary folder removed at exit."""
    global _core_plugins
    if _core_plugins is None:
        folder = tempfile.mkdtemp(prefix="morvane-sc-core-plugins-")
        atexit.register(shutil.rmtree, folder, True)
        for k, system in enumerate(d for d in SYSTEM_PLUGIN_DIRS if os.path.isdir(d)):
            for name in sorted(os.listdir(system)):
                path = os.path.join(system, name)
                if name.endswith(".so") and os.path.isfile(path) and not holds_our_units(path):
                    os.symlink(path, os.path.join(folder, f"{k}-{name}"))
        _core_plugins = folder
    return _core_plugins


def plugin_paths(extra_dir):
    """scsynth's -U list: the server's own plug-ins (for In and Out) and ours from extra_dir
    alone. With -U the server reads no other folder (nor SC_PLUGIN_PATH)."""
    return ":".join([core_plugins(), extra_dir])


def render(scsynth, score_path, input_wav, output_wav, sample_rate, block_size, inputs, outputs,
           plugins, options=(), timeout=120):
    """Runs scsynth -N (with the further options given); returns (sample rate, channels) of the
    output and what scsynth printed, raises on failure (with what it printed, also when it did
    not finish in time). timeout: seconds for a render, far beyond the longest render's (a few
    seconds of audio, rendered in well under a second)."""
    command = [scsynth, "-N", score_path, input_wav or "_", output_wav, str(int(sample_rate)),
               "WAV", "float", "-i", str(inputs), "-o", str(outputs), "-z", str(block_size),
               "-U", plugins, "-D", "0"] + list(options)

    def run():
        """(exit status, or None when the render did not end in time; what scsynth printed)"""
        try:
            result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                    timeout=timeout)
        except subprocess.TimeoutExpired as expired:  # the server is killed
            return None, (expired.stdout or b"").decode(errors="replace")
        return result.returncode, result.stdout.decode(errors="replace")

    status, text = run()
    # On a loaded machine scsynth has, once in many hundred renders, failed to open an input
    # file that is there and complete, and once in many thousand not ended a render after it
    # had read the whole score (its last words "nextOSCPacket" of the last bundle). That one
    # failure is told in the test's output and the render run again; a second failure, or the
    # file missing, fails.
    first = None
    if status is None:
        first = f"did not finish the render within {timeout} s"
    elif (status != 0 and input_wav and "Couldn't open non real time input file" in text
            and os.path.isfile(input_wav)):
        first = f"could not open {input_wav} ({os.path.getsize(input_wav)} bytes) ({status})"
    if first:
        print(f"note: scsynth {first} on the first run of {score_path}, which is run again; it "
              f"printed:\n{text[-2000:]}", flush=True)
        status, text = run()
    if status is None:
        raise RuntimeError(f"scsynth did not finish the render within {timeout} s; it "
                           "printed:\n" + text[-2000:])
    if status != 0:
        raise RuntimeError(f"scsynth failed ({status}):\n{text}")
    return read_float_wav(output_wav), text
