#!/usr/bin/env bash
# Checks the macOS bundle's structure: the bundle layout and Info.plist, a Mach-O bundle for
# x86-64, _main exported and nothing else, the MaxAudioAPI framework's load command, the five
# audio calls bound to that framework, the other host calls looked up in the host process, and
# nothing else undefined but the few libSystem functions it calls (not cos or pow: the
# oscillator's math is its own).
#   check_macos_bundle.sh LLVM_OBJDUMP LLVM_NM BUNDLE
set -euo pipefail
objdump="$1" nm="$2" bundle="$3"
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

header=$("$objdump" --macho --private-header "$binary")
grep -q "X86_64" <<<"$header" || fail "not an x86-64 Mach-O file"
grep -q "BUNDLE" <<<"$header" || fail "not a Mach-O bundle"

commands=$("$objdump" --macho --private-headers "$binary")
grep -A2 "cmd LC_LOAD_DYLIB" <<<"$commands" | grep -q "MaxAudioAPI.framework/Versions/A/MaxAudioAPI" ||
    fail "no load command for the MaxAudioAPI framework"

symbols=$("$nm" -m "$binary")
exported=$(grep -E "\) external " <<<"$symbols" | grep -v "(undefined)" | awk '{print $NF}')
[ "$exported" = "_main" ] || fail "exported symbols are not just _main: $(echo $exported)"

expect() { grep -Eq "\(undefined\) external _$1 \($2\)" <<<"$symbols" || fail "_$1 is not ($2)"; }
for call in class_dspinit common_symbols_init sys_getsr z_dsp_setup z_dsp_free; do
    expect "$call" "from MaxAudioAPI"
done
for call in class_new class_addmethod class_register gensym object_alloc object_post \
            object_method_imp outlet_new proxy_getinlet strncpy_zero; do
    expect "$call" "dynamically looked up"
done
host_calls="class_dspinit common_symbols_init sys_getsr z_dsp_setup z_dsp_free class_new class_addmethod class_register gensym object_alloc object_post object_method_imp outlet_new proxy_getinlet strncpy_zero"
# The oscillator's cosine and 2^x are its own (the same bits as every other build): the
# system's cos and pow must not be called.
system_calls="fabs memset rand __stack_chk_fail __stack_chk_guard"
while read -r name; do
    bare="${name#_}"
    case " $host_calls $system_calls " in
        *" $bare "*) ;;
        *) [ "$name" = dyld_stub_binder ] || fail "unexpected undefined symbol $name" ;;
    esac
    grep -Eq "\(undefined\) external $name \((from libSystem|from MaxAudioAPI|dynamically looked up)\)" \
        <<<"$symbols" || fail "$name is bound to neither libSystem, MaxAudioAPI nor the host"
done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
echo "morvane~.mxo: x86-64 Mach-O bundle, exports _main, audio calls from MaxAudioAPI, host calls from the process"
