#!/bin/sh
# Whole process, side by side: the real vorna (dummy driver), tmux, st, xterm
# with and without jump scroll, each showing the same 4 MiB file of 80-column
# lines through bash, in interleaved rounds. Prints one table with the ratios
# to the first one run and draws it as docs/performance-peers.png (OUT_DIR).
#   bench/peers.sh [--mb N] [--rounds N] [--only vorna,tmux,...]
# Named in --only, and then in that order:
#   floor                the whole-process floor (bench/proc_floor.cpp)
#   vorna-x11            vorna in an X window on classic SDL 1.2
#   vorna-compat         the same on sdl12-compat, SDL_RENDER_DRIVER=software,
#                        SDL_FRAMEBUFFER_ACCELERATION=0 (as tools/launch.sh)
#   vorna-compat-default the same with compat's default renderer
# The windows' final screens are checked against the dummy driver's.
#   bench/peers.sh --mb 0.25 --only xterm,vorna-compat,vorna-x11   # the window
#   bench/peers.sh --mb 4 --only floor,vorna                       # the floor
# Installs what it lacks from Debian; ends everything it starts.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}
out=${OUT_DIR:-$repo/docs}

"$repo/tools/deps.sh" build bench peers
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON -DCMAKE_BUILD_TYPE="$(cat "$repo/cmake/release-build-type")" >/dev/null
cmake --build "$build" -j2 --target vorna vorna_proc_floor surface_dump >/dev/null

mkdir -p "$out"
python3 "$repo/bench/peers.py" --vorna "$build/vorna" --floor "$build/bench/vorna_proc_floor" \
    --dump-lib "$build/bench/libsurface_dump.so" --tsv "$out/performance-peers.tsv" "$@"
python3 "$repo/bench/chart.py" "$out/performance-peers.tsv" "$out/performance-peers.png"
echo "chart: $out/performance-peers.png"
