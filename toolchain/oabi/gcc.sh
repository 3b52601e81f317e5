#!/bin/sh
# Builds the ARMv4T soft-float C/C++ cross compiler arm-linux-musleabi-gcc 12
# from Debian's gcc-12 source package with Debian's patches applied, with
# libgcc, libstdc++ and libsupc++, once per set of inputs:
#   toolchain/oabi/gcc.sh CACHE SOURCES
# SOURCES holds the fetched source packages (toolchain/oabi/build.sh).
# The compiler lands in CACHE/gcc-KEY, KEY a hash of everything it is made
# from (the source packages, this script, the build machine's compiler and
# binutils); the folder's path is printed. A later run, from any clone, finds
# it there. Lean on purpose: C and C++, no bootstrap, no multilib, no shared
# libraries, no threads, none of the other target libraries.
set -eu
cache=$1 sources=$2
target=arm-linux-musleabi
here=$(cd "$(dirname "$0")" && pwd)
key=$( (cat "$sources"/gcc-12_*.dsc "$sources"/musl_*.dsc "$here/gcc.sh"; gcc --version | head -n 1
    arm-linux-gnueabi-as --version | head -n 1) | sha256sum | cut -c1-16)
prefix=$cache/gcc-$key
[ -f "$prefix/.done" ] && { echo "$prefix"; exit 0; }
jobs=${JOBS:-$(nproc)}

# One fixed work folder: the libraries' debugging paths do not depend on
# where the clone is.
work=$cache/work-gcc
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/bin" "$prefix/$target/bin"
log=$work/log
trap 'echo "gcc.sh: failed, see $log" >&2' EXIT

# Debian's binutils for arm-linux-gnueabi assemble and link for this target too.
for t in as ld ar nm ranlib strip objcopy objdump readelf; do
    ln -s "/usr/bin/arm-linux-gnueabi-$t" "$prefix/bin/$target-$t"
    ln -s "/usr/bin/arm-linux-gnueabi-$t" "$prefix/$target/bin/$t"
done

# Debian's patches, applied by the package's own rules as its build does.
(cd "$work" && dpkg-source -x "$sources"/gcc-12_*.dsc gcc >"$log" 2>&1)
(cd "$work/gcc" && debian/rules patch >>"$log" 2>&1)

# musl's headers and a plain musl libc.a: what libstdc++'s configure links
# against (the card's musl, ported to the old ABI, has the same functions).
(cd "$work" && dpkg-source -x "$sources"/musl_*.dsc musl >>"$log" 2>&1)
sysroot=$prefix/$target/sysroot
export PATH="$prefix/bin:$PATH"
flags="-O2 -g0 -ffile-prefix-map=$work=/usr/src"
mkdir -p "$work/build"
(cd "$work/musl" && make install-headers ARCH=arm prefix=/usr DESTDIR="$sysroot" >>"$log" 2>&1)
(cd "$work/build" && "$work/gcc/src/configure" --target=$target --prefix="$prefix" --with-sysroot="$sysroot" \
    --enable-languages=c,c++ --disable-bootstrap --disable-multilib --disable-shared --disable-threads \
    --disable-nls --disable-lto --disable-plugin --disable-libssp --disable-libgomp --disable-libquadmath \
    --disable-libatomic --disable-libsanitizer --disable-libitm --disable-libvtv --disable-libcc1 \
    --disable-libstdcxx-pch --disable-libstdcxx-verbose --disable-gcov --disable-werror --without-isl \
    --without-zstd --enable-clocale=generic --with-arch=armv4t --with-float=soft --with-mode=arm \
    --with-pkgversion="Debian gcc-12 source, Vorna old-ABI build" \
    CFLAGS="-O2 -g0" CXXFLAGS="-O2 -g0" CFLAGS_FOR_TARGET="$flags" CXXFLAGS_FOR_TARGET="$flags" >>"$log" 2>&1)
(cd "$work/build" && make -j"$jobs" all-gcc >>"$log" 2>&1 && make install-strip-gcc >>"$log" 2>&1)
(cd "$work/build" && make -j"$jobs" all-target-libgcc >>"$log" 2>&1 && make install-target-libgcc >>"$log" 2>&1)
(cd "$work/musl" && ./configure --target=$target --prefix=/usr --disable-shared CC="$target-gcc" \
    CFLAGS="$flags" >>"$log" 2>&1 && make -j"$jobs" >>"$log" 2>&1 && make install DESTDIR="$sysroot" >>"$log" 2>&1)
# Debian's GCC links libssp_nonshared for musl targets; nothing is in it here.
arm-linux-gnueabi-ar rc "$sysroot/usr/lib/libssp_nonshared.a"
(cd "$work/build" && make -j"$jobs" all-target-libstdc++-v3 >>"$log" 2>&1 \
    && make install-target-libstdc++-v3 >>"$log" 2>&1)
# The licences the runtime libraries come under.
mkdir -p "$prefix/licences"
cp "$work/gcc/src/COPYING3" "$work/gcc/src/COPYING.RUNTIME" "$prefix/licences/"
cp "$work/gcc/debian/copyright" "$prefix/licences/gcc-debian-copyright"
cp -R "$work/gcc/debian/patches" "$prefix/debian-patches"
trap - EXIT
rm -rf "$work"
touch "$prefix/.done"
echo "$prefix"
