# SPDX-License-Identifier: MIT
"""Running sclang headless for the tests: its environment, its class library configuration,
SuperCollider string literals, and a bounded run of one script whose log is kept whatever
happens.

sclang is given a configuration of its own (sclang -l): the class library and the folders a
test names, and none of the default folders (excludeDefaultPaths), so that a copy of the classes
installed on the machine (the project's Debian package puts one in the system extension folder)
is never compiled beside the test's: sclang would stop at "duplicate Class found"."""
import os
import shutil
import signal
import subprocess
import threading
import time

from scsynth_score import holds_our_units

# sclang's last line about a class library it could not compile; it then waits for input.
LIBRARY_FAILED = "Library has not been compiled successfully."


def sc_string(text):
    """text as a SuperCollider string literal."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def prefix(program):
    """The installation prefix of the SuperCollider program at program (/usr for Debian's)."""
    return os.path.dirname(os.path.dirname(os.path.realpath(shutil.which(program) or program)))


def class_library(program):
    """The class library folder of the sclang at program: PREFIX/share/SuperCollider/SCClassLibrary
    beside PREFIX/bin. Raises when it is not there."""
    folder = os.path.join(prefix(program), "share", "SuperCollider", "SCClassLibrary")
    if not os.path.isdir(folder):
        raise RuntimeError(f"no class library beside {program} (looked for {folder})")
    return folder


def write_config(path, program, include):
    """Writes sclang's configuration to path: the class library of program and the folders of
    include, and none of the default folders."""
    with open(path, "w") as f:
        f.write("includePaths:\n")
        for folder in [class_library(program)] + list(include):
            f.write(f"    - {sc_string(os.path.abspath(folder))}\n")
        f.write("excludePaths:\n    []\nexcludeDefaultPaths: true\n")
    return path


def environment(home, **more):
    """The environment for sclang with home as HOME and as the folders of its settings and data
    (the user's own XDG folders would bring their startup file and extension folder), without a
    display (Qt offscreen; the help browser's engine refuses to start as root without the
    second setting), and without the user's SC_PLUGIN_PATH (more folders for its servers)."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), QT_QPA_PLATFORM="offscreen",
               QTWEBENGINE_DISABLE_SANDBOX="1", **more)
    env.pop("SC_PLUGIN_PATH", None)
    return env


def run_logged(command, env, cwd, timeout):
    """Runs command in a session of its own, stopped after timeout seconds or as soon as sclang
    says that its class library did not compile. Returns its output; a run that did not end by
    itself says why at the output's end."""
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
    lines = []
    failed = threading.Event()

    def read():
        for raw in process.stdout:
            line = raw.decode(errors="replace")
            lines.append(line)
            if LIBRARY_FAILED in line:
                failed.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    deadline = time.monotonic() + timeout
    while process.poll() is None and not failed.is_set() and time.monotonic() < deadline:
        failed.wait(0.1)
    ended = process.poll() is not None
    if ended:
        reader.join(timeout=10)  # the rest of its output (its helpers may hold the pipe)
    if not ended or reader.is_alive():
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()
    reader.join(timeout=10)
    log = "".join(lines)
    if not ended and failed.is_set():
        log += "\n(sclang could not compile its class library and was stopped)\n"
    elif not ended:
        log += f"\n(sclang did not exit within {timeout} s)\n"
    return log


def run_script(program, script_text, home, work, name, config, timeout=120, wrapper=()):
    """Writes script_text to work/NAME.scd and runs it in sclang with the configuration file
    config (and before it the words of wrapper, a command that runs the rest), in a session of
    its own that is stopped after timeout seconds. Returns the log, which is also kept as
    work/NAME.log; a run that did not end says so at the log's end."""
    script = os.path.join(work, f"{name}.scd")
    with open(script, "w") as f:
        f.write(script_text)
    log = run_logged(list(wrapper) + [program, "-l", config, script], environment(home), work,
                     timeout)
    with open(os.path.join(work, f"{name}.log"), "w") as f:
        f.write(log)
    return log


def default_plugin_folders(program):
    """The folders from which a server that this sclang starts without -U (a plain boot or a
    Score's render) loads plug-ins before the user's: its own plug-in folders and the system
    extension folder, under the prefix of program."""
    base = prefix(program)
    return [os.path.join(base, "lib", "SuperCollider", "plugins"),
            os.path.join(base, "share", "SuperCollider", "plugins"),
            os.path.join(base, "share", "SuperCollider", "Extensions")]


def installed_copies(program):
    """The copies of our plug-in in default_plugin_folders(program): the server keeps the first
    definition of a unit it loads, so such a copy stands in for any other."""
    copies = []
    for top in default_plugin_folders(program):
        for folder, _, files in os.walk(top):
            copies += [os.path.join(folder, name) for name in sorted(files)
                       if name.endswith(".so") and holds_our_units(os.path.join(folder, name))]
    return copies


# Run by unshare in the new mount namespace with the words FOLDER ORIGINAL VIEW ... -- COMMAND:
# each FOLDER is bound to ORIGINAL, then VIEW (links into ORIGINAL) is bound over FOLDER.
HIDING_SCRIPT = ('while [ "$1" != -- ]; do mount --bind "$1" "$2" && mount --bind "$3" "$1" '
                 '|| exit 125; shift 3; done; shift; exec "$@"')


def hiding(copies, work):
    """The words that run a command in a private mount namespace in which the files of copies
    are not there: each folder holding one shows links to its other entries only. Nothing
    outside the command sees a change. Raises RuntimeError, saying why, where no such namespace
    can be made (unshare missing, or user namespaces not allowed)."""
    unshare = shutil.which("unshare")
    if unshare is None:
        raise RuntimeError("unshare (util-linux) is not installed")
    hidden = os.path.join(work, "hidden")
    os.makedirs(os.path.join(hidden, "probe-from"))
    os.makedirs(os.path.join(hidden, "probe-onto"))
    tries = ([[unshare, "--mount"]] if os.geteuid() == 0 else []) + \
        [[unshare, "--mount", "--map-root-user"]]
    base, why = None, ""
    for words in tries:
        probe = subprocess.run(words + ["sh", "-c", HIDING_SCRIPT, "sh",
                                        os.path.join(hidden, "probe-onto"),
                                        os.path.join(hidden, "probe-from"),
                                        os.path.join(hidden, "probe-from"), "--", "true"],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        if probe.returncode == 0:
            base = words
            break
        why = probe.stdout.decode(errors="replace").strip().splitlines()[-1:] or [""]
        why = f"{' '.join(words[1:])}: {why[0]}"
    if base is None:
        raise RuntimeError(f"no private mount namespace can be made here ({why})")
    words = []
    for k, folder in enumerate(sorted({os.path.dirname(c) for c in copies})):
        original = os.path.join(hidden, f"{k}-original")
        view = os.path.join(hidden, f"{k}-view")
        os.makedirs(original)
        os.makedirs(view)
        for name in sorted(os.listdir(folder)):
            if os.path.join(folder, name) not in copies:
                os.symlink(os.path.join(original, name), os.path.join(view, name))
        words += [folder, original, view]
    return base + ["sh", "-c", HIDING_SCRIPT, "sh"] + words + ["--"]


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
    config = write_config(os.path.join(work, "sclang_conf.yaml"), program, [extensions])
    log = run_script(program, script_of(defs, done), home, work, "sclang", config)
    if done not in log:
        raise RuntimeError(f"sclang did not get to its end; its log: {work}/sclang.log\n"
                           + log[-2000:])
    return log, defs
