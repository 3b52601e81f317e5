#!/bin/sh
# Cross-compiles Vorna for 32-bit ARM Linux and runs its unit tests under
# qemu-arm on SDL's dummy video driver. Run on Debian 12 as root or as a
# user with sudo; a second run installs and unpacks nothing new and rebuilds
# only what changed.
#   tools/cross-build.sh armel|armhf [BUILD_DIR [TARGET [CMAKE_OPTION...]]]
# BUILD_DIR defaults to $VORNA_BUILD_DIR, else build-ARCH. Tests labelled e2e
# (X server, xdotool, a live shell) are left out. With a TARGET, only it is
# built, with the extra CMake options, and no tests run
# (bench/instructions.sh does this).
set -eu

usage() { echo "usage: $0 armel|armhf [build-dir [target [cmake-option...]]]" >&2; exit 2; }
[ $# -ge 1 ] || usage
arch=$1
case $arch in
armel | armhf) ;;
*) usage ;;
esac
src=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-${VORNA_BUILD_DIR:-$src/build-$arch}}
target=${3:-}
shift $(($# < 3 ? $# : 3))
mkdir -p "$build"
build=$(cd "$build" && pwd)
sysroot=$build/sysroot
jobs=${JOBS:-2}

# 1. Cross compiler, emulator and the ARM build of GoogleTest.
"$src/tools/deps.sh" cross "$arch"

# 2. libsdl1.2-dev:ARCH does not install beside the host's SDL, so it and
# everything libSDL loads at run time are unpacked into a sysroot instead.
# Only the first of alternative dependencies is followed, and a virtual
# package by its first provider, as apt itself would choose. One apt-cache
# run lists every candidate (each run loads the whole package cache).
closure() {
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "$@" | awk -v roots="$*" '
    /^[^ ]/ { pkg = $1; in_or = 0; provider = 0; next }
    /^  [|]?(Pre)?Depends: / {
        alt = in_or; in_or = ($1 ~ /^[|]/); provider = 0
        if (alt) next
        if ($2 ~ /^</) provider = 1; else deps[pkg] = deps[pkg] " " $2
        next
    }
    /^    / { if (provider) deps[pkg] = deps[pkg] " " $1; provider = 0; next }
    { in_or = 0; provider = 0 }
    END {
        n = split(roots, todo)
        for (i = 1; i <= n; i++) {
            if (todo[i] in seen) continue
            seen[todo[i]] = 1
            print todo[i]
            m = split(deps[todo[i]], d)
            for (j = 1; j <= m; j++) todo[++n] = d[j]
        }
    }'
}
# libx11-dev: the end-to-end harness builds an X11 tool; its tests do not run
# under emulation, but the whole tree is configured and built.
pkgs="libsdl1.2-dev:$arch $(closure "libsdl1.2debian:$arch" "libstdc++6:$arch" "libx11-dev:$arch")"
# shellcheck disable=SC2086
uris=$(apt-get download --print-uris $pkgs | sort)
if [ "$(cat "$sysroot/.packages" 2>/dev/null)" != "$uris" ]; then
    rm -rf "$sysroot" "$build/debs"
    mkdir -p "$sysroot" "$build/debs"
    # shellcheck disable=SC2086
    (cd "$build/debs" && apt-get -q -o APT::Sandbox::User=root download $pkgs)
    for deb in "$build/debs"/*.deb; do dpkg-deb -x "$deb" "$sysroot"; done
    printf '%s\n' "$uris" >"$sysroot/.packages"
fi

# 3. Build vorna, vorna.gpe and the tests; run the tests under qemu-arm.
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-$arch.cmake" \
    -DVORNA_SYSROOT="$sysroot" "$@"
if [ -n "$target" ]; then
    cmake --build "$build" -j "$jobs" --target "$target"
    exit 0
fi
cmake --build "$build" -j "$jobs"
cd "$build"
VORNA_SDL_FLAVOUR=classic ctest -LE e2e --output-on-failure -j "$jobs"
