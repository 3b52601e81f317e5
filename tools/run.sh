#!/bin/sh
# Installs what is missing, builds, and starts the terminal (tools/launch.sh):
# in a window on $DISPLAY when there is one; otherwise on a private Xvfb,
# where it saves a screenshot once the shell has printed something, quits,
# and prints the PNG's path. With --pad, the terminal this runs in types
# into the window through the virtual pad. SCALE, a whole number, makes
# each pixel of the window SCALE x SCALE (VORNA_SCALE, for Vorna alone; the
# screenshot on Xvfb stays 320x240).
#   tools/run.sh [--pad] [SCALE]
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD_DIR:-build}
pad= scale=
[ "${1:-}" = --pad ] && { pad=--pad; shift; }
case $#${1:-} in
0) ;;
1*[!0-9]* | 10*) echo "usage: $0 [--pad] [SCALE]" >&2; exit 2 ;;
1*) scale="--scale $1" ;;
*) echo "usage: $0 [--pad] [SCALE]" >&2; exit 2 ;;
esac

tools/deps.sh build e2e desktop
. tools/quiet.sh
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)"
quiet cmake --build "$build" -j2
exec tools/launch.sh $pad $scale "$build"
