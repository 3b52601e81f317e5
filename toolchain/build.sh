#!/bin/sh
# Makes the toolchain for static ARM programs that need nothing on the
# device: Debian's arm-linux-gnueabi[hf] GCC 12 on musl's headers and libc.a
# (Debian's musl-dev, unpacked, not installed), GCC's own libstdc++.a, and a
# static SDL 1.2 built from Debian's source package libsdl1.2 with only the
# framebuffer, dummy, joystick and input-event drivers. Run on Debian 12 as
# root or as a user with sudo:
#   toolchain/build.sh armel|armhf [DIR]
# DIR (default $VORNA_BUILD_DIR-toolchain, else build-toolchain) keeps what
# it makes; a second run with the same packages does nothing. Layout:
#   DIR/ARCH/bin/cc, c++   the compilers (toolchain/static.cmake names them)
#   DIR/ARCH/abi.cmake     the Debian triple, for toolchain/static.cmake
#   DIR/ARCH/sdl/          SDL's headers and libSDL.a
#   DIR/source/            SDL's Debian source package as fetched, and the
#                          configure options it was built with (sdl-configure)
#   DIR/licences/          SDL's COPYING, the package's debian/copyright and
#                          musl's COPYRIGHT
# armel is ARMv5TE soft float, armhf ARMv7 with VFPv3-D16, as Debian's ports.
set -eu

usage() { echo "usage: $0 armel|armhf [dir]" >&2; exit 2; }
[ $# -ge 1 ] || usage
arch=$1
case $arch in
armel) triple=arm-linux-gnueabi musl=arm-linux-musleabi ;;
armhf) triple=arm-linux-gnueabihf musl=arm-linux-musleabihf ;;
*) usage ;;
esac
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${2:-${VORNA_BUILD_DIR:-build}-toolchain}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/$arch
jobs=${JOBS:-2}

"$src/tools/deps.sh" toolchain "$arch"

. "$src/toolchain/sdl-options.sh"

# 1. SDL's and musl's source packages (toolchain/fetch-source.sh).
if [ ! -f "$dir/source/.done" ]; then
    rm -rf "$dir/source"
    "$src/toolchain/fetch-source.sh" "$dir/source" libsdl1.2=1.2.15+dfsg2-8 musl
    # The licences a card carries: SDL's LGPL, the source package's
    # copyright file, musl's.
    rm -rf "$dir/licences"
    mkdir "$dir/licences"
    tar -xzOf "$dir"/source/libsdl1.2_*.orig.tar.gz --wildcards '*/COPYING' >"$dir/licences/SDL-COPYING"
    tar -xJOf "$dir"/source/libsdl1.2_*.debian.tar.xz debian/copyright >"$dir/licences/SDL-debian-copyright"
    tar -xzOf "$dir"/source/musl_*.orig.tar.gz --wildcards '*/COPYRIGHT' >"$dir/licences/musl-COPYRIGHT"
    rm "$dir"/source/musl_*
    printf '%s\n' "$sdl_options" | tr '\n' ' ' | sed 's/ $/\n/' >"$dir/source/sdl-configure"
    touch "$dir/source/.done"
fi

# What this ABI's build comes from: the packages, the compiler and the files used here.
musl_uri=$(apt-get download --print-uris "musl-dev:$arch")
inputs=$(printf '%s\n%s\n' "$musl_uri" "$("${triple}-gcc" --version | head -n 1)";
    cat "$dir/source/sdl-configure"; cd "$src/toolchain" && sha256sum build.sh sdl-options.sh unpack-source.sh stubs.c memmove.c memset.c include/*)
[ "$(cat "$root/.inputs" 2>/dev/null)" != "$inputs" ] || exit 0
rm -rf "$root"
mkdir -p "$root/musl" "$root/bin" "$root/uapi"

# 2. musl, and the kernel's UAPI headers (linux/joystick.h, linux/input.h)
# without the cross glibc's headers that share their folder.
(cd "$root" && apt-get -q -o APT::Sandbox::User=root download "musl-dev:$arch" >/dev/null)
dpkg-deb -x "$root"/musl-dev_*.deb "$root/musl"
rm "$root"/musl-dev_*.deb
cp -R "/usr/$triple/include/linux" "/usr/$triple/include/asm" "/usr/$triple/include/asm-generic" "$root/uapi/"

# 3. The compilers: GCC with musl's start files, libc.a and libstdc++'s
# headers first, so that libstdc++'s #include_next finds musl's C headers.
gcc_lib=$("${triple}-gcc" -print-libgcc-file-name | xargs dirname)
cxx_inc=/usr/$triple/include/c++/$("${triple}-gcc" -dumpversion)
libc=$root/musl/usr/lib/$musl
# What the program takes before musl's libc.a: the glibc symbols
# libstdc++.a names, and a faster memmove and memset (whose loops GCC must
# not turn into calls of themselves).
for f in stubs memmove memset; do
    "${triple}-gcc" -O2 -Wall -Wextra -Werror -fno-tree-loop-distribute-patterns -nostdinc \
        -isystem "$root/musl/usr/include/$musl" -isystem "$gcc_lib/include" \
        -ffile-prefix-map="$src/toolchain=/toolchain" -c -o "$root/$f.o" "$src/toolchain/$f.c"
done
"${triple}-ar" rcD "$root/libc-extra.a" "$root/stubs.o" "$root/memmove.o" "$root/memset.o"
cat >"$root/musl-driver" <<EOF
*link_libgcc:
-L$libc -L$gcc_lib

*libgcc:
libgcc.a%s libgcc_eh.a%s

*lib:
$root/libc-extra.a -lc

*startfile:
$libc/crt1.o $libc/crti.o crtbeginT.o%s

*endfile:
crtend.o%s $libc/crtn.o

*link:
-nostdlib -static %{rdynamic:-export-dynamic}
EOF
includes="-isystem $src/toolchain/include -isystem $root/musl/usr/include/$musl -isystem $gcc_lib/include -idirafter $root/uapi"
# The build's folders do not reach the program: only the file names below them.
maps="-ffile-prefix-map=$root=/toolchain -ffile-prefix-map=$src/toolchain=/toolchain"
cat >"$root/bin/cc" <<EOF
#!/bin/sh
exec ${triple}-gcc -static -specs=$root/musl-driver -nostdinc $includes $maps "\$@"
EOF
cat >"$root/bin/c++" <<EOF
#!/bin/sh
exec ${triple}-g++ -static -specs=$root/musl-driver -nostdinc -isystem $cxx_inc -isystem $cxx_inc/$triple \
    -isystem $cxx_inc/backward $includes $maps "\$@"
EOF
chmod +x "$root/bin/cc" "$root/bin/c++"
echo "set(CMAKE_LIBRARY_ARCHITECTURE $triple)" >"$root/abi.cmake"

# 4. SDL, from the source package with Debian's patches.
sdl=$dir/sdl-src-$arch/tree
rm -rf "$dir/sdl-src-$arch"
"$src/toolchain/unpack-source.sh" "$dir/source" libsdl1.2 "$sdl"
# shellcheck disable=SC2046
(cd "$sdl" && CC="$root/bin/cc" CFLAGS="-O2 -g0 -ffile-prefix-map=$sdl=/usr/src/sdl" \
    ./configure --host="$triple" --prefix="$root/sdl" $(cat "$dir/source/sdl-configure") >"$root/sdl-configure.log" 2>&1 \
    && make -j"$jobs" >"$root/sdl-make.log" 2>&1 && make install >>"$root/sdl-make.log" 2>&1) \
    || { tail -30 "$root"/sdl-*.log >&2; exit 1; }
rm -rf "$dir/sdl-src-$arch"
printf '%s\n' "$inputs" >"$root/.inputs"
