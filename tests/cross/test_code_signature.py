#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Shows that check_code_signature.py catches what it is there to catch.

On a copy of a universal file that keeps the linker's signature: the untouched copy passes; a
changed byte in either slice's code, a damaged page hash, a signature that no longer covers the
whole slice, a missing signature, and the wrong slices or identifier each fail with a message
naming the slice.

On a copy of a bundle sealed as a whole (--bundle): the untouched copy passes; Info.plist
changed after sealing, a file added to Resources (with or without CodeResources written again
to list it), CodeResources edited, its rules loosened or missing, a file where only nested code
may be, and in either slice fewer special slots, a damaged requirements blob or a linker-made
directory each fail, naming what is wrong.

usage: test_code_signature.py BUNDLE [LINKER_SIGNED_FILE]
"""
import hashlib
import os
import pathlib
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile

checker = pathlib.Path(__file__).with_name("check_code_signature.py")
sys.path.insert(0, str(checker.parent))
import check_code_signature as cs  # noqa: E402

if len(sys.argv) not in (2, 3):
    sys.exit(__doc__)
bundle = pathlib.Path(sys.argv[1])
flat_file = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else None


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


def blob_offsets(data, offset, size):
    """Where, in a universal file, one slice's signature, CodeDirectory and requirements blob
    start."""
    image = data[offset:offset + size]
    _, dataoff, _ = signature_command(image)
    signature = offset + dataoff
    count = struct.unpack_from(">I", data, signature + 8)[0]
    index = dict(struct.unpack_from(">II", data, signature + 12 + 8 * k) for k in range(count))
    return (signature, signature + index[cs.CSSLOT_CODEDIRECTORY],
            signature + index.get(cs.CSSLOT_REQUIREMENTS, 0))


failures = 0


def report(ok, name, text):
    global failures
    lines = text.strip().splitlines()
    print(f"{'ok  ' if ok else 'FAIL'} {name}: {lines[-1] if lines else ''}")
    failures += not ok


def run(arguments, expected):
    """Runs the checker; expected: None for a pass, or the text its failure must hold."""
    result = subprocess.run([sys.executable, str(checker)] + arguments, capture_output=True,
                            text=True)
    text = result.stdout + result.stderr
    passed = result.returncode == 0
    return (passed if expected is None else (not passed and expected in text)), text


# --- A file that keeps the linker's signature ---
def flat_cases(original):
    def changed(offset, value=None):
        data = bytearray(original)
        data[offset] = (data[offset] ^ 0xFF) if value is None else value
        return bytes(data)

    cases = [("untouched", original, ["x86_64", "arm64"], None)]
    for arch, offset, size in cs.slices(original):
        image = original[offset:offset + size]
        command, dataoff, datasize = signature_command(image)
        cases.append((f"{arch}: a byte of code changed", changed(offset + 0x1000 + 17), [],
                      f"{arch}: page 1"))
        _, directory, _ = blob_offsets(original, offset, size)
        hash_offset = struct.unpack_from(">I", original, directory + 16)[0]
        cases.append((f"{arch}: a page hash damaged", changed(directory + hash_offset + 3), [],
                      f"{arch}: page 0"))
        data = bytearray(original)
        struct.pack_into(">I", data, directory + 32, dataoff - 4096)
        cases.append((f"{arch}: the signature stops short of the slice", bytes(data), [],
                      f"{arch}: the signature covers"))
        cases.append((f"{arch}: no signature", changed(offset + command, 0x1E), [],
                      f"{arch}: no LC_CODE_SIGNATURE"))
    cases.append(("one slice asked for, two present", original, ["arm64"], "expected ['arm64']"))
    return cases


def check_flat(scratch):
    identifier = flat_file.name
    for name, data, arches, expected in flat_cases(flat_file.read_bytes()):
        path = os.path.join(scratch, identifier)
        pathlib.Path(path).write_bytes(data)
        ok, text = run(["--identifier", identifier, path] + arches, expected)
        report(ok, name, text)
    wrong_name = os.path.join(scratch, "other")
    pathlib.Path(wrong_name).write_bytes(flat_file.read_bytes())
    ok, text = run(["--identifier", "other", wrong_name], "identifier")
    report(ok, "the wrong identifier", text)


# --- A bundle sealed as a whole ---
def contents_of(copy):
    return copy / "Contents"


def executable_of(copy):
    info = plistlib.loads((contents_of(copy) / "Info.plist").read_bytes())
    return contents_of(copy) / "MacOS" / info["CFBundleExecutable"]


def change_info_plist(copy):
    path = contents_of(copy) / "Info.plist"
    info = plistlib.loads(path.read_bytes())
    info["CFBundleVersion"] = info["CFBundleVersion"] + ".1"
    path.write_bytes(plistlib.dumps(info))


def add_resource(copy):
    (contents_of(copy) / "Resources").mkdir(exist_ok=True)
    (contents_of(copy) / "Resources" / "added.txt").write_text("added after sealing\n")


def code_resources_path(copy):
    return contents_of(copy) / "_CodeSignature" / "CodeResources"


def add_resource_and_list_it(copy):
    """A stale seal: a resource added and CodeResources written again to list it, but the
    slices not signed again over the new CodeResources."""
    add_resource(copy)
    data = (contents_of(copy) / "Resources" / "added.txt").read_bytes()
    resources = plistlib.loads(code_resources_path(copy).read_bytes())
    resources["files"]["Resources/added.txt"] = hashlib.sha1(data).digest()
    resources["files2"]["Resources/added.txt"] = {"hash": hashlib.sha1(data).digest(),
                                                  "hash2": hashlib.sha256(data).digest()}
    code_resources_path(copy).write_bytes(plistlib.dumps(resources))


def edit_code_resources(copy):
    """The same plist in other bytes: only the hash in slot -3 can tell."""
    resources = plistlib.loads(code_resources_path(copy).read_bytes())
    code_resources_path(copy).write_bytes(plistlib.dumps(resources, fmt=plistlib.FMT_BINARY))


def loosen_rules(copy):
    resources = plistlib.loads(code_resources_path(copy).read_bytes())
    resources["rules2"]["^Resources/"] = {"omit": True, "weight": 20.0}
    code_resources_path(copy).write_bytes(plistlib.dumps(resources))


def remove_code_resources(copy):
    code_resources_path(copy).unlink()


def add_file_at_the_top(copy):
    (contents_of(copy) / "README").write_text("not code, where only nested code may be\n")


def patch_slice(arch, change):
    """A change to one slice's signature: change(data, signature, directory, requirements)
    alters the bytes of the bundle's executable."""
    def patch(copy):
        path = executable_of(copy)
        data = bytearray(path.read_bytes())
        for name, offset, size in cs.slices(bytes(data)):
            if name == arch:
                change(data, *blob_offsets(bytes(data), offset, size))
        path.write_bytes(bytes(data))
    return patch


def fewer_special_slots(data, signature, directory, requirements):
    struct.pack_into(">I", data, directory + 24, 2)


def requirements_damaged(data, signature, directory, requirements):
    data[requirements + 11] ^= 1  # the count of requirements


def linker_signed(data, signature, directory, requirements):
    flags = struct.unpack_from(">I", data, directory + 12)[0]
    struct.pack_into(">I", data, directory + 12, flags | cs.CS_LINKER_SIGNED)


bundle_cases = [  # (name, change to a copy of the bundle, expected text or None for a pass)
    ("untouched", lambda copy: None, None),
    ("Info.plist changed after sealing", change_info_plist, "special slot -1"),
    ("a file added to Resources", add_resource, "Resources/added.txt is not sealed"),
    ("a file added to Resources and listed, the slices not signed again",
     add_resource_and_list_it, "special slot -3"),
    ("CodeResources edited", edit_code_resources, "special slot -3"),
    ("CodeResources' rules loosened", loosen_rules, "rules2 are not codesign's default"),
    ("no CodeResources", remove_code_resources, "no readable Contents/_CodeSignature"),
    ("a file where only nested code may be", add_file_at_the_top, "README is where only"),
]
for arch in ("x86_64", "arm64"):
    bundle_cases += [
        (f"{arch}: the special slot count reduced", patch_slice(arch, fewer_special_slots),
         f"{arch}: 2 special slots"),
        (f"{arch}: the requirements blob damaged", patch_slice(arch, requirements_damaged),
         f"{arch}: special slot -2"),
        (f"{arch}: a linker-made directory", patch_slice(arch, linker_signed),
         f"{arch}: not an ad-hoc signature of the whole bundle"),
    ]


def check_bundle(scratch):
    for k, (name, change, expected) in enumerate(bundle_cases):
        copy = pathlib.Path(scratch, f"bundle-{k}", bundle.name)
        shutil.copytree(bundle, copy, symlinks=True)
        change(copy)
        ok, text = run(["--bundle", str(copy), "x86_64", "arm64"], expected)
        report(ok, f"bundle: {name}", text)


with tempfile.TemporaryDirectory() as scratch:
    check_bundle(scratch)
    if flat_file is not None:
        check_flat(scratch)
    else:
        print("no file with the linker's signature given: its cases not run")
sys.exit(1 if failures else 0)
