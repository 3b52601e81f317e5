#!/bin/sh
# Fails when a static program's link map (toolchain/static.cmake writes
# PROGRAM.map) shows an object of GCC's C++ or support libraries that is not
# in toolchain/allowed-objects; each such object is named.
#   toolchain/check-link-map.sh PROGRAM.map...
set -eu
allowed=$(dirname "$0")/allowed-objects
status=0
for map; do
    # The archive members the link took, as LIBRARY(OBJECT).
    taken=$(awk '/^Archive member included/ { on = 1; next } /^(Discarded|Memory Configuration|Allocating common)/ { on = 0 }
        on && /^[^ ]/ { sub(/^.*\//, ""); print $1 }' "$map" | grep -E '^lib(stdc\+\+|supc\+\+|gcc|gcc_eh)\.a\(' || true)
    [ -n "$taken" ] || { echo "check-link-map: $map lists no object of libstdc++ or libgcc" >&2; status=1; continue; }
    for object in $taken; do
        grep -qxF "$object" "$allowed" || { echo "check-link-map: $map: $object is not allowed" >&2; status=1; }
    done
done
exit $status
