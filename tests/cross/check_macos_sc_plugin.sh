#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the macOS SuperCollider plug-in MorvaneUGens.scx: a universal Mach-O bundle with an
# x86-64 and an arm64 slice, each exporting _load, _api_version and _server_type and nothing
# else, loading no library but libSystem, with nothing undefined but the few libSystem
# functions it calls (the server hands it every other call in its interface table); the
# libraries held to the real ones (check_host_names.py); and each slice's code signature.
#   check_macos_sc_plugin.sh LLVM_OBJDUMP LLVM_NM PYTHON FILE
set -euo pipefail
objdump="$1" nm="$2" python="$3" file="$4"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

[ -f "$file" ] || fail "missing"
source "$(dirname "$0")/macos_slices.sh"
require_two_slices "$file"
system_calls="fabs memcpy memset __stack_chk_fail __stack_chk_guard"
for arch in x86_64 arm64; do
    check_bundle_slice "$arch" "$file"
    require_no_fused_multiply_add "$arch" "$file"
    require_libsystem_only "$arch" "$file"

    symbols=$("$nm" --arch="$arch" -m "$file")
    exported=$(exported_symbols "$arch" "$file" | tr '\n' ' ')
    [ "$exported" = "_api_version _load _server_type " ] ||
        fail "$arch: exported symbols are not just _api_version, _load and _server_type: $exported"
    while read -r name; do
        bare="${name#_}"
        if [[ " $system_calls " == *" $bare "* || "$name" == dyld_stub_binder ]]; then
            grep -Eq "\(undefined\) external $name \(from libSystem\)" <<<"$symbols" ||
                fail "$arch: $name is not bound to libSystem"
        else
            fail "$arch: unexpected undefined symbol $name"
        fi
    done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
done
# Against the real libraries: libSystem's version is its own.
"$python" "$(dirname "$0")/check_host_names.py" macos --objdump "$objdump" --nm "$nm" \
    --names "$(dirname "$0")/../../host/facts/host-names.txt" "$file" x86_64 arm64 ||
    fail "the plug-in asks for what macOS does not have"
"$python" "$(dirname "$0")/check_code_signature.py" --identifier "$(basename "$file")" "$file" x86_64 arm64 ||
    fail "the code signature does not match"
echo "$(basename "$file"): universal (x86-64, arm64) Mach-O bundle, ad-hoc signed, exports the server's three entry points, libSystem only"
