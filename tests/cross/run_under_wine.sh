#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays a Windows plug-in file under Wine with the Windows build of the stand-in host (runner,
# MaxAPI.dll, MaxAudio.dll) and compares what it observed with the Linux build's render of the
# same scenarios: texts and samples exactly, bit for bit. Exits 77 (skipped) when this Wine cannot
# run programs of that width.
#   run_under_wine.sh WINE RUNNER.exe PLUGIN NATIVE_RUNNER LINUX_PLUGIN PREFIX_DIR 64|32
set -euo pipefail
wine="$1" runner="$2" plugin="$3" native_runner="$4" linux_plugin="$5" prefix="$6" bits="$7"

loader=/usr/lib/wine/wine64
[ "$bits" = 32 ] && loader=/usr/lib/wine/wine
if [ -d /usr/lib/wine ] && [ ! -x "$loader" ]; then
    echo "skipped: no ${bits}-bit Wine ($loader missing; install wine$bits)"
    exit 77
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
out="$prefix/render-$bits.txt"
rm -f "$out"
if ! "$wine" "$runner" "$plugin" "$out" >"$prefix/wine-$bits.log" 2>&1; then
    echo "FAIL: the runner failed under Wine:" >&2
    cat "$prefix/wine-$bits.log" >&2
    exit 1
fi
# Each creation argument as the host hands it over on this platform (on 32-bit Windows, 6-byte
# atoms with the value 2 bytes in): the shortest sweep the object then renders with, and the
# console text of a refused one.
while read -r args min_sweep console; do
    text="morvane~${args//_/ }"
    text="${text% }"
    seen=$(awk -v create="create $text" '
        $0 == create { found = 1; next }
        found && /^console / { sub(/^console /, ""); text = $0; next }
        found { print $3 "|" text; exit }' "$out")
    [ "$seen" = "$min_sweep|${console//_/ }" ] || {
        echo "FAIL: $text: min sweep and console \"$seen\", expected \"$min_sweep|${console//_/ }\"" >&2
        exit 1
    }
done <<'EXPECTED'
_ 10
_12 12
_4 4
_100 100
_3 10 morv~_min_sweep_range:_4-100
_101 10 morv~_min_sweep_range:_4-100
_-5 10 morv~_min_sweep_range:_4-100
_12.0 10 morv~_min_sweep_must_be_integer_(4-100)
_sweep 10 morv~_min_sweep_must_be_integer_(4-100)
_12_50 12
_4294967308 12
EXPECTED
"$native_runner" "$linux_plugin" --compare "$out"
