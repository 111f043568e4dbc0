#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the tests most likely to fail by chance, many times, on a machine kept busy.

usage: steady_run.py BUILD_DIR ROUNDS [--cpus LIST] [--jobs J] [--label L] [--tests REGEX]

The tests labelled "steady" (default) are the ones that start another program whose timing the
project does not own: a browser, Ardour, jalv, JACK, sclang, scsynth, Pd or its GUI, Wine, QEMU.
Each round runs all of them once with `ctest -L steady -j J`, while one busy loop per CPU of
LIST keeps every CPU of LIST at full load, and ctest with everything it starts is held to LIST
(default: every CPU this process may use; `--cpus 0,1` is a two-core machine). After ROUNDS
rounds it prints each test's pass count and slowest run, and exits 1 unless every test passed
every round. Each round's JUnit file, with the output of each run, is kept in
BUILD_DIR/steady/round-K.xml, so that a failure can be read afterwards.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree


def parse_cpus(text):
    """'0,1,4-6' as a set of CPU numbers."""
    cpus = set()
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.update(range(int(first), int(last or first) + 1))
    return cpus


def start_busy_loops(cpus):
    """One shell loop per CPU, each pinned to its CPU at the normal priority: they compete with
    the tests as other builds on the machine would."""
    loops = []
    for cpu in sorted(cpus):
        loops.append(subprocess.Popen(["sh", "-c", "while :; do :; done"],
                                      preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu})))
    return loops


def read_round(junit):
    """{test name: (passed, seconds)} of one round's JUnit file."""
    results = {}
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        failed = case.find("failure") is not None or case.find("error") is not None
        skipped = case.find("skipped") is not None
        status = "skipped" if skipped else ("failed" if failed else "passed")
        results[case.get("name")] = (status, float(case.get("time") or 0))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("rounds", type=int)
    parser.add_argument("--cpus", type=parse_cpus, default=None)
    parser.add_argument("--jobs", type=int, default=4)  # as the test presets run ctest
    parser.add_argument("--label", default="steady")
    parser.add_argument("--tests", default=None, help="a ctest -R regex, to run fewer")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("ROUNDS is at least 1")
    cpus = args.cpus or os.sched_getaffinity(0)
    build = pathlib.Path(args.build).resolve()
    out = build / "steady"
    out.mkdir(parents=True, exist_ok=True)

    command = ["ctest", "--test-dir", str(build), "-L", args.label, "-j", str(args.jobs)]
    if args.tests:
        command += ["-R", args.tests]
    tally = {}
    loops = start_busy_loops(cpus)
    print(f"steady: {args.rounds} rounds of the tests labelled {args.label}, {args.jobs} at a time, "
          f"on CPUs {','.join(map(str, sorted(cpus)))}, each CPU kept busy by a loop", flush=True)
    try:
        for k in range(1, args.rounds + 1):
            junit = out / f"round-{k}.xml"
            junit.unlink(missing_ok=True)
            started = time.monotonic()
            subprocess.run(command + ["--output-junit", str(junit)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           preexec_fn=lambda: os.sched_setaffinity(0, cpus), check=False)
            if not junit.exists():
                print(f"steady: round {k}: ctest wrote no results ({' '.join(command)})")
                return 1
            failed = []
            for name, (status, seconds) in read_round(junit).items():
                passed, runs, slowest = tally.get(name, (0, 0, 0.0))
                if status != "skipped":
                    runs += 1
                    passed += status == "passed"
                if status == "failed":
                    failed.append(name)
                tally[name] = (passed, runs, max(slowest, seconds))
            print(f"steady: round {k}/{args.rounds} in {time.monotonic() - started:.0f} s: "
                  + (f"failed: {' '.join(failed)} (output in {junit})" if failed else "all passed"),
                  flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()

    if not tally:
        print(f"steady: no test is labelled {args.label}")
        return 1
    width = max(len(name) for name in tally)
    print(f"{'test':<{width}}  passed  slowest")
    for name, (passed, runs, slowest) in sorted(tally.items()):
        count = f"{passed}/{runs}" if runs else "skipped"
        print(f"{name:<{width}}  {count:>6}  {slowest:6.1f} s")
    unsteady = [name for name, (passed, runs, _) in tally.items() if passed < runs]
    if unsteady:
        print(f"steady: failed by chance or by a fault: {' '.join(sorted(unsteady))}")
        return 1
    print("steady: every test passed every round")
    return 0


if __name__ == "__main__":
    sys.exit(main())
