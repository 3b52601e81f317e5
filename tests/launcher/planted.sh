#!/bin/sh
# The card's launchers pass check.sh, and each fault planted in a copy of
# one fails check.sh with a message: proof that the check sees them.
#   planted.sh LAUNCHER TERMINFO_DIR MAPPER_LAUNCHER
#     (the source's vorna.gpe, the build's entry, the source's vorna-mapper.gpe)
set -u
[ $# -eq 3 ] || { echo "usage: $0 LAUNCHER TERMINFO_DIR MAPPER_LAUNCHER" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
status=0

card() {  # folder, the launcher planted in, sed script planting a fault (empty: none)
    mkdir -p "$1" && cp -R "$terminfo" "$1/terminfo" || exit 1
    for f in vorna.gpe vorna-mapper.gpe; do
        if [ "$f" = "$2" ]; then sed "$3" "$(source_of $f)"; else cat "$(source_of $f)"; fi >"$1/$f" \
            && chmod +x "$1/$f" || exit 1
    done
}
source_of() { if [ "$1" = vorna.gpe ]; then echo "$launcher"; else echo "$mapper"; fi; }
launcher=$1 terminfo=$2 mapper=$3
card "$scratch/good" vorna.gpe ""
sh "$here/check.sh" "$scratch/good" "the launcher" || status=1

# Each: a name, the launcher it is planted in, then the sed script that plants it.
while IFS='|' read -r fault file script; do
    card "$scratch/$fault" "$file" "$script"
    if cmp -s "$(source_of "$file")" "$scratch/$fault/$file"; then
        echo "planted.sh: $fault: $file no longer has the line it changes" >&2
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
no-exec|vorna.gpe|s/^exec "\$dir\/vorna"/"$dir\/vorna"/
no-terminfo|vorna.gpe|s/export TERMINFO="\$dir\/terminfo" /export /
folder-unquoted|vorna.gpe|s/cd -- "\$dir"/cd -- $dir/
no-restore|vorna.gpe|s/export VORNA_RESTORE="[^"]*" /export /
driver-forced|vorna.gpe|s/\${SDL_VIDEODRIVER:-fbcon}/fbcon/
no-controls|vorna.gpe|s/export VORNA_CONTROLS=/: /
controls-over-the-callers|vorna.gpe|s/if \[ -z "\${VORNA_CONTROLS:-}" \] \&\& /if /
mapper-controls-in-the-working-folder|vorna-mapper.gpe|s/"\$dir\/controls"/controls/
FAULTS
[ $status -eq 0 ] && echo "planted.sh: the launchers pass, and every planted fault fails with a message"
exit $status
