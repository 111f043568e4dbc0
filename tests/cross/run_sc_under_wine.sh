#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows SuperCollider plug-in under Wine through the Windows build of the stand-in
# for the server's side of the plug-in interface, and compares what it rendered with the Linux
# plug-in's render of the same scenarios: every combination of input rates, blocks of 1 to 1024,
# the minSweep rules with their messages; digests of every output sample's bits, line for line.
#   run_sc_under_wine.sh WINE RUNNER.exe PLUGIN.scx NATIVE_RUNNER LINUX_PLUGIN.so PREFIX_DIR
set -euo pipefail
wine="$1" runner="$2" plugin="$3" native_runner="$4" linux_plugin="$5" prefix="$6"
if [ -d /usr/lib/wine ] && [ ! -x /usr/lib/wine/wine64 ]; then
    echo "skipped: no 64-bit Wine (/usr/lib/wine/wine64 missing; install wine64)"
    exit 77
fi
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"
rm -f "$prefix/sc-windows.txt" "$prefix/sc-linux.txt"
if ! "$wine" "$runner" "$plugin" "$prefix/sc-windows.txt" >"$prefix/sc-wine.log" 2>&1; then
    echo "FAIL: the stand-in failed under Wine:" >&2
    cat "$prefix/sc-wine.log" >&2
    exit 1
fi
"$native_runner" "$linux_plugin" "$prefix/sc-linux.txt"
if ! cmp -s "$prefix/sc-linux.txt" "$prefix/sc-windows.txt"; then
    echo "FAIL: the Windows plug-in renders otherwise than the Linux one:" >&2
    diff "$prefix/sc-linux.txt" "$prefix/sc-windows.txt" | head -20 >&2
    exit 1
fi
echo "MorvaneUGens.scx under Wine: $(grep -cE ": [0-9a-f]{16}( |$)" "$prefix/sc-linux.txt") scenarios, the same samples and messages as the Linux plug-in"
