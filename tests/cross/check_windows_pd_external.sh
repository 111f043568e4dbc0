#!/usr/bin/env bash
# Checks a Windows Pd external: a DLL for the named width that exports exactly
# morvane_tilde_setup, imports every Pd call it makes (the list in pd.def) from pd.dll, and
# depends on no other DLL than pd.dll and the system's own.
#   check_windows_pd_external.sh OBJDUMP FILE 64|32
set -euo pipefail
objdump="$1" file="$2" bits="$3"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

headers=$("$objdump" -p "$file")
# No fused multiply-add: every build rounds each product and sum on its own.
fused=$("$objdump" -d --no-show-raw-insn "$file" | grep -Eiw "vf(n)?m(add|sub|addsub|subadd)[0-9a-z]*" | head -3 || true)
[ -z "$fused" ] || fail "fused multiply-add in the code (built with contraction?): $fused"
format=$("$objdump" -f "$file" | awk '/file format/{print $NF}')
case "$bits" in
    64) [ "$format" = pei-x86-64 ] || fail "not an x86-64 DLL ($format)" ;;
    32) [ "$format" = pei-i386 ] || fail "not an x86 DLL ($format)" ;;
esac
sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -qx "[[:space:]]*DLL" || fail "not a DLL"

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on{on=0}' <<<"$headers" | sort -u)
[ "$exports" = "morvane_tilde_setup" ] || fail "exports are not just morvane_tilde_setup: $(echo $exports)"

imports=$(awk '/DLL Name:/{dll=$3; next} dll && /^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[^ \t]+$/{print dll, $3} /^$/{if (dll) dll=""}' <<<"$headers")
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
