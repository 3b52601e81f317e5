#!/bin/sh
# Whole process, side by side: the real vorna (dummy driver), tmux, xterm with
# and without jump scroll, and vorna in an X11 window, each showing the same
# 4 MiB file of 80-column lines through bash. Prints one table with the ratios
# to vorna and draws it as docs/performance-peers.png.
#   tools/bench-peers.sh [--mb N]        (the X11 vorna takes about 15 minutes
#                                         for 4 MiB: SDL waits for the X server
#                                         after every cell)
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
