#!/bin/sh
# The release's archive makers (tools/reproducible.sh) on a small tree made
# twice, under umasks 022 and 077, by other owners, with file times after
# and before it and its files created in another order: release_tgz and release_deb must give the same
# bytes from both, listing names sorted, owner 0/0, modes 0755 (folders and
# the program) and 0644, and every time the given SOURCE_DATE_EPOCH.
#   archives_test.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
SOURCE_DATE_EPOCH=1700000000
. "$here/../../tools/reproducible.sh"
scratch=$(mktemp -d)
# A command that stops the test (set -e) says why itself; this says that the test did not finish.
trap 'rc=$?; rm -rf "$scratch"; [ $rc -eq 0 ] || [ "${status:-0}" -ne 0 ] || echo "archives_test: stopped early (status $rc)" >&2' EXIT
status=0
fail() { echo "archives_test: $*" >&2; status=1; }

# tree DIR UMASK TIME OWNER FILE...: the package tree, its docs created in
# the given order, every file and folder of TIME, owned by OWNER if we are
# root (else by us, who are not root either).
tree() {
    dir=$1 mask=$2 time=$3 owner=$4
    shift 4
    (
        umask "$mask"
        mkdir -p "$dir/pkg/DEBIAN" "$dir/pkg/usr/bin" "$dir/pkg/usr/share/doc/t"
        printf 'Package: t\nVersion: 1\nArchitecture: all\nMaintainer: T <t@example.org>\nDescription: t\n t\n' >"$dir/pkg/DEBIAN/control"
        printf '#!/bin/sh\n' >"$dir/pkg/usr/bin/prog"
        chmod u+x "$dir/pkg/usr/bin/prog"
        for f; do echo "$f" >"$dir/pkg/usr/share/doc/t/$f"; done
        find "$dir/pkg" -exec touch -d "@$time" {} +
        [ "$(id -u)" -ne 0 ] || chown -R "$owner" "$dir/pkg"
        # dpkg-deb refuses a control folder that others cannot read; CPack's is.
        chmod 0755 "$dir/pkg/DEBIAN"
        dpkg-deb --build "$dir/pkg" "$dir/t.deb" >/dev/null
        rm -rf "$dir/pkg/DEBIAN"
    )
}
tree "$scratch/one" 022 "$(date +%s)" 0:0 a b c d e
tree "$scratch/two" 077 $((SOURCE_DATE_EPOCH - 86400)) 12345:12345 e d c b a

for n in one two; do
    release_tgz "$scratch/$n" pkg "$scratch/$n/t.tar.gz"
    release_deb "$scratch/$n/t.deb"
done
cmp "$scratch/one/t.tar.gz" "$scratch/two/t.tar.gz" || fail "release_tgz gave other bytes from the second tree"
cmp "$scratch/one/t.deb" "$scratch/two/t.deb" || fail "release_deb gave other bytes from the second tree"

stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')
# listing NAME LIST: LIST (tar -tv's lines, times in UTC) is sorted and each
# entry has the expected mode, owner and time.
listing() {
    names=$(echo "$2" | awk '{ print $6 }')
    [ "$names" = "$(echo "$names" | sort)" ] || fail "$1: names not sorted: $names"
    echo "$2" | awk -v stamp="$stamp" -v name="$1" '
        { want = ($1 ~ /^d/ || $6 ~ /bin\/prog$/) ? "rwxr-xr-x" : "rw-r--r--" }
        substr($1, 2) != want || ($2 != "0/0" && $2 != "root/root") || $4 " " $5 != stamp {
            print name ": " $0 > "/dev/stderr"; bad = 1 }
        END { exit bad }' || fail "$1: the entries above are not 0755 or 0644, owned by 0/0, of $stamp"
}
listing t.tar.gz "$(TZ=UTC tar --numeric-owner -tvzf "$scratch/one/t.tar.gz")"
listing t.deb "$(TZ=UTC dpkg-deb -c "$scratch/one/t.deb")"
[ "$(dpkg-deb -f "$scratch/one/t.deb" Package)" = t ] || fail "release_deb lost the control file"
[ $status -eq 0 ] && echo "archives_test: passed"
exit $status
