#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the code signature of every slice of a Mach-O file (thin or universal), or of a
macOS bundle sealed as a whole.

usage: check_code_signature.py [--identifier NAME] BINARY [ARCH...]
       check_code_signature.py --bundle BUNDLE [ARCH...]

For each slice: the LC_CODE_SIGNATURE load command points at an embedded signature (a
SuperBlob) at the end of the slice's __LINKEDIT; its CodeDirectory is an ad-hoc SHA-256
directory whose code limit is where the signature starts, and every page hash in it is
recomputed from the slice's bytes and compared. The executable-segment fields must name the
__TEXT segment. Any mismatch fails, naming the slice and the page. When ARCH names are given
(x86_64, arm64), the file must hold exactly those slices, in that order; with --identifier,
every slice's signature must name that identifier (the linker records the file's name).

A plain file (the Pd external, the SuperCollider plug-in) keeps the linker's signature: its
directory must be linker-made. A bundle (--bundle, the Max external) is sealed as codesign
seals one, so that a strict verification (codesign --verify --strict --deep) accepts it: the
executable that Info.plist names is signed ad hoc but not by the linker, under the bundle
identifier; its special slots hold the hashes of Info.plist (-1), of the requirements blob in
the signature (-2) and of Contents/_CodeSignature/CodeResources (-3), and any further slots
are empty; CodeResources holds codesign's default rules, and its files and files2 the right
hashes of exactly the files those rules seal: a file changed, added or removed after sealing
fails, as does a file where only nested code may be.

Apple Silicon refuses to map code whose pages do not match its signature, so a file that a
later step changed after linking (stripping, patching, a bad merge of slices) is caught here
rather than by a crash in the host; macOS refuses a bundle whose seal is broken.
"""
import hashlib
import os
import pathlib
import plistlib
import re
import struct
import sys

FAT_MAGIC, FAT_MAGIC_64 = 0xCAFEBABE, 0xCAFEBABF
MH_MAGIC_64 = 0xFEEDFACF
LC_SEGMENT_64, LC_CODE_SIGNATURE = 0x19, 0x1D
CPU_TYPES = {0x01000007: "x86_64", 0x0100000C: "arm64"}

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSMAGIC_REQUIREMENTS = 0xFADE0C01
CSSLOT_CODEDIRECTORY = 0
CSSLOT_REQUIREMENTS = 2
# The special slots a bundle's seal fills, counted back from the page hashes: -1 Info.plist,
# -2 the requirements, -3 CodeResources.
CSSLOT_INFOSLOT, CSSLOT_RESOURCEDIR = 1, 3
CS_HASHTYPE_SHA256 = 2
CS_ADHOC = 0x2
CS_LINKER_SIGNED = 0x20000
CS_EXECSEG_MAIN_BINARY = 0x1
# The CodeDirectory version that carries the executable-segment fields (and the earlier ones).
CS_SUPPORTSEXECSEG = 0x20400


class Failure(Exception):
    pass


def slices(data):
    """(arch name, offset, size) of every slice."""
    magic = struct.unpack_from(">I", data, 0)[0]
    if magic in (FAT_MAGIC, FAT_MAGIC_64):
        count = struct.unpack_from(">I", data, 4)[0]
        result = []
        for k in range(count):
            if magic == FAT_MAGIC:
                cputype, _, offset, size, align = struct.unpack_from(">iiIII", data, 8 + 20 * k)
            else:
                cputype, _, offset, size, align, _ = struct.unpack_from(">iiQQII", data, 8 + 32 * k)
            name = CPU_TYPES.get(cputype & 0xFFFFFFFF, f"cputype {cputype:#x}")
            if offset % (1 << align) or offset + size > len(data):
                raise Failure(f"{name}: slice at {offset} (size {size}) is misplaced")
            result.append((name, offset, size))
        return result
    if struct.unpack_from("<I", data, 0)[0] == MH_MAGIC_64:
        cputype = struct.unpack_from("<I", data, 4)[0]
        return [(CPU_TYPES.get(cputype, f"cputype {cputype:#x}"), 0, len(data))]
    raise Failure("neither a Mach-O file nor a universal file")


def check_slice(name, image, wanted_identifier, sealed=None):
    """Checks one thin slice. sealed: None for a file the linker signed, or for an executable
    of a sealed bundle, the SHA-256 its special slots must hold, by slot (1: Info.plist,
    3: CodeResources)."""
    magic, cputype, _, filetype, ncmds, sizeofcmds = struct.unpack_from("<IiiIII", image, 0)
    if magic != MH_MAGIC_64:
        raise Failure(f"{name}: not a 64-bit Mach-O slice")
    if CPU_TYPES.get(cputype & 0xFFFFFFFF) != name:
        raise Failure(f"{name}: the slice's header says cputype {cputype:#x}")
    at = 32
    signature = None
    text_segment = None
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", image, at)
        if cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", image, at + 8)
        elif cmd == LC_SEGMENT_64:
            segname = image[at + 8:at + 24].rstrip(b"\0")
            if segname == b"__TEXT":
                _, _, fileoff, filesize = struct.unpack_from("<QQQQ", image, at + 24)
                text_segment = (fileoff, filesize)
        at += cmdsize
    if at - 32 != sizeofcmds:
        raise Failure(f"{name}: load commands do not add up to sizeofcmds")
    if signature is None:
        raise Failure(f"{name}: no LC_CODE_SIGNATURE (unsigned: Apple Silicon will not load it)")
    dataoff, datasize = signature
    if dataoff + datasize > len(image):
        raise Failure(f"{name}: the signature runs past the end of the slice")

    blob = image[dataoff:dataoff + datasize]
    sb_magic, sb_length, count = struct.unpack_from(">III", blob, 0)
    if sb_magic != CSMAGIC_EMBEDDED_SIGNATURE or sb_length > datasize:
        raise Failure(f"{name}: the signature is not an embedded-signature SuperBlob")
    index = dict(struct.unpack_from(">II", blob, 12 + 8 * k) for k in range(count))
    directory = index.get(CSSLOT_CODEDIRECTORY)
    if directory is None:
        raise Failure(f"{name}: the signature holds no CodeDirectory")

    cd = blob[directory:]
    (cd_magic, cd_length, version, flags, hash_offset, ident_offset, special_slots, code_slots,
     code_limit, hash_size, hash_type, _platform, page_shift) = struct.unpack_from(">9I4B", cd, 0)
    if cd_magic != CSMAGIC_CODEDIRECTORY or directory + cd_length > sb_length:
        raise Failure(f"{name}: the CodeDirectory's header is damaged")
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        raise Failure(f"{name}: the page hashes are not SHA-256 (type {hash_type}, size {hash_size})")
    if sealed is None and (not flags & CS_ADHOC or not flags & CS_LINKER_SIGNED):
        raise Failure(f"{name}: not an ad-hoc, linker-made signature (flags {flags:#x})")
    if sealed is not None and (not flags & CS_ADHOC or flags & CS_LINKER_SIGNED):
        raise Failure(f"{name}: not an ad-hoc signature of the whole bundle (flags {flags:#x}: "
                      f"a linker-made one covers the code only, not Info.plist or the resources)")
    if code_limit != dataoff:
        raise Failure(f"{name}: the signature covers {code_limit} bytes, but it starts at {dataoff}")
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        raise Failure(f"{name}: {code_slots} page hashes for {code_limit} bytes of {page}-byte pages")
    identifier = cd[ident_offset:cd.index(b"\0", ident_offset)]
    if not identifier:
        raise Failure(f"{name}: the CodeDirectory names no identifier")
    if wanted_identifier is not None and identifier.decode(errors="replace") != wanted_identifier:
        raise Failure(f"{name}: the signature's identifier is {identifier!r}, not {wanted_identifier!r}")
    if version >= CS_SUPPORTSEXECSEG:
        exec_base, exec_limit, exec_flags = struct.unpack_from(">QQQ", cd, 64)
        if text_segment is None or (exec_base, exec_limit) != text_segment:
            raise Failure(f"{name}: the executable segment ({exec_base}, {exec_limit}) is not "
                          f"__TEXT {text_segment}")
        if exec_flags & CS_EXECSEG_MAIN_BINARY:
            raise Failure(f"{name}: a bundle's signature is marked as a main executable's")

    if sealed is not None:
        check_special_slots(name, blob, index, cd, hash_offset, special_slots, sealed)

    for k in range(code_slots):
        start = k * page
        end = min(start + page, code_limit)
        expected = cd[hash_offset + k * hash_size:hash_offset + (k + 1) * hash_size]
        if hashlib.sha256(image[start:end]).digest() != expected:
            raise Failure(f"{name}: page {k} (bytes {start}..{end}) does not match its hash")
    return f"{name}: {code_slots} pages of {page} bytes match, identifier {identifier.decode()}"


def check_special_slots(name, blob, index, cd, hash_offset, special_slots, sealed):
    """The special slots of a bundle's executable: Info.plist, the requirements blob and
    CodeResources, each matched by its hash; any further slot empty."""
    if special_slots < CSSLOT_RESOURCEDIR:
        raise Failure(f"{name}: {special_slots} special slots: Info.plist, the requirements and "
                      f"CodeResources are not all sealed")
    requirements_at = index.get(CSSLOT_REQUIREMENTS)
    if requirements_at is None:
        raise Failure(f"{name}: the signature holds no requirements blob")
    magic, length = struct.unpack_from(">II", blob, requirements_at)
    if magic != CSMAGIC_REQUIREMENTS or requirements_at + length > len(blob):
        raise Failure(f"{name}: the requirements blob is damaged")
    expected = dict(sealed)
    requirements = blob[requirements_at:requirements_at + length]
    expected[CSSLOT_REQUIREMENTS] = hashlib.sha256(requirements).digest()
    what = {CSSLOT_INFOSLOT: "Info.plist", CSSLOT_REQUIREMENTS: "the requirements",
            CSSLOT_RESOURCEDIR: "CodeResources"}
    for slot in range(1, special_slots + 1):
        held = cd[hash_offset - 32 * slot:hash_offset - 32 * (slot - 1)]
        wanted = expected.get(slot, bytes(32))
        if held != wanted:
            thing = what.get(slot, "nothing (it must be empty)")
            raise Failure(f"{name}: special slot -{slot} does not hold the hash of {thing}: "
                          f"changed after sealing?")


# codesign's default resource rules ("rules" for files, "rules2" for files2): a rule is true
# (weight 1) or a dict of omit, optional, nested and weight; the heaviest that matches applies.
DEFAULT_RULES = {
    "^Resources/": True,
    "^Resources/.*\\.lproj/": {"optional": True, "weight": 1000.0},
    "^Resources/.*\\.lproj/locversion.plist$": {"omit": True, "weight": 1100.0},
    "^Resources/Base\\.lproj/": {"weight": 1010.0},
    "^version.plist$": True,
}
DEFAULT_RULES2 = {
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


def applying_rule(rules, path):
    matching = [{} if rule is True else rule for pattern, rule in rules.items()
                if re.search(pattern, path)]
    return max(matching, key=lambda rule: rule.get("weight", 1.0), default=None)


def check_resources(contents, executable):
    """CodeResources against the bundle's files; returns how many files it seals."""
    try:
        resources = plistlib.loads((contents / "_CodeSignature" / "CodeResources").read_bytes())
    except (OSError, plistlib.InvalidFileException) as error:
        raise Failure(f"no readable Contents/_CodeSignature/CodeResources ({error})")
    for key, default in (("rules", DEFAULT_RULES), ("rules2", DEFAULT_RULES2)):
        if resources.get(key) != default:
            raise Failure(f"CodeResources: {key} are not codesign's default resource rules")
    present = {}
    for folder, _, names in os.walk(contents):
        for file_name in names:
            path = pathlib.Path(folder, file_name).relative_to(contents).as_posix()
            if not path.startswith("_CodeSignature/") and path != "MacOS/" + executable:
                present[path] = (contents / path).read_bytes()
    listed = {"files": resources.get("files", {}), "files2": resources.get("files2", {})}
    for key, rules in (("files", DEFAULT_RULES), ("files2", DEFAULT_RULES2)):
        sealed = {}
        for path, data in present.items():
            rule = applying_rule(rules, path)
            if rule is None or rule.get("omit"):
                continue
            if rule.get("nested"):
                raise Failure(f"{path} is where only signed nested code may be: unsealed")
            sealed[path] = (data, bool(rule.get("optional")))
        unsealed = sorted(set(sealed) - set(listed[key]))
        if unsealed:
            raise Failure(f"{unsealed[0]} is not sealed: CodeResources' {key} does not list it")
        stale = sorted(set(listed[key]) - set(sealed))
        if stale:
            raise Failure(f"CodeResources' {key} lists {stale[0]}, which the bundle lacks")
        for path, (data, optional) in sealed.items():
            entry = listed[key][path]
            sha1 = hashlib.sha1(data).digest()
            if key == "files":
                wanted = {"hash": sha1, "optional": True} if optional else sha1
            else:
                wanted = {"hash": sha1, "hash2": hashlib.sha256(data).digest()}
                if optional:
                    wanted["optional"] = True
            if entry != wanted:
                raise Failure(f"{path} does not match its hash in CodeResources' {key}")
    return len(listed["files2"])


def check_bundle(bundle, wanted):
    """Checks a bundle sealed as a whole; returns the lines to print."""
    contents = pathlib.Path(bundle) / "Contents"
    try:
        info_bytes = (contents / "Info.plist").read_bytes()
        info = plistlib.loads(info_bytes)
        executable, identifier = info["CFBundleExecutable"], info["CFBundleIdentifier"]
    except (OSError, KeyError, plistlib.InvalidFileException) as error:
        raise Failure(f"no Info.plist naming the executable and the bundle identifier ({error})")
    count = check_resources(contents, executable)
    resources = (contents / "_CodeSignature" / "CodeResources").read_bytes()
    sealed = {CSSLOT_INFOSLOT: hashlib.sha256(info_bytes).digest(),
              CSSLOT_RESOURCEDIR: hashlib.sha256(resources).digest()}
    data = (contents / "MacOS" / executable).read_bytes()
    found = slices(data)
    if wanted and [name for name, _, _ in found] != wanted:
        raise Failure(f"slices {[n for n, _, _ in found]}, expected {wanted}")
    lines = [check_slice(name, data[offset:offset + size], identifier, sealed)
             for name, offset, size in found]
    lines.append(f"sealed: Info.plist, the requirements and CodeResources ({count} resources)")
    return lines


def main():
    args = sys.argv[1:]
    if args[:1] == ["--bundle"] and len(args) >= 2:
        try:
            for line in check_bundle(args[1], args[2:]):
                print(line)
        except (Failure, struct.error, ValueError) as error:
            sys.exit(f"FAIL: {args[1]}: {error}")
        return
    identifier = None
    if args[:1] == ["--identifier"] and len(args) >= 2:
        identifier, args = args[1], args[2:]
    if not args:
        sys.exit(__doc__)
    path, wanted = args[0], args[1:]
    data = open(path, "rb").read()
    try:
        found = slices(data)
        if wanted and [name for name, _, _ in found] != wanted:
            raise Failure(f"slices {[n for n, _, _ in found]}, expected {wanted}")
        for name, offset, size in found:
            print(check_slice(name, data[offset:offset + size], identifier))
    except (Failure, struct.error, ValueError) as error:
        sys.exit(f"FAIL: {path}: {error}")


if __name__ == "__main__":
    main()
