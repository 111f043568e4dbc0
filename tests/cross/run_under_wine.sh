#!/usr/bin/env bash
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
"$native_runner" "$linux_plugin" --compare "$out"
