#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tools/playground's command line as its user meets it: --help names tools/playground and
only the options it takes, and what it does not take is refused before anything is served.
Where the page is built, --port and --host each reach the server: started on a free port of
127.0.0.2, it prints that address, serves the page there, and nothing listens on 127.0.0.1.

usage: check_playground_help.py SOURCE_DIR
"""
import pathlib
import re
import socket
import subprocess
import sys
import threading
import urllib.request

source = pathlib.Path(sys.argv[1]).resolve()
playground = source / "tools" / "playground"
failures = []


def run(arguments):
    try:
        return subprocess.run([str(playground), *arguments], capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        failures.append(f"tools/playground {' '.join(arguments)} did not end within 60 s")
        return None


help_run = run(["--help"])
if help_run is not None:
    text = help_run.stdout
    usage = text.splitlines()[0] if text else ""
    options = set(re.findall(r"^\s+(--?[a-z-]+)", text, re.M))
    # (what, holds): one row per promise of the help screen.
    for what, holds in (
            ("exits 0", help_run.returncode == 0),
            ("its usage names tools/playground", usage.startswith("usage: tools/playground ")),
            ("it names no other program", "serve.py" not in text and "playground.py" not in text),
            ("it asks for no argument (the page's folder is the build's)",
             re.search(r"\b(folder|FOLDER)\b", usage) is None and usage.rstrip().endswith("]")),
            ("its options are -h, --port and --host", options == {"-h", "--port", "--host"}),
            ("--port takes N", "--port N" in text),
            ("--host takes ADDRESS", "--host ADDRESS" in text)):
        print(f"{'ok' if holds else 'FAIL'}: --help {what}")
        if not holds:
            failures.append(f"--help {what}:\n{text}{help_run.stderr}")

# Arguments it does not take: refused (exit 2, with the usage), never served.
for arguments in (["build/release/web"], ["--folder", "x"], ["--port"], ["--port", "eighty"]):
    result = run(arguments)
    if result is None:
        continue
    holds = result.returncode == 2 and "usage: tools/playground" in result.stderr
    print(f"{'ok' if holds else 'FAIL'}: tools/playground {' '.join(arguments)} is refused")
    if not holds:
        failures.append(f"tools/playground {' '.join(arguments)} exited {result.returncode}:\n"
                        f"{result.stdout}{result.stderr}")



def free_port(host):
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def check_serving():
    """--port and --host reach the server: its address, its page, and no other address."""
    host = "127.0.0.2"
    port = free_port(host)
    server = subprocess.Popen([str(playground), "--port", str(port), "--host", host],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              stdin=subprocess.DEVNULL)
    first_line = []
    reader = threading.Thread(target=lambda: first_line.append(server.stdout.readline()))
    reader.start()
    reader.join(30)
    try:
        if not first_line:
            return f"tools/playground --port {port} --host {host} printed no address within 30 s"
        expected = f"http://{host}:{port}/"
        if expected not in first_line[0]:
            return f"it printed {first_line[0].strip()!r}, not the address {expected}"
        with urllib.request.urlopen(expected + "index.html", timeout=30) as response:
            if response.status != 200 or b"<html" not in response.read().lower():
                return f"{expected}index.html did not give the page"
        with socket.socket() as other:
            other.settimeout(10)
            if other.connect_ex(("127.0.0.1", port)) == 0:
                return f"something answers on 127.0.0.1:{port}: --host did not reach the server"
        print(f"ok: --port {port} --host {host} serves the page there and only there")
        return None
    except OSError as error:
        return f"the page at {host}:{port} did not answer: {error}"
    finally:
        server.terminate()
        try:
            _, errors = server.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            _, errors = server.communicate()
        if errors.strip():
            print(f"tools/playground's own messages:\n{errors}")


site = source / "build" / "release" / "web"
if (site / "index.html").is_file() and (site / "morvane-worklet" / "morvane.wasm").is_file():
    problem = check_serving()
    if problem:
        failures.append(problem)
else:
    print("skipped: --port and --host reaching the server: the page is not built "
          "(build/release/web)")

if failures:
    sys.exit("\n".join(failures))
