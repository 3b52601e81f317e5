#!/bin/sh
# How soon the window shows a write-out: key-to-pixels latency and the
# longest gap between window changes during a flood, on classic SDL 1.2 and
# on sdl12-compat (bench/window.py). Prints one table.
#   bench/window.sh [--rounds N] [--keys N] [--only vorna-x11,vorna-compat,...]
#   bench/window.sh --quick     one round of 10 keys: a look in about 20 s once built
# Installs what it lacks from Debian; ends everything it starts.
set -eu
[ "${1:-}" != --quick ] || { shift; set -- --rounds 1 --keys 10 "$@"; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}

"$repo/tools/deps.sh" build e2e desktop bench
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON -DCMAKE_BUILD_TYPE="$(cat "$repo/cmake/release-build-type")" >/dev/null
cmake --build "$build" -j2 --target vorna vorna-screen >/dev/null

python3 "$repo/bench/window.py" --build "$build" "$@"
