#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The classes Morvane and MorvaneSync as sclang builds them: which unit input each keyword
reaches, and the methods' defaults against the documentation.

One sclang run builds SynthDefs through the classes and writes them to files, and posts each
method's argument names and default values. The SynthDef files are read back here (the binary
format, version 2) and each output of the graph is followed back to the unit: its class, its
rate and what feeds each of its inputs, through MulAdd or * and + for mul and add.

- inputs: every keyword of Morvane.ar/.kr and MorvaneSync.ar/.kr given a control of its own
  name, by keyword in a shuffled order and by position, must reach the input of KEYWORD_INPUTS
  (mul and add the scaling after the unit), so that two keywords swapped, one left out or one
  in another slot fail.
- defaults: each method's argument names and default values must be those the documentation
  gives (docs/supercollider.md's signatures, the read-mes' argument lists and the help files'
  argument sections), and a unit built with no arguments must get those values as its inputs.

    test_class_interface.py --sclang P --extension DIR --source DIR --work DIR inputs|defaults
"""
import argparse
import os
import re
import shutil
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sclang_run import sc_string, write_synthdefs  # noqa: E402

# The unit's inputs in order; mul and add are not inputs of the unit but the scaling after it.
KEYWORD_INPUTS = {"freq": 0, "fm": 1, "clip": 2, "skew": 3, "sync": 4, "minSweep": 5}
SCALING = ["mul", "add"]
# (class, method, the unit's rate in a SynthDef, the keywords it takes)
METHODS = [
    ("Morvane", "ar", 2, list(KEYWORD_INPUTS) + SCALING),
    ("Morvane", "kr", 1, list(KEYWORD_INPUTS) + SCALING),
    ("MorvaneSync", "ar", 2, list(KEYWORD_INPUTS)),
    ("MorvaneSync", "kr", 1, list(KEYWORD_INPUTS)),
]
OUTPUTS = {"Morvane": 1, "MorvaneSync": 2}
# A keyword order unlike the documented one, for the calls by keyword.
SHUFFLED = ["add", "sync", "skew", "minSweep", "freq", "mul", "clip", "fm"]


# --- The SynthDef file ---

def read_synthdefs(data):
    """The definitions of a SynthDef file (version 1 or 2) as dicts: name, constants, params
    ({parameter index: name}), ugens [(class, rate, inputs, output count, special)] where an
    input is ("const", value) or (ugen index, output)."""
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from(fmt, data, at)
        at += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]

    def pstring():
        nonlocal at
        length = data[at]
        at += 1 + length
        return data[at - length:at].decode()

    if data[:4] != b"SCgf":
        raise ValueError("not a SynthDef file")
    at = 4
    version = take(">i")
    wide = ">i" if version >= 2 else ">h"
    defs = []
    for _ in range(take(">h")):
        name = pstring()
        constants = [take(">f") for _ in range(take(wide))]
        for _ in range(take(wide)):
            take(">f")
        params = {}
        for _ in range(take(wide)):
            param = pstring()
            params[take(wide)] = param
        ugens = []
        for _ in range(take(wide)):
            cls = pstring()
            rate = take(">b")
            n_in, n_out, special = take(">" + wide[1] * 2 + "h")
            inputs = []
            for _ in range(n_in):
                ugen, output = take(">" + wide[1] * 2)
                inputs.append(("const", constants[output]) if ugen == -1 else (ugen, output))
            for _ in range(n_out):
                take(">b")
            ugens.append((cls, rate, inputs, n_out, special))
        for _ in range(take(">h")):  # variants: a name and a value per parameter
            pstring()
            for _ in range(len(params)):
                take(">f")
        defs.append({"name": name, "constants": constants, "params": params, "ugens": ugens})
    return defs


CONTROLS = {"Control", "AudioControl", "TrigControl", "LagControl"}
BINARY_TIMES, BINARY_PLUS = 2, 0  # BinaryOpUGen's special index for * and +


def expression(synthdef, source):
    """What feeds an input, as a comparable tree: ("const", v), ("control", name), (class, rate,
    (inputs...), output) for a unit, ("madd", x, mul, add) for scaling."""
    if source[0] == "const":
        return ("const", float(source[1]))
    cls, rate, inputs, _, special = synthdef["ugens"][source[0]]
    if cls in CONTROLS:
        return ("control", synthdef["params"].get(special + source[1], "?"))
    parts = [expression(synthdef, s) for s in inputs]
    if cls == "MulAdd":
        return madd(*parts)
    if cls == "BinaryOpUGen" and special == BINARY_TIMES:
        return madd(parts[0], parts[1], ("const", 0.0))
    if cls == "BinaryOpUGen" and special == BINARY_PLUS:
        return madd(parts[0], ("const", 1.0), parts[1])
    return (cls, rate, tuple(parts), source[1])


def madd(x, mul, add):
    """x * mul + add, written as SuperCollider simplifies it (nothing where mul is 1 and add 0),
    and a product then a sum as one scaling."""
    if mul == ("const", 1.0) and add == ("const", 0.0):
        return x
    if x[0] == "madd" and x[3] == ("const", 0.0) and mul == ("const", 1.0):
        return ("madd", x[1], x[2], add)
    return ("madd", x, mul, add)


def graph_outputs(synthdef):
    """What the graph's one Out writes, channel by channel."""
    outs = [u for u in synthdef["ugens"] if u[0] == "Out"]
    if len(outs) != 1:
        raise ValueError(f"{len(outs)} Out UGens in {synthdef['name']}")
    return [expression(synthdef, s) for s in outs[0][2][1:]]


def expected_outputs(cls, rate, given):
    """The graph's outputs for a unit of cls at rate whose keywords are given ({keyword: tree})."""
    inputs = [None] * len(KEYWORD_INPUTS)
    for keyword, index in KEYWORD_INPUTS.items():
        inputs[index] = given[keyword]
    unit = tuple(inputs)
    if cls == "Morvane":
        return [madd((cls, rate, unit, 0), given["mul"], given["add"])]
    return [(cls, rate, unit, k) for k in range(OUTPUTS[cls])]


def describe(tree):
    if tree[0] == "const":
        return f"{tree[1]:g}"
    if tree[0] == "control":
        return f"\\{tree[1]}"
    if tree[0] == "madd":
        return f"({describe(tree[1])} * {describe(tree[2])} + {describe(tree[3])})"
    rate = {0: "ir", 1: "kr", 2: "ar"}.get(tree[1], tree[1])
    return (f"{tree[0]}.{rate}(" + ", ".join(describe(x) for x in tree[2]) + f")[{tree[3]}]")


# --- The documentation ---

# Where the documentation gives the methods' arguments, and which methods each place gives.
DOCUMENTED = [
    ("docs/supercollider.md", [(c, m) for c, m, _, _ in METHODS]),
    ("README.md", [("Morvane", "ar")]),
    ("source/audio/morvane~-sc/extension/README.md",
     [("Morvane", "ar"), ("Morvane", "kr"), ("MorvaneSync", "ar")]),
    ("source/audio/morvane~-sc/extension/HelpSource/Classes/Morvane.schelp",
     [("Morvane", "ar"), ("Morvane", "kr")]),
    ("source/audio/morvane~-sc/extension/HelpSource/Classes/MorvaneSync.schelp",
     [("MorvaneSync", "ar"), ("MorvaneSync", "kr")]),
]


def signatures(where, text):
    """{(class, method): [(keyword, default or None)]} as the file gives them: a signature in
    code ("Morvane.ar(freq: 440, ...)" with defaults, "Morvane.ar(freq, fm, ...)" names only,
    and "Morvane.kr(...)" for the same as the .ar before it), or a help file's argument
    sections under "method::ar, kr"."""
    found = {}
    if where.endswith(".schelp"):
        cls = re.search(r"^class::\s*(\w+)", text, re.M).group(1)
        for methods, body in re.findall(r"^method::\s*(.*?)\n(.*?)(?=^returns::|^method::|\Z)",
                                        text, re.M | re.S):
            names = re.findall(r"^argument::\s*(\w+)", body, re.M)
            for method in methods.split(","):
                found[(cls, method.strip())] = [(n, None) for n in names]
        return found
    for cls, method, args in re.findall(r"\b(Morvane|MorvaneSync)\.(ar|kr)\(([^()]*)\)", text):
        if args.strip() == "...":
            if (cls, "ar") in found:
                found[(cls, method)] = found[(cls, "ar")]
            continue
        pairs = []
        for arg in args.split(","):
            keyword, _, value = arg.partition(":")
            pairs.append((keyword.strip(), float(value) if value.strip() else None))
        if all(re.fullmatch(r"[A-Za-z]\w*", k) for k, _ in pairs):  # not an example's call
            found.setdefault((cls, method), pairs)
    return found


# --- sclang's part ---

def control(keyword):
    """A control of the keyword's name: minSweep must be fixed when the synth starts."""
    return f"\\{keyword}.ir(16)" if keyword == "minSweep" else f"\\{keyword}.kr(0.5)"


def call(cls, method, keywords, style):
    if style == "keywords":
        order = [k for k in SHUFFLED if k in keywords]
        return f"{cls}.{method}(" + ", ".join(f"{k}: {control(k)}" for k in order) + ")"
    if style == "positions":
        return f"{cls}.{method}(" + ", ".join(control(k) for k in keywords) + ")"
    return f"{cls}.{method}"


def cases(group):
    """(SynthDef name, class, method, rate, keywords, the call in SuperCollider)."""
    styles = ["keywords", "positions"] if group == "inputs" else ["none"]
    out = []
    for cls, method, rate, keywords in METHODS:
        for style in styles:
            out.append((f"{cls}_{method}_{style}", cls, method, rate, keywords,
                        call(cls, method, keywords, style)))
    return out


def sclang_script(group, defs, done):
    lines = ["(", f"var dir = {sc_string(defs)};"]
    for name, cls, method, rate, _, code in cases(group):
        out = "Out.ar" if rate == 2 else "Out.kr"
        lines += [
            "try {",
            f"    SynthDef(\\{name}, {{ {out}(0, {code}) }}).writeDefFile(dir);",
            f"    \"DEF {name} written\".postln;",
            f"}} {{ |e| (\"DEF {name} ERROR \" ++ e.errorString).postln }};",
        ]
    if group == "defaults":
        for cls, method, _, _ in METHODS:
            lines.append(
                f"{cls}.class.findMethod(\\{method}) !? {{ |m| (\"ARGS {cls} {method} \" ++"
                " [m.argNames.drop(1), m.prototypeFrame.drop(1)].flop.collect { |p|"
                " p[0] ++ \"=\" ++ p[1].asCompileString }.join(\" \")).postln };")
    lines += [f"{sc_string(done)}.postln;", "0.exit;", ")"]
    return "\n".join(lines) + "\n"


def run_sclang(args, group):
    """Runs sclang; returns its log and the folder of the SynthDef files."""
    return write_synthdefs(args.sclang, args.extension, args.work,
                           lambda defs, done: sclang_script(group, defs, done))


def read_def(defs, name, log):
    """The graph's outputs of SynthDef name, or the reason there are none."""
    error = re.search(rf"^DEF {name} ERROR (.*)$", log, re.M)
    if error:
        return None, f"sclang could not build it: {error.group(1)}"
    path = os.path.join(defs, f"{name}.scsyndef")
    if not os.path.isfile(path):
        return None, "no SynthDef file"
    with open(path, "rb") as f:
        synthdef = read_synthdefs(f.read())[0]
    return graph_outputs(synthdef), ""


def compare(got, expected):
    if got == expected:
        return ""
    return ("the graph writes " + ", ".join(describe(t) for t in got) + "; expected "
            + ", ".join(describe(t) for t in expected))


def graph_problem(defs, name, log, cls, rate, given):
    """What is wrong with SynthDef name's graph for a unit of cls at rate given these inputs
    (mul 1 and add 0 where not given), or ""."""
    got, problem = read_def(defs, name, log)
    if problem:
        return problem
    given = {"mul": ("const", 1.0), "add": ("const", 0.0), **given}
    return compare(got, expected_outputs(cls, rate, given))


def check_inputs(log, defs):
    failures = []
    for name, cls, method, rate, keywords, code in cases("inputs"):
        problem = graph_problem(defs, name, log, cls, rate,
                                {k: ("control", k) for k in keywords})
        print(f"{'ok  ' if not problem else 'FAIL'} {code}")
        if problem:
            failures.append(f"{code}: {problem}")
    return failures


def check_defaults(log, defs, source):
    failures = []
    actual = {}
    for cls, method, rest in re.findall(r"^ARGS (\w+) (\w+) ?(.*)$", log, re.M):
        pairs = [p.split("=", 1) for p in rest.split(" ") if p]
        actual[(cls, method)] = [(k, float(v) if re.fullmatch(r"-?[\d.e+-]+", v) else v)
                                 for k, v in pairs]
    defaults = {}
    for where, methods in DOCUMENTED:
        with open(os.path.join(source, where)) as f:
            found = signatures(where, f.read())
        for key in methods:
            cls, method = key
            documented, have = found.get(key), actual.get(key)
            problem = ""
            if have is None:
                problem = "sclang gave no arguments"
            elif documented is None:
                problem = "not found there"
            elif [k for k, _ in documented] != [k for k, _ in have]:
                problem = (f"arguments ({', '.join(k for k, _ in have)}) where it says "
                           f"({', '.join(k for k, _ in documented)})")
            else:
                wrong = [f"{k} {v!r}, documented {d!r}" for (k, v), (_, d) in
                         zip(have, documented) if d is not None and v != d]
                if wrong:
                    problem = "defaults " + "; ".join(wrong)
            if documented and all(d is not None for _, d in documented):
                defaults.setdefault(key, dict(documented))
            print(f"{'ok  ' if not problem else 'FAIL'} {cls}.{method} as {where} gives it")
            if problem:
                failures.append(f"{cls}.{method} against {where}: {problem}")
    # The unit built with no arguments gets the documented defaults.
    for cls, method, rate, keywords in METHODS:
        documented = defaults.get((cls, method))
        if documented is None:
            problem = "no documented defaults"
        else:
            problem = graph_problem(defs, f"{cls}_{method}_none", log, cls, rate,
                                    {k: ("const", float(v)) for k, v in documented.items()})
        print(f"{'ok  ' if not problem else 'FAIL'} {cls}.{method} with no arguments")
        if problem:
            failures.append(f"{cls}.{method} with no arguments: {problem}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sclang", required=True)
    parser.add_argument("--extension", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("group", choices=["inputs", "defaults"])
    args = parser.parse_args()
    args.work = os.path.abspath(args.work)
    if os.path.isdir(args.work):
        shutil.rmtree(args.work)
    os.makedirs(args.work)
    try:
        log, defs = run_sclang(args, args.group)
    except RuntimeError as error:
        print("FAIL:", error)
        return 1
    if args.group == "inputs":
        failures = check_inputs(log, defs)
    else:
        failures = check_defaults(log, defs, args.source)
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
