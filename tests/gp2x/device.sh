#!/bin/sh
# The GP2X card on an emulated old-ABI system (tests/gp2x/test_device.py):
# the kernel of tests/gp2x/kernel.sh (cached), busybox from Debian's source
# built with the card's toolchain as the guest's userland, and a program of
# the new ABI as the control; the card from the release (made first when it
# is missing). Run on Debian 12 as root or as a user with sudo. The folders
# are those of tools/test.sh: $VORNA_BUILD_DIR (default build) for the
# amd64 build, -release, -toolchain, and -gp2x-device for what is made here.
#   tests/gp2x/device.sh
set -eu
cd "$(dirname "$0")/../.."
build=${VORNA_BUILD_DIR:-build}
release=$build-release
device=$build-gp2x-device
cache=${VORNA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorna}
. tools/quiet.sh

tools/deps.sh build e2e device toolchain armel
ls "$release"/vorna-*-gp2x-sd.tar.gz >/dev/null 2>&1 || tools/release.sh "$release"
quiet cmake -S . -B "$build" -DCMAKE_BUILD_TYPE="$(cat cmake/release-build-type)"
quiet cmake --build "$build" -j2
quiet toolchain/oabi/build.sh "$build-toolchain"
kernel=$(tests/gp2x/kernel.sh "$cache")

busybox="busybox (Debian's options)"
mkdir -p "$device"
if [ "$(cat "$device/.busybox" 2>/dev/null)" != "$busybox $(cat "$build-toolchain/gp2x/.inputs" | sha256sum)" ]; then
    rm -rf "$device/src"
    mkdir -p "$device/src"
    toolchain/fetch-source.sh "$device/src" busybox
    (cd "$device/src" && dpkg-source -x busybox_*.dsc busybox >/dev/null 2>&1)
    tree=$device/src/busybox
    # Debian's busybox package's options (its ls is the one the Xvfb side
    # runs), static, without the applets that need headers beyond the
    # kernel's UAPI.
    cp "$tree/debian/config/pkg/deb" "$tree/.config"
    sed -i -e 's/^# CONFIG_STATIC is not set/CONFIG_STATIC=y/' \
        -e 's/^CONFIG_\(TC\|NANDWRITE\|NANDDUMP\|UBI[A-Z]*\|FLASHCP\|FLASH_[A-Z]*\|FEATURE_VI_REGEX_SEARCH\|EXTRA_COMPAT\)=y/# CONFIG_\1 is not set/' "$tree/.config"
    yes '' | quiet make -C "$tree" oldconfig
    quiet make -C "$tree" -j"${JOBS:-2}" CC="$(realpath "$build-toolchain")/gp2x/bin/cc" AR=arm-linux-gnueabi-ar \
        STRIP=arm-linux-gnueabi-strip HOSTCC=gcc busybox
    cp "$tree/busybox" "$device/busybox"
    rm -rf "$device/src"
    echo "$busybox $(cat "$build-toolchain/gp2x/.inputs" | sha256sum)" >"$device/.busybox"
fi
# The control: a static program of the new ABI (Debian's armel glibc).
printf 'int main(void) { return 3; }\n' >"$device/eabi.c"
arm-linux-gnueabi-gcc -static -o "$device/eabi" "$device/eabi.c"

VORNA_BUILD_DIR=$(realpath "$build") VORNA_KERNEL_DIR=$kernel VORNA_DEVICE_DIR=$(realpath "$device") \
    VORNA_RELEASE_DIR=$(realpath "$release") python3 tests/gp2x/test_device.py -v
