#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the version resource of the Windows files as the packages ship them: makes the Max
# package (the build's host-package target) and a deken package of the Windows Pd externals in
# WORK_DIR, and runs check_version_resource.py on every Windows file in both zips.
#   check_package_version_resources.sh CMAKE BUILD_DIR PYTHON SOURCE_DIR VERSION WORK_DIR MAX_ZIP
#                                      PLATFORM=FILE...
set -euo pipefail
cmake="$1" build="$2" python="$3" source="$4" version="$5" work="$6" max_zip="$7"
shift 7
"$cmake" --build "$build" --target host-package >/dev/null ||
    { echo "FAIL: the host package (target host-package) did not build" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
pd_dir="$source/source/audio/morvane~-pd"
deken=$("$python" "$source/tools/pd-package/make_deken_package.py" "$work" "$version" \
    "$pd_dir/README.txt" "$source/LICENSE" "$pd_dir/morvane~-help.pd" "$@")
"$python" "$source/tests/cross/check_version_resource.py" --version "$version" \
    --licence "$source/LICENSE" "$max_zip" "$deken"
