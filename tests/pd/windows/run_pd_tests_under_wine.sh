#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Pd for Windows from Debian's source package (fetched once into WORK_DIR/source) and
# runs the Pd test cases with the Windows external in that Pd under Wine, comparing its
# recordings with the engine's own render as the Linux Pd tests do. Exits 77 (skipped, with the
# reason on one line) when the Pd source cannot be had, the toolchain is missing, or this Wine
# cannot run programs of that width.
#   run_pd_tests_under_wine.sh WINE x86_64|i686 EXTERNAL_DIR PD_REFERENCE PYTHON WORK_DIR CASE...
set -euo pipefail
wine="$1" arch="$2" external_dir="$3" reference="$4" python="$5" work="$6"
shift 6
here=$(cd "$(dirname "$0")" && pwd)

loader=/usr/lib/wine/wine64
[ "$arch" = i686 ] && loader=/usr/lib/wine/wine
if [ -d /usr/lib/wine ] && [ ! -x "$loader" ]; then
    echo "skipped: no Wine for $arch ($loader missing)"
    exit 77
fi
mkdir -p "$work"
status=0
source_tree=$("$here/fetch_pd_source.sh" "$work/source" 2>"$work/fetch.log" | tail -n 1) || status=$?
if [ "$status" = 77 ]; then echo "$source_tree"; exit 77; fi
[ "$status" = 0 ] || { cat "$work/fetch.log" >&2; exit "$status"; }
pd_com=$("$here/build_pd_windows.sh" "$source_tree" "$work/pd-$arch" "$arch" 2>"$work/build-$arch.log" |
    tail -n 1) || status=$?
if [ "$status" = 77 ]; then echo "$pd_com"; exit 77; fi
[ "$status" = 0 ] || { cat "$work/build-$arch.log" >&2; exit "$status"; }
echo "Pd for Windows ($arch), built from $(basename "$source_tree"): $pd_com"

# One Wine session for all the cases. Debian's wineserver ends as soon as its last program does
# (-p0), taking Wine's services down with it, so a Pd started just after the one before would
# race that shutdown. A server that stays up a minute after its last program (and is ended
# when this script ends) keeps one session, and its services, up from the first case to the
# last; should this script be killed, the server still ends by itself.
prefix="$work/wine-prefix"
mkdir -p "$prefix"
if command -v wineserver >/dev/null 2>&1; then
    WINEPREFIX=$(cd "$prefix" && pwd -P) wineserver -p60 </dev/null >/dev/null 2>&1 || true
    trap 'WINEPREFIX=$(cd "$prefix" && pwd -P) timeout 60 wineserver -k </dev/null >/dev/null 2>&1 ||
              true' EXIT
fi

pd_command="$here/pd_under_wine.sh $wine $pd_com $prefix"
for case in "$@"; do
    echo "--- $case"
    "$python" "$here/../pd_tests.py" "$pd_command" "$external_dir" "$reference" \
        "$work/run-$arch" "$case"
done
