#!/usr/bin/env bash
# Checks the macOS bundle's structure: the bundle layout and Info.plist; a universal Mach-O
# bundle with an x86-64 and an arm64 slice, each exporting _main and nothing else, loading the
# MaxAudioAPI framework, with the five audio calls bound to that framework, the other host calls
# looked up in the host process, and nothing else undefined but the few libSystem functions it
# calls (not cos or pow: the oscillator's math is its own); and each slice's code signature
# (check_code_signature.py recomputes its page hashes).
#   check_macos_bundle.sh LLVM_OBJDUMP LLVM_NM PYTHON BUNDLE
set -euo pipefail
objdump="$1" nm="$2" python="$3" bundle="$4"
binary="$bundle/Contents/MacOS/morvane~"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$binary" ] || fail "no $binary"
[ "$(cat "$bundle/Contents/PkgInfo")" = "iLaX????" ] || fail "PkgInfo is not iLaX????"
plist="$bundle/Contents/Info.plist"
grep -A1 "<key>CFBundleExecutable</key>" "$plist" | grep -q "<string>morvane~</string>" ||
    fail "CFBundleExecutable is not morvane~"
grep -A1 "<key>CFBundlePackageType</key>" "$plist" | grep -q "<string>iLaX</string>" ||
    fail "CFBundlePackageType is not iLaX"
grep -A1 "<key>CFBundleIdentifier</key>" "$plist" | grep -q "<string>[a-z].*\..*</string>" ||
    fail "no bundle identifier"

source "$(dirname "$0")/macos_slices.sh"
require_two_slices "$binary"

host_calls="class_dspinit common_symbols_init sys_getsr z_dsp_setup z_dsp_free class_new class_addmethod class_register gensym object_alloc object_post object_method_imp outlet_new proxy_getinlet strncpy_zero"
# The oscillator's cosine and 2^x are its own (the same bits as every other build): the
# system's cos and pow must not be called.
system_calls="fabs memset rand __stack_chk_fail __stack_chk_guard"
for arch in x86_64 arm64; do
    check_bundle_slice "$arch" "$binary"

    commands=$("$objdump" --macho --arch="$arch" --private-headers "$binary")
    grep -A2 "cmd LC_LOAD_DYLIB" <<<"$commands" | grep -q "MaxAudioAPI.framework/Versions/A/MaxAudioAPI" ||
        fail "$arch: no load command for the MaxAudioAPI framework"

    symbols=$("$nm" --arch="$arch" -m "$binary")
    exported=$(grep -E "\) external " <<<"$symbols" | grep -v "(undefined)" | awk '{print $NF}')
    [ "$exported" = "_main" ] || fail "$arch: exported symbols are not just _main: $(echo $exported)"

    expect() { grep -Eq "\(undefined\) external _$1 \($2\)" <<<"$symbols" || fail "$arch: _$1 is not ($2)"; }
    for call in class_dspinit common_symbols_init sys_getsr z_dsp_setup z_dsp_free; do
        expect "$call" "from MaxAudioAPI"
    done
    for call in class_new class_addmethod class_register gensym object_alloc object_post \
                object_method_imp outlet_new proxy_getinlet strncpy_zero; do
        expect "$call" "dynamically looked up"
    done
    while read -r name; do
        bare="${name#_}"
        case " $host_calls $system_calls " in
            *" $bare "*) ;;
            *) [ "$name" = dyld_stub_binder ] || fail "$arch: unexpected undefined symbol $name" ;;
        esac
        grep -Eq "\(undefined\) external $name \((from libSystem|from MaxAudioAPI|dynamically looked up)\)" \
            <<<"$symbols" || fail "$arch: $name is bound to neither libSystem, MaxAudioAPI nor the host"
    done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
done
"$python" "$(dirname "$0")/check_code_signature.py" --identifier morvane~ "$binary" x86_64 arm64 ||
    fail "the code signature does not match"
echo "morvane~.mxo: universal (x86-64, arm64) Mach-O bundle, ad-hoc signed, exports _main, audio calls from MaxAudioAPI, host calls from the process"
