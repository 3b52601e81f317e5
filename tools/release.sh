#!/bin/sh
# Builds the release into OUT_DIR (default out/release): a Debian package
# for amd64, armel and armhf, and for each ARM port an archive to copy to a
# handheld's SD card (vorna, a static program with SDL built in, its launcher
# vorna.gpe, the compiled terminfo entry, a sample .bashrc, INSTALL.txt,
# LICENSE, and in licences/ SDL's and musl's); SDL's corresponding source in
# sdl-source/; then SHA256SUMS. Run on Debian 12 as root or as a user with
# sudo; it installs what is missing first, as tools/run.sh does:
#   tools/release.sh [OUT_DIR]
# The build folders are those of tools/test.sh: $VORNA_BUILD_DIR (default build)
# for amd64, and $VORNA_BUILD_DIR-armel and -armhf for the packages. An ARM folder
# that does not exist yet is made by tools/cross-build.sh, which also runs the
# unit tests under qemu-arm; an existing folder is only brought up to date.
# The cards' programs come from $VORNA_BUILD_DIR-static-armel and -armhf
# (toolchain/static-build.sh, on the toolchain in $VORNA_BUILD_DIR-toolchain).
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
    VORNA_BUILD_DIR=$build toolchain/static-build.sh "$arch"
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

# SDL's complete corresponding source, as the cards' programs were built.
mkdir "$out/sdl-source"
cp "$build-toolchain"/source/libsdl1.2_* "$build-toolchain/source/sdl-configure" "$out/sdl-source/"

# The archives hold the static program, stripped, and the packages' compiled entry.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
stamp=$(git log -1 --format=%ct 2>/dev/null || date +%s)
for arch in armel armhf; do
    name=vorna-$version-$arch
    dpkg-deb -x "$out/vorna_${version}_$arch.deb" "$stage/$arch"
    mkdir -p "$stage/$name/terminfo/v" "$stage/$name/licences"
    arm-linux-gnueabi-strip -o "$stage/$name/vorna" "$build-static-$arch/vorna"
    cp dist/SDL-NOTICE.txt "$build-toolchain"/licences/* "$stage/$name/licences/"
    cp launcher/vorna.gpe "$stage/$name/vorna.gpe"
    cp "$stage/$arch/usr/share/terminfo/v/vorna" "$stage/$name/terminfo/v/vorna"
    cp dist/bashrc "$stage/$name/bashrc"
    cp dist/INSTALL.txt "$stage/$name/INSTALL.txt"
    cp LICENSE "$stage/$name/LICENSE"
    # Fixed names, owners, times and no gzip time stamp: the same tree gives the same archive.
    tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$stamp" -cf - "$name" |
        gzip -9n >"$out/$name-sd.tar.gz"
done

(cd "$out" && sha256sum -- *.deb *.tar.gz sdl-source/* >SHA256SUMS)
ls -l "$out"
