#!/bin/sh
# cmake --install into a scratch DESTDIR with its own prefix: every FILE must
# be in the tree, the program executable, and man must render the installed
# page without a warning and find its NAME line. Each failure says what
# failed, and the other checks still run.
#   install_test.sh CMAKE BUILD_DIR FILE...     (FILE relative to the prefix)
set -u
cmake=$1
build=$2
shift 2
dest=$(mktemp -d) || exit 1
trap 'rm -rf "$dest"' EXIT
prefix=/opt/vorna
DESTDIR=$dest "$cmake" --install "$build" --prefix "$prefix" >/dev/null \
    || { echo "cmake --install of $build into a scratch DESTDIR failed"; exit 1; }
root=$dest$prefix

status=0
for f; do
    [ -f "$root/$f" ] || { echo "not installed: $f"; status=1; }
done
[ -x "$root/bin/vorna" ] || { echo "bin/vorna is not executable"; status=1; }

page=$root/share/man/man1/vorna.1
if ! warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null); then
    echo "man failed on $page"
    status=1
fi
[ -z "$warnings" ] || { printf 'man warnings:\n%s\n' "$warnings"; status=1; }
lexgrog "$page" | grep -q ': "vorna - ' || { echo "no NAME line for whatis in $page"; status=1; }
exit $status
