"""Running sclang headless for the tests: its environment, SuperCollider string literals, and a
bounded run of one script whose log is kept whatever happens."""
import os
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
