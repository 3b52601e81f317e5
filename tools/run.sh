#!/bin/sh
# Installs what is missing, builds, and starts the terminal: in a window on
# $DISPLAY when there is one; otherwise on a private Xvfb, where it saves a
# screenshot once the shell has printed something, quits, and prints the
# PNG's path.
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD_DIR:-build}

tools/deps.sh build e2e
. tools/quiet.sh
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet cmake --build "$build" -j2

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$build/vorna"
fi
echo "run.sh: no usable display; running on Xvfb" >&2
exec python3 tools/screenshot.py "$build" out/vorna-screenshot.png
