#!/bin/sh
# Checks what tools/release.sh made in OUT_DIR: each package's file list,
# architecture and Depends, lintian; the amd64 package installed with dpkg
# into a scratch root, its terminfo entry read back by infocmp, its manual
# page rendered, the links of its README and its pages followed and its program started;
# the licence in each package and archive; each SD-card archive's file
# list, the ARM flavour of its programs (static, at their CPU level), its
# launcher (tests/launcher/check.sh) and its terminfo entry; the licences of
# the SDL and musl built into them, SDL's corresponding source and Vorna's. Each
# failed check says what failed, and the rest still run.
#   release_check.sh OUT_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
out=$1
repo=$(cd "$here/.." && pwd)
cd "$out" || { echo "release_check: no folder $out" >&2; exit 1; }
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0
fail() { echo "release_check: $*" >&2; status=1; }

version=$(ls vorna_*_amd64.deb | sed 's/^vorna_\(.*\)_amd64\.deb$/\1/')
[ -n "$version" ] || { echo "release_check: no amd64 package in $out" >&2; exit 1; }

# Beside these, usr/share/doc/vorna/docs/ holds what the README links.
deb_files="./usr/bin/vorna
./usr/share/doc/vorna/README.md
./usr/share/doc/vorna/changelog.gz
./usr/share/doc/vorna/copyright
./usr/share/doc/vorna/examples/bashrc
./usr/share/lintian/overrides/vorna
./usr/share/man/man1/vorna.1.gz
./usr/share/terminfo/v/vorna"

# ELF machine and float ABI of a program, as readelf -h names them.
abi() {
    readelf -h "$1" | awk -F: '
        /Machine:/ { gsub(/^ +/, "", $2); m = $2 }
        /Flags:/ { f = ($2 ~ /hard-float/) ? " hard-float" : ($2 ~ /soft-float/) ? " soft-float" : "" }
        END { print m f }'
}
expected_abi() {
    case $1 in
    amd64) echo "Advanced Micro Devices X86-64" ;;
    armel) echo "ARM soft-float" ;;
    armhf) echo "ARM hard-float" ;;
    esac
}

for arch in amd64 armel armhf; do
    deb=vorna_${version}_$arch.deb
    [ -f "$deb" ] || { fail "missing $deb"; continue; }
    echo "== $deb ($(stat -c %s "$deb") bytes)"
    dpkg-deb -c "$deb"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ && $6 !~ "^./usr/share/doc/vorna/docs/" { print $6 }' | sort)
    [ "$files" = "$deb_files" ] || fail "$deb holds other files than expected:
$files"
    dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "$deb: files not owned by root"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture is $(dpkg-deb -f "$deb" Architecture)"
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    case $depends in
    *"libsdl1.2debian (>= 1.2.15) | libsdl1.2-compat-shim"*) ;;
    *) fail "$deb: Depends lacks the SDL 1.2 runtime of either flavour" ;;
    esac
    case $depends in *"libc6 (>= 2.34)"*) ;; *) fail "$deb: Depends lacks libc6 (>= 2.34)" ;; esac
    dpkg-deb -x "$deb" "$scratch/$arch" || { fail "$deb: dpkg-deb cannot unpack it"; continue; }
    copyright=$scratch/$arch/usr/share/doc/vorna/copyright
    grep -q "^License: Expat" "$copyright" && grep -q "Permission is hereby granted, free of charge" "$copyright" \
        && grep -q "Public domain terminal" "$copyright" || fail "$deb: the copyright file lacks the MIT licence or the font's notice"
    got=$(abi "$scratch/$arch/usr/bin/vorna")
    [ "$got" = "$(expected_abi $arch)" ] || fail "$deb: the program is $got"
    # Every tag lintian still reports must be overridden, with its reason, in dist/lintian-overrides.
    lintian --fail-on error,warning,info,pedantic --pedantic --display-info "$deb" 2>/dev/null || fail "lintian: $deb"
done

# The amd64 package into an empty dpkg database: --root, with the
# dependencies forced, since the scratch root has no libraries; the program
# then runs from there on the host's own libraries. The scratch root is the
# caller's own, so no root is needed (dpkg then wants ldconfig and
# start-stop-daemon on the PATH), and the host's log is left alone.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
PATH=$PATH:/usr/sbin:/sbin dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "vorna_${version}_amd64.deb" >/dev/null 2>"$scratch/dpkg.err" \
    || { cat "$scratch/dpkg.err" >&2; fail "dpkg --root -i failed"; }
[ "$(dpkg --root="$root" -s vorna | sed -n 's/^Status: //p')" = "install ok installed" ] || fail "dpkg does not list vorna as installed"
infocmp -A "$root/usr/share/terminfo" -x vorna >"$scratch/vorna.info" || fail "infocmp cannot read the installed entry"
grep -q "cols#53" "$scratch/vorna.info" && grep -q "lines#23" "$scratch/vorna.info" \
    || fail "the installed entry is not 23x53: $(cat "$scratch/vorna.info")"
warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/vorna.1.gz" 2>&1 >/dev/null) || fail "man failed on the installed page"
[ -z "$warnings" ] || fail "man warnings: $warnings"
# Every relative link of the installed README, and of the pages it leads
# to, leads to an installed file.
doc=$root/usr/share/doc/vorna
links_of() { grep -o '](\([^)]*\))' "$1" | sed 's/^](\(.*\))$/\1/; s/#.*//' | grep -v '^[a-z]*:' | grep . || true; }
[ -n "$(links_of "$doc/README.md")" ] || fail "no links found in the installed README"
for page in "$doc/README.md" "$doc"/docs/*.md; do
    for link in $(links_of "$page"); do
        [ -f "$(dirname "$page")/$link" ] || fail "the installed ${page#"$doc"/} links $link, which is not installed"
    done
done
if ldd "$root/usr/bin/vorna" | grep "not found"; then
    fail "the installed program lacks libraries"
fi
# Started on SDL's dummy driver and asked to quit (SIGTERM is SDL_QUIT): it
# ends with status 0, there being no menu program to hand over to.
mkdir "$scratch/home"
HOME=$scratch/home SDL_VIDEODRIVER=dummy timeout --preserve-status -s TERM 2 "$root/usr/bin/vorna" >/dev/null 2>"$scratch/run.err" \
    || { cat "$scratch/run.err" >&2; fail "the installed program did not start and quit"; }

for arch in armel armhf; do
    tgz=vorna-$version-$arch-sd.tar.gz
    [ -f "$tgz" ] || { fail "missing $tgz"; continue; }
    echo "== $tgz ($(stat -c %s "$tgz") bytes)"
    tar -tvzf "$tgz"
    files=$(tar -tzf "$tgz" | grep -v '/$' | sort)
    d=vorna-$version-$arch
    [ "$files" = "$(printf '%s\n' "$d/INSTALL.txt" "$d/LICENSE" "$d/bashrc" "$d/licences/SDL-COPYING" \
        "$d/licences/SDL-NOTICE.txt" "$d/licences/SDL-debian-copyright" "$d/licences/musl-COPYRIGHT" \
        "$d/terminfo/v/vorna" "$d/vorna" "$d/vorna-mapper" "$d/vorna-mapper.gpe" "$d/vorna.gpe")" ] \
        || fail "$tgz holds other files than expected: $files"
    mkdir "$scratch/sd-$arch"
    tar -C "$scratch/sd-$arch" -xzf "$tgz" || { fail "$tgz: tar cannot unpack it"; continue; }
    [ -x "$scratch/sd-$arch/$d/vorna" ] || fail "$tgz: vorna is not executable"
    for f in vorna.gpe vorna-mapper vorna-mapper.gpe; do
        [ -x "$scratch/sd-$arch/$d/$f" ] || fail "$tgz: $f is not executable"
    done
    for f in vorna vorna-mapper; do
        program=$scratch/sd-$arch/$d/$f
        got=$(abi "$program")
        [ "$got" = "$(expected_abi $arch)" ] || fail "$tgz: $f is $got"
        # Nothing from outside the card: no loader, no libraries; and the CPU
        # level of the port, so that the oldest CPU it names runs it.
        readelf -lW "$program" | grep -Eq '^ +(INTERP|DYNAMIC) ' && fail "$tgz: $f is not static"
        readelf -d "$program" | grep -q "There is no dynamic section" || fail "$tgz: $f has a dynamic section"
        level=$(readelf -A "$program" | sed -n 's/^ *Tag_CPU_arch: //p')
        [ "$level" = "$(case $arch in armel) echo v5TE ;; armhf) echo v7 ;; esac)" ] || fail "$tgz: $f is for ${level:-no} CPU level"
        [ -z "$(readelf -SW "$program" | grep -E ' \.(symtab|debug_[a-z]+) ')" ] || fail "$tgz: $f is not stripped"
        strings "$program" | grep -F "$repo" && fail "$tgz: $f holds a build folder's path"
    done
    lic=$scratch/sd-$arch/$d/licences
    grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$lic/SDL-COPYING" && grep -q "Version 2.1" "$lic/SDL-COPYING" \
        || fail "$tgz: licences/SDL-COPYING is not the LGPL 2.1"
    grep -q "^Upstream-Name: Simple DirectMedia Layer" "$lic/SDL-debian-copyright" || fail "$tgz: licences/SDL-debian-copyright is not SDL's"
    grep -q "^musl as a whole is licensed under the following standard MIT license" "$lic/musl-COPYRIGHT" \
        || fail "$tgz: licences/musl-COPYRIGHT is not musl's"
    grep -q "libsdl1.2_1.2.15+dfsg2-8.dsc" "$lic/SDL-NOTICE.txt" || fail "$tgz: licences/SDL-NOTICE.txt does not name SDL's source"
    grep -q "vorna-$version-source.tar.gz" "$lic/SDL-NOTICE.txt" || fail "$tgz: licences/SDL-NOTICE.txt does not name Vorna's source"
    sh "$here/launcher/check.sh" "$scratch/sd-$arch/$d" "$tgz" || status=1
    infocmp -A "$scratch/sd-$arch/$d/terminfo" -x vorna >/dev/null || fail "$tgz: infocmp cannot read the entry"
    bash -n "$scratch/sd-$arch/$d/bashrc" || fail "$tgz: bashrc is not valid bash"
    grep -q "^MIT License" "$scratch/sd-$arch/$d/LICENSE" || fail "$tgz: LICENSE is not the MIT licence"
done

# The GP2X firmware's card: its files, programs static and stripped for
# ARMv4T that pass the old-ABI check, the licences and sources it names.
tgz=vorna-$version-gp2x-sd.tar.gz
if [ -f "$tgz" ]; then
    echo "== $tgz ($(stat -c %s "$tgz") bytes)"
    d=vorna-$version-gp2x
    files=$(tar -tzf "$tgz" | grep -v '/$' | sort)
    [ "$files" = "$(printf '%s\n' "$d/INSTALL.txt" "$d/LICENSE" "$d/bash" "$d/bashrc" "$d/licences/COPYING.RUNTIME" \
        "$d/licences/COPYING3" "$d/licences/SDL-COPYING" "$d/licences/SDL-NOTICE.txt" "$d/licences/SDL-debian-copyright" \
        "$d/licences/bash-COPYING" "$d/licences/bash-debian-copyright" "$d/licences/gcc-debian-copyright" \
        "$d/licences/musl-COPYRIGHT" "$d/terminfo/v/vorna" "$d/vorna" "$d/vorna-launch.sh" "$d/vorna-mapper" \
        "$d/vorna-mapper-launch.sh" "$d/vorna-mapper.gpe" "$d/vorna.gpe")" ] || fail "$tgz holds other files than expected: $files"
    mkdir "$scratch/sd-gp2x"
    tar -C "$scratch/sd-gp2x" -xzf "$tgz" || fail "$tgz: tar cannot unpack it"
    for f in vorna vorna-mapper bash; do
        program=$scratch/sd-gp2x/$d/$f
        readelf -d "$program" | grep -q "There is no dynamic section" || fail "$tgz: $f has a dynamic section"
        [ "$(readelf -A "$program" | sed -n 's/^ *Tag_CPU_arch: //p')" = v4T ] || fail "$tgz: $f is not for ARMv4T"
        [ -z "$(readelf -SW "$program" | grep -E ' \.(symtab|debug_[a-z]+) ')" ] || fail "$tgz: $f is not stripped"
    done
    grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$scratch/sd-gp2x/$d/licences/COPYING.RUNTIME" || fail "$tgz: no GCC runtime library exception"
    # What the firmware needs is set for Vorna alone: the shell gets it back.
    card=$scratch/sd-gp2x/$d
    mv "$card/vorna" "$card/vorna.real"
    printf '#!/bin/sh\necho "VORNA_RESTORE=$VORNA_RESTORE VORNA_OWN_SHELL=$VORNA_OWN_SHELL SDL_NOMOUSE=$SDL_NOMOUSE"\n' >"$card/vorna"
    chmod +x "$card/vorna"
    got=$(env -i PATH="$PATH" busybox sh "$card/vorna.gpe" 2>&1)
    want="VORNA_RESTORE=VORNA_OWN_SHELL SDL_NOMOUSE SDL_VIDEODRIVER VORNA_SCALE VORNA_OWN_SHELL=$card/bash SDL_NOMOUSE=1"
    [ "$got" = "$want" ] || fail "$tgz: vorna.gpe gave
$got
instead of
$want"
    mv "$card/vorna.real" "$card/vorna"
    for f in musl_1.2.3-1.dsc bash_5.2.15-2.dsc musl-oabi.patch gp2x-sdl-gpio.patch gp2x-sdl-configure gp2x-bash-configure; do
        [ -f "$f" ] || fail "missing $f, the GP2X card's source"
    done
fi

# SDL's corresponding source: the source package's files as its .dsc lists
# them, whole, and the configure options the cards' SDL was built with.
dsc=libsdl1.2_1.2.15+dfsg2-8.dsc
if [ -f "$dsc" ]; then
    sums=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' "$dsc")
    [ "$(echo "$sums" | wc -l)" -eq 2 ] || fail "$dsc lists other files than an orig and a debian tarball"
    echo "$sums" | sha256sum --quiet -c - || fail "the files of $dsc are not whole"
else
    fail "missing $dsc"
fi
for option in --disable-shared --enable-static --enable-video-fbcon --enable-video-dummy --disable-video-x11 \
    --enable-joystick --enable-input-events; do
    grep -qe "$option" sdl-configure 2>/dev/null || fail "sdl-configure lacks $option"
done

# Vorna's source: the tree that builds the cards' programs.
src=vorna-$version-source.tar.gz
if [ -f "$src" ]; then
    for f in CMakeLists.txt LICENSE toolchain/build.sh toolchain/static-build.sh tools/release.sh; do
        tar -tzf "$src" | grep -qx "vorna-$version/$f" || fail "$src lacks $f"
    done
else
    fail "missing $src"
fi

(sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
if [ $status -eq 0 ]; then echo "release_check: all checks passed"; else echo "release_check: FAILED (see above)" >&2; fi
exit $status
