# SPDX-License-Identifier: MIT
"""Running sclang headless for the tests: its environment, SuperCollider string literals, and a
bounded run of one script whose log is kept whatever happens."""
import os
import shutil
import subprocess


def sc_string(text):
    """text as a SuperCollider string literal."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def environment(home, **more):
    """The environment for sclang with home as HOME, without a display (Qt offscreen; the help
    browser's engine refuses to start as root without the second setting)."""
    return dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen",
                QTWEBENGINE_DISABLE_SANDBOX="1", **more)


def run_script(program, script_text, home, work, name, timeout=120):
    """Writes script_text to work/NAME.scd and runs it in sclang, in a session of its own that is
    stopped after timeout seconds. Returns the log, which is also kept as work/NAME.log; a run
    that did not end says so at the log's end."""
    script = os.path.join(work, f"{name}.scd")
    with open(script, "w") as f:
        f.write(script_text)
    try:
        result = subprocess.run([program, script], env=environment(home), cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout, start_new_session=True)
        log = result.stdout.decode(errors="replace")
    except subprocess.TimeoutExpired as expired:
        log = (expired.stdout or b"").decode(errors="replace")
        log += f"\n(sclang did not exit within {timeout} s)\n"
    with open(os.path.join(work, f"{name}.log"), "w") as f:
        f.write(log)
    return log


def write_synthdefs(program, extension, work, script_of, done="ALL SYNTHDEFS WRITTEN"):
    """Installs the extension folder into a fresh home under work and runs in sclang the script
    that script_of(defs, done) writes, which writes its SynthDefs into the folder defs and posts
    done at its end. Returns (log, defs); raises when sclang did not get to the end."""
    home = os.path.join(work, "home")
    extensions = os.path.join(home, ".local", "share", "SuperCollider", "Extensions")
    os.makedirs(extensions)
    shutil.copytree(extension, os.path.join(extensions, "morvane"))
    defs = os.path.join(work, "defs")
    os.makedirs(defs)
    log = run_script(program, script_of(defs, done), home, work, "sclang")
    if done not in log:
        raise RuntimeError(f"sclang did not get to its end; its log: {work}/sclang.log\n"
                           + log[-2000:])
    return log, defs
