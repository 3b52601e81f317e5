#!/bin/sh
# Builds the release of the clone this script lies in, for the given ports,
# without the tests (what the release holds is built all the same), into
# out/release of the clone. Run by check.sh under its umask and clock.
#   tests/reproducible/build.sh ARCH...
set -eu
cd "$(dirname "$0")/../.."
unset VORNA_BUILD_DIR
type=$(cat cmake/release-build-type)
for arch; do
    case $arch in
    amd64) cmake -S . -B build -DCMAKE_BUILD_TYPE="$type" -DVORNA_TESTS=OFF ;;
    gp2x) ;;
    *) tools/cross-build.sh "$arch" "build-$arch" all -DCMAKE_BUILD_TYPE="$type" -DVORNA_TESTS=OFF ;;
    esac
done
tools/release.sh out/release "$@"
