#!/bin/sh
# The GP2X card's programs under qemu-arm's ARMv4T model with Linux 2.4.25's
# name (tests/gp2x/test_gp2x.py): the card's build by toolchain/oabi/ (the
# compiler comes from its cache once built), the armel card's beside it for
# the static check to refuse, the host build for the reference screen, all
# as tests/static/run.sh makes them. Run as root on Debian 12 (or a user
# with sudo). The folders are those of tools/test.sh: $VORNA_BUILD_DIR
# (default build), -static-gp2x, -static-armel, -toolchain.
#   tests/gp2x/run.sh
exec "$(dirname "$0")/../static/run.sh" tests/gp2x/test_gp2x.py gp2x armel
