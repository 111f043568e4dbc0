#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs every command of the README and of the pages of docs/ it links to, in the order
written, so that none can drift; checks that every page of docs/ is linked and every local link
leads to a file.

usage: check_readme.py README SOURCE_DIR BUILD_DIR SCRATCH_DIR [--release] [--sanitized]

Each line of each ```sh block is one command:
- the morvane-render examples run in SCRATCH_DIR with R set to this build's morvane-render,
  each must exit 0, and every file one names with -o must exist afterwards (an example that
  reads a file another writes must come after it);
- the Pd commands run with this build's external; the one that opens a window runs only where
  there is a display;
- the Windows cross-build commands run into SCRATCH_DIR (release build only: they rebuild the
  project for Windows);
- `cmake --install` installs this build's engine into SCRATCH_DIR;
- tools/playground serves this build's page on a free port, and the page and the engine must
  come back (release build only);
- tools/build-all runs as written (release build only: it builds build/release), and so do the
  release build's benchmark and error table (build/release/bin/...);
- the Pd comparison (benchmarks/pd_compare.py) runs with this build's external and the
  SuperCollider comparison (benchmarks/sc_compare.py) with this build's plug-in (release build
  only: a speed comparison of anything else measures nothing), and the browser build's
  benchmark (node benchmarks/...) with this build's module;
- tools/test-all and the workflow presets it runs are checked to exist: tools/test-all is the
  command CI runs, so a test cannot run it inside itself.
Then (release build) every test docs/testing.md names in its list of tests is found by
`ctest -R`.
A command that cannot run here says why on one line ("skipped: ...").
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

readme, source, build, scratch = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
release = "--release" in sys.argv[5:]
sanitized = "--sanitized" in sys.argv[5:]
scratch.mkdir(parents=True, exist_ok=True)
for entry in scratch.iterdir():  # a fresh start, but for the cross build's own tree
    if entry.name != "win64":
        shutil.rmtree(entry) if entry.is_dir() else entry.unlink()
# The README, then every page of docs/ it links to, in the order it links them: one text, so
# that a command may read what an earlier one wrote.
pages = [readme]
for link in re.findall(r"\]\((docs/[a-z0-9-]+\.md)(?:#[^)]*)?\)", readme.read_text()):
    page = (readme.parent / link).resolve()
    if page not in pages:
        pages.append(page)
text = "\n".join(page.read_text() for page in pages)
failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


def skipped(command, why):
    print(f"skipped: {command}: {why}")


def run(command, cwd, env=None, timeout=900):
    print("$ " + command, flush=True)
    result = subprocess.run(["bash", "-c", command], cwd=cwd, env=env, capture_output=True,
                            text=True, timeout=timeout)
    if result.returncode != 0:
        fail(f"`{command}` exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def strip_comment(line):
    return re.sub(r"\s+#\s.*$", "", line).strip()


blocks = re.findall(r"```sh\n(.*?)```", text, re.S)
if not blocks:
    fail("the README has no sh blocks")

# Every page of docs/ is linked from the README, and every local link of every page leads to a
# file that exists.
for page in sorted((readme.parent / "docs").glob("*.md")):
    if page.resolve() not in pages:
        fail(f"docs/{page.name} is not linked from the README")
for page in pages:
    prose = re.sub(r"```.*?```", "", page.read_text(), flags=re.S)
    prose = re.sub(r"`[^`\n]*`", "", prose)  # code spans hold names, not links
    for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", prose):
        if re.match(r"[a-z]+:", target):
            continue
        if not (page.parent / target).exists():
            fail(f"{page.name} links to {target}, which does not exist")
print(f"pages: {', '.join(str(p.relative_to(readme.parent)) for p in pages)}")
render = build / "bin" / "morvane-render"
env = dict(os.environ, R=str(render))
workflows = subprocess.run(["cmake", "--workflow", "--list-presets"], cwd=source,
                           capture_output=True, text=True).stdout

for block in blocks:
    for raw in block.splitlines():
        command = strip_comment(raw)
        if not command:
            continue
        words = shlex.split(command)
        if re.match(r"^R=\S+$", command):
            print(f"$ {command}  (R is this build's morvane-render: {render})")
        elif words[0] == "$R":
            run(command, scratch, env)
            for k, word in enumerate(words[:-1]):
                if word in ("-o", "--output") and words[k + 1] != "-" and \
                        not (scratch / words[k + 1]).exists():
                    fail(f"`{command}` did not write {words[k + 1]}")
        elif words[0] == "tools/test-all":
            ok = os.access(source / "tools/test-all", os.X_OK)
            print(f"checked: {command}: the command CI runs (.ci/run calls it); "
                  f"{'present and executable' if ok else 'MISSING'}")
            if not ok:
                fail("tools/test-all is missing")
        elif words[:3] == ["cmake", "--workflow", "--preset"]:
            if f'"{words[3]}"' not in workflows:
                fail(f"no workflow preset {words[3]}")
            else:
                print(f"checked: {command}: a workflow preset that tools/test-all runs")
        elif words[0] == "tools/playground":
            # Serves this build's page on a free port: the page and the engine must come back.
            site = build / "web"
            if not (site / "morvane-worklet" / "morvane.wasm").exists():
                skipped(command, "this build has no browser build (the release build's test runs it)")
                continue
            print("$ " + command + "  (on a free port, this build's page)", flush=True)
            python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
            server = subprocess.Popen([python, str(source / "tools/web/serve.py"), str(site),
                                       "--port", "0"], stdout=subprocess.PIPE, text=True)
            try:
                address = re.search(r"http://\S+", server.stdout.readline())
                if address is None:
                    fail(f"`{command}` printed no address")
                    continue
                import urllib.request
                for path, start in (("", b"<!doctype html>"), ("morvane-worklet/morvane.wasm", b"\0asm")):
                    with urllib.request.urlopen(address.group(0) + path, timeout=10) as reply:
                        if not reply.read().startswith(start):
                            fail(f"`{command}` served something else at /{path}")
                print(f"checked: {command}: {address.group(0)} serves the page and the engine")
            finally:
                server.terminate()
                server.wait()
        elif words[0] == "tools/build-all":
            if release:
                run(command, source, timeout=1800)
            else:
                skipped(command, "it builds build/release; the release build's test runs it")
        elif words[0] == "pd":
            pd = shutil.which("pd")
            if sanitized:
                skipped(command, "the external is built with a sanitizer Pd cannot load")
                continue
            if pd is None:
                skipped(command, "Pd (puredata-core) is not installed")
                continue
            pd_command = command.replace("build/release/pd", str(build / "pd"))
            if "-nogui" not in words and not os.environ.get("DISPLAY"):
                skipped(command, "opens the help patch in a window: needs a display")
                continue
            result = run(pd_command, source, timeout=60)
            if "couldn't create" in result.stdout + result.stderr:
                fail(f"`{command}`: Pd could not create an object:\n{result.stderr}")
        elif words[:2] == ["cmake", "-S"] or words[:2] == ["cmake", "--build"]:
            if not release:
                skipped(command, "a cross build of the whole project; the release build's test runs it")
                continue
            toolchain = next((w for w in words if w.startswith("cmake/toolchains/")), None)
            if shutil.which("x86_64-w64-mingw32-g++-posix") is None and \
                    shutil.which("x86_64-w64-mingw32-g++") is None:
                skipped(command, "the mingw-w64 toolchain is not installed")
                continue
            run(command.replace("build/win64", str(scratch / "win64")), source, timeout=1800)
            if words[1] == "--build" and not (scratch / "win64/externals/morvane~.mxe64").exists():
                fail("the Windows build wrote no morvane~.mxe64")
        elif words[:2] == ["cmake", "--install"]:
            # Installs this build's engine into a scratch prefix in place of the one written.
            prefix = words[words.index("--prefix") + 1]
            target = scratch / "install-prefix"
            run(command.replace("build/release", str(build)).replace(prefix, str(target)), source)
            if not (target / "lib/cmake/morvane/morvaneConfig.cmake").exists():
                fail(f"`{command}` installed no CMake package")
        elif words[0].startswith("build/release/bin/"):
            # The benchmark and the error table: they run as written, without a check of what
            # they measure (speed is not a test's business).
            if not release:
                skipped(command, "a program of the release build; the release build's test runs it")
                continue
            run(command.replace("build/release", str(build)), source, timeout=900)
        elif words[0] == "node" and len(words) > 1 and words[1].startswith("benchmarks/"):
            # The browser build's benchmark: runs as written on this build's module.
            if not (build / "web" / "morvane-worklet" / "morvane.wasm").exists():
                skipped(command, "this build has no browser build (the release build's test runs it)")
                continue
            run(command.replace("build/release", str(build)), source, timeout=300)
        elif words[0] == "benchmarks/pd_compare.py":
            if sanitized:
                skipped(command, "the external is built with a sanitizer Pd cannot load")
                continue
            if not release:
                # A speed comparison: what it measures means something only when optimised.
                skipped(command, "a speed comparison of the release build; the release build's test runs it")
                continue
            if shutil.which("pd") is None:
                skipped(command, "Pd (puredata-core) is not installed")
                continue
            python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else "python3"
            run(python + " " + command.replace("build/release/pd", str(build / "pd")), source,
                timeout=900)
        elif words[0] == "benchmarks/sc_compare.py":
            if sanitized:
                skipped(command, "the plug-in is built with a sanitizer scsynth cannot load")
                continue
            if not release:
                # A speed comparison: what it measures means something only when optimised.
                skipped(command, "a speed comparison of the release build; the release build's test runs it")
                continue
            if shutil.which("scsynth") is None:
                skipped(command, "scsynth (supercollider-server) is not installed")
                continue
            if not (build / "sc" / "morvane" / "plugins" / "MorvaneUGens.so").exists():
                skipped(command, "this build has no SuperCollider plug-in (supercollider-dev)")
                continue
            run("python3 " + command.replace("build/release/sc", str(build / "sc")), source,
                timeout=900)
        else:
            fail(f"no rule for the README command `{command}`: add one to {sys.argv[0]}")

# Every test the test page names at the head of a list item is one that `ctest -R` finds.
section = (readme.parent / "docs" / "testing.md").read_text()
heads = set(re.findall(r"^- `([a-z][a-z0-9_\-]*)`", section, re.M))
listed_with = set(re.findall(r"`([a-z][a-z0-9_\-]*_[a-z0-9_\-]*)`(?=:|,| \(|\))", section))
names = sorted(heads | listed_with)
if not release:
    names = []
    print("skipped: the test names: the release build, which has every test, checks them")
for name in names:
    listed = subprocess.run(["ctest", "--test-dir", str(build), "-N", "-R", name],
                            capture_output=True, text=True).stdout
    found = re.search(r"Total Tests: (\d+)", listed)
    if found is None or int(found.group(1)) == 0:
        fail(f"the README names the test `{name}`, which `ctest -R {name}` does not find")
    else:
        print(f"ctest -R {name}: {found.group(1)} tests")

if failures:
    sys.exit(f"{len(failures)} README command(s) or name(s) failed")
print("every README command ran or was checked")
