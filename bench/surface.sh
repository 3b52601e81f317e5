#!/bin/sh
# ARM instructions of the display's updates on each surface SDL 1.2's
# framebuffer driver can give (bench/surface_count.cpp): the dummy driver's
# software surface, the shadow a request for SDL_SWSURFACE gets on fbcon, and
# fbcon's own hardware surface. Debian's armel and armhf SDL under qemu-arm,
# counted by the plugin in bench/qemu-insn.
#   bench/surface.sh [BYTES]   (default 1 MiB per workload)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-bench}
bytes=${1:-1048576}
arches="armel armhf"
for a in $arches; do
    "$repo/tools/cross-build.sh" "$a" "$build-$a" vorna_surface_instr -DVORNA_BENCH=ON -DVORNA_TESTS=OFF >/dev/null
done
cc -shared -fPIC -O2 -Wall -Wextra -o "$build-armel/insn.so" "$repo/bench/qemu-insn/insn.c"

export SDL_VIDEODRIVER=dummy
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # ARCH ARG... -> instructions between the markers
    arch=$1
    shift
    qemu-arm -L "$build-$arch/sysroot" -plugin "$build-armel/insn.so,out=$out/count" \
        "$build-$arch/bench/vorna_surface_instr" "$@" >"$out/stdout"
    cat "$out/count"
}
surfaces="sw shadow hw"

echo "Instructions per operation"
printf '%-12s' operation
for a in $arches; do for s in $surfaces; do printf ' %10s' "$a-$s"; done; done
echo
for op in update-cell update-area lock cell scroll; do
    n=1000
    [ "$op" = update-area ] || [ "$op" = scroll ] && n=100
    printf '%-12s' "$op"
    for a in $arches; do
        for s in $surfaces; do
            printf ' %10.1f' "$(count "$a" "$s" "$op" "$n" | awk -v n="$n" '{ print $1 / n }')"
        done
    done
    echo
done
printf '%-12s' "fbcon mutex"
for a in $arches; do
    printf ' %10s %10.1f %10s' - "$(count "$a" hw mutex 1000 | awk '{ print $1 / 1000 }')" -
done
echo

echo
echo "Output path, instructions per byte (and x sw)"
printf '%-12s %8s' workload bytes
for a in $arches; do for s in $surfaces; do printf ' %14s' "$a-$s"; done; done
echo
for w in plain colour redraw short_lines; do
    first=1
    for a in $arches; do
        for s in $surfaces; do
            c=$(count "$a" "$s" path "$w" "$bytes")
            n=$(cut -d' ' -f1 "$out/stdout")
            if [ -n "$first" ]; then
                printf '%-12s %8d' "$w" "$n"
                first=
            fi
            [ "$s" = sw ] && sw=$c
            awk -v c="$c" -v n="$n" -v sw="$sw" 'BEGIN { printf " %7.1f %5.2fx", c / n, c / sw }'
        done
    done
    echo
done
