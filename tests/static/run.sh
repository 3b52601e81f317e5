#!/bin/sh
# The static SD-card programs under qemu-arm user-mode emulation
# (tests/static/test_static.py): both ABIs built by toolchain/static-build.sh,
# the host build beside them for the reference screen. Run as root on Debian
# 12 (or a user with sudo). The folders are those of tools/test.sh:
# $VORNA_BUILD_DIR (default build) for the host, -static-ARCH, -toolchain.
# TEST and ARCHs: another test of static programs and the cards it needs
# (tests/gp2x/run.sh).
#   tests/static/run.sh [TEST ARCH...]
set -eu
cd "$(dirname "$0")/../.."
build=${VORNA_BUILD_DIR:-build}
. tools/quiet.sh
[ $# -gt 0 ] || set -- tests/static/test_static.py armel armhf
test=$1
shift

tools/deps.sh build e2e
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)"
quiet cmake --build "$build" -j2 --target vorna_dump vorna-screen
for arch in "$@"; do
    VORNA_BUILD_DIR=$build toolchain/static-build.sh "$arch"
done
VORNA_BUILD_DIR=$(realpath "$build") VORNA_STATIC_BUILD=$(realpath "$build-static") \
    VORNA_TOOLCHAIN_DIR=$(realpath "$build-toolchain") python3 "$test" -v
