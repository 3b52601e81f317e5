#!/bin/sh
# Fetches Debian source packages (NAME=VERSION) into DIR through a private
# list of the machine's Debian suites as deb-src lines (the security suite
# left out: its short Valid-Until would fail a build run at another time).
# The system's apt state is left as it is.
#   toolchain/fetch-source.sh DIR NAME=VERSION...
set -eu
dir=$(mkdir -p "$1" && cd "$1" && pwd)
shift
apt=$dir/.apt
rm -rf "$apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
    awk -v RS= -v ORS='\n\n' '{
        n = split($0, line, "\n"); out = ""; suites = 0
        for (i = 1; i <= n; i++) {
            if (line[i] ~ /^Types:/) line[i] = "Types: deb-src"
            if (line[i] ~ /^Suites:/) {
                m = split(line[i], word, " "); line[i] = "Suites:"
                for (j = 2; j <= m; j++) if (word[j] !~ /-security$/) { line[i] = line[i] " " word[j]; suites++ }
            }
            out = out line[i] "\n"
        }
        if (suites) printf "%s\n", out
    }' "$f"
done >"$apt/deb-src.sources"
a="-q -o Dir::Etc::sourcelist=$apt/deb-src.sources -o Dir::Etc::sourceparts=/nonexistent
   -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get $a update >/dev/null
# shellcheck disable=SC2086
(cd "$dir" && apt-get $a source --download-only "$@" >/dev/null)
rm -rf "$apt"
