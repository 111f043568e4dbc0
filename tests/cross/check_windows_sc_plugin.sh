#!/usr/bin/env bash
# Checks the Windows SuperCollider plug-in MorvaneUGens.scx: an x86-64 DLL that exports exactly
# load, api_version and server_type (the server hands it every other call in its interface
# table) and depends on no DLL but the system's own.
#   check_windows_sc_plugin.sh OBJDUMP FILE
set -euo pipefail
objdump="$1" file="$2"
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
for dll in $(dll_imports "$headers" | awk '{print $1}' | sort -u); do
    case "$dll" in
        KERNEL32.dll | msvcrt.dll) ;;
        *) fail "depends on $dll" ;;
    esac
done
echo "$(basename "$file"): x86-64 DLL, exports the server's three entry points, system DLLs only"
