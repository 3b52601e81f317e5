#!/bin/sh
# Builds the old-ABI-only kernel the GP2X card's device test boots: Debian's
# linux-source-6.1 for QEMU's versatilepb (an ARM926EJ-S board) with
# versatile_defconfig, the new ABI (CONFIG_AEABI) and its old-ABI
# compatibility off, so that a program of the new ABI dies at its first
# system call as on the GP2X's Linux 2.4; tmpfs, devtmpfs and the
# framebuffer's fbdev emulation on; built with Debian's gcc-12 for
# arm-linux-gnueabi. Once per set of inputs, into the cache:
#   tests/gp2x/kernel.sh CACHE
# prints the folder that holds zImage and versatile-pb.dtb.
set -eu
cache=$1
here=$(cd "$(dirname "$0")" && pwd)
uri=$(apt-get download --print-uris linux-source-6.1 | head -n 1)
key=$( (echo "$uri"; cat "$here/kernel.sh"; arm-linux-gnueabi-gcc --version | head -n 1) | sha256sum | cut -c1-16)
out=$cache/kernel-$key
[ -f "$out/.done" ] && { echo "$out"; exit 0; }
work=$cache/work-kernel
rm -rf "$work" "$out"
mkdir -p "$work" "$out"
(cd "$work" && apt-get -q -o APT::Sandbox::User=root download linux-source-6.1 >/dev/null)
dpkg-deb --fsys-tarfile "$work"/linux-source-6.1_*.deb | tar -x -C "$work" --wildcards './usr/src/linux-source-*.tar.xz'
tar -xJf "$work"/usr/src/linux-source-*.tar.xz -C "$work"
tree=$(echo "$work"/linux-source-6.1)
make="make -C $tree ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- KBUILD_BUILD_TIMESTAMP=@0 KBUILD_BUILD_USER=vorna KBUILD_BUILD_HOST=vorna"
$make versatile_defconfig >"$work/log" 2>&1
"$tree/scripts/config" --file "$tree/.config" --disable AEABI --disable OABI_COMPAT --enable DRM_FBDEV_EMULATION \
    --enable TMPFS --enable DEVTMPFS --enable BLK_DEV_INITRD --enable UNIX98_PTYS --disable MODULES
$make olddefconfig >>"$work/log" 2>&1
grep -qx '# CONFIG_AEABI is not set' "$tree/.config" || { echo "kernel.sh: CONFIG_AEABI is still on" >&2; exit 1; }
$make -j"${JOBS:-$(nproc)}" zImage dtbs >>"$work/log" 2>&1 || { tail -30 "$work/log" >&2; exit 1; }
cp "$tree/arch/arm/boot/zImage" "$tree/arch/arm/boot/dts/versatile-pb.dtb" "$tree/.config" "$out/"
rm -rf "$work"
touch "$out/.done"
echo "$out"
