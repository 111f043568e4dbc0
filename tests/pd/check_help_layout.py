#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the layout of a Pd patch: no two boxes or comments of its main canvas overlap, every
one lies inside the window the patch opens, no cord runs through a box or comment other than
its two ends, and no cord passes so close to another inlet of the box it goes into that the
two cannot be told apart. Optionally opens the patch in real Pd under Xvfb and keeps a
screenshot for a person to look at.

usage: check_help_layout.py PATCH.pd [--conventions [--see-also OBJECT...]]
                            [--screenshot OUT.png --pd PD --path EXTERNAL_DIR]
       check_help_layout.py --self-test     (finds every fault of deliberately faulty patches)

--conventions: PATCH is the help patch NAME-help.pd of the object NAME, which must have Pd's
parts of a help patch: a [pd reference] subpatch (as in Pd's own since 0.52) with an "Inlets:"
list of one "1st:", "2nd:"... line per inlet, an "Outlets:" list likewise and an "Argument:"
list of one "1)"... line per argument of the example box; a [pd META] subpatch with
DESCRIPTION, LICENSE, VERSION, RELEASE_DATE (YYYY-MM-DD), AUTHOR and an INLET_k and OUTLET_k
line each; and a "see also" comment with each OBJECT of --see-also on the main canvas.

The boxes' sizes come from Pd's font metrics for the patch's font size (size 12: 7 by 16
pixels a character, measured in Pd 0.53 with its DejaVu Sans Mono) and from the way Pd breaks
the text of a box into lines (at the box's width, 60 characters unless set, and after every
semicolon); a box given a width (", f N" after its text) is N characters wide. Inlets and
outlets are placed as Pd draws them: IOWIDTH pixels wide, the first at the left edge, the last
at the right edge and the others evenly between (x = x0 + (width - IOWIDTH) * k / (n - 1), in
whole pixels), a cord running from the middle of its outlet at the box's bottom to the middle
of its inlet at the top; the number of inlets and outlets of each object comes from IOLETS.
"""
import argparse
import os
import re
import select
import shutil
import signal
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
IOWIDTH, IOMIDDLE = 7, 3  # an inlet's or outlet's width at zoom 1, and a cord's offset in it
# A cord must stay this far (in pixels) from every other inlet of the box it goes into: any
# closer and it reads as going into that inlet (an inlet is IOWIDTH wide, a cord 1 or 2).
APART = 10
# Inlets and outlets of the objects the help patch uses, as Pd 0.53 makes them (its
# "connection failed" on the next inlet or outlet tells them): name -> (inlets, outlets).
IOLETS = {"morvane~": (5, 2), "osc~": (2, 1), "phasor~": (2, 1), "*~": (2, 1), "rzero~": (2, 1),
          "clip~": (3, 1), "threshold~": (2, 2), "tabwrite~": (1, 0), "dac~": (2, 0),
          "metro": (2, 1), "loadbang": (0, 1), "f": (2, 1), "+": (2, 1), "bng": (1, 1),
          "tgl": (1, 1)}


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
    def __init__(self, kind, x, y, w, h, label, iolets=(0, 0)):
        self.kind, self.x, self.y, self.w, self.h, self.label = kind, x, y, w, h, label
        self.iolets = iolets  # (inlets, outlets), None where not known

    def iolet_x(self, k, n):
        """The left edge of inlet or outlet k of n, as Pd places it."""
        return self.x + ((self.w - IOWIDTH) * k // (n - 1) if n > 1 else 0)

    def overlaps(self, other):
        return (self.x < other.x + other.w + GAP and other.x < self.x + self.w + GAP and
                self.y < other.y + other.h + GAP and other.y < self.y + self.h + GAP)

    def __str__(self):
        return f"{self.kind} \"{self.label}\" at ({self.x}, {self.y}) size {self.w}x{self.h}"


def main_canvas_boxes(text):
    """The boxes of the patch's main canvas in Pd's order (a connection's numbers), the canvas
    (window) size and the connections (from box, outlet, to box, inlet)."""
    boxes, depth, window, font, connections = [], 0, None, 12, []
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
        if kind == "connect":
            connections.append(tuple(int(f) for f in fields[2:6]))
            continue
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
            boxes.append(Box(kind, x, y, chars * cw + PADDING, lh + PADDING, kind, (1, 1)))
            continue
        if kind == "obj" and fields[4] in ("bng", "tgl"):
            size = int(fields[5])
            boxes.append(Box(kind, x, y, size, size, fields[4], IOLETS[fields[4]]))
            continue
        shown = display_lines(body, width_chars)
        chars = width_chars if width_match else max(len(line) for line in shown)
        if kind != "text":
            chars = max(chars, MIN_CHARS)
        w = chars * cw + PADDING + (4 if kind == "msg" else 0)  # a message box's flag
        iolets = {"text": (0, 0), "msg": (1, 1)}.get(kind) or IOLETS.get(fields[4])
        boxes.append(Box(kind, x, y, w, len(shown) * lh + PADDING, shown[0], iolets))
    return boxes, window, connections


def segment_crosses(p, q, box):
    """Whether the segment from p to q passes through the box (Liang-Barsky clipping)."""
    low, high = 0.0, 1.0
    dx, dy = q[0] - p[0], q[1] - p[1]
    for step, room in ((-dx, p[0] - box.x), (dx, box.x + box.w - p[0]),
                       (-dy, p[1] - box.y), (dy, box.y + box.h - p[1])):
        if step == 0:
            if room < 0:
                return False
        elif step < 0:
            low = max(low, room / step)
        else:
            high = min(high, room / step)
        if low > high:
            return False
    return True


def distance(point, p, q):
    """The distance from point to the segment from p to q."""
    dx, dy = q[0] - p[0], q[1] - p[1]
    along = ((point[0] - p[0]) * dx + (point[1] - p[1]) * dy) / float(dx * dx + dy * dy or 1)
    along = min(1.0, max(0.0, along))
    return ((p[0] + along * dx - point[0]) ** 2 + (p[1] + along * dy - point[1]) ** 2) ** 0.5


def check_cords(boxes, connections):
    """The problems of the cords: one into an inlet or from an outlet the box lacks, one that
    runs through a box or comment, one that passes another inlet of its box too closely."""
    problems = []
    for a, outlet, b, inlet in connections:
        source, sink = boxes[a], boxes[b]
        known = True
        for box, k, side in ((source, outlet, 1), (sink, inlet, 0)):
            if box.iolets is None:
                problems.append(f"{box}: its number of inlets and outlets is not known (IOLETS)")
                known = False
            elif k >= box.iolets[side]:
                problems.append(f"{box} has no {('inlet', 'outlet')[side]} {k}")
                known = False
        if not known:
            continue
        start = (source.iolet_x(outlet, source.iolets[1]) + IOMIDDLE, source.y + source.h)
        end = (sink.iolet_x(inlet, sink.iolets[0]) + IOMIDDLE, sink.y)
        cord = f"the cord from {source} outlet {outlet} to {sink} inlet {inlet}"
        for box in boxes:
            if box is not source and box is not sink and segment_crosses(start, end, box):
                problems.append(f"{cord} runs through {box}")
        for other in range(sink.iolets[0]):
            point = (sink.iolet_x(other, sink.iolets[0]) + IOMIDDLE, sink.y)
            apart = distance(point, start, end)
            if other != inlet and apart < APART:
                problems.append(f"{cord} passes {apart:.1f} px from its inlet {other}, "
                                f"closer than {APART} px: the two cannot be told apart")
    return problems


ORDINALS = ["1st", "2nd", "3rd"] + [f"{k}th" for k in range(4, 20)]


def subpatch_texts(text):
    """The comments of each subpatch of the main canvas, by the name it is restored as."""
    texts, stack = {}, []
    for record in records(text):
        if record.startswith("#N canvas"):
            stack.append([])
        elif record.startswith("#X restore"):
            inner = stack.pop()
            fields = record.split(" ")
            if len(stack) == 1 and fields[4:5] == ["pd"]:
                texts[" ".join(fields[5:])] = inner
        elif record.startswith("#X text") and stack:
            body = " ".join(record.split(" ")[4:])
            stack[-1].append(re.sub(r"(?<!\\), f \d+$", "", body).replace(" \\,", ","))
    return texts


def check_conventions(path, see_also):
    """The problems of a help patch as Pd's help patches go (see --conventions)."""
    text = Path(path).read_text()
    name = Path(path).name[:-len("-help.pd")]
    boxes, _, _ = main_canvas_boxes(text)
    examples = [b for b in boxes if b.kind == "obj" and b.label.split(" ")[0] == name]
    if not examples or name not in IOLETS:
        return [f"no [{name}] box in {path}, or its inlets and outlets are not known (IOLETS)"]
    inlets, outlets = IOLETS[name]
    arguments = len(examples[0].label.split(" ")) - 1
    problems = []
    subpatches = subpatch_texts(text)
    reference = subpatches.get("reference")
    if reference is None:
        problems.append("no [pd reference] subpatch")
    else:
        sections, current = {}, None
        for line in reference:
            heading = re.match(r"(Inlets|Outlets|Arguments?):$", line)
            if heading:
                current = heading.group(1).rstrip("s")
                sections[current] = []
            elif current:
                sections[current].append(line)
        for section, count, marks in (("Inlet", inlets, [f"{o}:" for o in ORDINALS]),
                                      ("Outlet", outlets, [f"{o}:" for o in ORDINALS]),
                                      ("Argument", arguments, [f"{k})" for k in range(1, 20)])):
            listed = [line.split(" ")[0] for line in sections.get(section, [])]
            if listed != marks[:count]:
                problems.append(f"[pd reference]: its {section} list is {listed}, "
                                f"{marks[:count]} expected (one line each)")
            elif any(len(line.split(" - ", 1)) != 2 for line in sections[section]):
                problems.append(f"[pd reference]: an {section} line without \"TYPE - what\"")
    meta = subpatches.get("META")
    if meta is None:
        problems.append("no [pd META] subpatch")
    else:
        keys = [line.split(" ")[0] for line in meta]
        wanted = (["DESCRIPTION", "LICENSE", "VERSION", "RELEASE_DATE", "AUTHOR"] +
                  [f"INLET_{k}" for k in range(inlets)] + [f"OUTLET_{k}" for k in range(outlets)])
        for key in wanted:
            if key not in keys:
                problems.append(f"[pd META] has no {key} line")
        for line in meta:
            if line.startswith("RELEASE_DATE") and not re.fullmatch(
                    r"RELEASE_DATE \d{4}-\d{2}-\d{2}", line):
                problems.append(f"[pd META]: {line!r} is not RELEASE_DATE YYYY-MM-DD")
    if not any(b.kind == "text" and b.label.lower().startswith("see also") for b in boxes):
        problems.append("no \"see also\" comment")
    for other in see_also:
        if not any(b.kind == "obj" and b.label == other for b in boxes):
            problems.append(f"no [{other}] to see also")
    return problems


def check_layout(path):
    boxes, window, connections = main_canvas_boxes(Path(path).read_text())
    problems = check_cords(boxes, connections)
    for k, a in enumerate(boxes):
        if a.x < 0 or a.y < 0 or a.x + a.w > window[0] or a.y + a.h > window[1]:
            problems.append(f"{a} is outside the {window[0]}x{window[1]} window")
        for b in boxes[k + 1:]:
            if a.overlaps(b):
                problems.append(f"{a} overlaps {b}")
    return boxes, problems


# A plug-in of Pd's GUI, loaded from a folder on Pd's path: once a patch window is mapped and
# the GUI has told Pd so (::loaded set), the GUI asks Pd for a message, which Pd sends after its
# answer to the mapping, the drawing of the window's boxes; when that message comes back, every
# box has been handed to Tk. The GUI then draws what is pending, waits for the X server to have
# done it (a query is a round trip), and says so on stderr, Pd's console log. A window mapped
# before the plug-in was loaded (Pd's GUI may open the patch while it starts) is asked for then.
READY_PLUGIN = r"""
proc ::screenshot_ready_mapped {mytoplevel} {
    if {[info exists ::loaded($mytoplevel)] && $::loaded($mytoplevel)} {
        pdsend "pd plugin-dispatch screenshot-ready $mytoplevel"
    }
}
proc ::screenshot_ready_drawn {arguments} {
    set mytoplevel [lindex $arguments 0]
    update idletasks
    winfo pointerxy $mytoplevel
    puts stderr "screenshot-ready: [wm title $mytoplevel]"
}
::pd_connect::register_plugin_dispatch_receiver screenshot-ready ::screenshot_ready_drawn
bind PatchWindow <Map> {+::screenshot_ready_mapped %W}
foreach window [winfo children .] {
    if {[winfo class $window] eq "PatchWindow"} {::screenshot_ready_mapped $window}
}
"""
READY = "screenshot-ready: "
SECONDS = 60  # for each step: Xvfb's display, then the patch window drawn


def read_display(read_end, xvfb, deadline):
    """The display number Xvfb writes to the -displayfd pipe, read up to its newline. Xvfb
    writes the number and the newline separately and exits when the second write fails, so the
    pipe stays open until the newline has come."""
    text = b""
    while not text.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            status = "exited" if xvfb.poll() is not None else "did not answer"
            raise Failure(f"Xvfb {status} before giving its display number ({text!r} so far)")
        text += chunk
    return ":" + text.decode().strip()


class Failure(Exception):
    pass


def screenshot(patch, out, pd, external_dir):
    """Opens the patch in Pd's GUI on a fresh Xvfb display and saves the screen to out, once
    Pd's GUI says the patch's window is drawn."""
    from PIL import ImageGrab  # Debian's python3-pil

    log = Path(out).with_suffix(".log")
    xvfb_log = Path(out).with_suffix(".xvfb.log")
    home = Path(tempfile.mkdtemp(prefix="pd-home-"))  # no preferences of the user's
    plugins = home / "plugins"
    plugins.mkdir()
    (plugins / "screenshot-ready-plugin.tcl").write_text(READY_PLUGIN)
    read_end, write_end = os.pipe()
    with open(xvfb_log, "w") as xvfb_output:
        # -noreset: the server is not reset when its last client leaves.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdout=xvfb_output, stderr=xvfb_output)
    os.close(write_end)
    pd_process = None
    try:
        display = read_display(read_end, xvfb, time.monotonic() + SECONDS)
        env = dict(os.environ, DISPLAY=display, HOME=str(home))
        with open(log, "w") as log_file:
            # In a session of its own, so that its GUI ends with it; only the folders given
            # (-noprefs -nostdpath), so not a morvane~ installed in one of Pd's default folders.
            pd_process = subprocess.Popen(
                [pd, "-noaudio", "-nomidi", "-noprefs", "-nostdpath", "-stderr",
                 "-path", external_dir, "-path", str(plugins), "-open", str(patch)],
                env=env, stdout=log_file, stderr=subprocess.STDOUT, start_new_session=True)
        title = Path(patch).name
        deadline = time.monotonic() + SECONDS
        while not any(line.startswith(READY + title) for line in log.read_text().splitlines()):
            for name, process in (("Pd", pd_process), ("Xvfb", xvfb)):
                if process.poll() is not None:
                    raise Failure(f"{name} exited before Pd's GUI had drawn {title} "
                                  f"(Pd's console: {log}; Xvfb's: {xvfb_log})")
            if time.monotonic() > deadline:
                raise Failure(f"Pd's GUI did not say it had drawn {title} on {display} within "
                              f"{SECONDS} s (Pd's console: {log}; Xvfb's: {xvfb_log})")
            time.sleep(0.1)
        ImageGrab.grab(xdisplay=display).save(out)
    except Failure as failure:
        return [str(failure)]
    finally:
        os.close(read_end)
        if pd_process:
            os.killpg(pd_process.pid, signal.SIGKILL)
            pd_process.wait()
        xvfb.terminate()  # lets Xvfb remove its socket and lock file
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

# Cords with each kind of fault: one through a comment, and two into a box too narrow for its
# five inlets (81 pixels), each passing the next inlet within a few pixels. The same cords into
# a box given the width for them (", f 60": 424 pixels) are right, and must not be found.
FAULTY_CORDS = """#N canvas 0 0 600 300 12;
#X obj 20 20 osc~;
#X text 10 60 a comment in the way;
#X obj 20 120 morvane~ 12;
#X floatatom 300 20 5 0 0 0 - - - 0;
#X floatatom 400 20 5 0 0 0 - - - 0;
#X obj 20 250 morvane~ 12, f 60;
#X floatatom 228 200 5 0 0 0 - - - 0;
#X floatatom 332 200 5 0 0 0 - - - 0;
#X connect 0 0 2 0;
#X connect 3 0 2 2;
#X connect 4 0 2 3;
#X connect 6 0 5 2;
#X connect 7 0 5 3;
"""
CORD_FAULTS = [("a cord through a comment", "outlet 0 to obj \"morvane~ 12\" at (20, 120)",
                "runs through text \"a comment in the way\""),
               ("a cord passing the next inlet of a narrow box", "inlet 2 passes", "its inlet 3"),
               ("another cord passing the next inlet", "inlet 3 passes", "its inlet 4")]


def self_test():
    """The checker finds every fault of FAULTY_PATCH and FAULTY_CORDS, and nothing more."""
    failures = []
    for patch, faults in ((FAULTY_PATCH, FAULTS), (FAULTY_CORDS, CORD_FAULTS)):
        path = Path(tempfile.mkdtemp(prefix="layout-")) / "faulty.pd"
        path.write_text(patch)
        _, problems = check_layout(path)
        for what, first, second in faults:
            if not any(first in p and second in p for p in problems):
                failures.append(f"not found: {what}")
            else:
                print(f"found, as it should be: {what}")
        if len(problems) != len(faults):
            failures.append(f"{len(problems)} problems found, {len(faults)} expected: {problems}")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    parser = argparse.ArgumentParser()
    parser.add_argument("patch")
    parser.add_argument("--conventions", action="store_true")
    parser.add_argument("--see-also", nargs="*", default=[])
    parser.add_argument("--screenshot")
    parser.add_argument("--pd", default="pd")
    parser.add_argument("--path", default=".")
    args = parser.parse_args()
    boxes, problems = check_layout(args.patch)
    if args.conventions:
        problems += check_conventions(args.patch, args.see_also)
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
