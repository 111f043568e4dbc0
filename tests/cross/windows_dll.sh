# SPDX-License-Identifier: MIT
# Checks shared by the Windows file checks, sourced by them; the caller defines fail MESSAGE and
# sets objdump (mingw's) and file.

# No fused multiply-add: every build rounds each product and sum on its own.
require_no_fused_multiply_add_in_dll() {
    local fused
    fused=$("$objdump" -d --no-show-raw-insn "$file" | grep -Eiw "vf(n)?m(add|sub|addsub|subadd)[0-9a-z]*" | head -3 || true)
    [ -z "$fused" ] || fail "fused multiply-add in the code (built with contraction?): $fused"
}

# dll_exports HEADERS: the names the DLL exports (from objdump -p), one a line, sorted.
dll_exports() {
    awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on{on=0}' <<<"$1" | sort -u
}

# dll_imports HEADERS: "dll symbol" for every import (from objdump -p).
dll_imports() {
    awk '/DLL Name:/{dll=$3; next} dll && /^[ \t]+[0-9a-f]+[ \t]+[0-9]+[ \t]+[^ \t]+$/{print dll, $3} /^$/{if (dll) dll=""}' <<<"$1"
}

# require_stripped_system_only_dll HEADERS: a file shipped to users: stripped (no debug sections,
# no symbol table), importing from the system's KERNEL32.dll and msvcrt.dll alone, and none of
# the C library's math (whose results differ between C libraries).
require_stripped_system_only_dll() {
    local debug imports dll math
    debug=$("$objdump" -h "$file" | awk '$2 ~ /^\.(z)?debug/ {print $2}' | tr '\n' ' ')
    [ -z "$debug" ] || fail "carries debug sections: $debug(not stripped)"
    "$objdump" -t "$file" | grep -qx "no symbols" || fail "carries a symbol table (not stripped)"
    imports=$(dll_imports "$1")
    for dll in $(awk '{print $1}' <<<"$imports" | sort -u); do
        case "$dll" in
            KERNEL32.dll | msvcrt.dll) ;;
            *) fail "depends on $dll" ;;
        esac
    done
    math=$(awk '{print $2}' <<<"$imports" |
        grep -Ex "(a?(sin|cos|tan)h?|atan2|pow|exp2?|expm1|log(2|10|1p)?|fmod|cbrt|hypot)f?" | tr '\n' ' ' || true)
    [ -z "$math" ] || fail "imports the C library's math: $math"
}
