# SPDX-License-Identifier: MIT
# Checks shared by the macOS file checks, sourced by them; the caller defines fail MESSAGE and
# sets objdump to llvm-objdump.

# A universal file of exactly two slices.
require_two_slices() {
    local universal
    universal=$("$objdump" --macho --universal-headers "$1")
    [ "$(grep -c "^architecture " <<<"$universal")" = 2 ] || fail "not a universal file of two slices"
}

# check_bundle_slice ARCH FILE: the slice for ARCH (x86_64 or arm64) is a Mach-O bundle for it.
check_bundle_slice() {
    local arch="$1" header
    header=$("$objdump" --macho --arch="$arch" --private-header "$2")
    case "$arch" in
        x86_64) grep -q "X86_64" <<<"$header" || fail "$arch: the slice is not x86-64" ;;
        arm64) grep -q "ARM64" <<<"$header" || fail "$arch: the slice is not arm64" ;;
    esac
    grep -q "BUNDLE" <<<"$header" || fail "$arch: not a Mach-O bundle"
}

# require_no_fused_multiply_add ARCH FILE: the slice's code holds no fused multiply-add. Every
# build rounds each product and each sum on its own (no contraction), so that all render the
# same bits; arm64 fuses a product into a sum whenever contraction is allowed.
require_no_fused_multiply_add() {
    local fused
    fused=$("$objdump" --macho --arch="$1" -d --no-show-raw-insn "$2" |
        grep -Eiw "f(n)?m(add|sub)|fml[as][l2]*|vf(n)?m(add|sub|addsub|subadd)[0-9a-z]*" | head -3 || true)
    [ -z "$fused" ] || fail "$1: fused multiply-add in the code (built with contraction?): $fused"
}

# require_libsystem_only ARCH FILE: the slice loads no library but libSystem.
require_libsystem_only() {
    local libraries
    libraries=$("$objdump" --macho --arch="$1" --private-headers "$2" |
        awk '/cmd LC_LOAD_DYLIB/{getline; getline; print $2}')
    [ "$libraries" = /usr/lib/libSystem.B.dylib ] || fail "$1: loads $(echo $libraries)"
}

# exported_symbols ARCH FILE: the names the slice defines and exports, one a line, sorted.
exported_symbols() {
    "$nm" --arch="$1" -m "$2" | grep -E "\) external " | grep -v "(undefined)" | awk '{print $NF}' | sort
}
