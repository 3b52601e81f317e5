#!/bin/sh
# Builds the release into OUT_DIR (default out/release): a Debian package
# for amd64, armel and armhf, and for each ARM port an archive to copy to a
# handheld's SD card (vorna, a static program with SDL built in, its launcher
# vorna.gpe, the compiled terminfo entry, a sample .bashrc, INSTALL.txt,
# LICENSE, the controls mapper vorna-mapper, static too, and its launcher,
# and in licences/ SDL's and musl's) with, beside them, SDL's corresponding
# source as built (its Debian source package's files and sdl-configure) and
# Vorna's (the commit's tree); then SHA256SUMS. gp2x is a third card, for the
# GP2X's own firmware (Linux 2.4, the old ARM ABI; toolchain/oabi/), with the
# corresponding source of its SDL, C library and bash beside it. Run on
# Debian 12 as root or as a user with sudo; it installs what is missing
# first, as tools/run.sh does:
#   tools/release.sh [OUT_DIR [ARCH...]]
# ARCHs (amd64, armel, armhf, gp2x; default all four) make only those packages
# and archives. The build folders are those of tools/test.sh: $VORNA_BUILD_DIR
# (default build) for amd64, and $VORNA_BUILD_DIR-armel and -armhf for the
# packages. An ARM folder that does not exist yet is made by
# tools/cross-build.sh, which also runs the unit tests under qemu-arm; an
# existing folder is only brought up to date. The cards' programs come from
# $VORNA_BUILD_DIR-static-armel and -armhf (toolchain/static-build.sh, on the
# toolchain in $VORNA_BUILD_DIR-toolchain). The same commit gives the same
# bytes from any clone folder, at any time, under any umask
# (tests/reproducible/check.sh shows it).
set -eu
cd "$(dirname "$0")/.."
build=${VORNA_BUILD_DIR:-build}
out=${1:-out/release}
[ $# -eq 0 ] || shift
arches=${*:-amd64 armel armhf gp2x}
. tools/quiet.sh
. tools/reproducible.sh

type=$(cat cmake/release-build-type)

build_dir() {
    case $1 in
    amd64) echo "$build" ;;
    armel | armhf) echo "$build-$1" ;;
    gp2x) echo "$build-static-gp2x" ;;
    *) echo "release.sh: no port $1 (amd64, armel, armhf, gp2x)" >&2; exit 2 ;;
    esac
}
for arch in $arches; do build_dir "$arch" >/dev/null; done

tools/deps.sh build release
for arch in $arches; do
    dir=$(build_dir "$arch")
    [ "$arch" != gp2x ] || { VORNA_BUILD_DIR=$build toolchain/static-build.sh gp2x; continue; }
    if [ "$arch" = amd64 ] || [ -f "$dir/CMakeCache.txt" ]; then
        quiet cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type"
        quiet cmake --build "$dir" -j2
    else
        quiet tools/cross-build.sh "$arch" "$dir" "" -DCMAKE_BUILD_TYPE="$type"
    fi
    [ "$arch" = amd64 ] || VORNA_BUILD_DIR=$build toolchain/static-build.sh "$arch"
done

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
for arch in $arches; do
    [ "$arch" != gp2x ] || continue
    dir=$(build_dir "$arch")
    rm -f "$dir"/vorna_*.deb
    (cd "$dir" && quiet cpack -G DEB)
    mv "$dir"/vorna_*.deb "$out/"
done
version=$(sed -n 's/^set(VORNA_VERSION \(.*\))$/\1/p' cmake/package.cmake)
for deb in "$out"/*.deb; do
    [ -e "$deb" ] || continue
    release_deb "$deb"
    version=$(dpkg-deb -f "$deb" Version)
done

# SDL's complete corresponding source, as the cards' programs were built.
case " $arches " in
*" armel "* | *" armhf "*) cp "$build-toolchain"/source/libsdl1.2_* "$build-toolchain/source/sdl-configure" "$out/" ;;
esac
# Vorna's own source, the commit's tree: with SDL's, what a user needs to
# link the cards' programs with a changed SDL. git archive gives the same
# bytes for the same commit.
[ -z "$(git status --porcelain)" ] || echo "release.sh: the tree has changes: the source archive holds the commit" >&2
git archive --format=tar --prefix="vorna-$version/" HEAD | gzip -9n >"$out/vorna-$version-source.tar.gz"

case " $arches " in
*" gp2x "*) for f in "$build-toolchain"/gp2x/source/*; do
    case ${f##*/} in
    libsdl1.2_* | musl_* | bash_* | musl-oabi.patch) cp "$f" "$out/" ;;
    *) cp "$f" "$out/gp2x-${f##*/}" ;;
    esac
done ;;
esac

# The archives hold the static programs, stripped as the packages' program
# is, and the packages' compiled entry.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# The GP2X firmware's card: its launchers run the other cards' (renamed
# vorna-launch.sh, vorna-mapper-launch.sh) after setting what the firmware
# needs.
gp2x_card() {
    mkdir -p "$1/terminfo/v" "$1/licences"
    for program in "$build-static-gp2x/vorna" "$build-static-gp2x/mapper/vorna-mapper" "$build-toolchain/gp2x/bash/bash"; do
        arm-linux-gnueabi-strip --remove-section=.comment --remove-section=.note -o "$1/${program##*/}" "$program"
    done
    cp dist/SDL-NOTICE-gp2x.txt "$1/licences/SDL-NOTICE.txt"
    cp "$build-toolchain"/gp2x/licences/* "$1/licences/"
    cp launcher/gp2x/vorna.gpe launcher/gp2x/vorna-mapper.gpe "$1/"
    cp launcher/vorna.gpe "$1/vorna-launch.sh"
    cp mapper/vorna-mapper.gpe "$1/vorna-mapper-launch.sh"
    cp "$build-static-gp2x/terminfo/v/vorna" "$1/terminfo/v/vorna"
    cp dist/bashrc "$1/bashrc"
    cp dist/INSTALL-gp2x.txt "$1/INSTALL.txt"
    cp LICENSE "$1/LICENSE"
}
for arch in $arches; do
    [ "$arch" != amd64 ] || continue
    name=vorna-$version-$arch
    if [ "$arch" = gp2x ]; then
        gp2x_card "$stage/$name"
        release_tgz "$stage" "$name" "$out/$name-sd.tar.gz"
        continue
    fi
    dpkg-deb -x "$out/vorna_${version}_$arch.deb" "$stage/$arch"
    mkdir -p "$stage/$name/terminfo/v" "$stage/$name/licences"
    for program in vorna mapper/vorna-mapper; do
        arm-linux-gnueabi-strip --remove-section=.comment --remove-section=.note \
            -o "$stage/$name/${program#*/}" "$build-static-$arch/$program"
    done
    cp "$build-toolchain"/licences/* "$stage/$name/licences/"
    sed "s/@VERSION@/$version/g" dist/SDL-NOTICE.txt >"$stage/$name/licences/SDL-NOTICE.txt"
    cp launcher/vorna.gpe "$stage/$name/vorna.gpe"
    cp mapper/vorna-mapper.gpe "$stage/$name/vorna-mapper.gpe"
    cp "$stage/$arch/usr/share/terminfo/v/vorna" "$stage/$name/terminfo/v/vorna"
    cp dist/bashrc "$stage/$name/bashrc"
    cp dist/INSTALL.txt "$stage/$name/INSTALL.txt"
    cp LICENSE "$stage/$name/LICENSE"
    release_tgz "$stage" "$name" "$out/$name-sd.tar.gz"
done

(cd "$out" && sha256sum -- * >SHA256SUMS)
ls -l "$out"
