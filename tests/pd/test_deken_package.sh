#!/usr/bin/env bash
# Makes the deken package from the externals that were built, checks its names against the
# platforms it claims, unpacks it into a scratch folder and plays the Linux external from there
# in real Pd (floats and signals against the engine's own render), with its help patch.
#   test_deken_package.sh PYTHON PD PD_REFERENCE VERSION WORK_DIR SOURCE_DIR PLATFORM=FILE...
set -euo pipefail
python="$1" pd="$2" reference="$3" version="$4" work="$5" source="$6"
shift 6
rm -rf "$work"
mkdir -p "$work"
package=$("$python" "$source/tools/pd-package/make_deken_package.py" "$work/dist" "$version" \
    "$source/source/audio/morvane~-pd/README.txt" "$source/source/audio/morvane~-pd/morvane~-help.pd" "$@")
"$python" "$source/tests/pd/check_deken_package.py" "$package" "$version"
"$python" -m zipfile -e "$package" "$work/unpacked"
for case in floats signals help; do
    "$python" "$source/tests/pd/pd_tests.py" "$pd" "$work/unpacked/morvane~" "$reference" \
        "$work/run" "$case"
done

# The checker refuses packages whose names or files do not agree.
declare -A files
for argument in "$@"; do files["${argument%%=*}"]="${argument#*=}"; done
check="$source/tests/pd/check_deken_package.py"
refused() {
    local what="$1"
    shift
    if "$python" "$check" "$@" "$version" >"$work/refused.log" 2>&1; then
        echo "FAIL: the checker passed a package with $what" >&2
        exit 1
    fi
    echo "refused, as it should be: $what: $(tail -1 "$work/refused.log")"
}
make_package() {
    "$python" "$source/tools/pd-package/make_deken_package.py" "$work/bad/$1" "$version" \
        "$source/source/audio/morvane~-pd/README.txt" \
        "$source/source/audio/morvane~-pd/morvane~-help.pd" "${@:2}"
}
refused "the Linux file as the macOS one" "$(make_package mac "Darwin-fat=${files[Linux-amd64]}")"
if [ -n "${files[Windows-i386]:-}" ]; then
    refused "the x86 DLL as the x86-64 one" "$(make_package win "Windows-amd64=${files[Windows-i386]}")"
fi
base=$(basename "$package" .dek)
mkdir -p "$work/bad/renamed"
claimed="$work/bad/renamed/${base}(Linux-arm64-32).dek"
cp "$package" "$claimed"
cp "$package.txt" "$claimed.txt"
sha256sum "$claimed" | awk '{print $1}' >"$claimed.sha256"
refused "a platform claimed that it has no file for" "$claimed"
mkdir -p "$work/bad/hash"
cp "$package" "$package.txt" "$work/bad/hash/"
sha256sum "$package" >"$work/bad/hash/$(basename "$package").sha256" # with the file name: deken would refuse it
refused "a .sha256 that is not the bare digest" "$work/bad/hash/$(basename "$package")"
