#!/bin/sh
# The card's launcher passes check.sh, and each fault planted in a copy of
# it fails check.sh with a message: proof that the check sees them.
#   planted.sh LAUNCHER TERMINFO_DIR    (the source's vorna.gpe, the build's entry)
set -u
[ $# -eq 2 ] || { echo "usage: $0 LAUNCHER TERMINFO_DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0

card() {  # folder, sed script planting a fault (empty: none)
    mkdir -p "$1" && cp -R "$2" "$1/terminfo" || exit 1
    sed "$3" "$launcher" >"$1/vorna.gpe" && chmod +x "$1/vorna.gpe" || exit 1
}
launcher=$1
card "$scratch/good" "$2" ""
sh "$here/check.sh" "$scratch/good" "the launcher" || status=1

# Each: a name, then the sed script that plants it.
while IFS='|' read -r fault script; do
    card "$scratch/$fault" "$2" "$script"
    if cmp -s "$launcher" "$scratch/$fault/vorna.gpe"; then
        echo "planted.sh: $fault: the launcher no longer has the line it changes" >&2
        status=1
    elif out=$(sh "$here/check.sh" "$scratch/$fault" "$fault" 2>&1); then
        echo "planted.sh: the check passed a launcher with a fault: $fault" >&2
        status=1
    elif ! echo "$out" | grep -q "^launcher check: $fault: "; then
        echo "planted.sh: $fault failed the check without saying so:" >&2
        echo "$out" >&2
        status=1
    fi
done <<'FAULTS'
no-exec|s/^exec "\$dir\/vorna"/"$dir\/vorna"/
no-terminfo|s/export TERMINFO="\$dir\/terminfo" /export /
folder-unquoted|s/cd -- "\$dir"/cd -- $dir/
no-restore|s/export VORNA_RESTORE="[^"]*" /export /
driver-forced|s/\${SDL_VIDEODRIVER:-fbcon}/fbcon/
no-controls|s/export VORNA_CONTROLS=/: /
FAULTS
[ $status -eq 0 ] && echo "planted.sh: the launcher passes, and every planted fault fails with a message"
exit $status
