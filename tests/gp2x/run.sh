#!/bin/sh
# The GP2X card's programs under qemu-arm's ARMv4T model with Linux 2.4.25's
# name (tests/gp2x/test_gp2x.py): the card's build by toolchain/oabi/ (the
# compiler comes from its cache once built), the armel card's beside it for
# the static check to refuse, the host build for the reference screen. Run
# as root on Debian 12 (or a user with sudo). The folders are those of
# tools/test.sh: $VORNA_BUILD_DIR (default build), -static-gp2x,
# -static-armel, -toolchain.
#   tests/gp2x/run.sh
set -eu
cd "$(dirname "$0")/../.."
build=${VORNA_BUILD_DIR:-build}
. tools/quiet.sh

tools/deps.sh build e2e
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)"
quiet cmake --build "$build" -j2 --target vorna_dump vorna-screen
for arch in gp2x armel; do
    VORNA_BUILD_DIR=$build toolchain/static-build.sh "$arch"
done
VORNA_BUILD_DIR=$(realpath "$build") VORNA_STATIC_BUILD=$(realpath "$build-static") \
    VORNA_TOOLCHAIN_DIR=$(realpath "$build-toolchain") python3 tests/gp2x/test_gp2x.py -v
