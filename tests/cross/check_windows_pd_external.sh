#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a Windows Pd external: a DLL for the named width that exports exactly
# morvane_tilde_setup, imports every Pd call it makes (the list in pd.def) from pd.dll, and
# depends on no other DLL than pd.dll and the system's own.
#   check_windows_pd_external.sh OBJDUMP FILE 64|32
set -euo pipefail
objdump="$1" file="$2" bits="$3"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

headers=$("$objdump" -p "$file")
source "$(dirname "$0")/windows_dll.sh"
require_no_fused_multiply_add_in_dll
format=$("$objdump" -f "$file" | awk '/file format/{print $NF}')
case "$bits" in
    64) [ "$format" = pei-x86-64 ] || fail "not an x86-64 DLL ($format)" ;;
    32) [ "$format" = pei-i386 ] || fail "not an x86 DLL ($format)" ;;
esac
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx "[[:space:]]*DLL" || fail "not a DLL"

exports=$(dll_exports "$headers")
[ "$exports" = "morvane_tilde_setup" ] || fail "exports are not just morvane_tilde_setup: $(echo $exports)"

imports=$(dll_imports "$headers")
for dll in $(awk '{print $1}' <<<"$imports" | sort -u); do
    case "$dll" in
        pd.dll | KERNEL32.dll | msvcrt.dll) ;;
        *) fail "depends on $dll" ;;
    esac
done
calls=$(awk '/^EXPORTS/{on=1; next} on && NF {print $1}' \
    "$(dirname "$0")/../../source/audio/morvane~-pd/pd.def")
for call in $calls; do
    grep -qx "pd.dll $call" <<<"$imports" || fail "$call is not imported from pd.dll"
done
[ "$(grep -c "^pd.dll " <<<"$imports")" = "$(wc -w <<<"$calls")" ] ||
    fail "imports from pd.dll other than the list in pd.def"
echo "$(basename "$file"): $bits-bit DLL, exports morvane_tilde_setup, Pd calls from pd.dll, no other DLL"
