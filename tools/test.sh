#!/bin/sh
# Installs what is missing, builds, and runs every test: in a plain build,
# under AddressSanitizer and UndefinedBehaviorSanitizer, a minute of
# fuzzing, a benchmark smoke run, the ARM cross-builds under qemu-arm, the
# static SD-card programs under qemu-arm on the oldest CPU of each level, and
# the unit and end-to-end tests on sdl12-compat; then the release packages
# and archives are made from those builds and checked, made again twice from
# fresh clones to show they are the same bytes, and the archives run on an
# emulated handheld, the GP2X firmware's card on an emulated old-ABI-only
# kernel.
# To add a step: write a function and list it in `steps` (and in `needs`
# if it is made from another step's output). Arguments name the steps to
# run (default: all). A failed step is named and the rest still run,
# except those that need it; the status is 1 if any failed.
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
gp2x()     { tests/gp2x/run.sh; }
compat()   { tools/compat-test.sh --e2e "$build-compat"; }
release()  { tools/release.sh "$build-release"; tests/release_check.sh "$build-release"; }
reproducible() { tests/reproducible/check.sh --against "$build-release" "$build-reproducible"; }
device()   { tests/device/run.sh; }
gp2xdevice() { tests/gp2x/device.sh; }

steps=${*:-deps plain sanitize fuzz bench armel armhf static gp2x compat release reproducible device gp2xdevice}

# The steps a step is made from: it is skipped when one of them failed.
needs() {
    case $1 in
    deps) ;;
    release) echo deps armel armhf ;;
    reproducible | device | gp2xdevice) echo deps armel armhf release ;;
    *) echo deps ;;
    esac
}

# A failed step is named, and the steps that do not need it still run.
failed=
for step in $steps; do
    blocked=
    for need in $(needs "$step"); do
        case " $failed " in *" $need "*) blocked="$blocked $need" ;; esac
    done
    if [ -n "$blocked" ]; then
        echo "== test.sh: $step skipped: it needs$blocked" >&2
        failed="$failed $step"
        continue
    fi
    echo "== test.sh: $step" >&2
    start=$(date +%s)
    set +e
    (set -e; $step)
    rc=$?
    set -e
    if [ $rc -eq 0 ]; then
        echo "== test.sh: $step passed in $(($(date +%s) - start)) s" >&2
    else
        echo "== test.sh: $step FAILED (status $rc) in $(($(date +%s) - start)) s" >&2
        failed="$failed $step"
    fi
done
[ -z "$failed" ] || { echo "== test.sh: failed or skipped:$failed" >&2; exit 1; }
