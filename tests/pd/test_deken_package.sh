#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the deken package from the externals that were built, checks its names against the
# platforms it claims, unpacks it into a scratch folder and plays the Linux external from there
# in real Pd (floats and signals against the engine's own render), with its help patch; makes
# the sources package, checks it, and builds the external from it alone as its BUILDING.txt
# says, under the binary package's file name, and plays it.
#   test_deken_package.sh PYTHON PD PD_REFERENCE VERSION WORK_DIR SOURCE_DIR PLATFORM=FILE...
set -euo pipefail
python="$1" pd="$2" reference="$3" version="$4" work="$5" source="$6"
shift 6
rm -rf "$work"
mkdir -p "$work"
help_patch="$source/source/audio/morvane~-pd/morvane~-help.pd"
package=$("$python" "$source/tools/pd-package/make_deken_package.py" "$work/dist" "$version" \
    "$source/source/audio/morvane~-pd/README.txt" "$source/LICENSE" "$help_patch" "$@")
"$python" "$source/tests/pd/check_deken_package.py" "$package" "$version"
"$python" -m zipfile -e "$package" "$work/unpacked"
for case in floats signals help; do
    "$python" "$source/tests/pd/pd_tests.py" "$pd" "$work/unpacked/morvane~" "$reference" \
        "$work/run" "$case"
done

# The sources package deken asks for beside the binary one: checked, unpacked, and the Pd
# external built from it alone and played in real Pd.
sources=$("$python" "$source/tools/pd-package/make_deken_package.py" --sources "$source" \
    "$work/dist" "$version" "$help_patch")
"$python" "$source/tests/pd/check_deken_package.py" "$sources" "$version"
"$python" -m zipfile -e "$sources" "$work/sources"
# Unpacked by unzip, as deken and users unpack them: in the sources every script can be run
# where it lands, and no other file of either package is executable.
if command -v unzip >/dev/null; then
    for zipped in "$package" "$sources"; do
        out="$work/unzipped/$([ "$zipped" = "$sources" ] && echo sources || echo binary)"
        mkdir -p "$out"
        unzip -q "$zipped" -d "$out"
        while IFS= read -r -d '' file; do
            if [ "$zipped" = "$sources" ] && [ "$(head -c 2 "$file")" = '#!' ]; then
                [ -x "$file" ] || { echo "FAIL: unzipped, the script ${file#"$out/"} is not executable" >&2; exit 1; }
            elif [ -x "$file" ]; then
                echo "FAIL: unzipped, ${file#"$out/"} is executable, though no script" >&2
                exit 1
            fi
        done < <(find "$out" -type f -print0)
    done
    echo "unzipped: the sources' $(find "$work/unzipped" -type f -perm -u+x | wc -l) scripts executable, nothing else"
else
    echo "not run: the modes as unzip restores them (unzip is not installed)"
fi
# Built as its note BUILDING.txt says: each of its commands (the lines indented by four spaces)
# run in the unpacked folder, which must make the external under the Linux file name of the
# binary package, the one Pd's loader tries first.
built_name=$("$python" -m zipfile -l "$package" | awk '{print $1}' | grep -o 'morvane~\.l_[a-z0-9]*$')
note="$work/sources/morvane~/BUILDING.txt"
[ -f "$note" ] || { echo "FAIL: the sources package has no BUILDING.txt" >&2; exit 1; }
commands=$(sed -n 's/^    \(cmake .*\)$/\1/p' "$note")
[ -n "$commands" ] || { echo "FAIL: BUILDING.txt gives no command (lines indented by four spaces)" >&2; exit 1; }
(cd "$work/sources/morvane~" && while IFS= read -r command; do
    echo "+ $command"
    bash -c "$command" || exit 1
done <<<"$commands") >"$work/sources-build.log" 2>&1 || {
    echo "FAIL: the Pd external does not build from the sources package by BUILDING.txt:" >&2
    tail -30 "$work/sources-build.log" >&2
    exit 1
}
built=$(find "$work/sources/morvane~" -name "$built_name" -type f)
if [ "$(printf '%s\n' "$built" | grep -c .)" != 1 ]; then
    echo "FAIL: BUILDING.txt's commands did not make one $built_name, the binary package's name:" >&2
    find "$work/sources/morvane~" -type f \( -name 'morvane~.l_*' -o -name 'morvane~.pd_linux' \) >&2
    exit 1
fi
echo "built by BUILDING.txt: ${built#"$work/sources/"}"
"$python" "$source/tests/pd/pd_tests.py" "$pd" "$(dirname "$built")" "$reference" \
    "$work/run-sources" floats

# The checker refuses packages whose names or files do not agree.
declare -A files
for argument in "$@"; do files["${argument%%=*}"]="${argument#*=}"; done
check="$source/tests/pd/check_deken_package.py"
# refused WHAT REASON PACKAGE: the checker refuses PACKAGE, with a message that contains REASON.
refused() {
    local what="$1" reason="$2"
    shift 2
    if "$python" "$check" "$@" "$version" >"$work/refused.log" 2>&1; then
        echo "FAIL: the checker passed a package with $what" >&2
        exit 1
    fi
    if ! grep -qF -- "$reason" "$work/refused.log"; then
        echo "FAIL: the checker refused a package with $what, but not for it:" >&2
        cat "$work/refused.log" >&2
        exit 1
    fi
    echo "refused, as it should be: $what: $(tail -1 "$work/refused.log")"
}
make_package() {
    "$python" "$source/tools/pd-package/make_deken_package.py" "$work/bad/$1" "$version" \
        "$source/source/audio/morvane~-pd/README.txt" "$source/LICENSE" "$help_patch" "${@:2}"
}
refused "the Linux file as the macOS one" "elf for" "$(make_package mac "Darwin-fat=${files[Linux-amd64]}")"
if [ -n "${files[Windows-i386]:-}" ]; then
    refused "the x86 DLL as the x86-64 one" "pe-dll for ['i386']" "$(make_package win "Windows-amd64=${files[Windows-i386]}")"
fi
# The packager refuses a platform whose file is missing, and makes no package then.
mkdir -p "$work/bad/missing"
if make_package missing "Linux-amd64=${files[Linux-amd64]}" \
        "Windows-amd64=$work/bad/no-such-external.m_amd64" >"$work/bad/missing.log" 2>&1; then
    echo "FAIL: the packager made a package with a platform whose file is missing" >&2
    exit 1
fi
if ls "$work/bad/missing"/*.dek >/dev/null 2>&1; then
    echo "FAIL: the packager left a package behind after refusing a missing file" >&2
    exit 1
fi
echo "refused, as it should be: a platform whose file is missing: $(tail -1 "$work/bad/missing.log")"
base=$(basename "$package" .dek)
mkdir -p "$work/bad/renamed"
claimed="$work/bad/renamed/${base}(Linux-arm64-32).dek"
cp "$package" "$claimed"
cp "$package.txt" "$claimed.txt"
sha256sum "$claimed" | awk '{print $1}' >"$claimed.sha256"
refused "a platform claimed that it has no file for" "Linux-arm64-32" "$claimed"
mkdir -p "$work/bad/hash"
cp "$package" "$package.txt" "$work/bad/hash/"
sha256sum "$package" >"$work/bad/hash/$(basename "$package").sha256" # with the file name: deken would refuse it
refused "a .sha256 that is not the bare digest" "SHA-256 alone" "$work/bad/hash/$(basename "$package")"
mkdir -p "$work/bad/objects"
cp "$package" "$package.sha256" "$work/bad/objects/"
printf 'morvane~\tan oscillator\n' >"$work/bad/objects/$(basename "$package").txt"
refused "an objects file that is not the help patch's META description" "META DESCRIPTION" "$work/bad/objects/$(basename "$package")"
mkdir -p "$work/bad/tree"
cp -r "$work/sources/morvane~" "$work/bad/tree/"
cp "${files[Linux-amd64]}" "$work/bad/tree/morvane~/morvane~.pd_linux"
refused "a sources package with a built external" "a built file in the sources package" "$("$python" \
    "$source/tools/pd-package/make_deken_package.py" --sources "$work/bad/tree/morvane~" \
    "$work/bad/sources" "$version" "$help_patch")"
