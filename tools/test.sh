#!/bin/sh
# Installs what is missing, builds, and runs every test: in a plain build,
# under AddressSanitizer and UndefinedBehaviorSanitizer, a minute of
# fuzzing, a benchmark smoke run, the ARM cross-builds under qemu-arm, the
# static SD-card programs under qemu-arm on the oldest CPU of each level, and
# the unit and end-to-end tests on sdl12-compat; then the release packages
# and archives are made from those builds and checked, made again twice from
# fresh clones to show they are the same bytes, and the archives run on an
# emulated handheld.
# To add a step: write a function and list it in `steps`. Arguments name
# the steps to run (default: all).
# VORNA_BUILD_DIR (the test harness's name for it) is the plain build's
# folder, default build; the other steps build beside it, in build-STEP.
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD_DIR:-build}
. tools/quiet.sh

build_and_test() {  # build folder, extra CMake options...
    dir=$1
    shift
    quiet cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)" "$@"
    quiet cmake --build "$dir" -j2
    ctest --test-dir "$dir" --output-on-failure -j2
}

deps()     { tools/deps.sh build e2e valgrind fuzz bench; }
plain()    { build_and_test "$build"; }
sanitize() { build_and_test "$build-sanitize" -DVORNA_SANITIZE=ON; }
fuzz()     { VORNA_BUILD_DIR=$(realpath -m "$build-fuzz") fuzz/run.sh 60 >"$build-fuzz.log" 2>&1 || { tail -40 "$build-fuzz.log"; exit 1; }; tail -12 "$build-fuzz.log"; }
bench()    { VORNA_BUILD_DIR=$(realpath -m "$build-bench") bench/output.sh --quick; }
armel()    { tools/cross-build.sh armel "$build-armel"; }
armhf()    { tools/cross-build.sh armhf "$build-armhf"; }
static()   { tests/static/run.sh; }
compat()   { tools/compat-test.sh --e2e "$build-compat"; }
release()  { tools/release.sh "$build-release"; tests/release_check.sh "$build-release"; }
reproducible() { tests/reproducible/check.sh --against "$build-release" "$build-reproducible"; }
device()   { tests/device/run.sh; }

steps=${*:-deps plain sanitize fuzz bench armel armhf static compat release reproducible device}

for step in $steps; do
    echo "== test.sh: $step" >&2
    start=$(date +%s)
    $step
    echo "== test.sh: $step passed in $(($(date +%s) - start)) s" >&2
done
