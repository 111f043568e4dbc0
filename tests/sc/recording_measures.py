# SPDX-License-Identifier: MIT
"""Measurements of a recorded oscillator, for what the help examples' comments say they play:
pitch cycle by cycle, how much of each cycle is held, the length of the edges, envelope onsets,
and whether a slave is hard-synced to a master. Each takes a channel (a list of samples) and a
range of it, and returns what it measured."""

SILENT = 1e-4  # below this a sample counts as silence


def sounding(x):
    """The first and the last sample that sound, or None."""
    first = next((i for i, v in enumerate(x) if abs(v) > SILENT), None)
    if first is None:
        return None
    last = next(i for i in range(len(x) - 1, -1, -1) if abs(x[i]) > SILENT)
    return first, last


def rising_crossings(x, start, end):
    """The positions (to a fraction of a sample) where x goes from 0 or below to above 0."""
    return [i - x[i] / (x[i] - x[i - 1]) for i in range(max(start, 1), end)
            if x[i - 1] <= 0 < x[i]]


def cycle_frequencies(x, start, end, rate):
    """The frequency of each cycle, rising crossing to rising crossing, in Hz."""
    r = rising_crossings(x, start, end)
    return [rate / (b - a) for a, b in zip(r, r[1:])]


def held_fraction(x, start, end):
    """The fraction of samples at the signal's peak, held flat (clip's holds)."""
    peak = max(abs(v) for v in x[start:end])
    return sum(1 for v in x[start:end] if abs(v) >= peak * (1 - 1e-6)) / (end - start)


def edge_lengths(x, start, end):
    """The length in samples of each rising edge: from leaving the low hold to reaching the high
    one."""
    peak = max(abs(v) for v in x[start:end]) * (1 - 1e-6)
    lengths, left = [], None
    for i in range(start + 1, end):
        if x[i - 1] <= -peak < x[i]:
            left = i
        if left is not None and x[i - 1] < peak <= x[i]:
            lengths.append(i - left)
            left = None
    return lengths


def onsets(x, start, end, quiet_samples, level=0.002):
    """Where the signal starts after at least quiet_samples below level."""
    found, quiet = [], quiet_samples
    for i in range(start, end):
        if abs(x[i]) < level:
            quiet += 1
        else:
            if quiet >= quiet_samples:
                found.append(i)
            quiet = 0
    return found


def sync_measure(x, start, end, master_period, irregular=4, slack=16):
    """How a slave hard-synced by a master of master_period samples shows in its output: the
    fraction of the master's periods in which a slave cycle is cut short or drawn out by the
    sync (a cycle more than `irregular` samples off the median of its six neighbours) and ends
    at the same point of the master's period as in the others, within `slack` samples (the sync
    is worked out on a grid of 8 samples, and in a sweep the phase bends to the next cycle's
    start rather than jumping there). A free-running slave's cycles change only slowly: none
    is cut. Returns (that fraction, the point in samples)."""
    r = rising_crossings(x, start, end)
    d = [b - a for a, b in zip(r, r[1:])]
    ends = []
    for i in range(3, len(d) - 3):
        around = sorted(d[i - 3:i] + d[i + 1:i + 4])
        if abs(d[i] - around[3]) > irregular:
            ends.append(r[i + 1] - start)
    periods = int((end - start) // master_period)
    best, where = 0, 0
    for point in range(int(master_period)):
        near = set()
        for t in ends:
            off = (t - point) % master_period
            if min(off, master_period - off) <= slack:
                near.add(int((t - point + slack) // master_period))
        if len(near) > best:
            best, where = len(near), point
    return best / max(1, periods), where
