#!/bin/sh
# Starts a build's vorna as tools/run.sh does once it has built it: in a
# window on $DISPLAY when there is one, else on a private Xvfb, where it
# saves a screenshot (OUT.png, default out/vorna-screenshot.png) once the
# shell has printed something, quits, and prints the PNG's path. With --pad
# the window gets the virtual pad, and the terminal this runs in becomes
# its keyboard (tools/pad-keyboard.py). With --scale N each pixel of the
# window is N x N (VORNA_SCALE, for Vorna alone; the screenshot is of the
# picture at its own size).
#   tools/launch.sh [--pad] [--scale N] [BUILD_DIR [OUT.png]]   (default: $VORNA_BUILD_DIR, else build)
set -eu
tools=$(cd "$(dirname "$0")" && pwd)
usage() { echo "usage: $0 [--pad] [--scale N] [BUILD_DIR [OUT.png]]" >&2; exit 2; }
pad= scale=
[ "${1:-}" = --pad ] && { pad=1; shift; }
[ "${1:-}" = --scale ] && { [ $# -ge 2 ] || usage; scale=$2; shift 2; }
[ $# -le 2 ] || usage
build=$(cd "${1:-${VORNA_BUILD_DIR:-build}}" && pwd)
png=${2:-out/vorna-screenshot.png}

# What the shell needs to draw right, whatever the desktop's terminal and
# locale, is set here for the shell too.
export TERM=vorna TERMINFO_DIRS="$build/terminfo:" LC_ALL=C

# Sets NAME to VALUE for Vorna alone: its shell, and every program started
# there, gets the caller's value back, or none (host/shell_env.h).
for_vorna() {  # NAME VALUE
    if eval "[ -n \"\${$1+set}\" ]"; then eval "export VORNA_PRIOR_$1=\"\$$1\""; else unset "VORNA_PRIOR_$1"; fi
    export VORNA_RESTORE="${VORNA_RESTORE:+$VORNA_RESTORE }$1" "$1=$2"
}

# sdl12-compat with SDL2's software renderer, the window the compat step's
# end-to-end tests check too; classic SDL 1.2, as fast since the screen is
# written out once a burst, where it is not installed. Without
# SDL_FRAMEBUFFER_ACCELERATION=0 that renderer leaves traces of small
# updates (the cursor mark) in the window.
compat=/usr/lib/$(gcc -print-multiarch)/sdl12-compat
if [ -e "$compat/libSDL-1.2.so.0" ]; then
    for_vorna LD_LIBRARY_PATH "$compat${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    for_vorna SDL_RENDER_DRIVER "${SDL_RENDER_DRIVER:-software}"
    for_vorna SDL_FRAMEBUFFER_ACCELERATION "${SDL_FRAMEBUFFER_ACCELERATION:-0}"
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    [ -z "$scale" ] || for_vorna VORNA_SCALE "$scale"
    [ -z "$pad" ] || exec python3 "$tools/pad-keyboard.py" "$build"
    exec "$build/vorna"
fi
[ -z "$pad" ] || { echo "run.sh: --pad needs a display for the window" >&2; exit 1; }
echo "run.sh: no usable display; running on Xvfb" >&2
exec python3 "$tools/screenshot.py" "$build" "$png"
