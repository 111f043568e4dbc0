#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows SuperCollider plug-in MorvaneUGens.scx: an x86-64 DLL that exports exactly
# load, api_version and server_type (the server hands it every other call in its interface
# table), shipped as the Max files are (stripped: no debug sections, no symbol table), depends
# on no DLL but the system's own, and imports none of the C library's math (the oscillator's
# cosine and 2^x are its own, the same bits on every platform). With ZIP, the Windows zip's
# morvane/plugins/MorvaneUGens.scx must be this very file.
#   check_windows_sc_plugin.sh OBJDUMP FILE [ZIP]
set -euo pipefail
objdump="$1" file="$2" zip="${3:-}"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

[ -f "$file" ] || fail "missing"
headers=$("$objdump" -p "$file")
source "$(dirname "$0")/windows_dll.sh"
require_no_fused_multiply_add_in_dll
format=$("$objdump" -f "$file" | awk '/file format/{print $NF}')
[ "$format" = pei-x86-64 ] || fail "not an x86-64 DLL ($format)"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx "[[:space:]]*DLL" || fail "not a DLL"
exports=$(dll_exports "$headers" | tr '\n' ' ')
[ "$exports" = "api_version load server_type " ] ||
    fail "exports are not just api_version, load and server_type: $exports"
require_stripped_system_only_dll "$headers"
if [ -n "$zip" ]; then
    zipped=$(mktemp)
    trap 'rm -f "$zipped"' EXIT
    unzip -p "$zip" morvane/plugins/MorvaneUGens.scx >"$zipped" 2>/dev/null ||
        fail "$(basename "$zip") has no morvane/plugins/MorvaneUGens.scx"
    cmp -s "$zipped" "$file" || fail "$(basename "$zip") holds another MorvaneUGens.scx than this one"
fi
echo "$(basename "$file"): x86-64 DLL, exports the server's three entry points, stripped, system DLLs only, no C library math${zip:+; the one in $(basename "$zip")}"
