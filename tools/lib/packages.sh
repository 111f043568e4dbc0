# SPDX-License-Identifier: MIT
# Debian packages the project's commands need. Sourced by tools/build-all and tools/test-all.
#   need_packages required|optional PACKAGE...
# Installs the missing ones when run as root. Otherwise prints the exact apt-get line; for
# required packages it then stops, for optional ones the work they enable is skipped.

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

need_packages() {
    local kind="$1"
    shift
    local missing=()
    for package in "$@"; do
        package_installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
        for package in "${missing[@]}"; do
            if [[ "$package" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
                dpkg --add-architecture i386
            fi
        done
        echo "installing: ${missing[*]}"
        local attempt
        for attempt in 1 2 3; do # a mirror can fail for a moment
            if apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                "${missing[@]}" >/dev/null; then
                return 0
            fi
            echo "apt-get failed (attempt $attempt); retrying"
            sleep 10
        done
        if [ "$kind" = required ]; then
            echo "could not install: ${missing[*]}" >&2
            exit 1
        fi
        echo "could not install: ${missing[*]} (their builds and tests are skipped)"
        return 0
    fi
    local prefix=""
    [[ " ${missing[*]} " == *":i386 "* ]] && prefix="sudo dpkg --add-architecture i386 && sudo apt-get update && "
    if [ "$kind" = required ]; then
        echo "missing packages; install them with:" >&2
        echo "  ${prefix}sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "optional packages missing (their builds and tests are skipped); install them with:"
    echo "  ${prefix}sudo apt-get install -y ${missing[*]}"
}

BASE_PACKAGES=(cmake g++ make patch pkg-config libgtest-dev libbenchmark-dev libsndfile1-dev libmpfr-dev python3)
PICTURE_PACKAGES=(python3-numpy python3-matplotlib)
CROSS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 clang lld llvm)
ARM64_PACKAGES=(g++-aarch64-linux-gnu qemu-user)
WINE_PACKAGES=(wine wine64 wine32:i386)
CLANG22_PACKAGES=(clang-22 libclang-rt-22-dev)
PD_PACKAGES=(puredata-core puredata-dev)
# The engine in WebAssembly (clang's wasm32 target with WASI's libc and C++ library), and the
# browser its tests run the page in.
WEB_PACKAGES=(clang-22 lld-22 wasi-libc libc++-22-dev-wasm32 libc++abi-22-dev-wasm32 libclang-rt-22-dev-wasm32)
BROWSER_PACKAGES=(chromium)
# SuperCollider: the plug-in headers, the server its tests render in, and the language and a
# JACK server (its dummy driver stands in for a sound card) for the help file's examples.
SC_PACKAGES=(supercollider-dev supercollider-server supercollider-language jackd2)
# Node.js and npm, unless a Node.js of its own is on PATH already (Debian's npm would clash).
node_packages() {
    command -v node >/dev/null && command -v npm >/dev/null || echo nodejs npm
}
# Pd's own GUI under a virtual display, for the screenshot of the help patch.
SCREENSHOT_PACKAGES=(xvfb x11-utils puredata-gui python3-pil)
# The Debian package's checks, and the manual page's (man, lexgrog and groff's warnings).
DEB_PACKAGES=(lintian man-db)
# LV2: the headers, the validator and lilv's tools, lilv for the tests' host, and the hosts the
# instrument is played in (jalv under JACK's dummy driver).
LV2_PACKAGES=(lv2-dev sordi serdi lilv-utils liblilv-dev jalv jackd2 libjack-jackd2-dev)
# Ardour, which exports a project with the instrument on a MIDI track.
ARDOUR_PACKAGES=(ardour)
# sox reads the float WAV files morvane-render writes, as a reader that warns about loose headers.
RENDER_PACKAGES=(sox)
