#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a Windows plug-in file: it exports exactly "main", imports the audio calls from
# MaxAudio.dll and the other host calls from MaxAPI.dll, every one of them a name that DLL
# really exports (check_host_names.py), and depends on no other DLL than those two and the
# system's own.
#   check_windows_plugin.sh OBJDUMP FILE 64|32 PYTHON
set -euo pipefail
objdump="$1" file="$2" bits="$3" python="$4"
fail() { echo "FAIL: $file: $*" >&2; exit 1; }

headers=$("$objdump" -p "$file")
source "$(dirname "$0")/windows_dll.sh"
require_no_fused_multiply_add_in_dll

exports=$(dll_exports "$headers")
[ "$exports" = "main" ] || fail "exports are not just main: $(echo $exports)"

# "dll symbol" for every import.
imports=$(dll_imports "$headers")

dlls=$(awk '{print $1}' <<<"$imports" | sort -u)
for dll in $dlls; do
    case "$dll" in
        MaxAPI.dll | MaxAudio.dll | KERNEL32.dll | msvcrt.dll) ;;
        *) fail "depends on $dll" ;;
    esac
done

expect() { grep -qx "$1 $2" <<<"$imports" || fail "$2 is not imported from $1"; }
for call in class_dspinit sys_getsr z_dsp_setup z_dsp_free; do expect MaxAudio.dll "$call"; done
for call in class_new class_addmethod class_register common_symbols_gettable gensym object_alloc \
            object_post outlet_new proxy_getinlet strncpy_zero; do
    expect MaxAPI.dll "$call"
done
if [ "$bits" = 32 ]; then expect MaxAPI.dll object_method; else expect MaxAPI.dll object_method_imp; fi
"$python" "$(dirname "$0")/check_host_names.py" windows --objdump "$objdump" \
    --names "$(dirname "$0")/../../host/facts/host-names.txt" "$file" ||
    fail "imports a name the host's DLLs do not export"
echo "$(basename "$file"): exports main; host calls from MaxAPI.dll and MaxAudio.dll; no other DLL"
