#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the engine from a build tree into a scratch prefix and compiles every file of the
# installed include/ tree (found by walking it, so that a new header is covered) alone, in a
# translation unit of its own, included twice, with the strict warnings of the project's own
# files and -std=c++17: as programs include it, and with MORVANE_MATH_INLINE (MorvaneMath.h's
# inline form, which includes the internal detail/ headers from the installed tree). A header
# that needs another included first, or lacks its include guard, fails here.
#   check_headers_alone.sh CMAKE BUILD_DIR WORK_DIR CXX
set -euo pipefail
cmake="$1" build="$2" work="$3" cxx="$4"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/units"
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
[ -d "$prefix/include" ] || fail "the install has no include/"
flags=(-std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)
headers=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
count=0
failed=()
for header in $headers; do
    count=$((count + 1))
    unit="$work/units/unit$count.cpp"
    printf '#include <%s>\n#include <%s>\n' "$header" "$header" >"$unit"
    for defines in "" "-DMORVANE_MATH_INLINE"; do
        # shellcheck disable=SC2086 # no definition or one word
        if "$cxx" "${flags[@]}" $defines -I"$prefix/include" -c "$unit" -o "$work/units/unit.o" \
            >"$work/units/unit$count.log" 2>&1; then
            echo "compiles alone: <$header> ${defines:-(as programs include it)}"
        else
            cat "$work/units/unit$count.log" >&2
            failed+=("<$header> ${defines:-alone}")
        fi
    done
done
# The engine's headers, its math, the binding helpers and the version at least: an install
# that lost its headers must not pass for want of any.
[ "$count" -ge 6 ] || fail "only $count installed headers under include/: $headers"
[ ${#failed[@]} -eq 0 ] || fail "installed headers that do not compile alone: ${failed[*]}"
echo "all $count installed headers compile alone"
