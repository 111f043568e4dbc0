#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Shows that check_code_signature.py catches what it is there to catch, on a copy of a signed
universal file: the untouched copy passes; a changed byte in either slice's code, a damaged
page hash, a signature that no longer covers the whole slice, a missing signature, and the
wrong slices or identifier each fail with a message naming the slice.

usage: test_code_signature.py UNIVERSAL_FILE IDENTIFIER
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile

checker = pathlib.Path(__file__).with_name("check_code_signature.py")
source, identifier = sys.argv[1], sys.argv[2]
original = pathlib.Path(source).read_bytes()
sys.path.insert(0, str(checker.parent))
import check_code_signature as cs  # noqa: E402

slices = cs.slices(original)


def signature_command(image):
    """(offset of LC_CODE_SIGNATURE, dataoff, datasize) in a thin slice."""
    ncmds = struct.unpack_from("<I", image, 16)[0]
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", image, at)
        if cmd == cs.LC_CODE_SIGNATURE:
            return (at,) + struct.unpack_from("<II", image, at + 8)
        at += size
    raise SystemExit("FAIL: the file under test is not signed")


def changed(offset, value=None):
    data = bytearray(original)
    data[offset] = (data[offset] ^ 0xFF) if value is None else value
    return bytes(data)


cases = []  # (name, bytes, checker arguments after the file, expected text or None for a pass)
cases.append(("untouched", original, ["x86_64", "arm64"], None))
for arch, offset, size in slices:
    image = original[offset:offset + size]
    command, dataoff, datasize = signature_command(image)
    cases.append((f"{arch}: a byte of code changed", changed(offset + 0x1000 + 17), [],
                  f"{arch}: page 1"))
    blob = image[dataoff:]
    directory = struct.unpack_from(">I", blob, 16)[0]
    hash_offset = struct.unpack_from(">I", blob, directory + 16)[0]
    cases.append((f"{arch}: a page hash damaged",
                  changed(offset + dataoff + directory + hash_offset + 3), [], f"{arch}: page 0"))
    code_limit_at = offset + dataoff + directory + 32
    data = bytearray(original)
    struct.pack_into(">I", data, code_limit_at, dataoff - 4096)
    cases.append((f"{arch}: the signature stops short of the slice", bytes(data), [],
                  f"{arch}: the signature covers"))
    cases.append((f"{arch}: no signature", changed(offset + command, 0x1E), [],
                  f"{arch}: no LC_CODE_SIGNATURE"))
cases.append(("one slice asked for, two present", original, ["arm64"], "expected ['arm64']"))

failures = 0
with tempfile.TemporaryDirectory() as scratch:
    for name, data, arches, expected in cases:
        path = os.path.join(scratch, identifier)
        pathlib.Path(path).write_bytes(data)
        result = subprocess.run([sys.executable, str(checker), "--identifier", identifier, path]
                                + arches, capture_output=True, text=True)
        text = result.stdout + result.stderr
        passed = result.returncode == 0
        ok = passed if expected is None else (not passed and expected in text)
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {text.strip().splitlines()[-1] if text.strip() else ''}")
        failures += not ok
    wrong_name = os.path.join(scratch, "other")
    pathlib.Path(wrong_name).write_bytes(original)
    result = subprocess.run([sys.executable, str(checker), "--identifier", "other", wrong_name],
                            capture_output=True, text=True)
    ok = result.returncode != 0 and "identifier" in result.stderr
    print(f"{'ok  ' if ok else 'FAIL'} the wrong identifier: {result.stderr.strip()}")
    failures += not ok
sys.exit(1 if failures else 0)
