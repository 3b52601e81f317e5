#!/bin/sh
# Builds the release of the current commit twice, from two clones in
# folders of different path lengths, the second under umask 077 instead of
# 022 and with a clock 400 days ahead (faketime), and compares every
# artefact byte for byte; where two differ, diffoscope shows how, and the
# check fails. Uncommitted changes are not part of it.
#   tests/reproducible/check.sh [WORK_DIR [ARCH...]]
# WORK_DIR defaults to out/reproducible; ARCHs to amd64 and armhf: the amd64
# package, and the armhf package with the SD-card archive made from it,
# take every step release.sh has (armel differs from armhf only in its
# toolchain file).
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$src/out/reproducible}
[ $# -eq 0 ] || shift
arches=${*:-amd64 armhf}
commit=$(git -C "$src" rev-parse HEAD)
# Each release takes its time stamps from its own clone's commit.
unset SOURCE_DATE_EPOCH

deps=
for arch in $arches; do
    case $arch in armel | armhf) deps="$deps cross $arch" ;; esac
done
# shellcheck disable=SC2086
"$src/tools/deps.sh" build release reproducible $deps

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# release FOLDER UMASK [FAKETIME...]: the commit cloned into FOLDER under
# $work and its release built there, into FOLDER/out/release.
release() {
    folder=$1 mask=$2
    shift 2
    echo "check.sh: building $commit in $work/$folder (umask $mask${1:+, $*})" >&2
    mkdir -p "$(dirname "$work/$folder")"
    # shellcheck disable=SC2086
    (umask "$mask" && git clone -q "$src" "$work/$folder" && git -C "$work/$folder" checkout -q --detach "$commit" &&
        "$@" "$work/$folder/tests/reproducible/build.sh" $arches) >"$work/$folder.log" 2>&1 || {
        tail -40 "$work/$folder.log" >&2
        echo "check.sh: the release in $work/$folder failed to build" >&2
        exit 1
    }
}
release a 022
release a-folder-with-a-longer-name/b 077 faketime -f +400d

one=$work/a/out/release
two=$work/a-folder-with-a-longer-name/b/out/release
status=0
if [ "$(ls "$one")" != "$(ls "$two")" ]; then
    echo "check.sh: the two releases hold other files: $(ls "$one" | tr '\n' ' ')against $(ls "$two" | tr '\n' ' ')" >&2
    status=1
fi
for f in $(ls "$one"); do
    [ -f "$two/$f" ] || continue
    if cmp -s "$one/$f" "$two/$f"; then
        echo "check.sh: $f: identical ($(stat -c %s "$one/$f") bytes)"
    else
        echo "check.sh: $f differs:" >&2
        diffoscope --no-progress --text "$work/$f.diffoscope.txt" "$one/$f" "$two/$f" >/dev/null 2>&1 || true
        head -150 "$work/$f.diffoscope.txt" >&2
        echo "check.sh: (all of it in $work/$f.diffoscope.txt)" >&2
        status=1
    fi
done
[ $status -ne 0 ] || echo "check.sh: the two releases are the same bytes"
exit $status
