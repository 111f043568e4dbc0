#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays the Windows LV2 library under Wine through the Windows build of the minimal LV2 host,
# and the Linux library through the native build of the same host: both plug-ins, every port
# connected, MIDI notes, runs of 1 to 4196 samples (tests/lv2/cross/minimal_lv2_host.cpp). The
# raw float32 outputs must be the same bytes.
#   run_lv2_under_wine.sh WINE HOST.exe morvane.dll NATIVE_HOST morvane.so PREFIX_DIR
set -euo pipefail
wine="$1" host="$2" library="$3" native_host="$4" linux_library="$5" prefix="$6"
if [ -d /usr/lib/wine ] && [ ! -x /usr/lib/wine/wine64 ]; then
    echo "skipped: no 64-bit Wine (/usr/lib/wine/wine64 missing; install wine64)"
    exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
rm -f "$prefix/lv2-windows.f32" "$prefix/lv2-linux.f32"
if ! "$wine" "$host" "$library" "$prefix/lv2-windows.f32" >"$prefix/lv2-wine.log" 2>&1; then
    echo "FAIL: the minimal LV2 host failed under Wine:" >&2
    cat "$prefix/lv2-wine.log" >&2
    exit 1
fi
"$native_host" "$linux_library" "$prefix/lv2-linux.f32"
if ! cmp -s "$prefix/lv2-linux.f32" "$prefix/lv2-windows.f32"; then
    echo "FAIL: the Windows library renders otherwise than the Linux one:" >&2
    cmp "$prefix/lv2-linux.f32" "$prefix/lv2-windows.f32" | head -3 >&2 || true
    cmp -l "$prefix/lv2-linux.f32" "$prefix/lv2-windows.f32" | wc -l |
        awk '{print "  " $1 " bytes differ"}' >&2
    exit 1
fi
echo "morvane.dll under Wine: $(($(stat -c %s "$prefix/lv2-linux.f32") / 4)) output floats, the same bytes as morvane.so's"
