#!/bin/sh
# Builds the libFuzzer targets with clang and runs them: fuzz/output_fuzz
# (the shell's output onto the screen) and fuzz/controls_fuzz (the controls
# file's parser and the map's events).
#
#   fuzz/run.sh [SECONDS] [-- LIBFUZZER-OPTIONS...]
#       fuzz the output path for SECONDS (default 60), then the controls
#       for half as long; exits non-zero on a finding (a crash, a failed
#       check, an input that takes over 30 s), whose input is left in
#       $BUILD/artifacts/
#   fuzz/run.sh --coverage
#       line coverage of screen/, interp/ and input/controls.cpp over the
#       seed corpora and every input the earlier runs kept in $BUILD/corpus
#       and $BUILD/controls-corpus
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

mkdir -p "$build/corpus" "$build/controls-corpus" "$build/artifacts"
export SDL_VIDEODRIVER=dummy

if [ "${1:-}" = --coverage ]; then
    configure output_fuzz_cov
    configure controls_fuzz_cov
    rm -f "$build"/cov-*.profraw
    LLVM_PROFILE_FILE="$build/cov-%p.profraw" "$build/fuzz/output_fuzz_cov" -runs=0 \
        "$build/corpus" "$repo/fuzz/corpus"
    LLVM_PROFILE_FILE="$build/cov-%p.profraw" "$build/fuzz/controls_fuzz_cov" -runs=0 \
        "$build/controls-corpus" "$repo/fuzz/controls-corpus"
    "$(tool llvm-profdata)" merge -o "$build/cov.profdata" "$build"/cov-*.profraw
    # Each source is named as its build saw it (./build-fuzz/fuzz/./screen/...),
    # which llvm-cov's source arguments do not match: the rest is left out.
    report=$("$(tool llvm-cov)" report "$build/fuzz/output_fuzz_cov" -object "$build/fuzz/controls_fuzz_cov" \
        -instr-profile="$build/cov.profdata" -ignore-filename-regex='[.]/(fuzz|tests)/|[.]/input/(events|selector)')
    echo "$report"
    # Lines covered by room (the Lines and Missed Lines columns).
    echo "$report" | awk '$1 ~ /\.(cpp|h)$/ {
            room = $1; sub(/\/[^\/]*$/, "/", room); if ($1 ~ /^input\/controls/) room = "input/controls.cpp"
            lines[room] += $8; missed[room] += $9 }
        END { for (r in lines) printf "%-20s %4d of %4d lines, %.1f %%\n", r, lines[r] - missed[r], lines[r],
                                      100 * (lines[r] - missed[r]) / lines[r] }' | sort
    exit 0
fi

seconds=60
if [ $# -gt 0 ] && [ "$1" != -- ]; then seconds=$1; shift; fi
if [ "${1:-}" = -- ]; then shift; fi

configure output_fuzz
configure controls_fuzz
# New inputs go to the first folder; the seeds in the repository stay as they are.
"$build/fuzz/output_fuzz" -max_total_time="$seconds" -dict="$repo/fuzz/esc.dict" \
    -artifact_prefix="$build/artifacts/" -timeout=30 -print_final_stats=1 "$@" "$build/corpus" "$repo/fuzz/corpus"
exec "$build/fuzz/controls_fuzz" -max_total_time="$(( (seconds + 1) / 2 ))" \
    -artifact_prefix="$build/artifacts/" -timeout=30 -print_final_stats=1 "$@" "$build/controls-corpus" \
    "$repo/fuzz/controls-corpus"
