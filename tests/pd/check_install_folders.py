#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Linux install folders that docs/pd.md, the README and the deken package's
README.txt name against real Pd: each is a folder Pd searches by default, and a package
unpacked into a per-user one is found there.

usage: check_install_folders.py PD EXTERNAL DOCS_PD_MD README PACKAGE_README WORK_DIR

EXTERNAL is the Linux external; it is put where the deken package puts it, as
FOLDER/morvane~/morvane~.l_amd64. Pd runs in batch mode with a scratch HOME (no preferences of
the user's, so no extra path), once with an object that no folder holds, to list the folders it
tries for it (-verbose; not with [morvane~], which a copy installed on the machine, such as the
Debian package's in /usr/lib/pd/extra, would create and end the list at), and once per folder
under ~ with the external only there, which must create [morvane~] from that folder. A folder
outside ~ is only looked up in that list: a test writes nothing outside its scratch folder.
"""
import pathlib
import re
import shutil
import subprocess
import sys

NAME = "morvane~"
FILE = f"{NAME}.l_amd64"  # the Linux x86-64 file of the deken package
# An object named as ours, that no folder holds: Pd lists every folder it tries for it.
PROBE = "morvane-nowhere~"
SECONDS = 60  # for each Pd run


def fail(message):
    sys.exit(f"FAIL: {message}")


def docs_folders(text):
    """The folders of the Linux row of docs/pd.md's table of default folders."""
    rows = [line for line in text.splitlines() if line.startswith("| Linux |")]
    if len(rows) != 1:
        fail(f"docs/pd.md: {len(rows)} rows of Linux folders, 1 expected")
    return re.findall(r"`([^`]+)`", rows[0])


def readme_folders(text):
    """The folders the README's Pd paragraph names for Linux: those between "Linux" and the
    next system it names."""
    paragraph = re.search(r"^\*\*Pd\.\*\*.*?(?:\n\n|\Z)", text, re.S | re.M)
    if not paragraph:
        fail("README: no Pd paragraph (**Pd.**)")
    linux = re.search(r"Linux(.*?)(?:macOS|Windows|\Z)", paragraph.group(0), re.S)
    if not linux:
        fail("README: the Pd paragraph names no folder for Linux")
    return re.findall(r"`([^`]+)`", linux.group(1))


def package_readme_folders(text):
    """The folders the package's README.txt names for Linux in its "Install:" paragraph."""
    paragraph = re.search(r"^Install:.*?(?:\n\n|\Z)", text, re.S | re.M)
    if not paragraph:
        fail("README.txt: no Install: paragraph")
    return re.findall(r"on Linux (~?/[^\s,;)]+)", paragraph.group(0))


def run_pd(pd, home, work, label, name=NAME):
    """Pd's verbose console for a patch with [name] in it, run with HOME set to home."""
    patch = work / "patch" / "install-folders.pd"
    patch.parent.mkdir(parents=True, exist_ok=True)
    patch.write_text(f"#N canvas 0 0 200 100 12;\n#X obj 10 10 {name};\n")
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
    args = [pd, "-nogui", "-noaudio", "-nomidi", "-batch", "-stderr", "-verbose",
            "-open", str(patch), "-send", "pd quit"]
    try:
        result = subprocess.run(args, capture_output=True, text=True, timeout=SECONDS,
                                env=env, cwd=work)
    except subprocess.TimeoutExpired:
        fail(f"Pd did not exit within {SECONDS} s ({label})")
    log = result.stdout + result.stderr
    (work / f"{label}.log").write_text(log)
    if result.returncode != 0:
        fail(f"Pd exited with status {result.returncode} ({label}):\n{log}")
    return log


def main():
    pd, external, docs, readme, package_readme, work = sys.argv[1:7]
    work = pathlib.Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    named = {"docs/pd.md": docs_folders(pathlib.Path(docs).read_text()),
             "README": readme_folders(pathlib.Path(readme).read_text()),
             "README.txt": package_readme_folders(pathlib.Path(package_readme).read_text())}
    failures = []
    for where, folders in named.items():
        if not folders:
            failures.append(f"{where} names no Linux folder")
        for folder in folders:
            if not (folder.startswith("~/") or folder.startswith("/")):
                failures.append(f"{where}: {folder!r} is not a Linux folder (~/... or /...)")

    # The folders Pd tries, as -verbose lists them: each FOLDER of "tried FOLDER/PROBE/...", for
    # a file named as the deken package names ours.
    home = work / "home"
    home.mkdir()
    log = run_pd(pd, home, work, "nowhere", PROBE)
    if "couldn't create" not in log:
        fail(f"Pd created [{PROBE}], which no folder should hold:\n{log}")
    probe_file = PROBE + FILE[len(NAME):]
    tried = set(re.findall(rf"tried (\S+)/{re.escape(PROBE)}/{re.escape(probe_file)} and failed",
                           log))
    if not tried:
        fail(f"Pd's verbose console lists no folder tried for {probe_file}:\n{log}")

    def real(folder, home):
        return str(home) + folder[1:] if folder.startswith("~/") else folder

    for where, folders in named.items():
        for folder in folders:
            if real(folder, home).rstrip("/") not in tried:
                failures.append(f"{where} names {folder}, which Pd does not search by default "
                                f"(it tries: {', '.join(sorted(tried))})")
            else:
                print(f"{where}: {folder} is on Pd's default path")

    # A package unpacked into each per-user folder, alone, is created from there.
    for folder in sorted({f for folders in named.values() for f in folders if f.startswith("~/")}):
        label = re.sub(r"[^A-Za-z0-9]+", "-", folder).strip("-")
        home = work / f"home-{label}"
        target = pathlib.Path(real(folder, home))
        (target / NAME).mkdir(parents=True)
        shutil.copy(external, target / NAME / FILE)
        log = run_pd(pd, home, work, label)
        loaded = f"tried {target}/{NAME}/{FILE} and succeeded"
        if "couldn't create" in log or loaded not in log:
            failures.append(f"[{NAME}] unpacked into {folder} alone is not created from there "
                            f"({work / label}.log):\n{log}")
        else:
            print(f"created from {folder}/{NAME}/{FILE}")

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
