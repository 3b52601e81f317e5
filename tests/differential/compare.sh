#!/bin/sh
# The screen room against the reference, on the same inputs: the first read
# after which their surfaces differ, if any.
#   compare.sh NEW REFERENCE ARGS...
# VORNA_EMULATOR, when set, runs both (a cross build's qemu-arm and sysroot).
set -eu
new=$1 ref=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# shellcheck disable=SC2086 # the emulator's command and its options
${VORNA_EMULATOR:-} "$new" "$@" >"$out/new"
# shellcheck disable=SC2086
${VORNA_EMULATOR:-} "$ref" "$@" >"$out/ref"
if ! cmp -s "$out/new" "$out/ref"; then
    echo "surfaces differ; first differing write-out (input, read, hash; new then reference):"
    diff "$out/new" "$out/ref" | grep -m1 '^<'
    diff "$out/new" "$out/ref" | grep -m1 '^>'
    exit 1
fi
echo "$(wc -l <"$out/new") write-outs, the same surface after each"
