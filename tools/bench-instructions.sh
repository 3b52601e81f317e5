#!/bin/sh
# Instructions per byte of the output path and of its floor, counted by
# callgrind: the same figure on every run, whatever else the machine does.
#   tools/bench-instructions.sh [BYTES]        (default 1 MiB per workload)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}
bytes=${1:-1048576}

"$repo/tools/deps.sh" build bench valgrind
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target vorna_instr >/dev/null

# glibc copies large blocks with rep movsb / rep stosb, which callgrind counts
# once per byte; the vector loops it uses otherwise count like the ARM's
# load-multiple/store-multiple copy.
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295:glibc.cpu.x86_rep_stosb_threshold=4294967295
export SDL_VIDEODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # MODE WORKLOAD -> instructions inside run_output / run_floor
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="run_$1*" \
        "$build/bench/vorna_instr" "$1" "$2" "$bytes" >"$out/stdout" 2>/dev/null
    sed -n 's/^totals: *//p' "$out/cg"
}

printf '%-12s %9s %10s %10s %7s\n' workload bytes "path I/B" "floor I/B" ratio
for w in plain colour redraw short_lines; do
    path=$(count output "$w")
    n=$(cut -d' ' -f1 "$out/stdout")
    floor=$(count floor "$w")
    awk -v w="$w" -v n="$n" -v p="$path" -v f="$floor" \
        'BEGIN { printf "%-12s %9d %10.1f %10.1f %7.2f\n", w, n, p / n, f / n, p / f }'
done
