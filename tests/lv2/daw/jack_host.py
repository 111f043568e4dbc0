# SPDX-License-Identifier: MIT
"""A JACK server on the dummy driver (no sound card) and jalv playing an LV2 instrument on it,
with jack_note_recorder sending it notes and recording its outputs: the session that the jalv
tests share. Every wait is bounded; what did not answer is named in the JackError raised."""
import os
import signal
import subprocess
import time

RATE = 48000
PERIOD = 256           # frames of a JACK cycle
START_SECONDS = 20     # for the server to answer
RECORD_SECONDS = 60    # for jack_note_recorder (a few seconds of audio take well under 1 s)
CLIENT = "synth"       # jalv's client name; its ports are named by the plug-in's port symbols


SESSION_ATTEMPTS = 3   # sessions for one recording (see play)
CYCLES_LOST = 3        # jack_note_recorder's exit status when the server skipped cycles


class JackError(Exception):
    pass


class CyclesLost(JackError):
    """The server skipped cycles that the recording needed."""


def tail(path, lines=15):
    with open(path, errors="replace") as f:
        return "".join(f.readlines()[-lines:])


class JalvSession:
    """with JalvSession(...) as s: s.record(...). jackd and jalv are stopped on leaving, and
    jalv's exit status is then in s.jalv_status and its output in s.jalv_log."""

    def __init__(self, jackd, jalv, uri, controls, work, lv2_path, jalv_env=None, attempt=1):
        self.work = work
        self.suffix = "" if attempt == 1 else f"-{attempt}"  # of the logs of a later attempt
        name = f"morvane-lv2-{os.path.basename(work)}-{os.getpid()}"
        # JACK_NO_START_SERVER: a client that cannot reach the dummy server fails at once,
        # instead of starting a server of its own on a sound card that is not there.
        self.env = dict(os.environ, JACK_DEFAULT_SERVER=name, JACK_NO_START_SERVER="1",
                        LV2_PATH=lv2_path)
        self.jackd = [jackd, "--no-realtime", "-n", name, "-d", "dummy", "-r", str(RATE),
                      "-p", str(PERIOD)]
        self.jack_wait = [os.path.join(os.path.dirname(jackd), "jack_wait"), "-w", "-s", name,
                          "-t", str(START_SECONDS)]
        self.jalv_command = [jalv, "-n", CLIENT, "-x"]
        for symbol, value in controls:
            self.jalv_command += ["-c", f"{symbol}={value}"]
        self.jalv_command.append(uri)
        self.jalv_env = dict(self.env, **(jalv_env or {}))
        self.jackd_log = os.path.join(work, f"jackd{self.suffix}.log")
        self.jalv_log = os.path.join(work, f"jalv{self.suffix}.log")
        self.jack_process = self.jalv_process = None
        self.jalv_status = None

    def __enter__(self):
        with open(self.jackd_log, "w") as log:
            self.jack_process = subprocess.Popen(self.jackd, env=self.env, stdout=log,
                                                 stderr=subprocess.STDOUT,
                                                 start_new_session=True)
        try:
            ready = subprocess.run(self.jack_wait, env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=START_SECONDS + 10)
            failed = ready.returncode != 0
        except subprocess.TimeoutExpired:
            failed = True
        if failed or self.jack_process.poll() is not None:
            self.__exit__(None, None, None)
            raise JackError(f"JACK's dummy server did not start within {START_SECONDS} s:\n"
                            + tail(self.jackd_log))
        # jalv runs until its standard input closes: a pipe held open until the end.
        with open(self.jalv_log, "w") as log:
            self.jalv_process = subprocess.Popen(self.jalv_command, env=self.jalv_env,
                                                 stdin=subprocess.PIPE, stdout=log,
                                                 stderr=subprocess.STDOUT,
                                                 start_new_session=True)
        return self

    def record(self, recorder, notes_path, frames, out_path):
        """Plays the notes file into jalv and records its two outputs (see jack_note_recorder).
        Should jalv exit meanwhile, the recorder is stopped at once (the server, freewheeling,
        may wait on the client that is gone)."""
        log_path = os.path.join(self.work, f"recorder{self.suffix}.log")
        command = [recorder, notes_path, str(frames), out_path, f"{CLIENT}:midi_in",
                   f"{CLIENT}:out_left", f"{CLIENT}:out_right", str(RECORD_SECONDS)]
        with open(log_path, "w") as log:
            process = subprocess.Popen(command, env=self.env, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + RECORD_SECONDS + 20
        problem = ""
        while process.poll() is None:
            if self.jalv_process.poll() is not None:
                problem = f"jalv exited ({self.jalv_process.returncode}) while playing"
            elif time.monotonic() > deadline:
                problem = f"jack_note_recorder did not finish within {RECORD_SECONDS + 20} s"
            if problem:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
                raise JackError(f"{problem}; jalv's output ends:\n{tail(self.jalv_log)}")
            time.sleep(0.05)
        if process.returncode == CYCLES_LOST:
            raise CyclesLost(tail(log_path, 1).strip())
        if process.returncode != 0:
            raise JackError(f"jack_note_recorder failed:\n{tail(log_path)}")

    def __exit__(self, *_):
        if self.jalv_process is not None:
            try:
                self.jalv_process.stdin.close()
                self.jalv_status = self.jalv_process.wait(timeout=10)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                os.killpg(self.jalv_process.pid, signal.SIGKILL)
                self.jalv_process.wait()
                self.jalv_status = "killed: it did not exit within 10 s of its input's end"
        if self.jack_process is not None:
            try:
                os.killpg(self.jack_process.pid, signal.SIGTERM)
                self.jack_process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.jack_process.pid, signal.SIGKILL)
                self.jack_process.wait()
            except ProcessLookupError:
                pass
        return False


def play(recorder, notes_path, frames, out_path, *session_args, **session_options):
    """JalvSession(*session_args, **session_options) recording the notes (see
    JalvSession.record); returns every session made, the last the one kept, and the JackError
    that ended it or None. JACK 1.9.21 on a
    busy machine now and then skips cycles after an xrun, freewheeling on with "Process error"
    and no client run (3 runs of jalv_rtsan.py in 320 with a busy loop on every core or on
    two): the recording is then made again on a new server, at most SESSION_ATTEMPTS times in
    all, saying so; each session keeps its own logs."""
    sessions = []
    for attempt in range(1, SESSION_ATTEMPTS + 1):
        session = JalvSession(*session_args, **session_options, attempt=attempt)
        sessions.append(session)
        try:
            with session:
                session.record(recorder, notes_path, frames, out_path)
            return sessions, None
        except CyclesLost as e:
            if attempt == SESSION_ATTEMPTS:
                return sessions, e
            print(f"{e}; attempt {attempt}, played again on a new server")
        except JackError as e:
            return sessions, e
