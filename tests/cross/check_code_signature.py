#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the code signature of every slice of a Mach-O file (thin or universal).

usage: check_code_signature.py [--identifier NAME] BINARY [ARCH...]

For each slice: the LC_CODE_SIGNATURE load command points at an embedded signature (a
SuperBlob) at the end of the slice's __LINKEDIT; its CodeDirectory is an ad-hoc, linker-made
SHA-256 directory whose code limit is where the signature starts, and every page hash in it is
recomputed from the slice's bytes and compared. The executable-segment fields must name the
__TEXT segment. Any mismatch fails, naming the slice and the page. When ARCH names are given
(x86_64, arm64), the file must hold exactly those slices, in that order; with --identifier,
every slice's signature must name that identifier (the linker records the file's name).

Apple Silicon refuses to map code whose pages do not match its signature, so a file that a
later step changed after linking (stripping, patching, a bad merge of slices) is caught here
rather than by a crash in the host.
"""
import hashlib
import struct
import sys

FAT_MAGIC, FAT_MAGIC_64 = 0xCAFEBABE, 0xCAFEBABF
MH_MAGIC_64 = 0xFEEDFACF
LC_SEGMENT_64, LC_CODE_SIGNATURE = 0x19, 0x1D
CPU_TYPES = {0x01000007: "x86_64", 0x0100000C: "arm64"}

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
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


def check_slice(name, image, wanted_identifier):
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
    directory = None
    for k in range(count):
        slot, offset = struct.unpack_from(">II", blob, 12 + 8 * k)
        if slot == CSSLOT_CODEDIRECTORY:
            directory = offset
    if directory is None:
        raise Failure(f"{name}: the signature holds no CodeDirectory")

    cd = blob[directory:]
    (cd_magic, cd_length, version, flags, hash_offset, ident_offset, special_slots, code_slots,
     code_limit, hash_size, hash_type, _platform, page_shift) = struct.unpack_from(">9I4B", cd, 0)
    if cd_magic != CSMAGIC_CODEDIRECTORY or directory + cd_length > sb_length:
        raise Failure(f"{name}: the CodeDirectory's header is damaged")
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        raise Failure(f"{name}: the page hashes are not SHA-256 (type {hash_type}, size {hash_size})")
    if not flags & CS_ADHOC or not flags & CS_LINKER_SIGNED:
        raise Failure(f"{name}: not an ad-hoc, linker-made signature (flags {flags:#x})")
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

    for k in range(code_slots):
        start = k * page
        end = min(start + page, code_limit)
        expected = cd[hash_offset + k * hash_size:hash_offset + (k + 1) * hash_size]
        if hashlib.sha256(image[start:end]).digest() != expected:
            raise Failure(f"{name}: page {k} (bytes {start}..{end}) does not match its hash")
    return f"{name}: {code_slots} pages of {page} bytes match, identifier {identifier.decode()}"


def main():
    args = sys.argv[1:]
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
