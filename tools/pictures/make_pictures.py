#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders the oscillator through morvane-render and draws the pictures a user would rather
look at than read: one-cycle shapes over clip and skew, the sync outlet under the audio, FM by a
slow ramp, hard sync from a master oscillator, a spectrum per shape, how clean the edges are
beside a naive and a polyBLEP square, and the Max package's icon.

usage: make_pictures.py MORVANE_RENDER OUTPUT_DIR [WAV_DIR]
Needs python3-numpy and python3-matplotlib.
"""
import pathlib
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATE = 44100
render_tool, out_dir, wav_dir = None, None, None


def configure(tool, pictures, wavs=None):
    """Where morvane-render is, where the pictures go and where the renders are kept."""
    global render_tool, out_dir, wav_dir
    render_tool = tool
    out_dir = pathlib.Path(pictures)
    out_dir.mkdir(parents=True, exist_ok=True)
    wav_dir = pathlib.Path(wavs) if wavs else pathlib.Path(tempfile.mkdtemp())
    wav_dir.mkdir(parents=True, exist_ok=True)


plt.rcParams.update({"figure.dpi": 100, "axes.grid": True, "grid.alpha": 0.3,
                     "font.size": 9, "axes.titlesize": 9})
COLOUR, PULSE = "#1f5fa8", "#c0392b"


def render(name, *args, seconds=0.1):
    """Renders to WAV_DIR/NAME.wav with the sync outlet as a second channel; returns both."""
    path = wav_dir / f"{name}.wav"
    subprocess.run([render_tool, "-q", "--sync-out", "-d", f"{seconds}s", "-o", str(path),
                    *args], check=True)
    return read_wav(path)


def read_wav(path):
    data = path.read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    position, channels, fmt_code, bits, samples = 12, 1, 1, 16, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            fmt_code, channels = struct.unpack("<HH", body[:4])
            bits = struct.unpack("<H", body[14:16])[0]
            if fmt_code == 0xFFFE:  # extensible: the sub-format's first two bytes
                fmt_code = struct.unpack("<H", body[24:26])[0]
        elif chunk == b"data":
            if fmt_code == 3 and bits == 32:
                samples = np.frombuffer(body, dtype="<f4").astype(float)
            elif fmt_code == 1 and bits == 16:
                samples = np.frombuffer(body, dtype="<i2") / 32768.0
            else:
                raise ValueError(f"{path}: unsupported WAV format {fmt_code}/{bits}")
        position += 8 + size + (size & 1)
    frames = samples.reshape(-1, channels)
    return frames[:, 0], (frames[:, 1] if channels > 1 else None)


def one_cycle(audio, sync):
    starts = np.flatnonzero(sync > 0.5)
    return audio[starts[1]:starts[2] + 1]


def shapes():
    clips = [0.0, 0.25, 0.5, 0.75, 1.0]
    skews = [-1.0, -0.5, 0.0, 0.5, 1.0]
    figure, axes = plt.subplots(len(clips), len(skews), figsize=(10, 7.5), sharex=True, sharey=True)
    for row, clip in enumerate(clips):
        for column, skew in enumerate(skews):
            audio, sync = render(f"shape-c{clip}-s{skew}", "--freq", "220.5", "--clip", str(clip),
                                 "--skew", str(skew), "-a", "10")
            cycle = one_cycle(audio, sync)
            ax = axes[row][column]
            ax.plot(np.arange(len(cycle)) / (len(cycle) - 1), cycle, color=COLOUR, lw=1.4)
            ax.set_ylim(-1.15, 1.15)
            if row == 0:
                ax.set_title(f"skew {skew:+g}")
            if column == 0:
                ax.set_ylabel(f"clip {clip:g}")
    figure.suptitle("morvane~: one cycle per clip and skew (200-sample cycle, Min_Sweep 10)")
    figure.supxlabel("position in the cycle")
    figure.tight_layout()
    figure.savefig(out_dir / "shapes.png")
    plt.close(figure)


def sync_outlet():
    audio, sync = render("sync-outlet", "--freq", "300", "--clip", "0.6", "--skew", "-0.4",
                         seconds=0.02)
    t = np.arange(len(audio)) / RATE * 1000
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 4), sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    top.plot(t, audio, color=COLOUR, lw=1.2)
    top.set_ylabel("Audio")
    top.set_title("The sync outlet: one sample of 1.0 at the first sample of every cycle "
                  "(300 Hz, clip 0.6, skew -0.4)")
    bottom.vlines(t[sync > 0.5], 0, 1, color=PULSE, lw=1.5)
    bottom.set_ylim(-0.1, 1.2)
    bottom.set_ylabel("Sync out")
    bottom.set_xlabel("ms")
    figure.tight_layout()
    figure.savefig(out_dir / "sync-outlet.png")
    plt.close(figure)


def fm_ramp():
    audio, _ = render("fm-ramp", "--freq", "110", "--clip", "0.3", "--fm", "0:3", seconds=2.0)
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(10, 5.5))
    bottom.specgram(audio, NFFT=2048, Fs=RATE, noverlap=1536, cmap="magma", vmin=-120)
    bottom.set_ylim(0, 6000)
    bottom.set_ylabel("Hz")
    bottom.set_xlabel("s")
    bottom.set_title("Spectrogram: the fundamental rises from 110 Hz to 880 Hz (three octaves)")
    for start, label in [(0, "start: 110 Hz"), (len(audio) - 2000, "end: 880 Hz")]:
        t = np.arange(start, start + 2000) / RATE
        top.plot(t - t[0] + (0 if start == 0 else 0.05), audio[start:start + 2000], lw=1.0,
                 label=label)
    top.set_title("FM by a slow ramp from 0 to 3 octaves over 2 s (110 Hz, clip 0.3)")
    top.set_xlabel("s (two 45 ms windows)")
    top.legend(loc="upper center", bbox_to_anchor=(0.5, -0.25), ncol=2, frameon=False)
    figure.tight_layout()
    figure.savefig(out_dir / "fm-ramp.png")
    plt.close(figure)


def master_pulses(count, hz):
    """The sample indices of the pulses of `morvane-render --sync HZ` in a render of `count`
    samples: the first at time 0, then one each time the master's phase (in cycles) reaches 1."""
    pulses, phase = [], 1.0
    for k in range(count):
        if phase >= 1.0:
            pulses.append(k)
            phase -= 1.0
        phase += hz / RATE
    return np.array(pulses)


def hard_sync():
    audio, sync = render("hard-sync", "--freq", "97", "--clip", "0.2", "--sync", "260",
                         seconds=0.05)
    free, _ = render("hard-sync-free", "--freq", "97", "--clip", "0.2", seconds=0.05)
    t = np.arange(len(audio)) / RATE * 1000
    master = master_pulses(len(audio), 260)
    figure, ax = plt.subplots(figsize=(10, 3.8))
    ax.plot(t, free, color="#999999", lw=1.0, label="97 Hz, free")
    ax.plot(t, audio, color=COLOUR, lw=1.4, label="97 Hz, hard-synced to a 260 Hz master")
    ax.vlines(t[master], -1.25, -1.1, color=PULSE, lw=1.5, label="master pulses")
    ax.vlines(t[sync > 0.5], 1.1, 1.25, color="#27ae60", lw=1.5, label="new cycles (sync out)")
    ax.set_ylim(-1.3, 1.45)
    ax.set_xlabel("ms")
    ax.set_title("Hard sync: each master pulse bends the phase to the next cycle start, "
                 "without a jump")
    # Below the axes, where it covers no trace.
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.2), ncol=4, fontsize=8, frameon=False)
    figure.tight_layout()
    figure.savefig(out_dir / "hard-sync.png")
    plt.close(figure)


def spectra():
    shapes_ = [("cosine: clip 0, skew 0", "0", "0"), ("clip 0.5, skew 0", "0.5", "0"),
               ("square: clip 1, skew 0", "1", "0"), ("towards a ramp: clip 0, skew 0.8", "0", "0.8"),
               ("clip 0.7, skew -0.4", "0.7", "-0.4")]
    figure, axes = plt.subplots(len(shapes_), 1, figsize=(10, 8), sharex=True)
    harmonics = np.arange(1, 41)
    for ax, (k, (label, clip, skew)) in zip(axes, enumerate(shapes_)):
        audio, _ = render(f"spectrum-{k}", "--freq", "441", "--clip", clip, "--skew", skew,
                          seconds=1.0)
        window = np.hanning(len(audio))
        magnitude = np.abs(np.fft.rfft(audio * window)) / (window.sum() / 2)
        frequencies = np.fft.rfftfreq(len(audio), 1 / RATE)
        levels = np.array([20 * np.log10(max(magnitude[np.argmin(np.abs(frequencies - h * 441))],
                                             1e-6)) for h in harmonics])
        floor = -120
        ax.vlines(harmonics, floor, np.maximum(levels, floor), color=COLOUR, lw=2)
        ax.set_ylim(floor, 5)
        ax.set_ylabel("dB")
        ax.text(0.99, 0.85, label, transform=ax.transAxes, ha="right", fontsize=9,
                bbox={"facecolor": "white", "edgecolor": "none", "alpha": 0.8})
    axes[0].set_title("Spectrum per shape: level of the first 40 harmonics of 441 Hz")
    axes[-1].set_xlabel("harmonic")
    figure.tight_layout()
    figure.savefig(out_dir / "spectra.png")
    plt.close(figure)


# --- How clean the edges are: the energy off the harmonics against the energy on them ---

EDGE_RATE = 48000
# Not whole divisors of the rate, so that no cycle repeats on the same samples.
EDGE_FREQUENCIES = (110.3, 440.7, 1234.5, 1760.3)
EDGE_BINS = 6  # bins on each side of a harmonic that count as on it (the window's main lobe)


def blackman_harris(n):
    """The 4-term Blackman-Harris window: side lobes at -92 dB, below every figure measured."""
    k = np.arange(n)
    a = (0.35875, 0.48829, 0.14128, 0.01168)
    x = 2 * np.pi * k / (n - 1)
    return a[0] - a[1] * np.cos(x) + a[2] * np.cos(2 * x) - a[3] * np.cos(3 * x)


def off_harmonic_level(signal, frequency):
    """dB of the energy away from every harmonic of frequency (aliases, noise) against the
    energy on the harmonics, from one windowed FFT of the whole signal; DC left out."""
    spectrum = np.abs(np.fft.rfft(signal * blackman_harris(len(signal)))) ** 2
    bins = np.fft.rfftfreq(len(signal), 1 / EDGE_RATE)
    width = EDGE_BINS * EDGE_RATE / len(signal)
    on = np.zeros(len(bins), dtype=bool)
    for harmonic in np.arange(frequency, EDGE_RATE / 2, frequency):
        on |= np.abs(bins - harmonic) <= width
    off = ~on & (bins > width)
    return 10 * np.log10(spectrum[off].sum() / spectrum[on].sum())


def naive_square(frequency, n):
    """A square that jumps between -1 and 1 on the sample after each half cycle."""
    phase = (np.arange(n) * (frequency / EDGE_RATE)) % 1.0
    return np.where(phase < 0.5, 1.0, -1.0)


def poly_blep(phase, step):
    """The two-sample polynomial band-limited step, for a phase in cycles and its step."""
    correction = np.zeros_like(phase)
    after = phase < step
    x = phase[after] / step
    correction[after] = x + x - x * x - 1
    before = phase > 1 - step
    x = (phase[before] - 1) / step
    correction[before] = x * x + x + x + 1
    return correction


def polyblep_square(frequency, n):
    """The naive square with a polyBLEP correction at both of its edges."""
    step = frequency / EDGE_RATE
    phase = (np.arange(n) * step) % 1.0
    return (np.where(phase < 0.5, 1.0, -1.0) + poly_blep(phase, step)
            - poly_blep((phase + 0.5) % 1.0, step))


def edge_figures():
    """{frequency: (morvane~ clip 1, polyBLEP square, naive square)} in dB, one second each
    at 48 kHz, morvane~ with Min_Sweep 10."""
    figures = {}
    for frequency in EDGE_FREQUENCIES:
        path = wav_dir / f"edges-{frequency}.wav"
        subprocess.run([render_tool, "-q", "-r", str(EDGE_RATE), "-d", "1s", "-a", "10",
                        "--freq", str(frequency), "--clip", "1", "-o", str(path)], check=True)
        audio, _ = read_wav(path)
        n = len(audio)
        figures[frequency] = (off_harmonic_level(audio, frequency),
                              off_harmonic_level(polyblep_square(frequency, n), frequency),
                              off_harmonic_level(naive_square(frequency, n), frequency))
    return figures


def edges():
    figures = edge_figures()
    labels = ("morvane~, clip 1 (Min_Sweep 10)", "polyBLEP square", "naive square")
    colours = (COLOUR, "#e67e22", "#999999")
    figure, (left, right) = plt.subplots(1, 2, figsize=(10, 4),
                                         gridspec_kw={"width_ratios": [2, 3]})
    positions = np.arange(len(figures))
    for k, (label, colour) in enumerate(zip(labels, colours)):
        left.bar(positions + (k - 1) * 0.27, [-row[k] for row in figures.values()], 0.27,
                 color=colour, label=label)
    left.set_xticks(positions, [f"{f:g} Hz" for f in figures], fontsize=8)
    left.set_ylabel("dB below the harmonics (higher is cleaner)")
    left.set_title("Energy off the harmonics, 48 kHz")
    left.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncol=1, fontsize=8,
                frameon=False)
    frequency = 1234.5
    n = EDGE_RATE
    audio, _ = read_wav(wav_dir / f"edges-{frequency}.wav")
    window = blackman_harris(n)
    for signal, label, colour in ((naive_square(frequency, n), labels[2], colours[2]),
                                  (polyblep_square(frequency, n), labels[1], colours[1]),
                                  (audio, labels[0], colours[0])):
        magnitude = np.abs(np.fft.rfft(signal * window)) / (window.sum() / 2)
        right.plot(np.fft.rfftfreq(n, 1 / EDGE_RATE), 20 * np.log10(np.maximum(magnitude, 1e-9)),
                   color=colour, lw=0.6, label=label)
    right.set_xscale("log")
    right.set_xlim(100, EDGE_RATE / 2)
    right.set_ylim(-160, 5)
    right.set_xlabel("Hz")
    right.set_ylabel("dB")
    right.set_title(f"Spectrum of a {frequency:g} Hz square: the aliases lie between the harmonics")
    figure.tight_layout()
    figure.savefig(out_dir / "edges.png")
    plt.close(figure)


def icon():
    """The Max package's icon, 500 by 500 pixels: one cycle of four shapes, drawn from renders."""
    figure = plt.figure(figsize=(5, 5), dpi=100)
    ax = figure.add_axes([0.06, 0.2, 0.88, 0.72])
    for k, (clip, skew) in enumerate([(0.0, 0.0), (0.5, 0.0), (1.0, 0.0), (0.0, 0.9)]):
        audio, sync = render(f"icon-{k}", "--freq", "220.5", "--clip", str(clip), "--skew",
                             str(skew), "-a", "10")
        cycle = one_cycle(audio, sync)
        ax.plot(np.linspace(0, 1, len(cycle)), cycle, lw=5 - k, alpha=0.9,
                color=("#1f5fa8", "#2e86c1", "#c0392b", "#27ae60")[k])
    ax.set_xlim(-0.02, 1.02)
    ax.set_ylim(-1.2, 1.2)
    ax.axis("off")
    figure.text(0.5, 0.07, "morvane~", ha="center", fontsize=40, family="monospace",
                color="#1f2d3d")
    figure.savefig(out_dir / "icon.png")
    plt.close(figure)


PICTURES = (shapes, sync_outlet, fm_ramp, hard_sync, spectra, edges, icon)

if __name__ == "__main__":
    configure(*sys.argv[1:4])
    for draw in PICTURES:
        draw()
    print(f"pictures in {out_dir}")
