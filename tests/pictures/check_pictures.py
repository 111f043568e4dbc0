#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws every picture of tools/pictures/make_pictures.py and checks what they show: no legend
overlaps the plotting area of any axes (so none covers a trace), the hard-sync picture's
master pulses are the ones the render sends, the first at time 0, and the edge table of
docs/sound.md is what the edge measurement gives, to the dB.

usage: check_pictures.py MORVANE_RENDER SCRATCH_DIR
Skips (exit 77) without python3-numpy and python3-matplotlib.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "pictures"))
try:
    import make_pictures as pictures
except ImportError as missing:
    print(f"skipped: {missing.name} is not installed (python3-numpy, python3-matplotlib)")
    sys.exit(77)

tool, scratch = sys.argv[1], pathlib.Path(sys.argv[2])
pictures.configure(tool, scratch / "pictures", scratch / "wav")
figures = []
close = pictures.plt.close
pictures.plt.close = lambda figure=None: (figures.append(figure)
                                          if isinstance(figure, pictures.plt.Figure)
                                          else close(figure))
failures = []
for draw in pictures.PICTURES:
    figures.clear()
    draw()
    for figure in figures:
        figure.canvas.draw()
        renderer = figure.canvas.get_renderer()
        for ax in figure.axes:
            legend = ax.get_legend()
            if legend is None:
                continue
            box, area = legend.get_window_extent(renderer), ax.get_window_extent(renderer)
            if box.overlaps(area):
                failures.append(f"{draw.__name__}: the legend lies over the plot")
        close(figure)

master = pictures.master_pulses(2205, 260)
if master[0] != 0:
    failures.append(f"hard_sync: the first master pulse is drawn at sample {master[0]}, not 0")
spacing = set(int(d) for d in (master[1:] - master[:-1]))
if not spacing <= {169, 170}:
    failures.append(f"hard_sync: master pulses {sorted(spacing)} samples apart, not 169.6")

# The table of docs/sound.md gives what edge_figures measures, to the dB: a change to the
# engine that makes the edges less clean (or the table wrong) is seen here.
doc = pathlib.Path(__file__).resolve().parents[2] / "docs" / "sound.md"
documented = {}
for row in re.findall(r"^\| ([0-9.]+) Hz \| (-[0-9.]+) dB \| (-[0-9.]+) dB \| (-[0-9.]+) dB \|$",
                      doc.read_text(), re.M):
    documented[float(row[0])] = tuple(float(x) for x in row[1:])
measured = pictures.edge_figures()
if set(documented) != set(measured):
    failures.append(f"docs/sound.md's edge table has the frequencies {sorted(documented)}, "
                    f"the measurement {sorted(measured)}")
for frequency, levels in measured.items():
    for name, level, written in zip(("morvane~", "polyBLEP", "naive"), levels,
                                    documented.get(frequency, ())):
        if abs(level - written) > 1.0:
            failures.append(f"edges at {frequency:g} Hz, {name}: measured {level:.1f} dB, "
                            f"docs/sound.md gives {written:g} dB")
print("edge table: " + "; ".join(f"{f:g} Hz: " + ", ".join(f"{x:.1f}" for x in v)
                                  for f, v in measured.items()))

for failure in failures:
    print("FAIL: " + failure)
if failures:
    sys.exit(1)
print(f"{len(pictures.PICTURES)} pictures drawn: no legend over a plot; the master pulses "
      f"start at 0, {len(master)} in 50 ms")
