#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the macOS Pd external morvane~.d_fat: a universal Mach-O bundle with an x86-64 and an
# arm64 slice, each exporting _morvane_tilde_setup and nothing else, loading no library but
# libSystem, with every Pd call looked up in the Pd process and nothing else undefined but the
# few libSystem functions it calls (not cos or pow); and each slice's code signature.
#   check_macos_pd_external.sh LLVM_OBJDUMP LLVM_NM PYTHON FILE
set -euo pipefail
objdump="$1" nm="$2" python="$3" file="$4"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

[ -f "$file" ] || fail "missing"
source "$(dirname "$0")/macos_slices.sh"
require_two_slices "$file"
# The Pd calls the external makes: the import list used for Windows (pd.def).
pd_calls=$(awk '/^EXPORTS/{on=1; next} on && NF {print $1}' \
    "$(dirname "$0")/../../source/audio/morvane~-pd/pd.def" | tr '\n' ' ')
system_calls="__bzero fabs floor memset rand __stack_chk_fail __stack_chk_guard"
for arch in x86_64 arm64; do
    check_bundle_slice "$arch" "$file"
    require_no_fused_multiply_add "$arch" "$file"
    require_libsystem_only "$arch" "$file"

    symbols=$("$nm" --arch="$arch" -m "$file")
    exported=$(exported_symbols "$arch" "$file")
    [ "$exported" = "_morvane_tilde_setup" ] ||
        fail "$arch: exported symbols are not just _morvane_tilde_setup: $(echo $exported)"
    while read -r name; do
        bare="${name#_}"
        if [[ " $pd_calls " == *" $bare "* ]]; then
            grep -Eq "\(undefined\) external $name \(dynamically looked up\)" <<<"$symbols" ||
                fail "$arch: $name is not looked up in the Pd process"
        elif [[ " $system_calls " == *" $bare "* || "$name" == dyld_stub_binder ]]; then
            grep -Eq "\(undefined\) external $name \(from libSystem\)" <<<"$symbols" ||
                fail "$arch: $name is not bound to libSystem"
        else
            fail "$arch: unexpected undefined symbol $name"
        fi
    done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
done
# Against the real libraries: the Pd names are Pd's (pd.def), libSystem's version is its own.
"$python" "$(dirname "$0")/check_host_names.py" macos --objdump "$objdump" --nm "$nm" \
    --names "$(dirname "$0")/../../host/facts/host-names.txt" \
    --pd-def "$(dirname "$0")/../../source/audio/morvane~-pd/pd.def" "$file" x86_64 arm64 ||
    fail "the external asks for what its hosts do not have"
"$python" "$(dirname "$0")/check_code_signature.py" --identifier "$(basename "$file")" "$file" x86_64 arm64 ||
    fail "the code signature does not match"
echo "$(basename "$file"): universal (x86-64, arm64) Mach-O bundle, ad-hoc signed, exports _morvane_tilde_setup, Pd calls from the Pd process"
