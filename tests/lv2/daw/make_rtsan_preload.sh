#!/bin/sh
# SPDX-License-Identifier: MIT
# Links RealtimeSanitizer's runtime, which Debian ships only as a static archive, into a shared
# library that a host not built with the sanitizer can preload (LD_PRELOAD) to run a plug-in
# that was: every object of the archive but the one holding its .preinit_array entry (not
# allowed in a shared library), and INIT_SOURCE, which sets the runtime up early instead.
#   make_rtsan_preload.sh COMPILER ARCHIVE INIT_SOURCE OUTPUT
set -eu
compiler="$1" archive="$2" init_source="$3" output="$4"
objects="$output.objects"
rm -rf "$objects"
mkdir -p "$objects"
(cd "$objects" && ar x "$archive" && rm -f rtsan_preinit.cpp.o)
"$compiler" -shared -fPIC -O2 -o "$output" "$init_source" "$objects"/*.o -lpthread -ldl -lstdc++ -lm
rm -rf "$objects"
