#!/bin/sh
# Unpacks the Debian source package NAME from SOURCES (as
# toolchain/fetch-source.sh fetched it) into DIR, with Debian's patches
# applied in the order of their series, as dpkg-source -x does (which cannot
# set its time stamps under faketime, as the reproducible step runs it).
#   toolchain/unpack-source.sh SOURCES NAME DIR
set -eu
sources=$1 name=$2 dir=$3
mkdir -p "$dir"
for t in "$sources/$name"_*.orig.tar.*; do
    case $t in *.asc) ;; *) tar -xf "$t" -C "$dir" --strip-components=1 ;; esac
done
tar -xJf "$sources/$name"_*.debian.tar.xz -C "$dir"
[ ! -f "$dir/debian/patches/series" ] || grep -v '^#' "$dir/debian/patches/series" | while read -r p; do
    [ -z "$p" ] || patch -d "$dir" -p1 -s -N --no-backup-if-mismatch <"$dir/debian/patches/$p"
done
