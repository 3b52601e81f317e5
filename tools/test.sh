#!/bin/sh
# Installs what is missing, builds, and runs every test: once in a plain
# build, once under AddressSanitizer and UndefinedBehaviorSanitizer.
# To add a step: write a function and list it in `steps`. Arguments name
# the steps to run (default: all).
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD:-build}
. tools/quiet.sh

build_and_test() {  # build folder, extra CMake options...
    dir=$1
    shift
    quiet cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    quiet cmake --build "$dir" -j2
    ctest --test-dir "$dir" --output-on-failure -j2
}

deps()     { tools/deps.sh; }
plain()    { build_and_test "$build"; }
sanitize() { build_and_test "$build-sanitize" -DVORNA_SANITIZE=ON; }

steps=${*:-deps plain sanitize}

for step in $steps; do
    echo "== test.sh: $step" >&2
    start=$(date +%s)
    $step
    echo "== test.sh: $step passed in $(($(date +%s) - start)) s" >&2
done
