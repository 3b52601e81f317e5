#!/bin/sh
# Runs the SD card's launcher as a handheld does: by busybox sh, from another
# working directory, from a card folder with a space in its path, with a
# stub in place of the program. The stub must be the same process (exec),
# in the caller's working directory with its arguments, and see the card's
# entry through TERMINFO, TERM=vorna, LC_ALL=C and SDL_VIDEODRIVER=fbcon, or
# the driver the caller chose, with the driver named for the shell to get
# back as it was (VORNA_RESTORE), and a controls file beside it through
# VORNA_CONTROLS unless the caller named one, and VORNA_SCALE=auto. The mapper's launcher, where
# the card has it, must start the mapper the same way with the controls
# file and vorna.gpe beside it. Prints each difference, exits 1 on any.
#   check.sh CARD_DIR [NAME]    (CARD_DIR holds vorna.gpe and terminfo/, and
#                                maybe vorna-mapper.gpe; NAME, default
#                                CARD_DIR, heads the messages)
set -u
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 CARD_DIR [NAME]" >&2; exit 2; }
name=${2:-$1}
fail() { echo "launcher check: $name: $*" >&2; status=1; }
status=0
command -v busybox >/dev/null || { fail "busybox is not installed (tools/deps.sh e2e)"; exit 1; }
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
card="$scratch/sd card/vorna"
mkdir -p "$scratch/sd card" "$scratch/cwd" && cp -R "$1" "$card" || { fail "cannot copy $1"; exit 1; }
cat >"$card/vorna" <<'STUB'
#!/bin/sh
echo "pid=$$ cwd=$(pwd) args=$#:$1,$2 TERM=$TERM cols=$(tput cols) LC_ALL=$LC_ALL TERMINFO=$TERMINFO SDL_VIDEODRIVER=$SDL_VIDEODRIVER"
echo "VORNA_RESTORE=${VORNA_RESTORE-unset} VORNA_PRIOR_SDL_VIDEODRIVER=${VORNA_PRIOR_SDL_VIDEODRIVER-unset} VORNA_CONTROLS=${VORNA_CONTROLS-unset} VORNA_SCALE=${VORNA_SCALE-unset}"
STUB
chmod +x "$card/vorna"
# Each run: its name, the caller's SDL_VIDEODRIVER, its VORNA_CONTROLS.
for run in plain driver caller; do
    driver= mine= controls=unset what=
    case $run in
    driver)
        driver=x11 controls=$card/controls what=" with SDL_VIDEODRIVER=x11 and a controls file beside it"
        : >"$controls" ;;
    caller)  # the file beside the launcher is still there
        mine=$scratch/mine controls=$scratch/mine what=" with the caller's VORNA_CONTROLS and a controls file beside it" ;;
    esac
    # The launcher's failures are reported below, with what it printed.
    got=$(cd "$scratch/cwd" && env -i PATH="$PATH" TERM=linux LANG=C.UTF-8 ${driver:+SDL_VIDEODRIVER=$driver} \
        ${mine:+VORNA_CONTROLS="$mine"} \
        busybox sh -c 'echo "pid=$$"; exec busybox sh "$0" one "two words"' "../sd card/vorna/vorna.gpe" 2>&1)
    rc=$?
    pid=$(echo "$got" | sed -n '1s/^pid=\([0-9]*\)$/\1/p')
    want="pid=$pid
pid=$pid cwd=$scratch/cwd args=2:one,two words TERM=vorna cols=53 LC_ALL=C TERMINFO=$card/terminfo SDL_VIDEODRIVER=${driver:-fbcon}
VORNA_RESTORE=SDL_VIDEODRIVER VORNA_SCALE VORNA_PRIOR_SDL_VIDEODRIVER=${driver:-unset} VORNA_CONTROLS=$controls VORNA_SCALE=auto"
    [ $rc -eq 0 ] && [ -n "$pid" ] && [ "$got" = "$want" ] || fail "the launcher$what ended with status $rc and gave
$got
instead of
$want"
done

# The mapper's launcher from another folder: the controls file and the
# launcher it starts are named beside it, not in the working folder.
if [ -f "$card/vorna-mapper.gpe" ]; then
    cat >"$card/vorna-mapper" <<'STUB'
#!/bin/sh
echo "pid=$$ cwd=$(pwd) args=$#:$1,$2,$3 SDL_VIDEODRIVER=$SDL_VIDEODRIVER"
STUB
    chmod +x "$card/vorna-mapper"
    got=$(cd "$scratch/cwd" && env -i PATH="$PATH" \
        busybox sh -c 'echo "pid=$$"; exec busybox sh "$0" one' "../sd card/vorna/vorna-mapper.gpe" 2>&1)
    rc=$?
    pid=$(echo "$got" | sed -n '1s/^pid=\([0-9]*\)$/\1/p')
    want="pid=$pid
pid=$pid cwd=$scratch/cwd args=3:$card/controls,$card/vorna.gpe,one SDL_VIDEODRIVER=fbcon"
    [ $rc -eq 0 ] && [ -n "$pid" ] && [ "$got" = "$want" ] || fail "the mapper's launcher from another folder ended with status $rc and gave
$got
instead of
$want"
fi
exit $status
