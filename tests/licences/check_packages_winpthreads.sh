#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the packages that may hold a Windows file and holds each to winpthreads' notice
# (check_winpthreads_notice.py): builds the targets named (the Max package, the deken
# packages), makes the Debian package with cpack where one is named, and checks those, every
# .dek in the deken folder named and the packages given.
#   check_packages_winpthreads.sh CMAKE BUILD_DIR PYTHON WORK_DIR [--target NAME]...
#                                 [--deken DIR] [--deb CPACK] PACKAGE...
set -euo pipefail
shopt -s nullglob
cmake="$1" build="$2" python="$3" work="$4"
shift 4
fail() { echo "FAIL: $*" >&2; exit 1; }

targets=() packages=() deken="" cpack=""
while [ $# -gt 0 ]; do
    case "$1" in
        --target) targets+=(--target "$2"); shift 2 ;;
        --deken) deken="$2"; shift 2 ;;
        --deb) cpack="$2"; shift 2 ;;
        *) packages+=("$1"); shift ;;
    esac
done

rm -rf "$work"
mkdir -p "$work"
if [ ${#targets[@]} -gt 0 ]; then
    "$cmake" --build "$build" "${targets[@]}" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; fail "the packages could not be built"; }
fi
if [ -n "$deken" ]; then
    deks=("$deken"/*.dek)
    [ ${#deks[@]} -gt 0 ] || fail "no .dek package in $deken"
    packages+=("${deks[@]}")
fi
if [ -n "$cpack" ]; then
    # The package is the test's own: the packager's name and address, or ones that say it is
    # no one's (.invalid is reserved for that), where the build names no maintainer.
    export DEBFULLNAME="${DEBFULLNAME:-morvane~ package test}" DEBEMAIL="${DEBEMAIL:-package-test@morvane.invalid}"
    (cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" \
        >"$work/cpack.log" 2>&1) ||
        { cat "$work/cpack.log" >&2; fail "cpack could not make the Debian package"; }
    debs=("$work"/deb/*.deb)
    [ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} .deb files in $work/deb, not one"
    packages+=("${debs[0]}")
fi
"$python" "$(dirname "$0")/check_winpthreads_notice.py" "${packages[@]}"
