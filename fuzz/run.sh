#!/bin/sh
# Builds the libFuzzer target fuzz/output_fuzz with clang and runs it.
#
#   fuzz/run.sh [SECONDS] [-- LIBFUZZER-OPTIONS...]
#       fuzz for SECONDS (default 60); exits non-zero on a finding (a crash,
#       a failed check, an input that takes over 30 s), whose input is left
#       in $BUILD/artifacts/
#   fuzz/run.sh --coverage
#       line coverage of the core over the seed corpus and every input the
#       earlier runs kept in $BUILD/corpus
#
# BUILD is $VORNA_BUILD_DIR, or build-fuzz in the repository.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNA_BUILD_DIR:-$repo/build-fuzz}
jobs=${VORNA_FUZZ_JOBS:-2}
"$repo/tools/deps.sh" build fuzz

configure() {
    CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNA_TESTS=OFF -DVORNA_FUZZ=ON >/dev/null
    cmake --build "$build" --target "$1" -j "$jobs"
}

tool() {
    # Debian names the LLVM tools by version; take the one matching clang.
    v=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    if command -v "$1-$v" >/dev/null; then echo "$1-$v"; else echo "$1"; fi
}

mkdir -p "$build/corpus" "$build/artifacts"
export SDL_VIDEODRIVER=dummy

if [ "${1:-}" = --coverage ]; then
    configure output_fuzz_cov
    rm -f "$build"/cov-*.profraw
    LLVM_PROFILE_FILE="$build/cov-%p.profraw" "$build/fuzz/output_fuzz_cov" -runs=0 \
        "$build/corpus" "$repo/fuzz/corpus"
    "$(tool llvm-profdata)" merge -o "$build/cov.profdata" "$build"/cov-*.profraw
    "$(tool llvm-cov)" report "$build/fuzz/output_fuzz_cov" -instr-profile="$build/cov.profdata" \
        "$repo/screen" "$repo/interp" "$repo/host/loop.cpp"
    exit 0
fi

seconds=60
if [ $# -gt 0 ] && [ "$1" != -- ]; then seconds=$1; shift; fi
if [ "${1:-}" = -- ]; then shift; fi

configure output_fuzz
# New inputs go to the first folder; the seeds in the repository stay as they are.
exec "$build/fuzz/output_fuzz" -max_total_time="$seconds" -dict="$repo/fuzz/esc.dict" \
    -artifact_prefix="$build/artifacts/" -timeout=30 -print_final_stats=1 "$@" "$build/corpus" "$repo/fuzz/corpus"
