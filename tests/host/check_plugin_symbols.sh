#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Linux plug-in file: it exports exactly "main", imports every host call it uses
# without naming a library for them, and does not depend on the stand-in host library.
set -euo pipefail
file="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

defined=$(nm -D --defined-only "$file" | awk '{print $NF}' | sort -u)
[ "$defined" = "main" ] || fail "exported symbols are not just main: $(echo $defined)"

undefined=$(nm -D --undefined-only "$file" | awk '{print $NF}')
for call in class_new class_dspinit class_addmethod class_register common_symbols_gettable gensym \
            object_alloc object_post object_method_imp outlet_new proxy_getinlet strncpy_zero \
            sys_getsr z_dsp_setup z_dsp_free; do
    grep -qx "$call" <<<"$undefined" || fail "host call $call is not imported"
done

if objdump -p "$file" | grep NEEDED | grep -q standin; then
    fail "the plug-in names the stand-in host library"
fi
echo "plug-in symbols OK: exports main, imports the host calls from the process"
