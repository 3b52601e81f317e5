#!/bin/sh
# ARM instructions and surface bytes written per byte of output when the
# picture is scaled (bench/instr_count.cpp under VORNA_BENCH_SCALE and
# VORNA_BENCH_BPP), against scale 1: the armel build under qemu-arm,
# counted by the plugin in bench/qemu-insn; every read written out, and a
# write-out every 15 reads (a flood).
#   bench/picture.sh [BYTES]   (default 256 KiB per workload)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}-armel
bytes=${1:-262144}
"$repo/tools/cross-build.sh" armel "$build" vorna_instr -DVORNA_BENCH=ON -DVORNA_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$(cat "$repo/cmake/release-build-type")" >/dev/null
cc -shared -fPIC -O2 -Wall -Wextra -o "$build/insn.so" "$repo/bench/qemu-insn/insn.c"
export SDL_VIDEODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # SCALE BPP WORKLOAD READS-PER-WRITE-OUT -> instructions and bytes written per byte
    VORNA_BENCH_SCALE=$1 VORNA_BENCH_BPP=$2 qemu-arm -L "$build/sysroot" \
        -plugin "$build/insn.so,out=$out/count,mem=$out/mem" "$build/bench/vorna_instr" output "$3" "$bytes" "$4" >"$out/stdout"
    read -r n _ <"$out/stdout"
    read -r _ written <"$out/mem"
    awk -v n="$n" -v i="$(cat "$out/count")" -v w="$written" 'BEGIN { printf " | %8.1f %8.1f", i / n, w / n }'
}

printf '%-12s %-9s | %-17s | %-17s\n' "" "" "every read" "flood"
printf '%-12s %-9s | %8s %8s | %8s %8s\n' workload picture insn/B write/B insn/B write/B
for w in plain short_lines; do
    for picture in "1 16" "2 16" "3 16" "2 32"; do
        set -- $picture
        printf '%-12s %-9s' "$w" "x$1 $2-bit"
        count "$1" "$2" "$w" 1
        count "$1" "$2" "$w" 15
        echo
    done
done
