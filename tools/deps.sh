#!/bin/sh
# Installs the Debian packages that building, running and testing Vorna
# need; installs only what is missing, so a second run does nothing.
# Extra package names given as arguments are installed too.
set -eu

# The second line: the real programs the conformance suite runs.
packages="build-essential cmake pkg-config libsdl1.2-dev libgtest-dev ncurses-bin man-db
          tmux less vim nano dialog procps
          xvfb xfonts-base x11-apps x11-utils xdotool python3 bash $*"

missing=
for p in $packages; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "deps.sh: installing$missing" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
