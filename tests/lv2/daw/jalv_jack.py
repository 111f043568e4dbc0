#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The LV2 instrument in jalv, a real-time JACK host, on JACK's dummy driver: notes sent from
JACK MIDI at exact frames (jack_note_recorder), its outputs recorded in the same cycles.

A JACK render is not the same bits from run to run (it depends on how many cycles the plug-in
ran before the notes came), so what the notes should do is measured from the recording:
- each note's pitch, from the rising zero crossings of a plain cosine (clip 0, skew 0, no
  vibrato or glide): the mean over the note within CENTS of 440 * 2^((n - 69) / 12) Hz, and
  every cycle within CYCLE_CENTS; held notes overlap, so the last-note priority shows (the
  newest note sounds, and the older one again when it ends);
- the notes' onsets after silence: one for each, spaced as the notes were sent, within one
  JACK period;
- silence once the notes held have all ended and the release is over;
- the left and right outputs carry the same samples.

jalv sees the build's bundle and LV2's own vocabularies alone (lv2_path.py), not an installed
morvane.lv2.

    jalv_jack.py --jalv P --jackd P --recorder P --uri URI --bundle DIR --system-lv2 DIR
                 --work DIR
"""
import argparse
import array
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sc"))
import jack_host  # noqa: E402
import lv2_path  # noqa: E402
import recording_measures as measure  # noqa: E402

RATE = jack_host.RATE
CENTS = 3
CYCLE_CENTS = 10
MARGIN = 2400  # frames left out at each end of a note (its attack, the change of note)
FRAMES = 7 * RATE // 2
CONTROLS = [("clip", 0), ("skew", 0), ("glide", 0), ("mod_depth", 0)]

# (start frame, end frame, MIDI note, velocity). A4 alone; C5 held while E5 comes and goes (E5
# sounds, then C5 again); A3, then D4 over it, A3 released first (D4 sounds on). Silence between
# them, longer than the release.
NOTES = [
    (0, 19200, 69, 100),
    (38400, 81600, 72, 100),
    (52800, 67200, 76, 90),
    (105600, 124800, 57, 110),
    (115200, 134400, 62, 80),
]
# (from, to, the note that sounds): what the recording should play.
SEGMENTS = [
    (0, 19200, 69),
    (38400, 52800, 72),
    (52800, 67200, 76),
    (67200, 81600, 72),
    (105600, 115200, 57),
    (115200, 134400, 62),
]
ONSETS = [0, 38400, 105600]  # frames of the notes into silence
# (from, to): silent, once the last note held has ended and its release (0.3 s) is over.
SILENCES = [(36000, 38400), (98400, 105600), (151200, FRAMES)]
QUIET = RATE // 10           # frames of silence before an onset


def frequency_of(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def cents(measured, expected):
    return 1200.0 * math.log2(measured / expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ["--jalv", "--jackd", "--recorder", "--uri", "--bundle", "--system-lv2",
                   "--work"]:
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    if os.path.isdir(work):
        shutil.rmtree(work)
    os.makedirs(work)
    notes_path = os.path.join(work, "notes.txt")
    messages = sorted([(start, 144, note, velocity) for start, _, note, velocity in NOTES]
                      + [(end, 128, note, 0) for _, end, note, _ in NOTES])
    with open(notes_path, "w") as f:
        f.write("".join(f"{m[0]} {m[1]} {m[2]} {m[3]}\n" for m in messages))
    recording_path = os.path.join(work, "recording.raw")
    lv2 = lv2_path.make_lv2_path(os.path.join(work, "lv2"), [args.bundle], args.system_lv2)
    sessions, error = jack_host.play(args.recorder, notes_path, FRAMES, recording_path,
                                     args.jackd, args.jalv, args.uri, CONTROLS, work, lv2)
    session = sessions[-1]
    if error:
        print("FAIL:", error)
        return 1
    samples = array.array("f")
    with open(recording_path, "rb") as f:
        samples.frombytes(f.read())
    left, right = samples[0::2], samples[1::2]

    failures = []
    if left != right:
        failures.append("the left and right outputs differ")
    for start, end, note in SEGMENTS:
        expected = frequency_of(note)
        cycles = measure.cycle_frequencies(left, start + MARGIN, end - MARGIN, RATE)
        if len(cycles) < 10:
            failures.append(f"note {note} at frames {start} to {end}: {len(cycles)} cycles, "
                            f"not a note of {expected:.2f} Hz")
            continue
        crossings = measure.rising_crossings(left, start + MARGIN, end - MARGIN)
        mean = RATE * (len(crossings) - 1) / (crossings[-1] - crossings[0])
        worst = max(cycles, key=lambda f: abs(cents(f, expected)))
        print(f"note {note}: {mean:.3f} Hz over {len(cycles)} cycles (expected {expected:.3f}); "
              f"the furthest cycle {cents(worst, expected):+.2f} cents")
        if abs(cents(mean, expected)) > CENTS:
            failures.append(f"note {note} at frames {start} to {end}: {mean:.3f} Hz, "
                            f"{cents(mean, expected):+.1f} cents from {expected:.3f} Hz")
        elif abs(cents(worst, expected)) > CYCLE_CENTS:
            failures.append(f"note {note} at frames {start} to {end}: a cycle of {worst:.3f} Hz, "
                            f"{cents(worst, expected):+.1f} cents from {expected:.3f} Hz")
    for start, end in SILENCES:
        loudest = max(abs(v) for v in left[start:end])
        if loudest > measure.SILENT:
            failures.append(f"frames {start} to {end}, after every note held had ended and been "
                            f"released, sound (up to {loudest:.3g})")
    found = measure.onsets(left, 0, len(left), QUIET)
    print(f"onsets at frames {found}; the notes into silence were sent at {ONSETS}")
    if len(found) != len(ONSETS):
        failures.append(f"{len(found)} onsets after silence, at frames {found}; "
                        f"expected {len(ONSETS)}, near {ONSETS}")
    else:
        for k in range(1, len(ONSETS)):
            measured, sent = found[k] - found[0], ONSETS[k] - ONSETS[0]
            if abs(measured - sent) > jack_host.PERIOD:
                failures.append(f"onset {k} came {measured} frames after the first; it was sent "
                                f"{sent} after it (more than a period of {jack_host.PERIOD} off)")
    if session.jalv_status != 0:
        failures.append(f"jalv exited with {session.jalv_status}:\n"
                        + jack_host.tail(session.jalv_log))
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
