# Sourced by the release's scripts: what makes one commit give the same bytes
# from any clone folder, at any time, under any umask. The compilers get the
# same from CMakeLists.txt (the prefix maps) and cmake/arm-linux.cmake (no
# build RPATH); a build outside CMake takes prefix_map_flags.

# Every time stamp is the last commit's, unless the caller chose one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "reproducible.sh: not in a git clone: set SOURCE_DATE_EPOCH to the sources' time" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH
# Sorting (globs, sort, ls) by bytes, not by the builder's locale.
export LC_ALL=C

# prefix_map_flags SOURCE_DIR BUILD_DIR: compiler flags that record the two
# folders as . and build. The build folder comes last so that it wins when
# it lies inside the sources.
prefix_map_flags() {
    echo "-ffile-prefix-map=$1=. -ffile-prefix-map=$2=build"
}

# The modes git records (0644, 0755) whatever the umask of the clone and the
# build: directories and anything executable by its owner 0755, the rest 0644.
release_modes=u=rwX,go=rX

# normalise_tree DIR: DIR's modes and times as an archive records them.
normalise_tree() {
    find "$1" ! -type l -exec chmod "$release_modes" {} +
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# release_tgz DIR NAME OUT: DIR/NAME as a tar.gz: names sorted, owner 0/0,
# fixed modes and times, no name or time in the gzip header.
release_tgz() {
    tar -C "$1" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner \
        --mode="$release_modes" --mtime="@$SOURCE_DATE_EPOCH" -cf - "$2" | gzip -9n >"$3"
}

# release_deb DEB: the package rebuilt in place by dpkg-deb from its own
# files and control files: sorted, owned by root, fixed modes and times.
# CPack's own archive takes directory modes from the umask.
release_deb() {
    deb_tree=$(mktemp -d)
    dpkg-deb -R "$1" "$deb_tree/root"
    normalise_tree "$deb_tree/root"
    dpkg-deb --root-owner-group -Zgzip -z9 --build "$deb_tree/root" "$1" >/dev/null
    rm -rf "$deb_tree"
}
