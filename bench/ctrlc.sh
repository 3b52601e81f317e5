#!/bin/sh
# Ctrl-C during a flood: seconds until the prompt is back, over ssh to a
# private sshd on 127.0.0.1 and locally, for Vorna's window on classic SDL
# 1.2 and on sdl12-compat and for tmux (bench/ctrlc.py). Prints one table.
#   bench/ctrlc.sh [--rounds N] [--flood SECONDS] [--only ssh-vorna-x11,...]
#   bench/ctrlc.sh --quick     one round of 1 s floods, classic SDL only:
#                              a look in about 5 s once built
# Installs what it lacks from Debian; ends everything it starts.
set -eu
[ "${1:-}" != --quick ] || { shift; set -- --rounds 1 --flood 1 --only ssh-vorna-x11,local-vorna-x11 "$@"; }
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}

"$repo/tools/deps.sh" build e2e peers
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON -DCMAKE_BUILD_TYPE="$(cat "$repo/cmake/release-build-type")" >/dev/null
cmake --build "$build" -j2 --target vorna vorna-screen vpad >/dev/null

python3 "$repo/bench/ctrlc.py" --build "$build" "$@"
