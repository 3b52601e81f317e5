#!/bin/sh
# Builds the release of the current commit twice, from two clones in
# folders of different path lengths, the second under umask 077 instead of
# 022 and with a clock 400 days ahead (faketime), and compares every
# artefact byte for byte; where two differ, diffoscope shows how, and the
# check fails. Uncommitted changes are not part of it. With --against, the
# artefacts are also compared with those of a release made from this tree's
# commit (by tools/test.sh's release step, in build folders with the tests),
# if the tree has no changes beside the commit and the release bears the
# commit's time (one made before the last commit is left alone).
#   tests/reproducible/check.sh [--against RELEASE_DIR] [WORK_DIR [ARCH...]]
# WORK_DIR defaults to out/reproducible; ARCHs to amd64, armhf and gp2x: the
# amd64 package, and the armhf package with the SD-card archive made from it,
# take every step release.sh has (armel differs from armhf only in its
# toolchain file); gp2x, the GP2X firmware's card, has a toolchain of its
# own, whose compiler both clones take from its cache (toolchain/oabi/).
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
against=
if [ "${1:-}" = --against ]; then
    against=$(cd "${2:-}" 2>/dev/null && pwd) || { echo "check.sh: no release folder ${2:-}" >&2; exit 2; }
    shift 2
fi
work=${1:-$src/out/reproducible}
[ $# -eq 0 ] || shift
arches=${*:-amd64 armhf gp2x}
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

# same DIR_ONE DIR_TWO FILE...: each FILE the same bytes in both, or how it differs.
same() {
    one=$1 two=$2
    shift 2
    for f; do
        if [ ! -f "$two/$f" ]; then
            echo "check.sh: $f is missing from $two" >&2
            status=1
        elif cmp -s "$one/$f" "$two/$f"; then
            echo "check.sh: $f: identical ($(stat -c %s "$one/$f") bytes)"
        else
            report=$work/$(basename "$two")-$f.diffoscope.txt
            echo "check.sh: $f differs between $one and $two:" >&2
            diffoscope --no-progress --text "$report" "$one/$f" "$two/$f" >/dev/null 2>&1 || true
            head -150 "$report" >&2
            echo "check.sh: (all of it in $report)" >&2
            status=1
        fi
    done
}

one=$work/a/out/release
two=$work/a-folder-with-a-longer-name/b/out/release
status=0
files=$(ls "$one")
[ "$files" = "$(ls "$two")" ] || {
    echo "check.sh: the two releases hold other files: $(echo "$files" | tr '\n' ' ')against $(ls "$two" | tr '\n' ' ')" >&2
    status=1
}
# shellcheck disable=SC2086
same "$one" "$two" $files
# made_at DEB: the time of the package's files, in UTC.
made_at() {
    dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time | awk '{ print $4, $5; exit }'
}
if [ -n "$against" ]; then
    deb=$(echo "$files" | grep -m1 '\.deb$') || deb=  # none: the release is left alone below
    if [ -n "$(git -C "$src" status --porcelain)" ]; then
        echo "check.sh: $src has changes beside its commit: $against left alone"
    elif [ ! -f "$against/$deb" ] || [ "$(made_at "$against/$deb")" != "$(made_at "$one/$deb")" ]; then
        echo "check.sh: $against holds no release of the commit's time: left alone"
    else
        echo "check.sh: against $against, which must be the release of $commit"
        # shellcheck disable=SC2046
        same "$one" "$against" $(echo "$files" | grep -vx SHA256SUMS)
    fi
fi
[ $status -ne 0 ] || echo "check.sh: the releases are the same bytes"
exit $status
