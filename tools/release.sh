#!/bin/sh
# Builds the release into OUT_DIR (default out/release): a Debian package
# for amd64, armel and armhf, and for each ARM port an archive to copy to a
# handheld's SD card (vorna, its launcher vorna.gpe, the compiled terminfo
# entry, a sample .bashrc, INSTALL.txt, LICENSE, the controls mapper
# vorna-mapper and its launcher); then SHA256SUMS. Run on
# Debian 12 as root or as a user with sudo; it installs what is missing
# first, as tools/run.sh does:
#   tools/release.sh [OUT_DIR]
# The build folders are those of tools/test.sh: $VORNA_BUILD_DIR (default build)
# for amd64, and $VORNA_BUILD_DIR-armel and -armhf. An ARM folder that does not
# exist yet is made by tools/cross-build.sh, which also runs the unit tests
# under qemu-arm; an existing folder is only brought up to date.
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD_DIR:-build}
out=${1:-out/release}
. tools/quiet.sh

type=$(cat cmake/release-build-type)

tools/deps.sh build release
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$type"
quiet cmake --build "$build" -j2
for arch in armel armhf; do
    if [ -f "$build-$arch/CMakeCache.txt" ]; then
        quiet cmake -S . -B "$build-$arch" -DCMAKE_BUILD_TYPE="$type"
        quiet cmake --build "$build-$arch" -j2
    else
        quiet tools/cross-build.sh "$arch" "$build-$arch" "" -DCMAKE_BUILD_TYPE="$type"
    fi
done

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for dir in "$build" "$build-armel" "$build-armhf"; do
    rm -f "$dir"/vorna_*.deb
    (cd "$dir" && quiet cpack -G DEB)
    mv "$dir"/vorna_*.deb "$out/"
done
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

# The archives hold the packages' own stripped program and compiled entry.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
for arch in armel armhf; do
    name=vorna-$version-$arch
    dpkg-deb -x "$out/vorna_${version}_$arch.deb" "$stage/$arch"
    mkdir -p "$stage/$name/terminfo/v"
    cp "$stage/$arch/usr/bin/vorna" "$stage/$name/vorna"
    cp launcher/vorna.gpe "$stage/$name/vorna.gpe"
    # Stripped as the package's program is.
    strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build-$arch/CMakeCache.txt")
    "$strip" --remove-section=.comment --remove-section=.note -o "$stage/$name/vorna-mapper" \
        "$build-$arch/mapper/vorna-mapper"
    cp mapper/vorna-mapper.gpe "$stage/$name/vorna-mapper.gpe"
    cp "$stage/$arch/usr/share/terminfo/v/vorna" "$stage/$name/terminfo/v/vorna"
    cp dist/bashrc "$stage/$name/bashrc"
    cp dist/INSTALL.txt "$stage/$name/INSTALL.txt"
    cp LICENSE "$stage/$name/LICENSE"
    # Fixed names, owners, times and no gzip time stamp: the same tree gives the same archive.
    tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name" |
        gzip -9n >"$out/$name-sd.tar.gz"
done

(cd "$out" && sha256sum -- *.deb *.tar.gz >SHA256SUMS)
ls -l "$out"
