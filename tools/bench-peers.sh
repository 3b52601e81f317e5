#!/bin/sh
# Whole process, side by side: the real vorna (dummy driver), tmux, st, xterm
# with and without jump scroll, each showing the same 4 MiB file of 80-column
# lines through bash, in interleaved rounds. Prints one table with the ratios
# to vorna and draws it as docs/performance-peers.png.
#   tools/bench-peers.sh [--mb N] [--rounds N] [--only vorna,tmux,...]
# vorna in an X11 window (vorna-x11) runs only when named in --only: it takes
# about 15 minutes a round for 4 MiB, SDL waiting for the X server after
# every cell.
# Installs what it lacks from Debian; ends everything it starts.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}
out=${OUT_DIR:-$repo/docs}

"$repo/tools/deps.sh" build peers
cmake -S "$repo" -B "$build" >/dev/null
cmake --build "$build" -j2 --target vorna >/dev/null

python3 "$repo/tools/bench-peers.py" --vorna "$build/vorna" --tsv "$out/performance-peers.tsv" "$@"
python3 "$repo/tools/bench-chart.py" "$out/performance-peers.tsv" "$out/performance-peers.png"
echo "chart: $out/performance-peers.png"
