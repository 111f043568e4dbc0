#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays the Linux arm64 build of the plug-in file with the arm64 build of the stand-in host's
# runner under qemu-aarch64 and compares what it observed with the x86-64 build's render of the
# same scenarios: texts and samples exactly, bit for bit.
#   run_under_qemu.sh QEMU RUNNER PLUGIN NATIVE_RUNNER NATIVE_PLUGIN WORK_DIR
set -euo pipefail
qemu="$1" runner="$2" plugin="$3" native_runner="$4" native_plugin="$5" work="$6"
mkdir -p "$work"
out="$work/render-arm64.txt"
rm -f "$out"
if ! QEMU_LD_PREFIX=/usr/aarch64-linux-gnu "$qemu" "$runner" "$plugin" "$out" >"$work/qemu.log" 2>&1; then
    echo "FAIL: the arm64 runner failed under qemu:" >&2
    cat "$work/qemu.log" >&2
    exit 1
fi
"$native_runner" "$native_plugin" --compare "$out"
