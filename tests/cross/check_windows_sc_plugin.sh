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
fused=$("$objdump" -d --no-show-raw-insn "$file" | grep -Eiw "vf(n)?m(add|sub|addsub|subadd)[0-9a-z]*" | head -3 || true)
[ -z "$fused" ] || fail "fused multiply-add in the code (built with contraction?): $fused"
format=$("$objdump" -f "$file" | awk '/file format/{print $NF}')
[ "$format" = pei-x86-64 ] || fail "not an x86-64 DLL ($format)"
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx "[[:space:]]*DLL" || fail "not a DLL"
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on{on=0}' <<<"$headers" | sort -u | tr '\n' ' ')
[ "$exports" = "api_version load server_type " ] ||
    fail "exports are not just api_version, load and server_type: $exports"
for dll in $(awk '/DLL Name:/{print $3}' <<<"$headers" | sort -u); do
    case "$dll" in
        KERNEL32.dll | msvcrt.dll) ;;
        *) fail "depends on $dll" ;;
    esac
done
echo "$(basename "$file"): x86-64 DLL, exports the server's three entry points, system DLLs only"
