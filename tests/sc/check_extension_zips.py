#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The SuperCollider extension zips as a user unpacks them, and the Linux one as a quark.

Every zip found in the build tree (the Linux one, and the Windows and macOS ones where the cross
builds made them) holds one folder `morvane` with exactly the expected files: the classes and
both help files as in the source tree, the plug-in file of its platform, the quark's
description of this version, the MIT licence, the GNU GPL version 2 (which covers the plug-in
file) and a read-me that names both and says where the plug-in's source is; the Windows one also
the notice of the winpthreads its plug-in holds.

With --sclang, the Linux zip is then unpacked outside the extension folders and installed by
`Quarks.install(path)` in a fresh home, into a language configuration that has the class library
alone (no copy of the classes installed on the machine is compiled beside the quark's); a second
sclang finds the classes, and a score that it renders through a server it starts plays a Morvane
(the server finds the plug-in too; a copy of the plug-in installed in the server's own folders,
which it would load first, is hidden from it in a private mount namespace); then
`Quarks.uninstall("morvane")` takes it out.

    check_extension_zips.py --build DIR --source DIR --version V [--sclang P] [--work DIR]
"""
import argparse
import glob
import os
import re
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scsynth_score as sc  # noqa: E402
from sclang_run import (class_library, hiding, installed_copies, run_script,  # noqa: E402
                        sc_string, write_config)

EXTENSION = "source/audio/morvane~-sc/extension"
FROM_SOURCE = {  # files of the folder that are the source tree's as they are
    "morvane/Classes/Morvane.sc": f"{EXTENSION}/Classes/Morvane.sc",
    "morvane/HelpSource/Classes/Morvane.schelp": f"{EXTENSION}/HelpSource/Classes/Morvane.schelp",
    "morvane/HelpSource/Classes/MorvaneSync.schelp":
        f"{EXTENSION}/HelpSource/Classes/MorvaneSync.schelp",
    "morvane/README.md": f"{EXTENSION}/README.md",
    "morvane/COPYING": f"{EXTENSION}/COPYING",
    "morvane/LICENSE": "LICENSE",
}
PLUGINS = {"linux": "MorvaneUGens.so", "windows": "MorvaneUGens.scx", "macos": "MorvaneUGens.scx"}
# The Windows plug-in holds mingw-w64's winpthreads: its zip carries the library's notice too.
FROM_SOURCE_WINDOWS = {"morvane/winpthreads-notice.txt": "host/licences/winpthreads-notice.txt"}


def check_zip(path, source, version):
    """The problems of one zip (empty when none)."""
    problems = []
    name = os.path.basename(path)
    found = re.match(rf"morvane-supercollider-{re.escape(version)}-(linux|windows|macos)-", name)
    if not found:
        return [f"{name}: not named morvane-supercollider-{version}-PLATFORM-ARCH.zip"]
    plugin = f"morvane/plugins/{PLUGINS[found.group(1)]}"
    from_source = dict(FROM_SOURCE, **(FROM_SOURCE_WINDOWS if found.group(1) == "windows" else {}))
    with zipfile.ZipFile(path) as z:
        files = {i.filename: i for i in z.infolist() if not i.is_dir()}
        expected = set(from_source) | {plugin, "morvane/morvane.quark"}
        if set(files) != expected:
            problems.append(f"{name}: missing {sorted(expected - set(files))}, "
                            f"extra {sorted(set(files) - expected)}")
        for inside, original in from_source.items():
            if inside in files:
                with open(os.path.join(source, original), "rb") as f:
                    if z.read(inside) != f.read():
                        problems.append(f"{name}: {inside} is not the source tree's {original}")
        text = {k: z.read(k).decode(errors="replace") for k in expected if k in files
                and k != plugin}
    copying = text.get("morvane/COPYING", "")
    if "GNU GENERAL PUBLIC LICENSE" not in copying or "Version 2, June 1991" not in copying:
        problems.append(f"{name}: COPYING is not the GNU GPL, version 2")
    if "Permission is hereby granted" not in text.get("morvane/LICENSE", ""):
        problems.append(f"{name}: LICENSE is not the MIT licence")
    readme = text.get("morvane/README.md", "")
    for needed in ("COPYING", "LICENSE", "version 2 or (at your option) any later version",
                   "source/audio/morvane~-sc/", "Quarks.install", "duplicate Class found"):
        if needed not in readme:
            problems.append(f"{name}: the read-me does not say {needed!r}")
    quark = text.get("morvane/morvane.quark", "")
    for field, value in (("name", "morvane"), ("version", version),
                         ("schelp", "Classes/Morvane")):
        if not re.search(rf'\b{field}:\s*"{re.escape(value)}"', quark):
            problems.append(f"{name}: the quark's {field} is not {value!r}")
    return problems


def check_quark(zip_path, program, work):
    """Quarks.install(path) of the unzipped folder, then a render through it."""
    home = os.path.join(work, "home")
    unzipped = os.path.join(work, "Downloads")
    os.makedirs(home)
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(unzipped)
    folder = os.path.join(unzipped, "morvane")
    for path, _, files in os.walk(folder):  # zip files keep no execute bits
        for f in files:
            os.chmod(os.path.join(path, f), 0o755 if f.endswith(".so") else 0o644)
    # The class library alone; Quarks.install adds the folder to this file, as it adds it to a
    # user's own configuration, and the runs after it read it from there.
    config = write_config(os.path.join(work, "sclang_conf.yaml"), program, [])
    library = class_library(program)

    def installed(log):
        """The quarks a script listed (NAME=PATH each), but the class library's own entry in
        the configuration; None when it did not get to the list."""
        if "QUARKS LISTED" not in log:
            return None
        return [line[len("QUARK "):] for line in log.splitlines() if line.startswith("QUARK ")
                and line != f"QUARK SCClassLibrary={library}"]

    listing = ('Quarks.installed.do { |q| ("QUARK " ++ q.name ++ "=" ++ '
               'q.localPath.withoutTrailingSlash).postln };\n"QUARKS LISTED".postln;\n')
    log = run_script(program, f"(\nQuarks.install({sc_string(folder)});\n{listing}0.exit;\n)\n",
                     home, work, "install", config)
    if installed(log) != [f"morvane={folder}"]:
        return [f"Quarks.install did not install the folder (log: {work}/install.log)"]
    # A server started without -U (as Score's render starts it) loads the plug-ins of its own
    # folders before those of SC_PLUGIN_PATH, where the classes put the quark's: a copy of the
    # plug-in installed there (the Debian package's) would be the one that plays. The render
    # runs where such copies are hidden from it.
    copies = installed_copies(program)
    wrapper = []
    if copies:
        try:
            wrapper = hiding(copies, work)
        except RuntimeError as error:
            return [f"the installed {', '.join(copies)} would play in place of the quark's "
                    f"plug-in, and cannot be hidden: {error}; remove it (the Debian package: "
                    "apt remove morvane) to run this check"]
    wav = os.path.join(work, "quark.wav")
    log = run_script(program, "\n".join([
        "(",
        'var def = SynthDef(\\quark, { Out.ar(0, Morvane.ar(441, clip: 0.5, mul: 0.5)) });',
        '("CLASSES " ++ [Morvane.name, MorvaneSync.name]).postln;',
        "Score([[0, [\\d_recv, def.asBytes]], [0, Synth.basicNew(\\quark, nil, 1000).newMsg],",
        "    [0.2, [\\c_set, 0, 0]]]).recordNRT(" f'"{work}/quark.osc", "{wav}",',
        '    sampleRate: 48000, headerFormat: "wav", sampleFormat: "float",',
        "    options: ServerOptions.new.numOutputBusChannels_(1),",
        '    action: { "RENDERED".postln; 0.exit });',
        ")", ""]), home, work, "render", config, wrapper=wrapper)
    problems = []
    if "CLASSES [ Morvane, MorvaneSync ]" not in log:
        problems.append(f"the classes were not compiled from the quark (log: {work}/render.log)")
    elif "not installed" in log or "RENDERED" not in log:
        problems.append(f"the server did not find the quark's plug-in (log: {work}/render.log)")
    else:
        _, channels = sc.read_float_wav(wav)
        peak = max(abs(x) for x in channels[0])
        if peak != 0.5:
            problems.append(f"the render through the quark peaks at {peak}, not 0.5")
    # The read-me's way out: the quark's name takes it out again.
    log = run_script(program, f'(\nQuarks.uninstall("morvane");\n{listing}0.exit;\n)\n',
                     home, work, "uninstall", config)
    if installed(log) != []:
        problems.append(f"Quarks.uninstall(\"morvane\") left it installed "
                        f"(log: {work}/uninstall.log)")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--sclang")
    parser.add_argument("--work")
    args = parser.parse_args()
    zips = sorted(set(glob.glob(os.path.join(args.build, "morvane-supercollider-*.zip")) +
                      glob.glob(os.path.join(args.build, "cross", "*",
                                             "morvane-supercollider-*.zip"))))
    linux = [z for z in zips if "-linux-" in os.path.basename(z)]
    failures = [] if linux else ["the build tree has no Linux zip"]
    for z in zips:
        problems = check_zip(z, args.source, args.version)
        failures += problems
        print(f"{'ok  ' if not problems else 'FAIL'} {os.path.relpath(z, args.build)}")
    if args.sclang and linux:
        work = os.path.abspath(args.work)
        if os.path.isdir(work):
            shutil.rmtree(work)
        os.makedirs(work)
        try:
            problems = check_quark(linux[0], args.sclang, work)
        except RuntimeError as error:  # no class library beside sclang
            problems = [str(error)]
        failures += problems
        print(f"{'ok  ' if not problems else 'FAIL'} Quarks.install of the unzipped Linux folder,"
              " a render through it, Quarks.uninstall")
    elif linux:
        print("not run: Quarks.install (sclang is not installed)")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
