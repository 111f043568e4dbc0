#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the Windows build of Pd (pd.com) under Wine in place of the Linux `pd` program:
#
#   pd_under_wine.sh WINE PD_COM WINEPREFIX_DIR [pd arguments...]
#
# e.g. pd_under_wine.sh /usr/bin/wine build/bin/pd.com /tmp/prefix \
#          -nogui -noaudio -batch -stderr -path /abs/dir -open /abs/patch.pd
#
# Pd's arguments are passed through unchanged.  Unix absolute paths need no conversion,
# in the arguments or inside a patch: Pd turns "/abs/file" into "\abs\file", which
# Windows resolves on the current drive, and Wine's current drive is Z: (the Unix root)
# whenever the working directory is outside the prefix's drive_c.  Pd's console text
# goes to this script's stdout/stderr as it is written, and Pd's exit status is this
# script's: Pd replaces the script (exec), so a signal meant for the script (a
# timeout, a kill) reaches Pd itself.
#
# The prefix is created on first use, once, under a lock (calls may run in parallel),
# with Wine's output kept in WINEPREFIX_DIR/pd_under_wine-init.log, out of Pd's
# console text.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 WINE PD_COM WINEPREFIX_DIR [pd arguments...]" >&2
    exit 2
fi
wine=$1
pd_com=$2
prefix=$3
shift 3

if ! command -v "$wine" >/dev/null 2>&1; then
    echo "$0: no Wine program '$wine'" >&2
    exit 2
fi
if [ ! -f "$pd_com" ]; then
    echo "$0: no Pd program '$pd_com'" >&2
    exit 2
fi

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd -P)
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No .NET or HTML engine prompts when the prefix is made, and no sound drivers: Pd runs
# with -noaudio, and Wine's ALSA driver would only probe for a sound card and print
# ALSA's complaints among Pd's messages.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv="

ready=$prefix/pd_under_wine-ready
if [ ! -e "$ready" ]; then
    (
        if command -v flock >/dev/null 2>&1; then
            flock 9
        fi
        if [ ! -e "$ready" ]; then
            # (fd 9 closed: Wine's servers outlive wineboot and must not hold the lock)
            status=0
            timeout 300 "$wine" wineboot --init </dev/null >"$prefix/pd_under_wine-init.log" \
                2>&1 9>&- || status=$?
            if [ "$status" = 124 ]; then
                echo "$0: Wine's wineboot did not finish creating the prefix $prefix within" \
                     "300 s; its log ($prefix/pd_under_wine-init.log):" >&2
                cat "$prefix/pd_under_wine-init.log" >&2
                exit 1
            elif [ "$status" != 0 ]; then
                echo "$0: creating the Wine prefix $prefix failed:" >&2
                cat "$prefix/pd_under_wine-init.log" >&2
                exit 1
            fi
            touch "$ready"
        fi
    ) 9>"$prefix/pd_under_wine.lock"
fi

# The first Wine program of a session starts wineserver and Wine's service processes,
# and they inherit that program's stdout and stderr: had Pd started them, whoever reads
# Pd's output through a pipe would wait for them to exit, seconds after Pd.  A trivial
# program run first with its output to /dev/null starts them instead.  Debian's wineserver
# ends with its last program (-p0), so Pd joins that session only while it winds down; a
# caller that runs Pd many times keeps one session up with a persistent wineserver
# (run_pd_tests_under_wine.sh does), and then every Pd joins it.
status=0
timeout 120 "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" = 124 ]; then
    echo "$0: Wine did not start a session for $prefix within 120 s (cmd.exe /c exit)" >&2
    exit 1
fi

# A working directory inside the prefix would make C: the current drive, and Unix
# absolute paths would then be looked up on C:.
case "$(pwd -P)/" in
    "$prefix"/*) cd / ;;
esac

exec "$wine" "$pd_com" "$@"
