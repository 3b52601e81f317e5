#!/bin/sh
# The system test on an emulated handheld: the release's SD-card archives
# (armhf, and armel with an armel userland) on Debian's armmp kernel under
# qemu-system-arm, drawing on the kernel's framebuffer through SDL's fbcon
# driver and read from a uinput pad as joystick 0; each screen checked
# against the same steps on the amd64 build under Xvfb. Run on Debian 12
# as root or as a user with sudo (tools/deps.sh installs what is missing),
# after tools/release.sh (made here first when its archives are missing):
#   tests/device/run.sh [--prepare]
# With --prepare it only fetches and makes what the guest needs, into
# $VORNA_BUILD_DIR-device (tests/device/guest.py describes the layout).
# The folders are those of tools/test.sh: $VORNA_BUILD_DIR (default build)
# for amd64, -armel and -armhf for the sysroots, -release for the archives.
set -eu
cd "$(dirname "$0")/../.."
# A step that stops the run says which it was; the two surface probes and
# the test itself each run whatever the others gave.
step=
trap 'rc=$?; [ $rc -eq 0 ] || [ -z "$step" ] || echo "tests/device/run.sh: failed (status $rc) while $step" >&2' EXIT
build=${VORNA_BUILD_DIR:-build}
release=$build-release
device=$build-device
. tools/quiet.sh

if ! ls "$release"/vorna-*-armhf-sd.tar.gz "$release"/vorna-*-armel-sd.tar.gz >/dev/null 2>&1; then
    echo "tests/device/run.sh: no SD-card archives in $release: making the release first" >&2
    step="making the release (tools/release.sh)"
    tools/release.sh "$release"
fi
step="installing the packages (tools/deps.sh)"
tools/deps.sh build e2e device cross armel cross armhf
step="building the amd64 program in $build"
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)"
quiet cmake --build "$build" -j2

# The kernel (its metapackage names the current one), busybox and bash of
# each userland: downloaded and unpacked, not installed.
step="fetching the kernel, busybox and bash"
kernel=$(apt-cache depends linux-image-armmp:armhf | sed -n 's/^  Depends: \(linux-image-[^:]*\).*/\1/p' | head -n 1)
[ -n "$kernel" ] || { echo "tests/device/run.sh: apt knows no linux-image-armmp:armhf" >&2; exit 1; }
# The static bash: with the static cards, the guest holds no library at all
# (bash's package gives Debian's /etc/bash.bashrc).
pkgs="$kernel:armhf busybox-static:armhf bash:armhf bash-static:armhf busybox-static:armel bash:armel bash-static:armel"
# shellcheck disable=SC2086
uris=$(apt-get download --print-uris $pkgs | sort)
if [ "$(cat "$device/.packages" 2>/dev/null)" != "$uris" ]; then
    rm -rf "$device"
    mkdir -p "$device/debs"
    # shellcheck disable=SC2086
    (cd "$device/debs" && apt-get -q -o APT::Sandbox::User=root download $pkgs >/dev/null)
    # Of the kernel only what the guest uses: the image, the board's device
    # tree and the pad's three modules.
    mkdir "$device/kernel"
    dpkg-deb --fsys-tarfile "$device/debs/${kernel}_"*.deb | tar -x -C "$device/kernel" --wildcards \
        './boot/vmlinuz-*' './usr/lib/linux-image-*/vexpress-v2p-ca9.dtb' \
        './lib/modules/*/kernel/drivers/input/evdev.ko' './lib/modules/*/kernel/drivers/input/joydev.ko' \
        './lib/modules/*/kernel/drivers/input/misc/uinput.ko'
    for arch in armel armhf; do
        for deb in "$device/debs"/busybox-static_*_"$arch".deb "$device/debs"/bash_*_"$arch".deb \
            "$device/debs"/bash-static_*_"$arch".deb; do
            dpkg-deb -x "$deb" "$device/$arch"
        done
    done
    printf '%s\n' "$uris" >"$device/.packages"
fi
step="making the device trees and the pad"
board=$(echo "$device"/kernel/usr/lib/linux-image-*/vexpress-v2p-ca9.dtb)
for bpp in 16 32; do
    tests/device/make-dtb.sh "$board" "$device/fb$bpp.dtb" $bpp
    tests/device/make-dtb.sh "$board" "$device/fb$bpp-640x480.dtb" $bpp 640x480
done
tests/device/make-dtb.sh "$board" "$device/fb16-480x640.dtb" 16 480x640
arm-linux-gnueabihf-gcc -O2 -Wall -Wextra -Werror -static -I. -o "$device/vorna-pad-armhf" tests/device/pad.c
arm-linux-gnueabi-gcc -O2 -Wall -Wextra -Werror -static -I. -o "$device/vorna-pad-armel" tests/device/pad.c

[ "${1:-}" = --prepare ] && exit 0

step=
failed=
# The surface the program gets from fbcon, on each userland.
for arch in armhf armel; do
    quiet cmake --build "$build-$arch" -j2 --target surface_probe \
        && python3 tests/device/surface_probe.py "$device" "$arch" "$build-$arch/tests/surface_probe" "$build-$arch/sysroot" \
        || failed="$failed, the surface probe on $arch"
done

VORNA_BUILD_DIR=$(realpath "$build") VORNA_DEVICE_DIR=$(realpath "$device") VORNA_RELEASE_DIR=$(realpath "$release") \
    python3 tests/device/test_device.py -v || failed="$failed, tests/device/test_device.py"
[ -z "$failed" ] || { echo "tests/device/run.sh: failed: ${failed#, }" >&2; exit 1; }
