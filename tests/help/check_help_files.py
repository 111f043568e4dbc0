#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the help patch and the reference page against the loaded plug-in: every inlet,
outlet, help text and message of the class, as the plug-in itself reports them (through
`morvane-render --describe`), appears in both.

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
with open(help_path, encoding="utf-8") as f:
    patcher = json.load(f)["patcher"]
boxes = {b["box"]["id"]: b["box"] for b in patcher["boxes"]}
lines = [l["patchline"] for l in patcher["lines"]]
objects = [b for b in boxes.values()
           if b["maxclass"] == "newobj" and b.get("text", "").split()[0] == "morvane~"]
check(len(objects) == 1, "the help patch should hold one morvane~ object")
if objects:
    osc = objects[0]
    words = osc["text"].split()
    check(len(words) == 2 and words[1].isdigit(), "the object has no creation argument")
    check(osc["numinlets"] == len(inlets), "numinlets differs from the plug-in's inlets")
    check(osc["numoutlets"] == len(outlets), "numoutlets differs from the plug-in's outlets")
    for k in range(len(inlets)):
        sources = [boxes[l["source"][0]] for l in lines
                   if l["destination"] == [osc["id"], k]]
        check(sources, f"nothing is connected to inlet {k} ({inlets[k]})")
    for k in range(len(outlets)):
        check(any(l["source"] == [osc["id"], k] for l in lines),
              f"outlet {k} ({outlets[k]}) is not shown")
    # Floats come from number boxes, the bang from a button.
    def feeds(inlet, maxclass):
        return any(boxes[l["source"][0]]["maxclass"] == maxclass
                   for l in lines if l["destination"] == [osc["id"], inlet])
    check(feeds(0, "flonum") and feeds(2, "flonum") and feeds(3, "flonum"),
          "no number box on the Frequency, Clip and Skew inlets")
    check(feeds(4, "button"), "no bang on the Sync inlet")
    scope_fed = any(boxes[l["destination"][0]]["maxclass"] == "scope~"
                    for l in lines if l["source"] == [osc["id"], 0])
    check(scope_fed, "the audio outlet does not feed a scope~")
for l in lines:
    check(l["source"][0] in boxes and l["destination"][0] in boxes, f"dangling line {l}")
comments = [b.get("text", "") for b in boxes.values() if b["maxclass"] == "comment"]
for text in inlets + outlets:
    check(text in comments, f"the help patch has no comment \"{text}\"")
all_comments = " ".join(comments)
for message in messages:
    check(message in all_comments, f"the help patch does not mention the message \"{message}\"")

# --- The reference page ---
root = ElementTree.parse(ref_path).getroot()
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

if failures:
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)
print(f"help patch and reference page cover {len(inlets)} inlets, {len(outlets)} outlets and "
      f"the messages {', '.join(messages)}")
