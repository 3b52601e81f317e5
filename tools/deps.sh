#!/bin/sh
# Installs the Debian packages of the named groups; only what is missing,
# so a second run does nothing. Every script gets its packages here, and
# every change to the system (apt, dpkg) goes through as_root below: run as
# root, or as a user who may use sudo.
#   tools/deps.sh [GROUP...]        (default: build e2e)
#     build       compiler, CMake, SDL 1.2, GoogleTest, tic, man
#     e2e         Xvfb, the X tools of the harness, and the real programs
#                 the end-to-end and conformance tests run (busybox: the
#                 SD card's launcher runs in its sh)
#     valgrind    memcheck for the end-to-end tests, callgrind for bench
#     fuzz        clang and its fuzzer and sanitizer runtimes
#     bench       Google Benchmark
#     peers       the terminals the whole-process benchmark runs beside vorna,
#                 sdl12-compat for its windows and the tools that take their screens,
#                 and ssh's server and client for the Ctrl-C benchmark (its own
#                 sshd on 127.0.0.1, started and stopped by it)
#     desktop     the sdl12-compat runtime, which tools/run.sh runs the
#                 window on (faster than classic SDL 1.2's X11 driver)
#     compat      the sdl12-compat runtime and the rest of a build on it
#                 (compat-test.sh unpacks its headers, which conflict with
#                 classic SDL's; libx11-dev: the harness's X11 tool)
#     release     lintian and file, which check the release's packages, and
#                 busybox, whose sh runs the SD card's launcher as a handheld's would
#     reproducible  diffoscope, which shows where two builds of the release
#                 differ, and faketime, which builds one at another time
#     device      qemu-system-arm, dtc and cpio for the emulated handheld,
#                 busybox, whose ls the Xvfb side of that test runs as the guest does,
#                 and bc and flex and bison, which the old-ABI kernel's build needs
#     oabi        what builds GCC from Debian's gcc-12 source for the GP2X's own
#                 firmware (toolchain/oabi/gcc.sh): its patch tools and libraries,
#                 and time, through which Debian's patches link cc1
#     sudo        sudo, to run the scripts as a user who is not root
#     cross ARCH  the ARM cross compiler, qemu-arm and GoogleTest for ARCH,
#                 which is added to dpkg's architectures first
#     toolchain ARCH  the ARM cross compiler, qemu-arm and what builds SDL
#                 from its source package (toolchain/build.sh), for ARCH
#                 added as for cross
set -eu

usage() { echo "usage: $0 [build|e2e|valgrind|fuzz|bench|release|reproducible|device|oabi|sudo|peers|desktop|compat|cross armel|armhf|toolchain armel|armhf]..." >&2; exit 2; }

[ $# -gt 0 ] || set -- build e2e
packages=
fuzz=
sshd=
foreign=
while [ $# -gt 0 ]; do
    case $1 in
    build) packages="$packages build-essential cmake pkg-config libsdl1.2-dev libgtest-dev ncurses-bin man-db python3" ;;
    e2e) packages="$packages xvfb xfonts-base x11-apps x11-utils xdotool bash tmux less vim nano dialog procps busybox xterm" ;;
    valgrind) packages="$packages valgrind" ;;
    fuzz) packages="$packages clang" fuzz=1 ;;
    bench) packages="$packages libbenchmark-dev" ;;
    release) packages="$packages lintian file busybox" ;;
    reproducible) packages="$packages diffoscope-minimal faketime" ;;
    device) packages="$packages qemu-system-arm device-tree-compiler cpio busybox bc flex bison" ;;
    oabi) packages="$packages quilt autoconf2.69 libgmp-dev libmpfr-dev libmpc-dev flex bison dpkg-dev patch xz-utils time" ;;
    sudo) packages="$packages sudo" ;;
    peers) packages="$packages tmux stterm xterm xvfb xfonts-base x11-apps x11-utils xdotool libsdl1.2-compat openssh-server openssh-client" sshd=1 ;;
    desktop) packages="$packages libsdl1.2-compat" ;;
    compat) packages="$packages libsdl1.2-compat libgtest-dev libx11-dev cmake make g++ python3 man-db" ;;
    cross)
        case ${2:-} in armel | armhf) ;; *) usage ;; esac
        packages="$packages crossbuild-essential-$2 qemu-user libgtest-dev:$2 cmake make man-db python3"
        foreign="$foreign $2"
        shift ;;
    toolchain)
        case ${2:-} in armel | armhf) ;; *) usage ;; esac
        packages="$packages crossbuild-essential-$2 qemu-user dpkg-dev make patch xz-utils"
        foreign="$foreign $2"
        shift ;;
    *) usage ;;
    esac
    shift
done

# The one way this project changes the system.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

native=$(dpkg --print-architecture)
updated=

# A name without an architecture is the native package (or an arch: all one).
missing() {
    for p; do
        case $p in
        *:*) want="${p#*:} installed" ;;
        *) want="($native|all) installed" ;;
        esac
        dpkg-query -W -f '${Architecture} ${db:Status-Status}\n' "$p" 2>/dev/null | grep -Eqx "$want" || echo "$p"
    done
}

install() {
    # shellcheck disable=SC2046
    set -- $(missing "$@")
    [ $# -gt 0 ] || return 0
    echo "deps.sh: installing $*" >&2
    # Other developers' apt runs may hold the lock for a while.
    if [ -z "$updated" ]; then
        as_root apt-get -qq -o DPkg::Lock::Timeout=900 update
        updated=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -y -qq -o DPkg::Lock::Timeout=900 install --no-install-recommends "$@" >/dev/null
}

# A new architecture's packages are listed by the update that install runs.
for arch in $foreign; do
    dpkg --print-foreign-architectures | grep -qx "$arch" || as_root dpkg --add-architecture "$arch"
done
# shellcheck disable=SC2086
install $packages
# A root sshd wants its privilege separation folder, which the package's
# service makes at boot; nothing here starts that service.
[ -z "$sshd" ] || [ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || as_root mkdir -m 0755 /run/sshd
# The runtimes belong to the clang in use; Debian names them by its version.
[ -z "$fuzz" ] || install "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
