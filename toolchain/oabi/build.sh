#!/bin/sh
# Makes the toolchain for the GP2X's own firmware (Linux 2.4, the old ARM
# ABI, an ARM920T): GCC 12 for ARMv4T soft float from Debian's gcc-12 source
# (toolchain/oabi/gcc.sh, cached), musl 1.2.3 from Debian's source ported to
# the old ABI (musl-oabi.patch, syscall-table.sh) and a static SDL 1.2 from
# Debian's libsdl1.2 source with the card's /dev/GPIO joystick
# (sdl-gpio.patch), and a static bash from Debian's bash source for a
# firmware without one. Run on Debian 12 as root or as a user with sudo:
#   toolchain/oabi/build.sh [DIR]
# DIR (default $VORNA_BUILD_DIR-toolchain, else build-toolchain) gets gp2x/
# in the layout of toolchain/build.sh's folders (bin/cc, bin/c++, abi.cmake,
# sdl/, bash/bash). The source packages and the compiler are kept in $VORNA_CACHE
# (default ${XDG_CACHE_HOME:-$HOME/.cache}/vorna), where fresh clones on the
# same machine find them.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
here=$src/toolchain/oabi
dir=${1:-${VORNA_BUILD_DIR:-build}-toolchain}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/gp2x
cache=${VORNA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorna}
sources=$cache/sources
target=arm-linux-musleabi
jobs=${JOBS:-2}

"$src/tools/deps.sh" toolchain armel oabi

# 1. The source packages, pinned.
packages="gcc-12=12.2.0-14+deb12u1 musl=1.2.3-1 libsdl1.2=1.2.15+dfsg2-8 bash=5.2.15-2"
if [ "$(cat "$sources/.done" 2>/dev/null)" != "$packages" ]; then
    rm -rf "$sources"
    mkdir -p "$sources"
    # shellcheck disable=SC2086
    "$src/toolchain/fetch-source.sh" "$sources" $packages
    echo "$packages" >"$sources/.done"
fi

# 2. The compiler, from the cache or built into it.
gcc=$("$here/gcc.sh" "$cache" "$sources")
export PATH="$gcc/bin:$PATH"

inputs=$(printf '%s\n' "$gcc"; cat "$sources/.done"; cd "$src/toolchain" && sha256sum oabi/* sdl-options.sh unpack-source.sh memmove.c memset.c)
[ "$(cat "$root/.inputs" 2>/dev/null)" != "$inputs" ] || exit 0
rm -rf "$root"
mkdir -p "$root/bin" "$root/src" "$root/uapi"
cc="$gcc/bin/$target-gcc"
# The build's folders do not reach the programs: only the file names below them.
maps="-ffile-prefix-map=$root=/toolchain -ffile-prefix-map=$src/toolchain=/toolchain"

# 3. musl, ported, into a sysroot of its own.
unpack() {  # NAME FOLDER
    "$src/toolchain/unpack-source.sh" "$sources" "$@"
}
musl=$root/src/musl
unpack musl "$musl"
patch -d "$musl" -p1 -s <"$here/musl-oabi.patch"
mkdir -p "$musl/src/internal/arm"
"$here/syscall-table.sh" >"$musl/src/internal/arm/oabi_syscall.s"
sysroot=$root/sysroot
(cd "$musl" && ./configure --target=$target --prefix=/usr --disable-shared CC="$cc" \
    CFLAGS="-O2 -ffile-prefix-map=$musl=/usr/src/musl" >"$root/musl.log" 2>&1 \
    && make -j"$jobs" >>"$root/musl.log" 2>&1 && make install DESTDIR="$sysroot" >>"$root/musl.log" 2>&1) \
    || { tail -30 "$root/musl.log" >&2; exit 1; }
"$gcc/bin/$target-ar" rc "$sysroot/usr/lib/libssp_nonshared.a"
cp -R "/usr/arm-linux-gnueabi/include/linux" "/usr/arm-linux-gnueabi/include/asm" \
    "/usr/arm-linux-gnueabi/include/asm-generic" "$root/uapi/"

# 4. The compilers, with a faster memmove and memset before musl's (as on
# the other cards).
for f in memmove memset; do
    "$cc" --sysroot="$sysroot" -O2 -Wall -Wextra -Werror -fno-tree-loop-distribute-patterns $maps \
        -c -o "$root/$f.o" "$src/toolchain/$f.c"
done
"$gcc/bin/$target-ar" rcD "$root/libc-extra.a" "$root/memmove.o" "$root/memset.o"
printf '*lib:\n%s -lc\n' "$root/libc-extra.a" >"$root/specs"
for t in cc:gcc c++:g++; do
    cat >"$root/bin/${t%%:*}" <<EOF
#!/bin/sh
exec $gcc/bin/$target-${t#*:} --sysroot=$sysroot -static -specs=$root/specs -idirafter $root/uapi $maps "\$@"
EOF
    chmod +x "$root/bin/${t%%:*}"
done
for t in ar nm objdump readelf strip; do ln -s "$gcc/bin/$target-$t" "$root/bin/$t"; done
echo "set(CMAKE_LIBRARY_ARCHITECTURE $target)" >"$root/abi.cmake"

# 5. SDL, as toolchain/build.sh builds it, with the GPIO joystick.
sdl=$root/src/sdl
unpack libsdl1.2 "$sdl"
patch -d "$sdl" -p1 -s <"$here/sdl-gpio.patch"
. "$src/toolchain/sdl-options.sh"
options="$sdl_options --disable-threads"
# shellcheck disable=SC2046,SC2086
(cd "$sdl" && CC="$root/bin/cc" CFLAGS="-O2 -g0 -ffile-prefix-map=$sdl=/usr/src/sdl" \
    ./configure --host=arm-linux-gnueabi --prefix="$root/sdl" $options >"$root/sdl-configure.log" 2>&1 \
    && make -j"$jobs" >"$root/sdl-make.log" 2>&1 && make install >>"$root/sdl-make.log" 2>&1) \
    || { tail -30 "$root"/sdl-*.log >&2; exit 1; }
printf '%s\n' "$options" | tr '\n' ' ' | sed 's/ $/\n/' >"$root/sdl-configure"

# 6. bash, for a firmware without /bin/bash: Debian's source with Debian's
# patches, readline and termcap built in. bash 5.2's configure adds its own
# strtoimax when the C library has one (it is the test's "no").
bash=$root/src/bash
unpack bash "$bash"
bash_options="--enable-static-link --without-bash-malloc --disable-nls bash_cv_func_strtoimax=no"
# shellcheck disable=SC2086
(cd "$bash" && ./configure --host=arm-linux-gnueabi $bash_options CC="$root/bin/cc" \
    CFLAGS="-O2 -g0 -ffile-prefix-map=$bash=/usr/src/bash" >"$root/bash-configure.log" 2>&1 \
    && make -j"$jobs" >"$root/bash-make.log" 2>&1) || { tail -30 "$root"/bash-*.log >&2; exit 1; }
mkdir -p "$root/bash"
cp "$bash/bash" "$root/bash/bash"
echo "$bash_options" >"$root/bash-configure"

# The corresponding source of what the card's programs contain, as built:
# the source packages, the patches, SDL's configure options.
mkdir -p "$root/source"
cp "$sources"/libsdl1.2_* "$sources"/musl_* "$sources"/bash_* "$root/bash-configure" "$here/sdl-gpio.patch" "$here/musl-oabi.patch" \
    "$here/syscall-table.sh" "$here/syscalls-2.4.25.txt" "$root/sdl-configure" "$root/source/"
rm -f "$root"/source/*.asc
# What the card's licences/ take from here.
mkdir -p "$root/licences"
cp "$gcc"/licences/* "$root/licences/"
cp "$musl/COPYRIGHT" "$root/licences/musl-COPYRIGHT"
cp "$sdl/COPYING" "$root/licences/SDL-COPYING"
cp "$sdl/debian/copyright" "$root/licences/SDL-debian-copyright"
cp "$bash/COPYING" "$root/licences/bash-COPYING"
cp "$bash/debian/copyright" "$root/licences/bash-debian-copyright"
rm -rf "$root/src"
printf '%s\n' "$inputs" >"$root/.inputs"
