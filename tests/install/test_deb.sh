#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of the installed tree (cpack -G DEB), checks its control data, its
# description, the hosts it suggests, its changelog and maintainer, lintian's verdict where
# lintian is installed (no error, no warning), unpacks it into a scratch root and uses it from
# there: morvane-render renders, the engine's pkg-config file and CMake package (in Debian's
# library folder for the architecture) build the consumer program, which renders the digest of
# DIGEST_PROGRAM (the consumer built in the project's tree; with CXX and CMAKE, from the
# environment), and real Pd opens the external from the unpacked path.
#   test_deb.sh CPACK BUILD_DIR WORK_DIR SOURCE_DIR VERSION [PD PD_REFERENCE PYTHON]
set -euo pipefail
cpack="$1" build="$2" work="$3" source="$4" version="$5" pd="${6:-}" reference="${7:-}" python="${8:-python3}"
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
make_package() {
    (cd "$work" && "$@" "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1)
}
# The maintainer is the packager's: without MORVANE_PACKAGE_MAINTAINER in the build, cpack makes
# no package unless DEBFULLNAME and DEBEMAIL say who makes it, and says so.
if grep -q '^set(CPACK_MORVANE_MAINTAINER "")' "$build/CPackConfig.cmake"; then
    if make_package env -u DEBFULLNAME -u DEBEMAIL; then
        fail "cpack made a package with no maintainer given"
    fi
    grep -q "MORVANE_PACKAGE_MAINTAINER" "$work/cpack.log" ||
        { cat "$work/cpack.log" >&2; fail "cpack without a maintainer does not say how to give one"; }
    echo "maintainer: none given, no package, and cpack says how to give one"
    rm -rf "$work/out"
    # This package is the test's own: the tester's DEBFULLNAME and DEBEMAIL, or a name and an
    # address that says it is no one's (.invalid is reserved for that).
    export DEBFULLNAME="${DEBFULLNAME:-morvane~ package test}" DEBEMAIL="${DEBEMAIL:-package-test@morvane.invalid}"
fi
make_package env ||
    { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(find "$work/out" -maxdepth 1 -name "morvane_${version}_*.deb" | head -1)
[ -n "$deb" ] || fail "no morvane_${version}_ARCH.deb in $work/out"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }

# The Maintainer is the one given: MORVANE_PACKAGE_MAINTAINER as configured (it reaches CPack's
# configuration), else DEBFULLNAME and DEBEMAIL as the package was made.
configured=$(sed -n 's/^set(CPACK_MORVANE_MAINTAINER "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
cached=$(sed -n 's/^MORVANE_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ -z "$cached" ] || [ "$configured" = "$cached" ] ||
    fail "MORVANE_PACKAGE_MAINTAINER is '$cached', CPack's configuration has '$configured'"
expected_maintainer="${configured:-$DEBFULLNAME <$DEBEMAIL>}"
[ "$(field Maintainer)" = "$expected_maintainer" ] ||
    fail "the Maintainer is '$(field Maintainer)', not the one given: '$expected_maintainer'"
echo "maintainer: $expected_maintainer"
[ "$(field Package)" = morvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
for needed in libc6 libstdc++6 libsndfile1; do
    field Depends | grep -q "$needed" || fail "Depends does not name $needed: $(field Depends)"
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] && [ "$(field Section)" = sound ] ||
    fail "Maintainer, Description or Section missing"
echo "control: $(field Package) $(field Version) $(field Architecture), depends: $(field Depends)"

# The package is made for the Debian release it is built on: each of its Depends must be met
# there. Every name is a package this system has installed or can install (dpkg, apt's lists),
# at a version its bound allows (for alternatives "a | b", one of them).
# known_versions NAME: the installed version and apt's candidate, one a line (none if unknown).
known_versions() {
    local name="$1" qualified
    for qualified in "$name:$(field Architecture)" "$name"; do
        dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$qualified" 2>/dev/null |
            awk '$1 == "ii" {print $2}' | head -1
        if command -v apt-cache >/dev/null; then
            apt-cache policy "$qualified" 2>/dev/null | awk '$1 == "Candidate:" && $2 != "(none)" {print $2}'
        fi
    done | sort -u
}
unmet=()
while IFS= read -r clause; do
    clause="${clause#"${clause%%[![:space:]]*}"}" clause="${clause%"${clause##*[![:space:]]}"}"
    [ -n "$clause" ] || continue
    met="" tried=()
    IFS='|' read -ra alternatives <<<"$clause"
    for alternative in "${alternatives[@]}"; do
        if [[ ! "$alternative" =~ ^[[:space:]]*([a-z0-9][a-z0-9+.-]+)(:[a-z0-9]+)?[[:space:]]*(\((<<|<=|=|>=|>>)[[:space:]]*([^\) ]+)\))?[[:space:]]*$ ]]; then
            fail "Depends: cannot read '$alternative'"
        fi
        name="${BASH_REMATCH[1]}" op="${BASH_REMATCH[4]}" bound="${BASH_REMATCH[5]}"
        versions=$(known_versions "$name")
        if [ -z "$versions" ]; then
            tried+=("$name: no such package on this system")
            continue
        fi
        for v in $versions; do
            if [ -z "$op" ] || dpkg --compare-versions "$v" "$op" "$bound"; then
                met="$name $v"
                break
            fi
        done
        [ -n "$met" ] && break
        tried+=("$name ($op $bound): this system has ${versions//$'\n'/ }")
    done
    if [ -n "$met" ]; then
        echo "depends: $clause: met by $met"
    else
        unmet+=("$clause [${tried[*]}]")
    fi
done < <(field Depends | tr ',' '\n')
[ ${#unmet[@]} -eq 0 ] || fail "Depends this release cannot meet: ${unmet[*]}"

if command -v lintian >/dev/null; then
    # Errors and warnings fail; the informational tags are shown.
    lintian --info --display-info --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
    grep -E "^[EWI]: " "$work/lintian.txt" || true
    flagged=$(grep -E "^[EW]: " "$work/lintian.txt" || true)
    [ -z "$flagged" ] || fail "lintian reports errors or warnings: $flagged"
    ! grep -q "pkg-config-unavailable-for-cross-compilation" "$work/lintian.txt" ||
        fail "the pkg-config file is not in the architecture's folder"
    echo "lintian: no error, no warning"
else
    echo "not run: lintian (not installed)"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/morvane-render usr/lib/morvane/morvane~.so usr/include/morvane/Morvane.h \
            usr/lib/pd/extra/morvane~/morvane~.pd_linux usr/share/doc/morvane/copyright \
            usr/share/doc/morvane/changelog.gz usr/share/man/man1/morvane-render.1.gz \
            usr/share/bash-completion/completions/morvane-render; do
    [ -f "$root/$file" ] || fail "the package has no /$file"
done
# The engine's library, CMake package and pkg-config file in Debian's folder for the
# architecture (lib/x86_64-linux-gnu on x86-64), where a cross build's pkg-config finds the
# architecture's own; none of them in the plain usr/lib/.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || "${CXX:-c++}" -print-multiarch)
[ -n "$multiarch" ] || fail "neither dpkg-architecture nor the compiler names the multiarch folder"
libdir="usr/lib/$multiarch"
for file in "$libdir/libmorvane.a" "$libdir/pkgconfig/morvane.pc" \
            "$libdir/cmake/morvane/morvaneConfig.cmake" "$libdir/cmake/morvane/morvaneTargets.cmake"; do
    [ -f "$root/$file" ] || fail "the package has no /$file"
done
for file in usr/lib/libmorvane.a usr/lib/pkgconfig usr/lib/cmake usr/share/pkgconfig; do
    [ ! -e "$root/$file" ] || fail "the package has /$file, outside /$libdir"
done
pc_dir="$root/$libdir/pkgconfig"
grep -qx "prefix=/usr" "$pc_dir/morvane.pc" || fail "the pkg-config file's prefix is not /usr"
grep -qx "libdir=\${prefix}/lib/$multiarch" "$pc_dir/morvane.pc" ||
    fail "the pkg-config file's libdir is not /$libdir: $(grep '^libdir=' "$pc_dir/morvane.pc")"
# pkg_config ARGS...: pkg-config's answer, without the space it ends with.
pkg_config() { pkg-config "$@" | sed 's/[[:space:]]*$//'; }
# As on a system with the package installed: /usr's folders are the compiler's own, which
# pkg-config leaves out.
flags=$(PKG_CONFIG_PATH="$pc_dir" pkg_config --cflags --libs morvane)
[ "$flags" = "-lmorvane" ] || fail "pkg-config for the installed package gives '$flags', not -lmorvane"
# From the unpacked tree as a system root (PKG_CONFIG_SYSROOT_DIR, as for a cross build's root).
flags=$(PKG_CONFIG_LIBDIR="$pc_dir" PKG_CONFIG_SYSROOT_DIR="$root" pkg_config --cflags --libs morvane)
[ "$flags" = "-I$root/usr/include -L$root/$libdir -lmorvane" ] ||
    fail "pkg-config with the unpacked root gives '$flags'"
echo "pkg-config: /$libdir/pkgconfig/morvane.pc, '-lmorvane' installed, '$flags' in the unpacked root"
if [ -n "${DIGEST_PROGRAM:-}" ] && [ -n "${CXX:-}" ] && [ -n "${CMAKE:-}" ]; then
    expected=$("$DIGEST_PROGRAM" 2>/dev/null)
    consumer="$source/tests/install/consumer"
    # shellcheck disable=SC2086 # the flags are words
    "$CXX" -std=c++17 -O2 "$consumer/render_digest.cpp" $flags -o "$work/pkgconfig_digest"
    digest=$("$work/pkgconfig_digest" 2>/dev/null)
    [ "$digest" = "$expected" ] || fail "the consumer built by pkg-config renders $digest, not $expected"
    echo "pkg-config consumer: $digest"
    "$CMAKE" -S "$consumer" -B "$work/package" -DMORVANE_FROM=package \
        -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="$CXX" >"$work/package.log" ||
        { cat "$work/package.log" >&2; fail "find_package(morvane) does not find the unpacked package"; }
    grep -qxF -- "-- morvane package: $root/$libdir/cmake/morvane/morvaneConfig.cmake" "$work/package.log" ||
        fail "find_package(morvane) found another package: $(grep 'morvane package' "$work/package.log")"
    "$CMAKE" --build "$work/package" >>"$work/package.log"
    digest=$("$work/package/render_digest" 2>/dev/null)
    [ "$digest" = "$expected" ] || fail "the consumer built by find_package renders $digest, not $expected"
    echo "find_package consumer: $digest"
else
    echo "not run: the consumers of the packaged engine (DIGEST_PROGRAM, CXX or CMAKE not given)"
fi
if [ -f "$build/sc/morvane/plugins/MorvaneUGens.so" ]; then
    for file in usr/lib/SuperCollider/plugins/MorvaneUGens.so \
                usr/share/SuperCollider/Extensions/morvane/Classes/Morvane.sc \
                usr/share/SuperCollider/Extensions/morvane/HelpSource/Classes/MorvaneSync.schelp; do
        [ -f "$root/$file" ] || fail "the package has no /$file"
    done
    # The plug-in file is under the GPL (it is compiled against SuperCollider's headers): the
    # copyright file says so in a stanza of its own, with the licence's paragraph.
    "$python" - "$root/usr/share/doc/morvane/copyright" <<'PYTHON' || fail "the copyright file does not put the SuperCollider plug-in under GPL-2+"
import sys
paragraphs = open(sys.argv[1]).read().split("\n\n")
fields = [dict((line.split(":", 1)[0], line.split(":", 1)[1].strip())
               for line in p.splitlines() if line and not line.startswith(" ") and ":" in line)
          for p in paragraphs]
plug_in = [f for f in fields if f.get("Files") == "usr/lib/SuperCollider/plugins/MorvaneUGens.so"]
licences = [f for f in fields if "Files" not in f and f.get("License") == "GPL-2+"]
ok = plug_in and plug_in[0].get("License") == "GPL-2+" and licences
print("copyright: the SuperCollider plug-in under GPL-2+" if ok else "copyright: no GPL-2+ stanza")
sys.exit(0 if ok else 1)
PYTHON
fi
if [ -f "$build/lv2/morvane.lv2/manifest.ttl" ]; then
    # The LV2 bundle where hosts look (/usr/lib/lv2), as the build tree has it, found by lilv
    # there; the copyright file puts its library under the ISC licence of the LV2 headers too.
    for file in manifest.ttl oscillator.ttl instrument.ttl presets.ttl morvane.so; do
        [ -f "$root/usr/lib/lv2/morvane.lv2/$file" ] || fail "the package has no /usr/lib/lv2/morvane.lv2/$file"
    done
    for file in manifest.ttl oscillator.ttl instrument.ttl presets.ttl; do
        cmp -s "$root/usr/lib/lv2/morvane.lv2/$file" "$build/lv2/morvane.lv2/$file" ||
            fail "the packaged $file is not the build tree's"
    done
    if command -v lv2ls >/dev/null; then
        listed=$(LV2_PATH="$root/usr/lib/lv2" lv2ls | sort | tr '\n' ' ')
        [ "$listed" = "urn:morvane:instrument urn:morvane:oscillator " ] ||
            fail "lilv finds '$listed' in the packaged /usr/lib/lv2"
        echo "lv2ls: both plug-ins in the packaged /usr/lib/lv2"
    fi
    "$python" - "$root/usr/share/doc/morvane/copyright" <<'PYTHON' || fail "the copyright file does not give the LV2 library's licences"
import sys
paragraphs = open(sys.argv[1]).read().split("\n\n")
fields = [dict((line.split(":", 1)[0], line.split(":", 1)[1].strip())
               for line in p.splitlines() if line and not line.startswith(" ") and ":" in line)
          for p in paragraphs]
library = [f for f in fields if f.get("Files") == "usr/lib/lv2/morvane.lv2/morvane.so"]
isc = [f for f in fields if "Files" not in f and f.get("License") == "ISC"]
ok = library and library[0].get("License") == "Expat and ISC" and isc
print("copyright: the LV2 library under Expat and ISC" if ok else "copyright: no LV2 stanza")
sys.exit(0 if ok else 1)
PYTHON
fi
# The description tells of every part the package holds: each file is a row's (a path pattern,
# and the words the description must have for it), and each row's words are there.
description=$(field Description | tr -s ' \n' '  ')
parts=(
    "usr/include/morvane/*|headers"
    "usr/lib/*libmorvane.a|static library"
    "usr/lib/*cmake/morvane/*|CMake package"
    "usr/lib/*pkgconfig/morvane.pc|pkg-config file"
    "usr/bin/morvane-render|morvane-render"
    "usr/lib/morvane/morvane~.so|plug-in file"
    "usr/lib/morvane/libmorvane_standin_host.so|plug-in file"
    "usr/share/man/man1/morvane-render.1.gz|manual page"
    "usr/share/bash-completion/completions/morvane-render|bash completion"
    "usr/lib/pd/extra/morvane~/morvane~.pd_linux|Pd external"
    "usr/lib/pd/extra/morvane~/morvane~-help.pd|help patch"
    "usr/lib/pd/extra/morvane~/*.txt|Pd external"
    "usr/lib/SuperCollider/plugins/MorvaneUGens.so|SuperCollider UGens;server plug-in"
    "usr/share/SuperCollider/Extensions/morvane/Classes/*.sc|SuperCollider UGens;classes"
    "usr/share/SuperCollider/Extensions/morvane/HelpSource/*|SuperCollider UGens;help files"
    "usr/share/SuperCollider/Extensions/morvane/*|SuperCollider UGens"
    "usr/lib/lv2/morvane.lv2/morvane.so|LV2 bundle;oscillator plug-in;instrument plug-in"
    "usr/lib/lv2/morvane.lv2/presets.ttl|LV2 bundle;presets"
    "usr/lib/lv2/morvane.lv2/*.ttl|LV2 bundle"
    "usr/share/doc/morvane/*|"
)
untold=()
while IFS= read -r file; do
    file="${file#./}" row=""
    for part in "${parts[@]}"; do
        # shellcheck disable=SC2053 # the row's path is a pattern
        if [[ "$file" == ${part%%|*} ]]; then
            row="$part"
            break
        fi
    done
    [ -n "$row" ] || { untold+=("/$file (no row says what it is)"); continue; }
    IFS=';' read -ra said <<<"${row#*|}"
    for words in "${said[@]}"; do
        grep -qiF -- "$words" <<<"$description" || untold+=("/$file ('$words')")
    done
done < <(cd "$root" && find . -type f | LC_ALL=C sort)
[ ${#untold[@]} -eq 0 ] || fail "the description does not tell of: ${untold[*]}"
echo "description: tells of every file the package holds"

# Suggests: for each host whose files it holds, that host's Debian package, a real one here.
suggests=$(field Suggests)
hosts=(
    "usr/lib/pd/extra|puredata-core puredata"
    "usr/lib/SuperCollider/plugins|supercollider-server"
    "usr/share/SuperCollider/Extensions|supercollider-language"
    "usr/lib/lv2|ardour qtractor jalv"
)
for host in "${hosts[@]}"; do
    folder="${host%%|*}" found=""
    [ -d "$root/$folder" ] || continue
    for name in ${host#*|}; do
        [[ ", $suggests, " =~ [,|][[:space:]]*"$name"[[:space:]]*[,|] ]] && found="$name"
    done
    [ -n "$found" ] || fail "the package holds /$folder but Suggests ($suggests) names none of: ${host#*|}"
done
if command -v apt-cache >/dev/null; then
    for name in $(tr ',|' '\n' <<<"$suggests" | sed -E 's/\(.*\)//; s/^[[:space:]]+//; s/[[:space:]]+$//'); do
        [ -n "$(known_versions "$name")" ] || fail "Suggests names $name, no package of this system's Debian release"
    done
fi
echo "suggests: $suggests"

# No invented address: no example.org, example.com or example.net in the control data or the
# documentation folder.
dpkg-deb -e "$deb" "$work/control"
invented=$( (grep -rilE 'example\.(org|com|net)' "$work/control" "$root/usr/share/doc" || true
             for gz in "$root"/usr/share/doc/morvane/*.gz; do
                 if zcat "$gz" | grep -qiE 'example\.(org|com|net)'; then echo "$gz"; fi
             done) | sort -u)
[ -z "$invented" ] || fail "an example address in: $invented"
echo "no example address in the control data or the documentation folder"

# The changelog is this version's, its entry signed by the package's maintainer.
changelog=$(zcat "$root/usr/share/doc/morvane/changelog.gz")
entry=$(sed -n '1s/^morvane (\([^)]*\)).*/\1/p' <<<"$changelog")
[ "$entry" = "$version" ] || fail "the changelog's first entry is ${entry:-none}, not $version"
trailer=$(sed -n 's/^ -- \(.*\)  [A-Z][a-z][a-z], .*/\1/p' <<<"$changelog" | head -1)
[ "$trailer" = "$(field Maintainer)" ] ||
    fail "the changelog's entry is signed '$trailer', the package's Maintainer is '$(field Maintainer)'"
echo "changelog: $entry, signed by the maintainer ($trailer)"
"$root/usr/bin/morvane-render" -q -f pcm24 -d 0.5s --freq 330 --clip 0.6 -o "$work/from-deb.wav" ||
    fail "morvane-render does not run from the unpacked package"
"$build/bin/morvane-render" -q -f pcm24 -d 0.5s --freq 330 --clip 0.6 -o "$work/built.wav"
cmp -s "$work/from-deb.wav" "$work/built.wav" || fail "the packaged morvane-render renders otherwise"
echo "morvane-render from the unpacked package: the same render as the build tree's"
if [ -n "$pd" ] && [ -n "$reference" ]; then
    "$python" "$source/tests/pd/pd_tests.py" "$pd" "$root/usr/lib/pd/extra/morvane~" "$reference" \
        "$work/pd" help
else
    echo "not run: the packaged Pd external in real Pd (Pd not installed)"
fi
