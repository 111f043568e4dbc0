#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows LV2 bundle folder morvane.lv2: its library morvane.dll is an x86-64 DLL
# that exports exactly lv2_descriptor, shipped stripped (no debug sections, no symbol table),
# depends on no DLL but the system's own (the compiler's runtime is linked in) and imports none
# of the C library's math (the oscillator's cosine and 2^x are its own, the same bits on every
# platform); its code holds no fused multiply-add; and its data files are the Linux bundle's,
# the manifest naming morvane.dll (lv2_bundle_data.py).
#   check_windows_lv2_bundle.sh OBJDUMP PYTHON BUNDLE LINUX_BUNDLE
set -euo pipefail
objdump="$1" python="$2" bundle="$3" linux_bundle="$4"
file="$bundle/morvane.dll"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

[ -f "$file" ] || fail "missing"
headers=$("$objdump" -p "$file")
source "$(dirname "$0")/windows_dll.sh"
require_no_fused_multiply_add_in_dll
format=$("$objdump" -f "$file" | awk '/file format/{print $NF}')
[ "$format" = pei-x86-64 ] || fail "not an x86-64 DLL ($format)"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx "[[:space:]]*DLL" || fail "not a DLL"
exports=$(dll_exports "$headers" | tr '\n' ' ')
[ "$exports" = "lv2_descriptor " ] || fail "exports are not just lv2_descriptor: $exports"
require_stripped_system_only_dll "$headers"
"$python" "$(dirname "$0")/lv2_bundle_data.py" "$bundle" morvane.dll "$linux_bundle" ||
    fail "the bundle's data files are not the Linux bundle's, naming morvane.dll"
echo "morvane.lv2 (Windows): morvane.dll an x86-64 DLL exporting lv2_descriptor alone, stripped, system DLLs only, no C library math; the manifest names it; the Linux bundle's data files"
