#!/usr/bin/env python3
"""Checks the layout of a Pd patch: no two boxes or comments of its main canvas overlap, and
every one lies inside the window the patch opens. Optionally opens the patch in real Pd under
Xvfb and keeps a screenshot for a person to look at.

usage: check_help_layout.py PATCH.pd [--screenshot OUT.png --pd PD --path EXTERNAL_DIR]
       check_help_layout.py --self-test     (finds every fault of a deliberately faulty patch)

The boxes' sizes come from Pd's font metrics for the patch's font size (size 12: 7 by 16
pixels a character, measured in Pd 0.53 with its DejaVu Sans Mono) and from the way Pd breaks
the text of a box into lines (at the box's width, 60 characters unless set, and after every
semicolon).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Pd's font metrics per font size: character width and line height, in pixels at zoom 1.
FONT_METRICS = {8: (5, 11), 10: (6, 13), 12: (7, 16), 16: (10, 19), 24: (14, 29), 36: (22, 44)}
PADDING = 4  # the box's inner margins, left and right (or top and bottom) together
MIN_CHARS = 3  # Pd draws an object box at least 3 characters wide
GAP = 2  # pixels that must stay free between two boxes


def records(text):
    """The patch's records, without the terminating semicolons (escaped ones stay)."""
    return [r.strip() for r in re.split(r"(?<!\\);\s*\n", text) if r.strip()]


def display_lines(atoms_text, width_chars):
    """The lines Pd shows for a box's text: escapes undone, a break after each semicolon, and
    each line broken at the last space that keeps it within width_chars."""
    text = atoms_text.replace(" \\,", ",").replace("\\,", ",").replace("\\$", "$")
    text = re.sub(r" ?\\; ?", ";\n", text)
    shown = []
    for paragraph in text.split("\n"):
        words, line = paragraph.split(" "), ""
        for word in words:
            while len(word) > width_chars:  # a word longer than the box is cut
                if line:
                    shown.append(line)
                    line = ""
                shown.append(word[:width_chars])
                word = word[width_chars:]
            candidate = f"{line} {word}" if line else word
            if len(candidate) <= width_chars:
                line = candidate
            else:
                shown.append(line)
                line = word
        shown.append(line)
    while len(shown) > 1 and not shown[-1]:
        shown.pop()
    return shown


class Box:
    def __init__(self, kind, x, y, w, h, label):
        self.kind, self.x, self.y, self.w, self.h, self.label = kind, x, y, w, h, label

    def overlaps(self, other):
        return (self.x < other.x + other.w + GAP and other.x < self.x + self.w + GAP and
                self.y < other.y + other.h + GAP and other.y < self.y + self.h + GAP)

    def __str__(self):
        return f"{self.kind} \"{self.label}\" at ({self.x}, {self.y}) size {self.w}x{self.h}"


def main_canvas_boxes(text):
    """The boxes of the patch's main canvas, and the canvas (window) size."""
    boxes, depth, window, font = [], 0, None, 12
    graph_sizes = []  # (width, height) of each subcanvas shown on its parent
    for record in records(text):
        fields = record.split(" ")
        if record.startswith("#N canvas"):
            depth += 1
            if depth == 1:
                window = (int(fields[4]), int(fields[5]))
                font = int(fields[6])
            graph_sizes.append(None)
            continue
        if depth == 2 and record.startswith("#X coords"):
            graph_sizes[-1] = (int(float(fields[6])), int(float(fields[7])))
            continue
        if record.startswith("#X restore"):
            depth -= 1
            size = graph_sizes.pop()
            x, y = int(fields[2]), int(fields[3])
            cw, lh = FONT_METRICS[font]
            if len(fields) > 4 and fields[4] == "graph" and size:
                boxes.append(Box("graph", x, y, size[0], size[1], "graph"))
            else:
                label = " ".join(fields[4:])
                boxes.append(Box("subpatch", x, y, max(len(label), MIN_CHARS) * cw + PADDING,
                                 lh + PADDING, label))
            continue
        if depth != 1 or not record.startswith("#X "):
            continue
        kind = fields[1]
        if kind not in ("obj", "msg", "text", "floatatom", "symbolatom"):
            continue
        cw, lh = FONT_METRICS[font]
        x, y = int(fields[2]), int(fields[3])
        body = " ".join(fields[4:])
        width_match = re.search(r"(?<!\\), f (\d+)$", body)
        width_chars = int(width_match.group(1)) if width_match else 60
        if width_match:
            body = body[:width_match.start()]
        if kind in ("floatatom", "symbolatom"):
            chars = int(fields[4]) or 5
            boxes.append(Box(kind, x, y, chars * cw + PADDING, lh + PADDING, kind))
            continue
        if kind == "obj" and fields[4] in ("bng", "tgl"):
            size = int(fields[5])
            boxes.append(Box(kind, x, y, size, size, fields[4]))
            continue
        shown = display_lines(body, width_chars)
        chars = max(len(line) for line in shown)
        if kind != "text":
            chars = max(chars, MIN_CHARS)
        w = chars * cw + PADDING + (4 if kind == "msg" else 0)  # a message box's flag
        boxes.append(Box(kind, x, y, w, len(shown) * lh + PADDING, shown[0]))
    return boxes, window


def check_layout(path):
    boxes, window = main_canvas_boxes(Path(path).read_text())
    problems = []
    for k, a in enumerate(boxes):
        if a.x < 0 or a.y < 0 or a.x + a.w > window[0] or a.y + a.h > window[1]:
            problems.append(f"{a} is outside the {window[0]}x{window[1]} window")
        for b in boxes[k + 1:]:
            if a.overlaps(b):
                problems.append(f"{a} overlaps {b}")
    return boxes, problems


def screenshot(patch, out, pd, external_dir):
    """Opens the patch in Pd's GUI on a fresh Xvfb display and saves the screen to out."""
    from PIL import ImageGrab  # Debian's python3-pil

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)
    home = tempfile.mkdtemp(prefix="pd-home-")  # no preferences of the user's
    env = dict(os.environ, DISPLAY=display, HOME=home)
    log = Path(out).with_suffix(".log")
    pd_process = None
    try:
        with open(log, "w") as log_file:
            pd_process = subprocess.Popen(
                [pd, "-noaudio", "-nomidi", "-stderr", "-path", external_dir, "-open", str(patch)],
                env=env, stdout=log_file, stderr=subprocess.STDOUT)
            title = Path(patch).name
            deadline = time.time() + 60
            while time.time() < deadline:
                tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env,
                                      capture_output=True, text=True).stdout
                if title in tree:
                    break
                time.sleep(0.5)
            else:
                return [f"Pd's window for {title} did not appear on {display}"]
            time.sleep(2)  # let Tk draw every box
            ImageGrab.grab(xdisplay=display).save(out)
    finally:
        if pd_process:
            pd_process.kill()
            pd_process.wait()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    text = log.read_text()
    if "couldn't create" in text:
        return [f"Pd could not create an object of the patch:\n{text}"]
    print(f"screenshot: {out} (Pd's console: {log})")
    return []


# A patch with each kind of fault the checker must find, one per pair or box.
FAULTY_PATCH = """#N canvas 0 0 400 300 12;
#X text 20 10 a comment that runs over the number box to its right;
#X floatatom 300 10 5 0 0 0 - - - 0;
#X text 20 60 a comment wrapped by Pd at its width of twenty characters into lines, f 20;
#X obj 20 100 metro 100;
#X msg 20 200 \\; pd dsp 1;
#X text 20 220 under the message box;
#N canvas 0 50 450 250 (subpatch) 0;
#X coords 0 1 441 -1 100 60 1 0 0;
#X restore 200 140 graph;
#X text 210 150 inside the graph;
#X obj 380 280 outside~;
"""
FAULTS = [("a comment running over a box", "\"a comment that runs", "floatatom"),
          ("a wrapped comment over the box below it", "\"a comment wrapped", "\"metro 100\""),
          ("a message's second line over a comment", "msg", "\"under the message box\""),
          ("a comment on a graph", "graph", "\"inside the graph\""),
          ("a box past the window's edge", "\"outside~\"", "outside the 400x300 window")]


def self_test():
    """The checker finds every fault of FAULTY_PATCH, and nothing more."""
    path = Path(tempfile.mkdtemp(prefix="layout-")) / "faulty.pd"
    path.write_text(FAULTY_PATCH)
    _, problems = check_layout(path)
    failures = []
    for what, first, second in FAULTS:
        if not any(first in p and second in p for p in problems):
            failures.append(f"not found: {what}")
        else:
            print(f"found, as it should be: {what}")
    if len(problems) != len(FAULTS):
        failures.append(f"{len(problems)} problems found, {len(FAULTS)} expected: {problems}")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser()
    parser.add_argument("patch")
    parser.add_argument("--screenshot")
    parser.add_argument("--pd", default="pd")
    parser.add_argument("--path", default=".")
    args = parser.parse_args()
    boxes, problems = check_layout(args.patch)
    if args.screenshot and not problems:
        problems += screenshot(args.patch, args.screenshot, args.pd, args.path)
    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    if problems:
        return 1
    print(f"{args.patch}: {len(boxes)} boxes and comments, no two overlapping, all in the window")
    return 0


if __name__ == "__main__":
    sys.exit(main())
