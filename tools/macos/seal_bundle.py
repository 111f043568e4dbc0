#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Seals a macOS bundle as a whole, as an ad-hoc `codesign --deep` does, with no Apple tools.

usage: seal_bundle.py BUNDLE LINKED_SLICE SIGNED_SLICE [LINKED_SLICE SIGNED_SLICE...]

Writes BUNDLE/Contents/_CodeSignature/CodeResources: the hashes of every file of the bundle
that codesign's default resource rules seal (the main executable, Info.plist and PkgInfo are
not listed: the executable carries its own signature, and the other two are sealed by it), and
the rules themselves. Then signs each thin slice the linker made (LINKED_SLICE, ad hoc and
linker-signed, which covers the code only) again into SIGNED_SLICE, for the slices to be
combined into the bundle's executable afterwards: a SHA-256 CodeDirectory, ad hoc, named by the
bundle identifier of Info.plist, whose special slots hold the hashes of Info.plist, of the
requirements (an empty set, as ad-hoc codesign writes) and of CodeResources, and whose page
hashes are recomputed; the executable-segment fields are the linker's. The signature stays at
the end of the slice, where the linker put it, and grows: LC_CODE_SIGNATURE and __LINKEDIT are
made to hold it.

The slices are signed after CodeResources, which they seal; Info.plist must not change after
this (the signature would no longer match it).
"""
import hashlib
import os
import pathlib
import plistlib
import re
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
LC_SEGMENT_64, LC_CODE_SIGNATURE = 0x19, 0x1D
# The segments' page size, by CPU type: 4 KiB on x86-64, 16 KiB on arm64.
SEGMENT_PAGE = {0x01000007: 0x1000, 0x0100000C: 0x4000}

CSMAGIC_REQUIREMENTS = 0xFADE0C01
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_BLOBWRAPPER = 0xFADE0B01
CSSLOT_CODEDIRECTORY, CSSLOT_REQUIREMENTS, CSSLOT_SIGNATURESLOT = 0, 2, 0x10000
# Special slots, counted back from the code's page hashes: -1 Info.plist, -2 the requirements,
# -3 CodeResources.
CSSLOT_INFOSLOT, CSSLOT_RESOURCEDIR = 1, 3
SPECIAL_SLOTS = 3
CS_ADHOC = 0x2
CS_HASHTYPE_SHA256 = 2
CODEDIRECTORY_VERSION = 0x20400  # the version with the executable-segment fields
CODEDIRECTORY_HEADER = 88  # its header's size

# codesign's default resource rules: "rules" for the first version of the seal (files), "rules2"
# for the second (files2). A rule is true (weight 1) or a dict of omit, optional, nested and
# weight; of the rules a path matches, the heaviest applies.
RULES = {
    "^Resources/": True,
    "^Resources/.*\\.lproj/": {"optional": True, "weight": 1000.0},
    "^Resources/.*\\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    "^Resources/Base\\.lproj/": {"weight": 1010.0},
    "^version.plist$": True,
}
RULES2 = {
    ".*\\.dSYM($|/)": {"weight": 11.0},
    "^(.*/)?\\.DS_Store$": {"omit": True, "weight": 2000.0},
    "^(Frameworks|SharedFrameworks|PlugIns|Plug-ins|XPCServices|Helpers|MacOS|Library/"
    "(Automator|Spotlight|LoginItems))/": {"nested": True, "weight": 10.0},
    "^.*": True,
    "^Info\\.plist$": {"omit": True, "weight": 20.0},
    "^PkgInfo$": {"omit": True, "weight": 20.0},
    "^Resources/": {"weight": 20.0},
    "^Resources/.*\\.lproj/": {"optional": True, "weight": 1000.0},
    "^Resources/.*\\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    "^Resources/Base\\.lproj/": {"weight": 1010.0},
    "^[^/]+$": {"nested": True, "weight": 10.0},
    "^embedded\\.provisionprofile$": {"weight": 20.0},
    "^version\\.plist$": {"weight": 20.0},
}


class Failure(Exception):
    pass


def rule_for(rules, path):
    """The rule that applies to a path relative to Contents/ (a dict), or None if none matches."""
    best = None
    for pattern, rule in rules.items():
        if re.search(pattern, path):
            rule = {} if rule is True else rule
            if best is None or rule.get("weight", 1.0) > best.get("weight", 1.0):
                best = rule
    return best


def resource_files(contents, executable):
    """Every file under Contents/ but the signature's folder and the main executable, relative to
    Contents/ with '/' separators, sorted."""
    found = []
    for folder, folders, files in os.walk(contents):
        folders.sort()
        for name in files:
            path = pathlib.Path(folder, name).relative_to(contents).as_posix()
            if path.startswith("_CodeSignature/") or path == "MacOS/" + executable:
                continue
            if os.path.islink(os.path.join(folder, name)):
                raise Failure(f"{path}: a symbolic link, which this seal does not record")
            found.append(path)
    return sorted(found)


def code_resources(contents, executable):
    """The bytes of CodeResources for the bundle's files, as codesign writes it."""
    files, files2 = {}, {}
    for path in resource_files(contents, executable):
        data = (contents / path).read_bytes()
        sha1, sha256 = hashlib.sha1(data).digest(), hashlib.sha256(data).digest()
        rule = rule_for(RULES, path)
        if rule is not None and not rule.get("omit"):
            files[path] = {"hash": sha1, "optional": True} if rule.get("optional") else sha1
        rule2 = rule_for(RULES2, path)
        if rule2 is None or rule2.get("omit"):
            continue
        if rule2.get("nested"):
            raise Failure(f"{path}: where nested code goes, which this seal cannot sign")
        entry = {"hash": sha1, "hash2": sha256}
        if rule2.get("optional"):
            entry["optional"] = True
        files2[path] = entry
    text = plistlib.dumps({"files": files, "files2": files2, "rules": RULES, "rules2": RULES2},
                          sort_keys=True)
    # Whole weights as codesign writes them (1000, not 1000.0).
    return re.sub(rb"<real>(\d+)\.0</real>", rb"<real>\1</real>", text)


def blob(magic, payload):
    return struct.pack(">II", magic, 8 + len(payload)) + payload


def align(value, to):
    return (value + to - 1) // to * to


def sign_slice(image, identifier, special_hashes):
    """A thin linker-signed slice signed again: special_hashes maps a special slot (1, 3) to the
    SHA-256 of what it seals."""
    magic, cputype, _, _, ncmds, _ = struct.unpack_from("<IiiIII", image, 0)
    if magic != MH_MAGIC_64 or cputype & 0xFFFFFFFF not in SEGMENT_PAGE:
        raise Failure("not a thin 64-bit x86-64 or arm64 Mach-O slice")
    segment_page = SEGMENT_PAGE[cputype & 0xFFFFFFFF]
    at, signature_command, linkedit = 32, None, None
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", image, at)
        if cmd == LC_CODE_SIGNATURE:
            signature_command = at
        elif cmd == LC_SEGMENT_64 and image[at + 8:at + 24].rstrip(b"\0") == b"__LINKEDIT":
            linkedit = at
        at += cmdsize
    if signature_command is None or linkedit is None:
        raise Failure("the slice has no linker signature or no __LINKEDIT")
    dataoff, datasize = struct.unpack_from("<II", image, signature_command + 8)
    linkedit_fileoff = struct.unpack_from("<Q", image, linkedit + 40)[0]
    if dataoff + datasize != len(image):
        raise Failure("the linker's signature is not at the end of the slice")

    # The linker's CodeDirectory: its page size and executable-segment fields are kept.
    old = image[dataoff:dataoff + datasize]
    count = struct.unpack_from(">I", old, 8)[0]
    slots = dict(struct.unpack_from(">II", old, 12 + 8 * k) for k in range(count))
    old_cd = old[slots[CSSLOT_CODEDIRECTORY]:]
    if struct.unpack_from(">I", old_cd, 8)[0] < CODEDIRECTORY_VERSION:
        raise Failure("the linker's CodeDirectory has no executable-segment fields")
    page_shift = old_cd[39]
    exec_segment = old_cd[64:88]
    page = 1 << page_shift

    requirements = struct.pack(">III", CSMAGIC_REQUIREMENTS, 12, 0)
    special = dict(special_hashes)
    special[CSSLOT_REQUIREMENTS] = hashlib.sha256(requirements).digest()
    name = identifier.encode() + b"\0"
    code_slots = (dataoff + page - 1) // page
    hash_offset = CODEDIRECTORY_HEADER + len(name) + 32 * SPECIAL_SLOTS
    cd_length = hash_offset + 32 * code_slots
    blobs_length = cd_length + len(requirements) + 8  # and an empty CMS wrapper, as ad hoc
    superblob_length = 12 + 8 * 3 + blobs_length
    new_datasize = align(superblob_length, 16)

    # The load commands first: the page hashes cover them.
    head = bytearray(image[:dataoff])
    struct.pack_into("<I", head, signature_command + 12, new_datasize)
    linkedit_size = dataoff + new_datasize - linkedit_fileoff
    struct.pack_into("<Q", head, linkedit + 32, align(linkedit_size, segment_page))  # vmsize
    struct.pack_into("<Q", head, linkedit + 48, linkedit_size)  # filesize

    cd = struct.pack(">9I4BIIIIQ", CSMAGIC_CODEDIRECTORY, cd_length, CODEDIRECTORY_VERSION,
                     CS_ADHOC, hash_offset, CODEDIRECTORY_HEADER, SPECIAL_SLOTS, code_slots,
                     dataoff, 32, CS_HASHTYPE_SHA256, 0, page_shift, 0, 0, 0, 0, 0) + exec_segment
    cd += name
    for slot in range(SPECIAL_SLOTS, 0, -1):
        cd += special.get(slot, bytes(32))
    for k in range(code_slots):
        cd += hashlib.sha256(head[k * page:min((k + 1) * page, dataoff)]).digest()
    assert len(cd) == cd_length

    index, offset = b"", 12 + 8 * 3
    payload = b""
    for slot, part in ((CSSLOT_CODEDIRECTORY, cd), (CSSLOT_REQUIREMENTS, requirements),
                       (CSSLOT_SIGNATURESLOT, blob(CSMAGIC_BLOBWRAPPER, b""))):
        index += struct.pack(">II", slot, offset)
        offset += len(part)
        payload += part
    superblob = struct.pack(">III", CSMAGIC_EMBEDDED_SIGNATURE, superblob_length, 3)
    superblob += index + payload
    assert len(superblob) == superblob_length
    return bytes(head) + superblob + bytes(new_datasize - superblob_length)


def main():
    args = sys.argv[1:]
    if len(args) < 3 or len(args) % 2 == 0:
        sys.exit(__doc__)
    bundle = pathlib.Path(args[0])
    contents = bundle / "Contents"
    try:
        info_bytes = (contents / "Info.plist").read_bytes()
        info = plistlib.loads(info_bytes)
        executable, identifier = info["CFBundleExecutable"], info["CFBundleIdentifier"]
        resources = code_resources(contents, executable)
        (contents / "_CodeSignature").mkdir(exist_ok=True)
        (contents / "_CodeSignature" / "CodeResources").write_bytes(resources)
        special = {CSSLOT_INFOSLOT: hashlib.sha256(info_bytes).digest(),
                   CSSLOT_RESOURCEDIR: hashlib.sha256(resources).digest()}
        for linked, signed in zip(args[1::2], args[2::2]):
            image = pathlib.Path(linked).read_bytes()
            pathlib.Path(signed).parent.mkdir(parents=True, exist_ok=True)
            pathlib.Path(signed).write_bytes(sign_slice(image, identifier, special))
            os.chmod(signed, 0o755)
    except (Failure, OSError, KeyError, plistlib.InvalidFileException, struct.error) as error:
        sys.exit(f"seal_bundle.py: {bundle}: {error}")


if __name__ == "__main__":
    main()
