#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the macOS LV2 bundle folder morvane.lv2: its library morvane.dylib is a universal
# Mach-O bundle (what LV2 hosts dlopen) with an x86-64 and an arm64 slice, each exporting
# _lv2_descriptor and nothing else, loading no library but libSystem and libc++ (the C++
# library's nothrow new and delete), with nothing undefined but the few calls it makes of
# them, no fused multiply-add in its code, the libraries held to the real ones
# (check_host_names.py) and each slice's ad-hoc code signature intact; and the bundle's data
# files are the Linux bundle's, the manifest naming morvane.dylib (lv2_bundle_data.py).
#   check_macos_lv2_bundle.sh LLVM_OBJDUMP LLVM_NM PYTHON BUNDLE LINUX_BUNDLE
set -euo pipefail
objdump="$1" nm="$2" python="$3" bundle="$4" linux_bundle="$5"
file="$bundle/morvane.dylib"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

[ -f "$file" ] || fail "missing"
source "$(dirname "$0")/macos_slices.sh"
require_two_slices "$file"
system_calls="rand fabs memcpy memset strcmp __stack_chk_fail __stack_chk_guard"
cxx_calls="_ZSt7nothrow _ZdlPv _ZnwmRKSt9nothrow_t"
for arch in x86_64 arm64; do
    check_bundle_slice "$arch" "$file"
    require_no_fused_multiply_add "$arch" "$file"
    libraries=$("$objdump" --macho --arch="$arch" --private-headers "$file" |
        awk '/cmd LC_LOAD_DYLIB/{getline; getline; print $2}' | sort | tr '\n' ' ')
    [ "$libraries" = "/usr/lib/libSystem.B.dylib /usr/lib/libc++.1.dylib " ] ||
        fail "$arch: loads $libraries, not libSystem and libc++ alone"

    symbols=$("$nm" --arch="$arch" -m "$file")
    exported=$(exported_symbols "$arch" "$file" | tr '\n' ' ')
    [ "$exported" = "_lv2_descriptor " ] ||
        fail "$arch: exported symbols are not just _lv2_descriptor: $exported"
    while read -r name; do
        bare="${name#_}"
        if [[ " $system_calls " == *" $bare "* || "$name" == dyld_stub_binder ]]; then
            library=libSystem
        elif [[ " $cxx_calls " == *" $bare "* ]]; then
            library=libc++
        else
            fail "$arch: unexpected undefined symbol $name"
        fi
        grep -Fq "(undefined) external $name (from $library)" <<<"$symbols" ||
            fail "$arch: $name is not bound to $library"
    done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
done
"$python" "$(dirname "$0")/check_host_names.py" macos --objdump "$objdump" --nm "$nm" \
    --names "$(dirname "$0")/../../host/facts/host-names.txt" "$file" x86_64 arm64 ||
    fail "the library asks for what macOS does not have"
"$python" "$(dirname "$0")/check_code_signature.py" --identifier morvane.dylib "$file" x86_64 arm64 ||
    fail "the code signature does not match"
"$python" "$(dirname "$0")/lv2_bundle_data.py" "$bundle" morvane.dylib "$linux_bundle" ||
    fail "the bundle's data files are not the Linux bundle's, naming morvane.dylib"
echo "morvane.lv2 (macOS): morvane.dylib a universal (x86-64, arm64) Mach-O bundle, ad-hoc signed, exporting _lv2_descriptor alone, libSystem and libc++ only; the manifest names it; the Linux bundle's data files"
