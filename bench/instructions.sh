#!/bin/sh
# Instructions per byte of the output path and of its two floors, on x86-64
# counted by callgrind and on ARM (the armel build under qemu-arm) counted by
# the plugin in bench/qemu-insn: the same figures on every run, whatever else
# the machine does. Every read is written out, as after each burst; the
# flood columns write out after every 15 reads (a 75 ms tick at 100 KB/s).
# Then, on ARM, the bytes of the surface's memory the path reads and writes
# per byte of output, and the update calls per KiB.
#   bench/instructions.sh [--armv4t] [--static] [--gp2x] [BYTES]   (default 1 MiB per workload)
# --armv4t adds a build for the ARM920T's own instruction set, --static the
# SD card's static armel build (toolchain/: musl, a static SDL), --gp2x the
# GP2X firmware's card build (toolchain/oabi/: ARMv4T, the old ABI). Every build
# has the release's build type (cmake/release-build-type) and prints its
# compiler flags.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}
arm_build=${VORNA_ARM_BUILD_DIR:-$build-armel}
armv4t=
static=
gp2x=
while :; do
    case ${1:-} in
    --armv4t) armv4t=1 ;;
    --static) static=1 ;;
    --gp2x) gp2x=1 ;;
    *) break ;;
    esac
    shift
done
bytes=${1:-1048576}

type=$(cat "$repo/cmake/release-build-type")

"$repo/tools/deps.sh" build bench valgrind
cmake -S "$repo" -B "$build" -DVORNA_BENCH=ON -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build "$build" -j2 --target vorna_instr >/dev/null
arm_builds=$arm_build
"$repo/tools/cross-build.sh" armel "$arm_build" vorna_instr -DVORNA_BENCH=ON -DVORNA_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$type" >/dev/null
if [ -n "$armv4t" ]; then
    arm_builds="$arm_builds $arm_build-v4t"
    "$repo/tools/cross-build.sh" armel "$arm_build-v4t" vorna_instr -DVORNA_BENCH=ON -DVORNA_TESTS=OFF \
        -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_FLAGS=-march=armv4t -DCMAKE_C_FLAGS=-march=armv4t >/dev/null
fi
if [ -n "$static" ]; then
    arm_builds="$arm_builds $arm_build-static"
    VORNA_BUILD_DIR=$build "$repo/toolchain/static-build.sh" armel "$arm_build-static" -DVORNA_BENCH=ON >/dev/null
fi
if [ -n "$gp2x" ]; then
    arm_builds="$arm_builds $arm_build-gp2x"
    VORNA_BUILD_DIR=$build "$repo/toolchain/static-build.sh" gp2x "$arm_build-gp2x" -DVORNA_BENCH=ON >/dev/null
fi
cache() { sed -n "s/^$2:STRING=//p" "$1/CMakeCache.txt"; }
for b in "$build" $arm_builds; do  # what is measured
    echo "$(basename "$b"): $type, $(cache "$b" CMAKE_CXX_FLAGS) $(cache "$b" "CMAKE_CXX_FLAGS_$(echo "$type" | tr '[:lower:]' '[:upper:]')")"
done
cc -shared -fPIC -O2 -Wall -Wextra -o "$arm_build/insn.so" "$repo/bench/qemu-insn/insn.c"

# glibc copies large blocks with rep movsb / rep stosb, which callgrind counts
# once per byte; the vector loops it uses otherwise count like the ARM's
# load-multiple/store-multiple copy.
export GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=4294967295:glibc.cpu.x86_rep_stosb_threshold=4294967295
export SDL_VIDEODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

x86() {  # MODE WORKLOAD [READS-PER-WRITE-OUT] -> instructions inside run_output / run_floor
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="run_$1*" \
        "$build/bench/vorna_instr" "$1" "$2" "$bytes" "${3:-1}" >"$out/stdout" 2>/dev/null
    sed -n 's/^totals: *//p' "$out/cg"
}
arm() {  # BUILD MODE WORKLOAD [READS-PER-WRITE-OUT] -> instructions between the markers
    qemu-arm -L "$1/sysroot" -plugin "$arm_build/insn.so,out=$out/count" \
        "$1/bench/vorna_instr" "$2" "$3" "$bytes" "${4:-1}" >"$out/stdout"
    cat "$out/count"
}
surface() {  # WORKLOAD [READS-PER-WRITE-OUT] -> surface bytes read and written per byte, update calls per KiB
    qemu-arm -L "$arm_build/sysroot" -plugin "$arm_build/insn.so,out=$out/count,mem=$out/mem" \
        "$arm_build/bench/vorna_instr" output "$1" "$bytes" "${2:-1}" >"$out/stdout"
    read -r n _ <"$out/stdout"
    read -r mem_read mem_written <"$out/mem"
    awk -v n="$n" -v r="$mem_read" -v w="$mem_written" -v u="$(sed -n 's/.* \([0-9]*\) write-outs$/\1/p' "$out/stdout")" \
        'BEGIN { printf " | %8.1f %8.1f %7.2f", r / n, w / n, u * 1024 / n }'
}

# path, old floor, fair floor per byte, then path / floor and path / fair floor
row() {  # BYTES PATH OLD FAIR
    awk -v n="$1" -v p="$2" -v o="$3" -v f="$4" \
        'BEGIN { printf " | %7.1f %7.1f %7.1f %5.2f %5.2f", p / n, o / n, f / n, p / o, p / f }'
}

printf '%-12s %8s' "" ""
labels="x86-64 armel ${armv4t:+armv4t} ${static:+static} ${gp2x:+gp2x}"
for label in $labels; do
    printf ' | %-35s' "$label, instructions per byte"
done
printf ' | %-31s | %-25s | %-25s' "flood: x86-64, armel path, fair" "armel surface" "armel surface, flood"
printf '\n%-12s %8s' workload bytes
for label in $labels; do
    printf ' | %7s %7s %7s %5s %5s' path floor fair /flr /fair
done
printf ' | %7s %7s %7s %7s' x86 fair arm fair
printf ' | %8s %8s %7s' "read/B" "write/B" "upd/KiB"
printf ' | %8s %8s %7s' "read/B" "write/B" "upd/KiB"
echo
for w in plain colour redraw short_lines three_pairs; do
    path=$(x86 output "$w")
    n=$(cut -d' ' -f1 "$out/stdout")
    printf '%-12s %8d' "$w" "$n"
    row "$n" "$path" "$(x86 floor "$w")" "$(x86 fair "$w")"
    for b in $arm_builds; do
        row "$n" "$(arm "$b" output "$w")" "$(arm "$b" floor "$w")" "$(arm "$b" fair "$w")"
    done
    awk -v n="$n" -v a="$(x86 output "$w" 15)" -v b="$(x86 fair "$w" 15)" \
        -v c="$(arm "$arm_build" output "$w" 15)" -v d="$(arm "$arm_build" fair "$w" 15)" \
        'BEGIN { printf " | %7.1f %7.1f %7.1f %7.1f", a / n, b / n, c / n, d / n }'
    surface "$w"
    surface "$w" 15
    echo
done
