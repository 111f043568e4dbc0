#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the macOS bundle's structure: the bundle layout and the Info.plist keys of the host's
# bundle template; a universal Mach-O bundle with an x86-64 and an arm64 slice, each exporting
# _main and nothing else, loading the MaxAudioAPI framework, with the audio calls bound to that
# framework, the other host calls looked up in the host process, and nothing else undefined but
# the few libSystem functions it calls (not cos or pow: the oscillator's math is its own); each
# slice held to the host's real libraries (check_host_names.py: every name is one the host
# provides to that slice, versions as the real ones); and the bundle sealed as a whole, as the
# host's SDK signs one (check_code_signature.py --bundle: each slice's page hashes recomputed,
# Info.plist and Contents/_CodeSignature/CodeResources sealed by its signature, every resource
# by CodeResources).
#   check_macos_bundle.sh LLVM_OBJDUMP LLVM_NM PYTHON BUNDLE
set -euo pipefail
objdump="$1" nm="$2" python="$3" bundle="$4"
binary="$bundle/Contents/MacOS/morvane~"
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$binary" ] || fail "no $binary"
[ "$(cat "$bundle/Contents/PkgInfo")" = "iLaX????" ] || fail "PkgInfo is not iLaX????"
# The keys of the host's bundle template, with the values the host looks for.
"$python" - "$bundle/Contents/Info.plist" <<'PLIST' || fail "Info.plist lacks what the host's bundles have"
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    plist = plistlib.load(f)
expected = {"CFBundlePackageType": "iLaX", "CFBundleSignature": "max2",
            "CFBundleExecutable": "morvane~", "CFBundleInfoDictionaryVersion": "6.0",
            "CSResourcesFileMapped": True, "LSRequiresCarbon": True}
problems = [f"{key} is {plist.get(key)!r}, not {value!r}" for key, value in expected.items()
            if plist.get(key) != value]
for key in ("CFBundleIdentifier", "CFBundleVersion", "CFBundleShortVersionString",
            "CFBundleLongVersionString", "NSHumanReadableCopyright"):
    if not isinstance(plist.get(key), str) or not plist[key]:
        problems.append(f"no {key}")
if "." not in plist.get("CFBundleIdentifier", ""):
    problems.append("the bundle identifier is not a reverse domain name")
properties = plist.get("C74ObjectProperties")
if not isinstance(properties, dict) or "c74excludefromcollectives" not in properties:
    problems.append("no C74ObjectProperties with c74excludefromcollectives")
for problem in problems:
    print("Info.plist:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PLIST

source "$(dirname "$0")/macos_slices.sh"
require_two_slices "$binary"

# The host calls each slice makes, and where each is bound: the five audio calls to the
# MaxAudioAPI framework (on arm64 four: its framework has no common_symbols_init, so the slice
# keeps its own table from common_symbols_gettable), the others looked up in the host process.
audio_calls_x86_64="class_dspinit common_symbols_init sys_getsr z_dsp_setup z_dsp_free"
audio_calls_arm64="class_dspinit sys_getsr z_dsp_setup z_dsp_free"
process_calls="class_new class_addmethod class_register gensym object_alloc object_post object_method_imp outlet_new proxy_getinlet strncpy_zero"
process_calls_arm64="common_symbols_gettable"
# The oscillator's cosine and 2^x are its own (the same bits as every other build): the
# system's cos and pow must not be called.
system_calls="fabs memset rand __stack_chk_fail __stack_chk_guard"
for arch in x86_64 arm64; do
    check_bundle_slice "$arch" "$binary"
    require_no_fused_multiply_add "$arch" "$binary"

    commands=$("$objdump" --macho --arch="$arch" --private-headers "$binary")
    grep -A2 "cmd LC_LOAD_DYLIB" <<<"$commands" | grep -q "MaxAudioAPI.framework/Versions/A/MaxAudioAPI" ||
        fail "$arch: no load command for the MaxAudioAPI framework"

    symbols=$("$nm" --arch="$arch" -m "$binary")
    exported=$(grep -E "\) external " <<<"$symbols" | grep -v "(undefined)" | awk '{print $NF}')
    [ "$exported" = "_main" ] || fail "$arch: exported symbols are not just _main: $(echo $exported)"

    audio_var="audio_calls_$arch" process_var="process_calls_$arch"
    audio="${!audio_var}" process="$process_calls ${!process_var:-}"
    expect() { grep -Eq "\(undefined\) external _$1 \($2\)" <<<"$symbols" || fail "$arch: _$1 is not ($2)"; }
    for call in $audio; do expect "$call" "from MaxAudioAPI"; done
    for call in $process; do expect "$call" "dynamically looked up"; done
    while read -r name; do
        bare="${name#_}"
        case " $audio $process $system_calls " in
            *" $bare "*) ;;
            *) [ "$name" = dyld_stub_binder ] || fail "$arch: unexpected undefined symbol $name" ;;
        esac
        grep -Eq "\(undefined\) external $name \((from libSystem|from MaxAudioAPI|dynamically looked up)\)" \
            <<<"$symbols" || fail "$arch: $name is bound to neither libSystem, MaxAudioAPI nor the host"
    done < <(grep "(undefined)" <<<"$symbols" | awk '{print $3}')
done
# Against the host's real libraries: each slice's framework names, the host process's names,
# the versions asked for.
"$python" "$(dirname "$0")/check_host_names.py" macos --objdump "$objdump" --nm "$nm" \
    --names "$(dirname "$0")/../../host/facts/host-names.txt" "$binary" x86_64 arm64 ||
    fail "the bundle asks the host for what it does not have"
"$python" "$(dirname "$0")/check_code_signature.py" --bundle "$bundle" x86_64 arm64 ||
    fail "the bundle's seal does not match"
echo "morvane~.mxo: universal (x86-64, arm64) Mach-O bundle, sealed ad hoc, exports _main, audio calls from MaxAudioAPI, host calls from the process"
