#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The LV2 instrument in Ardour 7, headless: a project with a MIDI track playing it, overlapping
notes in a MIDI region, exported offline as float WAV, against the plug-in binary run directly.

Ardour runs on its Dummy backend (no sound card) with a scratch XDG_CONFIG_HOME and HOME, so the
user's own settings are neither read nor touched, and a scratch LV2_PATH (lv2_path.py) with the
build's bundle and LV2's own vocabularies alone, so that no installed morvane.lv2 is seen.
ardour7-lua makes the project (make_project.lua); the notes go in as a Standard MIDI File and a
region written into the saved project file, since Ardour 7's Lua cannot make a MIDI region;
ardour7-export renders the project range to a 32-bit float WAV, twice. Then:
- each export has exactly the project range's frames, in two channels;
- the two exports' audio (the data chunks) are the same bits;
- the audio equals, bit for bit, render_instrument's render of the same notes at the same
  frames, after the same lead-in of silence that Ardour runs the instrument for (LEAD_IN).

Every program runs under a deadline; one that misses it is named with the end of its output.
Failures of Ardour 7.3's own on a busy machine, with any instrument, are met by doing that step
again (a bounded number of times), saying so: an abort while adding the track, and an export
that aborts, hangs or holds the range some frames off.

    ardour_export.py --ardour-lua P --ardour-export P --render P --bundle DIR --uri URI
                     --system-lv2 DIR --work DIR
"""
import argparse
import array
import os
import shutil
import signal
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import lv2_path  # noqa: E402

RATE = 48000
TICKS_PER_BEAT = 1920   # the SMF's resolution; Ardour's own beat time has the same
FRAMES_PER_BEAT = 24000  # at Ardour's default tempo, 120 beats a minute
SUPERCLOCK_PER_SECOND = 282240000  # Ardour's audio time unit
BEATS = 4                # the region and the project range: 2 s
FRAMES = BEATS * FRAMES_PER_BEAT
SECONDS = 60             # deadline of each Ardour program (they take 2 to 3 s)
EXPORT_PREROLL = 2       # seconds; Ardour's export-preroll setting (its default), set here
CYCLE = 1024             # frames; the cycle of Ardour's Dummy backend, in which it runs plug-ins
# What Ardour 7.3 runs the instrument for before the first frame of the range, with no events
# (seen by a probe plug-in that logged each run: its length and its events' frames): 99 cycles
# and one of 768 frames, then the range from that cycle's remaining 256 frames on, in cycles
# again, every note at its exact frame. With export-preroll at 1 s it was 54016 frames (52
# cycles and 768). With retrigger on (the default), the first note, into silence, restarts the
# oscillator, so the lead-in changes no sample of the export (nor would a lead-in of another
# length, which Ardour makes now and then on a busy machine); the reference runs it anyway, as
# Ardour does. Ardour's cut of the range's first cycle at 768 frames the reference does not make (it
# runs whole cycles): the instrument renders the same bits however its runs are cut. Ardour's
# track and master faders stay at unity and its stereo panner passes the two outputs through
# unchanged (the same probe's constant outputs came out bit for bit), so no gain is applied.
LEAD_IN = 99 * CYCLE + 768
# Ardour 7.3 can abort while adding the MIDI track on a busy machine, after "Port already
# exists" for the track's first output, with Debian's mda JX10 as with this instrument.
# make_project.lua keeps clear of the strict I/O that brings it about (no abort in 180
# projects on two busy cores; with strict I/O, 16 in 30 with this instrument, 17 in 30 with mda
# JX10); should it still happen, the project is made again.
PORT_RACE = "Port already exists: (:Synth/audio_out 1)"
MAKE_ATTEMPTS = 3
# ardour7-export itself, with any instrument, now and then aborts (SIGABRT, "double free or
# corruption") or hangs on a busy machine; each export is then made again. The hang is a
# deadlock of Ardour's: Session::start_audio_export waits for the butler thread while holding
# the process lock, which the butler waits for (every thread asleep, the same stacks with mda
# JX10). Exports of one project each, on two cores with a busy loop on each, were: this
# instrument 570, 3 hangs, no abort (one was seen before, with the same message); mda JX10 380,
# 1 abort ("double free or corruption (out)") and 4 hangs; Calf Monosynth 379, none. A silent
# export is no longer among them: it came from a project whose track Ardour had not yet
# connected to the master bus when it was saved, which make_project.lua now does itself.
EXPORT_ATTEMPTS = 3
# Ardour 7.3 also now and then exports the range some frames off, with any instrument: the whole
# export the reference from 16 frames on (this instrument: once in 90 runs of this test on busy
# machines), or an export of Calf Monosynth 16 frames later than its 75 others of the same
# project on two busy cores. An export that is the reference from another frame, exactly, at an
# offset of up to OFFSET_LIMIT frames, is made again too; one that differs from it in any other
# way fails.
OFFSET_LIMIT = CYCLE

# (start beat, end beat, note, velocity). They overlap, so that the instrument's last-note
# priority shows: E4 takes over from C4, G4 from E4 and gives it back, C4's note-off comes while
# E4 sounds (and must not end it), and E4 ends last with a release inside the range. Starts and
# ends fall inside blocks, not at their edges.
NOTES = [
    (0.0, 2.0, 60, 100),
    (0.3, 3.0, 64, 90),
    (1.05, 1.55, 67, 110),
]


def note_messages():
    """The notes as (frame, status, data1, data2), note-offs before note-ons at one frame."""
    messages = []
    for start, end, note, velocity in NOTES:
        messages.append((round(start * FRAMES_PER_BEAT), 0x90, note, velocity))
        messages.append((round(end * FRAMES_PER_BEAT), 0x80, note, 0))
    return sorted(messages, key=lambda m: (m[0], m[1] != 0x80))


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def standard_midi_file():
    """Format 0, one track, TICKS_PER_BEAT ticks a beat."""
    track, last_tick = b"", 0
    for frame, status, data1, data2 in note_messages():
        tick = frame * TICKS_PER_BEAT // FRAMES_PER_BEAT
        assert tick * FRAMES_PER_BEAT == frame * TICKS_PER_BEAT, "a note between ticks"
        track += variable_length(tick - last_tick) + bytes([status, data1, data2])
        last_tick = tick
    track += b"\x00\xff\x2f\x00"  # end of track
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT)
            + b"MTrk" + struct.pack(">I", len(track)) + track)


def add_notes(project_dir, name):
    """Puts the notes into the saved project: the SMF as a source, a region of the whole file on
    the MIDI track's playlist, and the project range that ardour7-export renders. Ardour names
    the interchange folder after the project folder, which is why the two names are one."""
    midifiles = os.path.join(project_dir, "interchange", name, "midifiles")
    os.makedirs(midifiles, exist_ok=True)
    with open(os.path.join(midifiles, "notes.mid"), "wb") as f:
        f.write(standard_midi_file())
    path = os.path.join(project_dir, f"{name}.ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    ET.SubElement(root.find("Sources"), "Source", {
        "name": "notes.mid", "take-id": "", "type": "midi", "flags": "", "id": "900001",
        "natural-position": "b0", "origin": ""})
    playlists = [p for p in root.find("Playlists") if p.get("type") == "midi"]
    if len(playlists) != 1:
        raise RuntimeError(f"{len(playlists)} MIDI playlists in {path}, expected one")
    length = BEATS * TICKS_PER_BEAT
    ET.SubElement(playlists[0], "Region", {
        "name": "notes", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
        "automatic": "0", "whole-file": "1", "import": "0", "external": "0",
        "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
        "position-locked": "0", "valid-transients": "0", "start": "b0",
        "length": f"b{length}@b0", "sync-position": "b0", "ancestral-start": "b0",
        "ancestral-length": "b0@b0", "stretch": "1", "shift": "1", "layering-index": "0",
        "tags": "", "contents": "0", "rgroup": "0", "id": "900002", "type": "midi",
        "first-edit": "nothing", "source-0": "900001", "master-source-0": "900001",
        "channels": "1"})
    end = FRAMES * SUPERCLOCK_PER_SECOND // RATE
    ET.SubElement(root.find("Locations"), "Location", {
        "id": "900003", "name": "session", "start": "a0", "end": f"a{end}",
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def run(command, env, what, log_path):
    """Runs a program under the deadline, its output kept in log_path; returns its exit status
    (None if it missed the deadline) and an error, or ""."""
    with open(log_path, "w") as log:
        try:
            done = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                  stderr=subprocess.STDOUT, timeout=SECONDS)
        except subprocess.TimeoutExpired:
            return None, f"{what} did not finish within {SECONDS} s; its output: {log_path}"
    if done.returncode != 0:
        with open(log_path, errors="replace") as f:
            tail = "".join(f.readlines()[-10:])
        return done.returncode, (f"{what} exited with {done.returncode}; the end of its output "
                                 f"({log_path}):\n{tail}")
    return 0, ""


def wav_data(path):
    """(channels, frames, the data chunk's bytes) of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise RuntimeError(f"{path} is not a WAV file")
    fmt, chunk, at = None, None, 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's first two bytes
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif tag == b"data":
            chunk = body
        at += 8 + size + (size & 1)
    if fmt is None or chunk is None:
        raise RuntimeError(f"{path} has no fmt or no data chunk")
    code, channels, rate, _, _, bits = fmt
    if (code, bits, rate) != (3, 32, RATE):
        raise RuntimeError(f"{path}: format {code}, {bits} bits, {rate} Hz; "
                           f"expected 32-bit float at {RATE} Hz")
    return channels, len(chunk) // (4 * channels), chunk


def floats(data):
    samples = array.array("f")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def offset_of(audio, rendered):
    """The offset s, 0 < |s| <= OFFSET_LIMIT, for which the exported audio is, sample for
    sample, the reference render from frame LEAD_IN + s on; None if it is for none (the audio
    equals the reference itself, or differs from it otherwise)."""
    if rendered[2 * LEAD_IN:2 * LEAD_IN + len(audio)] == audio:
        return None
    first = next((i for i, v in enumerate(audio) if v), None)
    if first is None:
        return None
    window = audio[first:first + 64]
    for offset in range(-OFFSET_LIMIT, OFFSET_LIMIT + 1):
        at = 2 * (LEAD_IN + offset)
        if offset != 0 and rendered[at + first:at + first + len(window)] == window and \
                rendered[at:at + len(audio)] == audio:
            return offset
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ["--ardour-lua", "--ardour-export", "--render", "--bundle", "--uri",
                   "--system-lv2", "--work"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    config, home = os.path.join(work, "config"), os.path.join(work, "home")
    os.makedirs(os.path.join(config, "ardour7"))
    os.makedirs(home)
    # The Dummy backend ("None (Dummy)") is hidden unless the configuration shows it; the
    # pre-roll is set, not left to Ardour's default, as LEAD_IN depends on it.
    with open(os.path.join(config, "ardour7", "config"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour><Config>'
                '<Option name="hide-dummy-backend" value="0"/>'
                f'<Option name="export-preroll" value="{EXPORT_PREROLL}"/></Config></Ardour>\n')
    lv2 = lv2_path.make_lv2_path(os.path.join(work, "lv2"), [args.bundle], args.system_lv2)
    env = dict(os.environ, XDG_CONFIG_HOME=config, HOME=home, LV2_PATH=lv2)
    name = "synth"
    project = os.path.join(work, name)

    make_project = [args.ardour_lua, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "make_project.lua"),
                    project, name, args.uri, str(RATE)]
    errors = []
    for attempt in range(1, MAKE_ATTEMPTS + 1):
        log_path = os.path.join(work, f"make_project{attempt}.log")
        _, error = run(make_project, env, "ardour7-lua (making the project)", log_path)
        if not error:
            break
        errors.append(error)
        with open(log_path, errors="replace") as f:
            if PORT_RACE not in f.read() or attempt == MAKE_ATTEMPTS:
                break
        print(f"ardour7-lua aborted making the track, attempt {attempt} ({PORT_RACE}); "
              "made again from scratch")
        shutil.rmtree(project, ignore_errors=True)
    if error:
        print("FAIL:", "\n".join(errors))
        return 1
    add_notes(project, name)

    # The reference: the same notes, after the same lead-in of silence, in blocks of Ardour's
    # cycle, and OFFSET_LIMIT frames past the range (for offset_of).
    notes_path = os.path.join(work, "notes.txt")
    with open(notes_path, "w") as f:
        f.write("".join(f"{m[0] + LEAD_IN} {m[1]} {m[2]} {m[3]}\n" for m in note_messages()))
    reference_path = os.path.join(work, "reference.raw")
    _, error = run([args.render, args.bundle, args.uri, str(RATE), str(CYCLE),
                    str(LEAD_IN + FRAMES + OFFSET_LIMIT), notes_path, reference_path], env,
                   "render_instrument", os.path.join(work, "render.log"))
    if error:
        print("FAIL:", error)
        return 1
    with open(reference_path, "rb") as f:
        rendered = floats(f.read())
    reference = rendered[2 * LEAD_IN:2 * (LEAD_IN + FRAMES)]

    exports = []
    for k in range(2):
        errors = []
        for attempt in range(1, EXPORT_ATTEMPTS + 1):
            wav = os.path.join(work, f"export{k}-{attempt}.wav")
            status, error = run([args.ardour_export, "-b", "float", "-o", wav, project, name],
                                env, f"ardour7-export (export {k}, attempt {attempt})",
                                os.path.join(work, f"export{k}-{attempt}.log"))
            if error:
                errors.append(error)
                why = {None: f"hung (no end within {SECONDS} s)",
                       -signal.SIGABRT: "aborted (SIGABRT)"}.get(status)
                if why is None or attempt == EXPORT_ATTEMPTS:
                    break
            else:
                exported = wav_data(wav)
                offset = offset_of(floats(exported[2]), rendered)
                if offset is None or attempt == EXPORT_ATTEMPTS:
                    break
                why = f"placed the range {offset:+d} frames off"
            print(f"ardour7-export {why}, export {k}, attempt {attempt}, as Ardour 7.3 does now "
                  "and then with any instrument; exported again")
        if error:
            print("FAIL:", "\n".join(errors))
            return 1
        exports.append(exported)

    failures = []
    for k, (channels, frames, _) in enumerate(exports):
        if (channels, frames) != (2, FRAMES):
            failures.append(f"export {k}: {channels} channels of {frames} frames; "
                            f"expected 2 of {FRAMES}")
    if exports[0][2] != exports[1][2]:
        failures.append("the two exports' audio differs")
    audio = floats(exports[0][2])
    if not any(audio):
        failures.append("the export is silent")
    elif len(audio) == len(reference) and audio != reference:
        differ = [i for i in range(len(audio)) if audio[i] != reference[i]]
        worst = max(abs(audio[i] - reference[i]) for i in differ)
        failures.append(f"the export differs from render_instrument's render in {len(differ)} "
                        f"of {len(audio)} samples, from frame {differ[0] // 2} "
                        f"(channel {differ[0] % 2}) on, by up to {worst:.3g}")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"{FRAMES} frames, both exports and render_instrument's render the same bits")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
