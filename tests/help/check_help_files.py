#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the help patch and the reference page against the loaded plug-in: every inlet,
outlet, help text and message of the class, as the plug-in itself reports them (through
`morvane-render --describe`), appears in both.

The help patch is held to Max's help layout: the tabs basic, fm, sync and sync-out, each a
subpatcher [p NAME] shown on a tab (showontab), under a header (the name in a large bold comment,
the reference page's digest on one line under it); in every patcher each box is a Max object
this checker knows, with Max's inlets and outlets, and each cord joins two boxes of that patcher
at an outlet and an inlet they have. The sync tab syncs a morvane~ both by a button and by a
signal (a master oscillator into the Sync inlet), saying when a signal syncs in the reference
page's words. The reference page has a discussion straight after its description.

usage: check_help_files.py MORVANE_RENDER HELP_PATCH REFERENCE_PAGE
"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

render, help_path, ref_path = sys.argv[1:4]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


described = json.loads(subprocess.run([render, "--describe"], check=True, capture_output=True,
                                      text=True).stdout)
inlets, outlets = described["inlets"], described["outlets"]
# The messages a user sends; "dsp64" and "assist" are called by the host itself.
messages = [m for m in described["messages"] if m not in ("dsp64", "assist")]
check(inlets and outlets and messages, "the plug-in described no inlets, outlets or messages")

# --- The help patch ---
# Every class a box may be, as Max has it: (inlets, the type of each outlet). A newobj box is
# known by its text's first word; the counts of some depend on their arguments.
KNOWN_CLASSES = {
    "comment": lambda args: (1, []),
    "flonum": lambda args: (1, ["", "bang"]),
    "number": lambda args: (1, ["", "bang"]),
    "button": lambda args: (1, ["bang"]),
    "message": lambda args: (2, [""]),
    "scope~": lambda args: (2, []),
    "ezdac~": lambda args: (2, []),
    "loadmess": lambda args: (1, [""]),
    "cycle~": lambda args: (2, ["signal"]),
    "*~": lambda args: (2, ["signal"]),
    "edge~": lambda args: (1, ["bang", "bang"]),
    "counter": lambda args: (5, ["int", "", "", "int"]),
    # selector~ N [initial]: a control inlet and N signal inlets.
    "selector~": lambda args: (int(args[0]) + 1, ["signal"]),
    described["class"]: lambda args: (len(inlets), ["signal"] * len(outlets)),
}
# The tabs, each a subpatcher [p NAME] shown on a tab, and what each must show.
TABS = ("basic", "fm", "sync", "sync-out")
with open(help_path, encoding="utf-8") as f:
    help_root = json.load(f)["patcher"]
# The reference page's words for the Sync inlet's rule, which the sync tab must use.
SYNC_RULE = "every sample at or above 1"
ref_root = ElementTree.parse(ref_path).getroot()
ref_digest = (ref_root.findtext("digest") or "").strip()


def class_of(box):
    return box.get("text", "").split()[0] if box["maxclass"] == "newobj" else box["maxclass"]


def check_patcher(patcher, where):
    """Every box a known class with its inlets and outlets; every cord between two boxes of this
    patcher, from an outlet the source has to an inlet the destination has."""
    boxes = {}
    for entry in patcher.get("boxes", []):
        box = entry["box"]
        check(box["id"] not in boxes, f"{where}: two boxes with the id {box['id']}")
        boxes[box["id"]] = box
        name, args = class_of(box), box.get("text", "").split()[1:]
        if name == "p":
            inner = box.get("patcher", {}).get("boxes", [])
            count = lambda kind: sum(1 for b in inner if b["box"]["maxclass"] == kind)
            expected = (count("inlet"), [""] * count("outlet"))
        elif name in KNOWN_CLASSES:
            expected = KNOWN_CLASSES[name](args)
        else:
            check(False, f"{where}: box {box['id']} is a {name!r}, not a Max object this "
                  f"checker knows")
            continue
        got = (box.get("numinlets"), box.get("outlettype", []))
        check(box.get("numinlets") == expected[0] and box.get("numoutlets") == len(expected[1])
              and (name == "p" or got[1] == expected[1]),
              f"{where}: box {box['id']} ({box.get('text', name)}) has {got[0]} inlets and "
              f"outlets {got[1]}, not Max's {expected[0]} and {expected[1]}")
    lines = [l["patchline"] for l in patcher.get("lines", [])]
    for l in lines:
        (source, outlet), (destination, inlet) = l["source"], l["destination"]
        if source not in boxes or destination not in boxes:
            check(False, f"{where}: dangling line {l}")
            continue
        check(0 <= outlet < boxes[source].get("numoutlets", 0),
              f"{where}: a line leaves outlet {outlet} of {source}, which has "
              f"{boxes[source].get('numoutlets', 0)}")
        check(0 <= inlet < boxes[destination].get("numinlets", 0),
              f"{where}: a line reaches inlet {inlet} of {destination}, which has "
              f"{boxes[destination].get('numinlets', 0)}")
    return boxes, lines


def check_header(boxes, where):
    """Max's help header: the name in a large bold comment at the top, the reference page's
    digest on one line under it."""
    ordered = sorted(boxes.values(), key=lambda b: (b["patching_rect"][1], b["patching_rect"][0]))
    title = ordered[0] if ordered else {}
    check(title.get("maxclass") == "comment" and title.get("text") == described["class"]
          and title.get("fontface") in (1, 3) and title.get("fontsize", 0) >= 20,
          f"{where}: the top box is not the object's name in a large bold comment")
    digest = ordered[1] if len(ordered) > 1 else {}
    check(digest.get("maxclass") == "comment" and digest.get("text") == ref_digest
          and "\n" not in digest.get("text", ""),
          f"{where}: the reference page's digest {ref_digest!r} is not on one line under the "
          f"name")


root_boxes, _ = check_patcher(help_root, "the help patch")
check_header(root_boxes, "the help patch")
check(help_root.get("showrootpatcherontab") == 0,
      "the help patch shows its root patcher on a tab of its own")
tabs = {b["text"].split(maxsplit=1)[1]: b["patcher"] for b in root_boxes.values()
        if class_of(b) == "p" and "patcher" in b and len(b["text"].split()) > 1}
check(sorted(tabs) == sorted(TABS), f"the help patch's tabs are {sorted(tabs)}, not {list(TABS)}")
# Per tab: its boxes and lines, and the morvane~ boxes in it.
tab_boxes, tab_lines, objects = {}, {}, []
for name, patcher in tabs.items():
    check(patcher.get("showontab") == 1, f"the tab [p {name}] is not shown on a tab (showontab)")
    tab_boxes[name], tab_lines[name] = check_patcher(patcher, f"[p {name}]")
    check_header(tab_boxes[name], f"[p {name}]")
    objects += [(name, b) for b in tab_boxes[name].values() if class_of(b) == described["class"]]
check(sum(1 for name, _ in objects if name == "basic") == 1,
      "the basic tab should hold one morvane~ object")


def sources(tab, osc, inlet):
    """The (box, outlet) pairs whose lines reach the inlet of the object osc in a tab."""
    return [(tab_boxes[tab][l["source"][0]], l["source"][1]) for l in tab_lines[tab]
            if l["destination"] == [osc["id"], inlet] and l["source"][0] in tab_boxes[tab]]


def is_signal(box, outlet):
    name = class_of(box)
    kinds = KNOWN_CLASSES[name](box.get("text", "").split()[1:])[1] if name in KNOWN_CLASSES else []
    return outlet < len(kinds) and kinds[outlet] == "signal"


for tab, osc in objects:
    words = osc["text"].split()
    check(len(words) == 2 and words[1].isdigit(),
          f"[p {tab}]: the object {osc['id']} has no creation argument")
for k in range(len(inlets)):
    check(any(sources(tab, osc, k) for tab, osc in objects),
          f"nothing is connected to inlet {k} ({inlets[k]})")
for k in range(len(outlets)):
    check(any(l["source"] == [osc["id"], k] for tab, osc in objects for l in tab_lines[tab]),
          f"outlet {k} ({outlets[k]}) is not shown")


# Floats come from number boxes, the bang from a button, the signal sync from a master.
def feeds(inlet, maxclass, only_tab=None):
    return any(box["maxclass"] == maxclass for tab, osc in objects if only_tab in (None, tab)
               for box, _ in sources(tab, osc, inlet))


check(feeds(0, "flonum", "basic") and feeds(2, "flonum", "basic")
      and feeds(3, "flonum", "basic"), "no number box on the Frequency, Clip and Skew inlets")
check(feeds(4, "button", "sync"), "no bang on the Sync inlet in the sync tab")
check(any(is_signal(box, outlet) for tab, osc in objects if tab == "sync"
          for box, outlet in sources(tab, osc, 4)),
      "the sync tab has no signal (a master oscillator) into the Sync inlet of a morvane~")
check(any(is_signal(box, outlet) for tab, osc in objects if tab == "fm"
          for box, outlet in sources(tab, osc, 1)), "the fm tab has no signal into the FM inlet")
check(any(l["source"] == [osc["id"], 1] for tab, osc in objects if tab == "sync-out"
          for l in tab_lines[tab]), "the sync-out tab does not show the sync outlet")
scope_fed = any(tab_boxes[tab][l["destination"][0]]["maxclass"] == "scope~"
                for tab, osc in objects for l in tab_lines[tab]
                if l["source"] == [osc["id"], 0] and l["destination"][0] in tab_boxes[tab])
check(scope_fed, "the audio outlet does not feed a scope~")
comments = [b.get("text", "") for boxes in [root_boxes] + list(tab_boxes.values())
            for b in boxes.values() if b["maxclass"] == "comment"]
for text in inlets + outlets:
    check(text in comments, f"the help patch has no comment \"{text}\"")
all_comments = " ".join(comments)
for message in messages:
    check(message in all_comments, f"the help patch does not mention the message \"{message}\"")
check(any(SYNC_RULE in b.get("text", "") for b in tab_boxes.get("sync", {}).values()
          if b["maxclass"] == "comment"),
      f"the sync tab does not say when a signal syncs (\"{SYNC_RULE}\", the reference page's "
      f"words)")

# --- The reference page ---
root = ref_root
check(root.tag == "c74object" and root.get("name") == described["class"],
      "the reference page is not for morvane~")
check((root.findtext("digest") or "").strip(), "the reference page has no digest")
check((root.findtext("description") or "").strip(), "the reference page has no description")
ref_inlets = {int(i.get("id")): (i.findtext("digest") or "").strip()
              for i in root.iter("inlet")}
ref_outlets = {int(o.get("id")): (o.findtext("digest") or "").strip()
               for o in root.iter("outlet")}
check(ref_inlets == dict(enumerate(inlets)), f"reference inlets {ref_inlets} != {inlets}")
check(ref_outlets == dict(enumerate(outlets)), f"reference outlets {ref_outlets} != {outlets}")
ref_methods = {m.get("name") for m in root.iter("method")}
for message in messages + ["signal"]:
    check(message in ref_methods, f"the reference page does not document \"{message}\"")
check(root.find("objarglist/objarg") is not None, "the reference page has no argument")
# The discussion: prose on how the object behaves, where Max's format has it (straight after the
# description, in the page's root).
children = [child.tag for child in root]
discussion = root.find("discussion")
check(children.count("discussion") == 1 and "description" in children
      and children.index("discussion") == children.index("description") + 1,
      f"the reference page has no discussion straight after its description ({children})")
prose = " ".join("".join(discussion.itertext()).split()) if discussion is not None else ""
for subject in ("cosine", "Clip", "Skew", "FM", "sync", "Sync out"):
    check(subject in prose, f"the reference page's discussion does not speak of {subject}")
sync_inlet = next((i for i in root.iter("inlet") if i.get("id") == str(len(inlets) - 1)), None)
check(sync_inlet is not None and SYNC_RULE in (sync_inlet.findtext("description") or ""),
      f"the reference page's Sync inlet does not say \"{SYNC_RULE}\"")

if failures:
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print(f"help patch and reference page cover {len(inlets)} inlets, {len(outlets)} outlets and "
      f"the messages {', '.join(messages)}")
