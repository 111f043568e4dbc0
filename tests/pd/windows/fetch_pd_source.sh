#!/bin/bash
# SPDX-License-Identifier: MIT
# Makes sure Debian's Pure Data source package is unpacked under DEST_DIR and prints the
# source tree's path on the last line of stdout:
#
#   fetch_pd_source.sh DEST_DIR
#
# A tree already there (DEST_DIR/puredata-*/src/m_pd.h) is used as it is.  Otherwise it
# is fetched with `apt-get source puredata`; when APT knows no source packages and we run
# as root, a deb-src entry for the same mirror as the binary packages is added first.
# Exits 77 with "skipped: REASON" when there is no tree and none can be fetched.  Calls
# may run in parallel: the fetch happens under a lock, into a scratch directory that is
# moved into place only when complete.  APT's own output goes to stderr.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 DEST_DIR" >&2
    exit 2
fi
mkdir -p "$1"
dest=$(cd "$1" && pwd)

existing_tree() {
    local tree
    tree=$(for d in "$dest"/puredata-*/; do
               [ -f "$d/src/m_pd.h" ] && [ -f "$d/src/s_entry.c" ] && echo "${d%/}"
           done | sort -V | tail -n 1)
    [ -n "$tree" ] && echo "$tree"
}

skip() {
    echo "skipped: $*"
    exit 77
}

if tree=$(existing_tree); then
    echo "$tree"
    exit 0
fi

command -v apt-get >/dev/null 2>&1 || skip "no Pd source under $dest and no apt-get to fetch it"

has_deb_src() {
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list \
        /etc/apt/sources.list.d/*.list && return 0
    grep -qsiE '^[[:space:]]*Types:.*(^|[[:space:]])deb-src([[:space:]]|$)' \
        /etc/apt/sources.list.d/*.sources && return 0
    return 1
}

# Writes deb-src entries mirroring the deb entries of the system's sources.
add_deb_src() {
    local apt_dir=/etc/apt/sources.list.d
    if [ -f "$apt_dir/debian.sources" ] && [ ! -e "$apt_dir/debian-src.sources" ]; then
        # Each deb822 stanza that lists "deb" among its types, as a deb-src stanza.
        awk '
            function flush() {
                if (is_deb && body != "") {
                    printf "%sTypes: deb-src\n%s", (written ? "\n" : ""), body
                    written = 1
                }
                body = ""; is_deb = 0
            }
            /^[[:space:]]*#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            tolower($1) == "types:" {
                for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
                next
            }
            { body = body $0 "\n" }
            END { flush() }' "$apt_dir/debian.sources" >"$apt_dir/debian-src.sources.new"
        if [ -s "$apt_dir/debian-src.sources.new" ]; then
            mv "$apt_dir/debian-src.sources.new" "$apt_dir/debian-src.sources"
            return 0
        fi
        rm -f "$apt_dir/debian-src.sources.new"
    fi
    if [ -f /etc/apt/sources.list ] && [ ! -e "$apt_dir/debian-src.list" ] &&
        grep -qE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
        sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list \
            >"$apt_dir/debian-src.list"
        return 0
    fi
    return 1
}

exec 9>"$dest/.fetch_pd_source.lock"
if command -v flock >/dev/null 2>&1; then
    flock 9
fi
# Another call may have fetched the tree while this one waited for the lock.
if tree=$(existing_tree); then
    echo "$tree"
    exit 0
fi

if ! apt-get -qq source --print-uris puredata >/dev/null 2>&1; then
    [ "$(id -u)" -eq 0 ] || skip "APT knows no Pd source package and adding one needs root"
    if ! has_deb_src; then
        add_deb_src || skip "found no Debian mirror in /etc/apt to add a deb-src entry for"
        echo "$0: added a deb-src entry to /etc/apt/sources.list.d" >&2
    fi
    apt-get -q update >&2 9>&- || skip "apt-get update failed (no network?)"
    apt-get -qq source --print-uris puredata >/dev/null 2>&1 ||
        skip "APT has no source package puredata"
fi

scratch=$(mktemp -d "$dest/.fetch.XXXXXX")
chmod 755 "$scratch"  # readable by APT's download user
trap 'rm -rf "$scratch"' EXIT
if command -v dpkg-source >/dev/null 2>&1; then
    (cd "$scratch" && apt-get -q source puredata >&2 9>&-) ||
        skip "apt-get source puredata failed (no network?)"
else
    # Without dpkg-dev, unpack the upstream tarball and the debian directory by hand
    # (Debian's patches stay unapplied; the build does not need them).
    (cd "$scratch" && apt-get -q source --download-only puredata >&2 9>&-) ||
        skip "apt-get source puredata failed (no network?)"
    orig=
    for t in "$scratch"/puredata_*.orig.tar.*; do
        [ -f "$t" ] && orig=$t
    done
    [ -n "$orig" ] || skip "apt-get source puredata gave no upstream tarball"
    version=$(basename "$orig")
    version=${version#puredata_}
    version=${version%.orig.tar.*}
    mkdir "$scratch/puredata-$version"
    tar -xf "$orig" -C "$scratch/puredata-$version" --strip-components=1
    for t in "$scratch"/puredata_*.debian.tar.*; do
        [ -f "$t" ] && tar -xf "$t" -C "$scratch/puredata-$version"
    done
fi

unpacked=
for d in "$scratch"/puredata-*/; do
    [ -f "$d/src/m_pd.h" ] && unpacked=${d%/}
done
[ -n "$unpacked" ] || skip "apt-get source puredata gave no Pd source tree"
name=$(basename "$unpacked")
if [ -e "$dest/$name" ]; then
    # An incomplete tree of the same version (no src/m_pd.h) is replaced.
    rm -rf "${dest:?}/${name:?}"
fi
mv "$unpacked" "$dest/$name"
echo "$dest/$name"
