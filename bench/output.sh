#!/bin/sh
# Throughput of the output path and of its floor on the four workloads, and
# the ratio between them, on SDL's dummy driver.
#   bench/output.sh            2 MiB per workload, 5 repetitions
#   bench/output.sh --quick    a smoke run of a few seconds (for CI)
# Further arguments go to the benchmark (--bytes=N, Google Benchmark flags).
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}

if [ "${1:-}" = --quick ]; then
    shift
    set -- --bytes=262144 --benchmark_min_time=0.01 "$@"
else
    set -- --benchmark_repetitions=5 --benchmark_display_aggregates_only=true "$@"
fi
"$repo/tools/deps.sh" build bench
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON -DCMAKE_BUILD_TYPE="$(cat "$repo/cmake/release-build-type")" >/dev/null
cmake --build "$build" -j2 --target vorna_bench >/dev/null
SDL_VIDEODRIVER=dummy "$build/bench/vorna_bench" "$@"
