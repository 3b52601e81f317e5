#!/bin/sh
# Builds Vorna as static ARM programs on the toolchain of toolchain/build.sh
# (made first, or reused): `vorna` and `mapper/vorna-mapper` for the SD card
# and `tests/static/vorna_dump` for the proofs, then checks each program's
# link map against
# toolchain/allowed-objects.
#   toolchain/static-build.sh armel|armhf|gp2x [BUILD_DIR [CMAKE_OPTION...]]
# gp2x is the GP2X's own firmware (toolchain/oabi/build.sh).
# BUILD_DIR defaults to $VORNA_BUILD_DIR-static-ARCH, else build-static-ARCH;
# the toolchain lives beside it in $VORNA_BUILD_DIR-toolchain.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 armel|armhf|gp2x [build-dir [cmake-option...]]" >&2; exit 2; }
arch=$1
src=$(cd "$(dirname "$0")/.." && pwd)
base=${VORNA_BUILD_DIR:-build}
build=${2:-$base-static-$arch}
shift $(($# < 2 ? $# : 2))
. "$src/tools/quiet.sh"

case $arch in
gp2x) quiet "$src/toolchain/oabi/build.sh" "$base-toolchain" ;;
*) quiet "$src/toolchain/build.sh" "$arch" "$base-toolchain" ;;
esac
toolchain=$(cd "$base-toolchain/$arch" && pwd)
quiet cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/toolchain/static.cmake" \
    -DVORNA_TOOLCHAIN="$toolchain" -DVORNA_TESTS=OFF -DVORNA_SCREEN_DUMP=ON \
    -DCMAKE_BUILD_TYPE="$(cat "$src/cmake/release-build-type")" "$@"
quiet cmake --build "$build" -j "${JOBS:-2}"
"$src/toolchain/check-link-map.sh" "$build/vorna.map" "$build/mapper/vorna-mapper.map" "$build/tests/static/vorna_dump.map"
