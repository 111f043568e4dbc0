#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the engine from a build tree into a scratch prefix and builds the consumer program
# against it with find_package and with pkg-config, against the build tree itself with
# find_package (morvane_DIR), and from the source tree with add_subdirectory and FetchContent;
# every build must render the same digest as the consumer built in the project's own tree. The add_subdirectory and FetchContent builds must build the
# engine alone (no host stand-in, plug-in, tool or test target).
#   test_install.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR EXPECTED_PROGRAM CXX
set -euo pipefail
cmake="$1" build="$2" source="$3" work="$4" expected_program="$5" cxx="$6"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
for file in include/morvane/Morvane.h include/morvane/MorvaneMath.h include/morvane/detail/MorvaneMathLanes.h \
            include/morvane/MorvaneVersion.h \
            lib/libmorvane.a lib/cmake/morvane/morvaneConfig.cmake \
            lib/cmake/morvane/morvaneConfigVersion.cmake lib/pkgconfig/morvane.pc \
            share/doc/morvane/LICENSE; do
    [ -f "$prefix/$file" ] || fail "the install has no $file"
done
# Every installed header says its licence, as the sources do.
if command -v python3 >/dev/null; then
    python3 "$source/tests/licences/check_licence_lines.py" "$source" --installed "$prefix" \
        >"$work/licence-lines.log" || { cat "$work/licence-lines.log" >&2; fail "a file lacks its licence line"; }
fi
# The installed tree holds the engine and its licence, morvane-render with the plug-in file and
# the stand-in host it loads, the Pd external where Pd looks, the SuperCollider UGen where
# SuperCollider looks and the LV2 bundle where LV2 hosts look; nothing else.
for file in bin/morvane-render lib/morvane/morvane~.so lib/morvane/libmorvane_standin_host.so \
            lib/pd/extra/morvane~/morvane~.pd_linux lib/pd/extra/morvane~/morvane~-help.pd \
            lib/pd/extra/morvane~/LICENSE.txt share/man/man1/morvane-render.1.gz \
            share/bash-completion/completions/morvane-render; do
    [ -f "$prefix/$file" ] || fail "the install has no $file"
done
# With SuperCollider's headers, the UGen where SuperCollider looks.
if [ -f "$build/sc/morvane/plugins/MorvaneUGens.so" ]; then
    for file in lib/SuperCollider/plugins/MorvaneUGens.so \
                share/SuperCollider/Extensions/morvane/Classes/Morvane.sc \
                share/SuperCollider/Extensions/morvane/HelpSource/Classes/Morvane.schelp \
                share/SuperCollider/Extensions/morvane/HelpSource/Classes/MorvaneSync.schelp; do
        [ -f "$prefix/$file" ] || fail "the install has no $file"
    done
fi
# With the LV2 headers, the LV2 bundle where LV2 hosts look.
if [ -f "$build/lv2/morvane.lv2/manifest.ttl" ]; then
    for file in manifest.ttl oscillator.ttl instrument.ttl presets.ttl morvane.so; do
        [ -f "$prefix/lib/lv2/morvane.lv2/$file" ] || fail "the install has no lib/lv2/morvane.lv2/$file"
    done
fi
unexpected=$(cd "$prefix" && find . -type f | grep -Ev '^\./(include/morvane/|lib/libmorvane\.a$|lib/cmake/morvane/|lib/pkgconfig/morvane\.pc$|share/doc/morvane/(LICENSE|copyright|changelog\.gz)$|bin/morvane-render$|lib/morvane/(morvane~|libmorvane_standin_host)\.so$|lib/pd/extra/morvane~/(morvane~\.pd_linux|morvane~-help\.pd|README\.txt|LICENSE\.txt)$|lib/SuperCollider/plugins/MorvaneUGens\.so$|share/SuperCollider/Extensions/morvane/(Classes/Morvane\.sc|HelpSource/Classes/Morvane(Sync)?\.schelp|README\.md|LICENSE)$)' || true)
# and morvane-render's manual page and bash completion, and the LV2 bundle.
unexpected=$(grep -Ev '^\./share/(man/man1/morvane-render\.1\.gz|bash-completion/completions/morvane-render)$' <<<"$unexpected" || true)
unexpected=$(grep -Ev '^\./lib/lv2/morvane\.lv2/(manifest|oscillator|instrument|presets)\.ttl$|^\./lib/lv2/morvane\.lv2/morvane\.so$' <<<"$unexpected" || true)
[ -z "$unexpected" ] || fail "the install holds more than it should: $unexpected"
# No absolute path of this build or source tree in any installed file: the tree can move. A
# build with debug data and assertions names its source files in them (debug builds), as
# every debugger expects; the release build must name none. The pkg-config file names the
# prefix it was installed under (here inside the build tree), and only that: its prefix line.
pc="$prefix/lib/pkgconfig/morvane.pc"
grep -qx "prefix=$prefix" "$pc" || fail "the pkg-config file's prefix is not $prefix: $(grep '^prefix=' "$pc")"
[ "$(grep -cF "$prefix" "$pc")" = 1 ] || fail "the pkg-config file names its prefix elsewhere than its prefix line"
case "${BUILD_TYPE:-Release}" in
    Release | MinSizeRel)
        leaked=$(grep -rlF -e "$build" -e "$source" "$prefix" | grep -vxF "$pc" || true)
        [ -z "$leaked" ] || fail "installed files name this build's paths: $leaked" ;;
    *) echo "not run: the check for build paths in installed files (a ${BUILD_TYPE} build names its sources in its debug data)" ;;
esac
head -1 "$prefix/share/doc/morvane/LICENSE" | grep -qx "MIT License" || fail "the installed licence is not MIT"
grep -qx "License: MIT" "$prefix/lib/pkgconfig/morvane.pc" || fail "the pkg-config file names no licence"

expected=$("$expected_program")
echo "in the project's tree: $expected"
consumer="$source/tests/install/consumer"

# pkg-config before the move: plain paths under the prefix, no "..".
command -v pkg-config >/dev/null || fail "pkg-config is not installed (Debian: pkg-config)"
# pkg_config DIR ARGS...: pkg-config's answer for the .pc files in DIR, without the space it ends with.
pkg_config() { PKG_CONFIG_PATH="$1" pkg-config "${@:2}" | sed 's/[[:space:]]*$//'; }
installed_prefix="$prefix"
flags=$(pkg_config "$prefix/lib/pkgconfig" --cflags --libs morvane)
[ "$flags" = "-I$prefix/include -L$prefix/lib -lmorvane" ] ||
    fail "pkg-config gives '$flags', not -I$prefix/include -L$prefix/lib -lmorvane"

# The installed tree is moved before use: nothing in it may point at where it was installed.
mv "$prefix" "$work/moved"
prefix="$work/moved"

check() {
    local how="$1" digest="$2"
    echo "$how: $digest"
    [ "$digest" = "$expected" ] || fail "$how renders $digest, not $expected"
}

# The build tree used like an install: find_package with morvane_DIR set to the build folder
# finds the package there (not one installed elsewhere on the system).
"$cmake" -S "$consumer" -B "$work/build-tree" -DMORVANE_FROM=package -Dmorvane_DIR="$build" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$work/build-tree.log" ||
    { cat "$work/build-tree.log" >&2; fail "find_package(morvane) does not find the build tree's package"; }
grep -qxF -- "-- morvane package: $build/morvaneConfig.cmake" "$work/build-tree.log" ||
    fail "the build tree's consumer found another package: $(grep 'morvane package' "$work/build-tree.log")"
"$cmake" --build "$work/build-tree" >>"$work/build-tree.log"
check "find_package(morvane) in the build tree" "$("$work/build-tree/render_digest")"

"$cmake" -S "$consumer" -B "$work/package" -DMORVANE_FROM=package -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER="$cxx" >"$work/package.log"
"$cmake" --build "$work/package" >>"$work/package.log"
check "find_package(morvane)" "$("$work/package/render_digest")"

# A consumer built for a CPU with fused multiply-add, with the compiler's defaults otherwise
# (GNU C++, where GCC contracts a * b + c into one instruction unless told not to): the engine's
# inline math compiled in the consumer's own files must keep its bits there too. The default
# x86-64 target has no FMA, so only such a build shows a flag that stops protecting it.
if grep -qw fma /proc/cpuinfo 2>/dev/null; then
    "$cmake" -S "$consumer" -B "$work/package-fma" -DMORVANE_FROM=package \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
        "-DCMAKE_CXX_FLAGS=-O3 -march=haswell" >"$work/package-fma.log"
    "$cmake" --build "$work/package-fma" >>"$work/package-fma.log"
    check "find_package(morvane), built with -O3 -march=haswell (FMA)" \
        "$("$work/package-fma/render_digest")"
else
    echo "not run: a consumer built with FMA (this CPU has none)"
fi

# A consumer built with -O3 -ffast-math (and -mfma where the CPU has FMA): the engine's
# results are the same bits (its math is called in the library, compiled as written there),
# and the consumer's own files keep the fast-math they asked for (the target forces no option
# on them).
fast_flags="-O3 -ffast-math"
grep -qw fma /proc/cpuinfo 2>/dev/null && fast_flags="$fast_flags -mfma"
"$cmake" -S "$consumer" -B "$work/package-fast-math" -DMORVANE_FROM=package \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    "-DCMAKE_CXX_FLAGS=$fast_flags" >"$work/package-fast-math.log"
"$cmake" --build "$work/package-fast-math" >>"$work/package-fast-math.log"
check "find_package(morvane), built with $fast_flags" \
    "$("$work/package-fast-math/render_digest" 2>"$work/fast-math.txt")"
grep -q "fast-math on" "$work/fast-math.txt" ||
    fail "the consumer built with -ffast-math lost it: $(cat "$work/fast-math.txt")"
! grep -q "INTERFACE_COMPILE_OPTIONS" "$prefix/lib/cmake/morvane/morvaneTargets.cmake" ||
    fail "morvane::engine forces compile options on its consumers"
version=$(sed -n 's/^project(morvane VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
grep -q "^#define MORVANE_VERSION_STRING \"$version\"" \
    "$prefix/include/morvane/MorvaneVersion.h" || fail "MorvaneVersion.h does not give the project's version"

# Moved, the file still names where it was installed; --define-prefix (pkgconf and pkg-config)
# takes the prefix from where the file now is, two folders up.
flags=$(pkg_config "$prefix/lib/pkgconfig" --cflags morvane)
[ "$flags" = "-I$installed_prefix/include" ] ||
    fail "moved, pkg-config gives '$flags', not the prefix it was installed under"
flags=$(pkg_config "$prefix/lib/pkgconfig" --define-prefix --cflags --libs morvane)
[ "$flags" = "-I$prefix/include -L$prefix/lib -lmorvane" ] ||
    fail "moved, pkg-config --define-prefix gives '$flags', not the moved tree's paths"
case "$flags" in *fast-math* | *fp-contract*) fail "the pkg-config flags force options: $flags" ;; esac
# shellcheck disable=SC2086 # the flags are words
"$cxx" -std=c++17 -O2 "$consumer/render_digest.cpp" $flags -o "$work/pkgconfig_digest"
check "pkg-config --define-prefix morvane, moved" "$("$work/pkgconfig_digest")"

for how in subdirectory fetchcontent; do
    "$cmake" -S "$consumer" -B "$work/$how" -DMORVANE_FROM=$how -DMORVANE_SOURCE_DIR="$source" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >"$work/$how.log"
    targets=$("$cmake" --build "$work/$how" --target help | awk '/^\.\.\. /{print $2}')
    for target in $targets; do
        case "$target" in
            all | clean | depend | edit_cache | rebuild_cache | list_install_components | install* | \
                render_digest | morvane_engine | *.o | *.i | *.s) ;;
            *) fail "$how builds $target as well as the engine" ;;
        esac
    done
    "$cmake" --build "$work/$how" >>"$work/$how.log"
    check "$how" "$("$work/$how/render_digest")"
done
# morvane-render from the moved tree finds its plug-in file relative to itself and renders
# what the build tree's renders (24-bit PCM: a float WAV's PEAK chunk holds the time it was
# written, so only PCM renders of the same samples are the same bytes).
"$prefix/bin/morvane-render" -q -f pcm24 -d 0.5s --freq 330 --clip 0.6 -o "$work/installed.wav" ||
    fail "the installed morvane-render does not run from the moved tree"
"$build/bin/morvane-render" -q -f pcm24 -d 0.5s --freq 330 --clip 0.6 -o "$work/built.wav"
cmp -s "$work/installed.wav" "$work/built.wav" || fail "the installed morvane-render renders otherwise"
echo "installed morvane-render: runs from the moved tree, the same render as the build tree's"
# Started as users start it, from another folder: by its name through PATH, through a symbolic
# link elsewhere (relative and absolute), and through such a link by its name on PATH. It finds
# its plug-in file relative to where it really is.
elsewhere="$work/elsewhere"
mkdir -p "$elsewhere/cwd" "$elsewhere/bin"
ln -s "../moved/bin/morvane-render" "$elsewhere/relative-link"
ln -s "$prefix/bin/morvane-render" "$elsewhere/absolute-link"
ln -s "$prefix/bin/morvane-render" "$elsewhere/bin/morvane-render"
while IFS='|' read -r how on_path program; do
    rm -f "$work/started.wav"
    (cd "$elsewhere/cwd" && PATH="$on_path:$PATH" "$program" -q -f pcm24 -d 0.5s --freq 330 \
        --clip 0.6 -o "$work/started.wav") || fail "the installed morvane-render started $how does not run"
    cmp -s "$work/started.wav" "$work/built.wav" ||
        fail "the installed morvane-render started $how renders otherwise"
    echo "installed morvane-render started $how: the same render"
done <<EOF
by its name through PATH|$prefix/bin|morvane-render
through a relative symbolic link|$elsewhere/cwd|$elsewhere/relative-link
through an absolute symbolic link|$elsewhere/cwd|$elsewhere/absolute-link
through a symbolic link on PATH|$elsewhere/bin|morvane-render
EOF
# The installed Pd external opens in real Pd from where it was installed.
if [ -n "${PD_PROGRAM:-}" ] && [ -n "${PD_REFERENCE:-}" ]; then
    "${PYTHON:-python3}" "$source/tests/pd/pd_tests.py" "$PD_PROGRAM" \
        "$prefix/lib/pd/extra/morvane~" "$PD_REFERENCE" "$work/pd" help
    "${PYTHON:-python3}" "$source/tests/pd/pd_tests.py" "$PD_PROGRAM" \
        "$prefix/lib/pd/extra/morvane~" "$PD_REFERENCE" "$work/pd" floats
else
    echo "not run: the installed Pd external in real Pd (Pd not installed)"
fi
echo "the installed engine, the build tree, pkg-config, add_subdirectory and FetchContent render the same"
