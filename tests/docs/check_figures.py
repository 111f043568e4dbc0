#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Holds the figures that the README and the pages of docs/ give for the built files (their
sizes, and what a built file determines: a count of its files, a picture's pixels, a memory
bound) to the files themselves, so that none drifts when the files change.

usage: check_figures.py SOURCE_DIR BUILD_DIR

FIGURES is the one table of the figures held: each row is a page, the words that carry the
figure, and what it is measured against. Sizes are read in kilobytes of 1,000 bytes: "N KB"
is the file's size rounded to the nearest kilobyte, "under N KB" a size below N x 1,000 bytes;
"N MiB" is 2^20 bytes, "N GiB" 2^30 rounded. Every size the pages give (a number with bytes,
KB, MB, MiB, ...) must be one of the table's: a size the table does not know fails, so that a
new figure comes with its row; a count (of files, exports, pixels) is held where the table has
a row for it. A row whose built file this build lacks says so on one line ("skipped: ...").
"""
import pathlib
import re
import struct
import subprocess
import sys
import tarfile

source, build = (pathlib.Path(a).resolve() for a in sys.argv[1:3])
PAGES = ["README.md", *sorted(str(p.relative_to(source)) for p in (source / "docs").glob("*.md")),
         "source/audio/morvane~/web/README.md"]
WORKLET = build / "web" / "morvane-worklet"
NUMBERS = {w: n for n, w in enumerate("zero one two three four five six seven eight nine ten "
                                      "eleven twelve".split())}
# Any size a page gives: "45 KB", "60 KB", "64 MiB", "an atom of 6 bytes", "6-byte atoms".
SIZE = re.compile(r"\b\d[\d,.]*(?: |-)(?:bytes?|[kKMG]i?B)\b")

failures = []


def fail(message):
    print("FAIL: " + message)
    failures.append(message)


# --- What the built files say. Each returns the value, or None when the file is not built. ---

def file_size(path):
    return path.stat().st_size if path.is_file() else None


def largest_engine():
    sizes = [file_size(WORKLET / n) for n in ("morvane.wasm", "morvane-scalar.wasm")]
    return None if None in sizes else max(sizes)


def leb128(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def engine_memory_bound():
    """The largest memory either engine may grow to, in bytes (its memory section's maximum,
    in pages of 64 KiB); fails where an engine has no maximum."""
    bounds = []
    for name in ("morvane.wasm", "morvane-scalar.wasm"):
        if not (WORKLET / name).is_file():
            return None
        data, at, bound = (WORKLET / name).read_bytes(), 8, None
        while at < len(data):
            section, at = data[at], at + 1
            length, at = leb128(data, at)
            if section == 5:  # memory: a count, then limits (flags, minimum, maximum)
                flags = data[leb128(data, at)[1]]
                if flags & 1:
                    minimum_end = leb128(data, leb128(data, at)[1] + 1)[1]
                    bound = leb128(data, minimum_end)[0] * 65536
            at += length
        if bound is None:
            fail(f"{name} has no memory maximum")
            return None
        bounds.append(bound)
    return max(bounds)


def npm_package_files():
    tarball = build / f"morvane-worklet-{project_version()}.tgz"
    if not tarball.is_file():
        return None
    with tarfile.open(tarball) as archive:
        return sum(1 for member in archive.getmembers() if member.isfile())


def icon_pixels():
    icon = build / "package" / "morvane~" / "icon.png"
    if not icon.is_file():
        return None
    header = icon.read_bytes()[:24]
    if header[:8] != b"\x89PNG\r\n\x1a\n":
        fail("package/morvane~/icon.png is not a PNG file")
        return None
    return struct.unpack(">II", header[16:24])


def playground_files():
    """The playground page's own files (HTML, style sheets, scripts): build/release/web but for
    the benchmark page and the npm package's folder."""
    site = build / "web"
    if not (site / "index.html").is_file():
        return None
    files = [f for f in site.iterdir() if f.is_file() and not f.name.startswith("bench.")]
    return tuple(sum(1 for f in files if f.suffix == suffix) for suffix in (".html", ".css", ".js"))


def max_package_windows_files():
    externals = build / "package" / "morvane~" / "externals"
    if not externals.is_dir():
        return None
    return sum(1 for f in externals.iterdir() if f.suffix in (".mxe", ".mxe64"))


def sc_plugin_exports():
    plugin = build / "sc" / "morvane" / "plugins" / "MorvaneUGens.so"
    if not plugin.is_file():
        return None
    listed = subprocess.run(["nm", "-D", "--defined-only", str(plugin)], capture_output=True,
                            text=True, timeout=60)
    return sum(1 for line in listed.stdout.splitlines() if re.search(r" T \w+$", line))


def windows_x86_layout(column):
    """A column of the host's Windows x86 layout as the project's table gives it (the figures
    that the compile-time checks of every Windows x86 build hold the declarations to)."""
    table = (source / "host/api/max_host_layout.h").read_text()
    row = re.search(r'windows_x86 = \{"Windows x86",\s*([\d,\s]+)\}', table)
    return int(row.group(1).replace(",", " ").split()[column])


def host_help_text_size():
    declared = re.search(r"HOST_ASSIST_TEXT_SIZE = (\d+)",
                         (source / "host/api/max_host_api.h").read_text())
    return int(declared.group(1))


def wav_limit():
    """The size of data above which morvane-render writes RF64 (the RIFF size field's bound)."""
    declared = re.search(r"const double limit = (\d+)\.0",
                         (source / "tools/render/output_format.cpp").read_text())
    return int(declared.group(1))


def float_wav_format_chunk():
    """The size of the format chunk of a float WAV file the built morvane-render writes."""
    import struct, subprocess, tempfile
    render = build / "bin" / "morvane-render"
    if not render.exists():
        return None
    with tempfile.TemporaryDirectory() as scratch:
        wav = pathlib.Path(scratch) / "f.wav"
        subprocess.run([str(render), "-q", "-d", "1smp", "-o", str(wav)], check=True, timeout=60)
        data = wav.read_bytes()
    assert data[12:16] == b"fmt ", data[:16]
    return struct.unpack_from("<I", data, 16)[0]


def project_version():
    cmake = (source / "CMakeLists.txt").read_text()
    return re.search(r"project\(morvane VERSION ([\d.]+)", cmake).group(1)


# --- How a stated figure compares with the measure. ---

def kilobytes(stated, measured):
    return int(stated) == round(measured / 1000), f"{measured:,} bytes, {round(measured / 1000)} KB"


def under_kilobytes(stated, measured):
    return measured < int(stated) * 1000, f"at most {measured:,} bytes"


def mebibytes(stated, measured):
    return int(stated) * 2**20 == measured, f"{measured:,} bytes, {measured / 2**20:g} MiB"


def rounded_gibibytes(stated, measured):
    return int(stated) == round(measured / 2**30), f"{measured:,} bytes, {measured / 2**30:.3f} GiB"


def count(stated, measured):
    return NUMBERS.get(stated, None) == measured or stated == str(measured), f"{measured}"


def html_css_scripts(stated, measured):
    words = re.findall(r"[a-z]+(?= (?:HTML|style|small))", stated)
    stated = tuple(NUMBERS.get(w, -1) for w in words)
    return stated == measured, "{} HTML, {} style sheet(s), {} script(s)".format(*measured)


def pixels(stated, measured):
    return tuple(int(n) for n in stated.split(" x ")) == measured, " x ".join(map(str, measured))


def equal(stated, measured):
    return int(stated) == measured, f"{measured}"


# (page, the words that carry the figure with the figure as group 1, what it is, measure,
#  comparison). A row must match its page at least once; every match is held.
FIGURES = [
    ("docs/web.md", r"`morvane\.wasm` \((\d+) KB\)", "morvane.wasm",
     lambda: file_size(WORKLET / "morvane.wasm"), kilobytes),
    ("docs/web.md", r"`morvane-scalar\.wasm` \((\d+) KB\)", "morvane-scalar.wasm",
     lambda: file_size(WORKLET / "morvane-scalar.wasm"), kilobytes),
    ("source/audio/morvane~/web/README.md", r"\((\d+) KB with WebAssembly SIMD", "morvane.wasm",
     lambda: file_size(WORKLET / "morvane.wasm"), kilobytes),
    ("source/audio/morvane~/web/README.md", r"SIMD, (\d+) KB without", "morvane-scalar.wasm",
     lambda: file_size(WORKLET / "morvane-scalar.wasm"), kilobytes),
    ("docs/building.md", r"no imports, under (\d+) KB", "each engine", largest_engine,
     under_kilobytes),
    ("docs/web.md", r"each engine is under (\d+) KB", "each engine", largest_engine,
     under_kilobytes),
    ("docs/web.md", r"memory grows to (\d+) MiB", "the engines' memory maximum",
     engine_memory_bound, mebibytes),
    ("source/audio/morvane~/web/README.md", r"up to (\d+) MiB", "the engines' memory maximum",
     engine_memory_bound, mebibytes),
    ("docs/web.md", r"holds exactly its ([a-z]+|\d+) files", "the npm package's files",
     npm_package_files, count),
    ("docs/building.md", r"`icon\.png` \((\d+ x \d+)", "the Max package's icon.png",
     icon_pixels, pixels),
    ("docs/testing.md", r"a (\d+ x \d+) `icon\.png`", "the Max package's icon.png", icon_pixels,
     pixels),
    ("docs/web.md", r"it is ([a-z]+ HTML files?, [a-z]+ style sheets? and [a-z]+ small scripts?)",
     "the playground page's files", playground_files, html_css_scripts),
    ("docs/building.md", r"`externals/` \(the ([a-z]+|\d+) Windows files",
     "the Max package's Windows files", max_package_windows_files, count),
    ("docs/testing.md", r"package guide: the ([a-z]+|\d+) Windows files",
     "the Max package's Windows files", max_package_windows_files, count),
    ("docs/supercollider.md", r"export only the server's ([a-z]+|\d+) entry points",
     "MorvaneUGens.so's exported functions", sc_plugin_exports, count),
    ("docs/building.md", r"Windows x86 \(packed to (\d+) bytes", "the Windows x86 atom's alignment",
     lambda: windows_x86_layout(8), equal),
    ("docs/building.md", r"with the host's structures packed to (\d+) bytes",
     "the Windows x86 atom's alignment", lambda: windows_x86_layout(8), equal),
    ("docs/building.md", r"hands over (\d+)-byte atoms", "the Windows x86 atom's size",
     lambda: windows_x86_layout(7), equal),
    ("docs/building.md", r"\(an atom of (\d+) bytes\)", "the Windows x86 atom's size",
     lambda: windows_x86_layout(7), equal),
    ("docs/building.md", r"the help-text buffer of (\d+) bytes", "the host's help-text buffer",
     host_help_text_size, equal),
    ("docs/render.md", r"WAV \((\d+) GiB of data\)", "the data morvane-render writes as WAV",
     wav_limit, rounded_gibibytes),
    ("docs/render.md", r"with the (\d+)-byte format chunk", "the float WAV format chunk",
     float_wav_format_chunk, equal),
    ("docs/testing.md", r"float WAV header byte by byte \(the (\d+)-byte format chunk",
     "the float WAV format chunk", float_wav_format_chunk, equal),
]

known = {page: [] for page in PAGES}
for page, words, what, measure, compare in FIGURES:
    if page not in known:
        fail(f"the table names {page}, which is not a page held here")
        continue
    text = " ".join((source / page).read_text().split())
    found = list(re.finditer(words, text))
    if not found:
        fail(f"{page} no longer says /{words}/ ({what}): change the table's row with the page")
        continue
    measured = measure()
    for match in found:
        known[page].append(match.span())
        if measured is None:
            print(f"skipped: {page}: {match.group(0)!r}: this build has no {what}")
            continue
        holds, actual = compare(match.group(1), measured)
        print(f"{'ok' if holds else 'FAIL'}: {page}: {match.group(0)!r}: {what} is {actual}")
        if not holds:
            failures.append(f"{page} says {match.group(0)!r}, but {what} is {actual}")

# Every size the pages give is one the table holds.
for page in PAGES:
    text = " ".join((source / page).read_text().split())
    for match in SIZE.finditer(text):
        if not any(start <= match.start() and match.end() <= end for start, end in known[page]):
            context = text[match.start() - 40:match.end()]
            fail(f"{page} gives the size {match.group(0)!r} (...{context}), which no row of this "
                 "checker's table holds: add one")

if failures:
    sys.exit(f"{len(failures)} figure(s) do not hold")
print("every figure holds")
