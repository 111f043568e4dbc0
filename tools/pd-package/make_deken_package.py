#!/usr/bin/env python3
"""Makes the deken package of the Pd external: one zip with the .dek name deken reads,
holding the folder morvane~/ with the external for every platform, the help patch and a
README, and beside it the .dek.sha256 (the bare hex digest deken compares) and the .dek.txt
objects file (one line per object: name, a tab, a description).

usage: make_deken_package.py OUT_DIR VERSION README HELP_PATCH PLATFORM=FILE...
PLATFORM: Linux-amd64 | Windows-amd64 | Windows-i386 | Darwin-fat (a universal x86-64 and arm64
file, which deken lists as Darwin-amd64 and Darwin-arm64). Prints the package's path.

The zip's entries are sorted and dated 1980-01-01, so the same files make the same package.
"""
import hashlib
import pathlib
import sys
import zipfile

NAME = "morvane~"
DESCRIPTION = ("shape-morphing oscillator: cosine to square (clip), towards a ramp (skew), "
               "exponential FM, hard sync by signal or bang, sync-pulse outlet")
# The file name each platform's external gets in the package (names Pd's loader tries for that
# platform before the generic ones), and the deken architectures it provides.
PLATFORMS = {
    "Linux-amd64": (".l_amd64", ["Linux-amd64-32"]),
    "Windows-amd64": (".m_amd64", ["Windows-amd64-32"]),
    "Windows-i386": (".m_i386", ["Windows-i386-32"]),
    "Darwin-fat": (".d_fat", ["Darwin-amd64-32", "Darwin-arm64-32"]),
}
STAMP = (1980, 1, 1, 0, 0, 0)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    out_dir, version, readme, help_patch = sys.argv[1:5]
    entries = {f"{NAME}/{NAME}-help.pd": pathlib.Path(help_patch).read_bytes(),
               f"{NAME}/README.txt": pathlib.Path(readme).read_bytes()}
    architectures = []
    for argument in sys.argv[5:]:
        platform, _, path = argument.partition("=")
        if platform not in PLATFORMS or not path:
            sys.exit(f"unknown platform or missing file: {argument}")
        extension, archs = PLATFORMS[platform]
        entries[f"{NAME}/{NAME}{extension}"] = pathlib.Path(path).read_bytes()
        architectures += archs
    arch_text = "".join(f"({arch})" for arch in sorted(architectures))
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    package = out / f"{NAME}[v{version}]{arch_text}.dek"
    # Older packages of the same name with other platforms would be confused with this one.
    for old in out.glob(f"{NAME}[[]v*.dek*"):
        old.unlink()
    with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
        folder = zipfile.ZipInfo(f"{NAME}/", STAMP)
        folder.external_attr = (0o40755 << 16) | 0x10
        archive.writestr(folder, b"")
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, STAMP)
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, entries[name])
    digest = hashlib.sha256(package.read_bytes()).hexdigest()
    pathlib.Path(f"{package}.sha256").write_text(digest + "\n")
    pathlib.Path(f"{package}.txt").write_text(f"{NAME}\t{DESCRIPTION}\n")
    print(package)


if __name__ == "__main__":
    main()
