#!/bin/sh
# Builds Vorna against SDL 1.2 over SDL2 (sdl12-compat), runs its unit
# tests on it, and a smoke run of the output benchmark, whose figures show
# what SDL_UpdateRect costs there. The compat runtime installs beside
# classic SDL 1.2; its dev package conflicts with libsdl1.2-dev, so it is
# only unpacked into the build folder and the installed classic one stays.
# Run on Debian 12 as root or as a user with sudo; a second run installs and
# unpacks nothing new.
#   tools/compat-test.sh [--e2e] [BUILD_DIR]     (default: $VORNA_BUILD_DIR,
#                                                 else build-compat)
# Tests labelled e2e or valgrind (the real window) are left out; --e2e
# installs what they need and runs the e2e ones after the unit tests.
set -eu

e2e=
[ "${1:-}" = --e2e ] && { e2e=1; shift; }
[ $# -le 1 ] || { echo "usage: $0 [--e2e] [build-dir]" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${VORNA_BUILD_DIR:-$src/build-compat}}
mkdir -p "$build"
build=$(cd "$build" && pwd)
dev=$build/sdl12-compat-dev
jobs=${JOBS:-2}

# shellcheck disable=SC2086
"$src/tools/deps.sh" compat ${e2e:+e2e}

# The headers must match the runtime that is installed.
version=$(dpkg-query -W -f '${Version}' libsdl1.2-compat)
if [ "$(cat "$dev/.version" 2>/dev/null)" != "$version" ]; then
    rm -rf "$dev" "$build/debs"
    mkdir -p "$dev" "$build/debs"
    (cd "$build/debs" && apt-get -q -o APT::Sandbox::User=root download "libsdl1.2-compat-dev=$version")
    dpkg-deb -x "$build"/debs/libsdl1.2-compat-dev_*.deb "$dev"
    echo "$version" >"$dev/.version"
fi

# Linking the runtime by its full path puts its folder into the build tree's
# RPATH: the test programs load sdl12-compat without LD_LIBRARY_PATH.
multiarch=$(gcc -print-multiarch)
cmake -S "$src" -B "$build" \
    -DSDL_INCLUDE_DIR="$dev/usr/include/SDL" \
    -DSDL_LIBRARY_TEMP="/usr/lib/$multiarch/sdl12-compat/libSDL-1.2.so.0" \
    -DSDLMAIN_LIBRARY="$dev/usr/lib/$multiarch/libSDLmain.a"
cmake --build "$build" -j "$jobs"
cd "$build"
VORNA_SDL_FLAVOUR=compat ctest -LE "e2e|valgrind" --output-on-failure -j "$jobs"
VORNA_BUILD_DIR=$build "$src/bench/output.sh" --quick
# Each starts its own Xvfb; every check waits for a still screen, so they
# run side by side as in the plain build.
[ -z "$e2e" ] || ctest -L e2e --output-on-failure -j "$jobs"
