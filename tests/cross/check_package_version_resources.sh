#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the version resource of the Windows files as the packages ship them: makes the Max
# package and the deken packages (the build's host-package and pd-package targets) and runs
# check_version_resource.py on every Windows file in the Max zip and in each deken package that
# holds Windows externals.
#   check_package_version_resources.sh CMAKE BUILD_DIR PYTHON SOURCE_DIR VERSION MAX_ZIP DEKEN_DIR
set -euo pipefail
shopt -s nullglob
cmake="$1" build="$2" python="$3" source="$4" version="$5" max_zip="$6" deken_dir="$7"
"$cmake" --build "$build" --target host-package --target pd-package >/dev/null ||
    { echo "FAIL: the packages (targets host-package and pd-package) did not build" >&2; exit 1; }
deks=("$deken_dir"/*Windows-*.dek)
[ ${#deks[@]} -gt 0 ] || { echo "FAIL: no deken package with Windows externals in $deken_dir" >&2; exit 1; }
"$python" "$source/tests/cross/check_version_resource.py" --version "$version" \
    --licence "$source/LICENSE" "$max_zip" "${deks[@]}"
