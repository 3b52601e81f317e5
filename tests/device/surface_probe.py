"""Which SDL surface the program gets on the emulated handheld's
framebuffer: boots the guest with surface_probe as the card's program and
runs it as the program asks (SDL_HWSURFACE) and as a software request would
(SDL_SWSURFACE), through SDL's fbcon driver on /dev/fb0.

    python3 tests/device/surface_probe.py DEVICE_DIR ARCH PROBE SYSROOT

DEVICE_DIR is what tests/device/run.sh --prepare made; PROBE the ARCH
build of tests/device/surface_probe.cpp. Prints both reports and fails when
the program's request does not draw on the framebuffer itself.
"""

import os
import sys
import tarfile
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402

RUN = ("cd %s && env -i HOME=/root PATH=/usr/bin:/bin SDL_VIDEODRIVER=fbcon SDL_FBDEV=/dev/fb0 ./vorna %s"
       " </dev/null >/tmp/probe.out 2>&1; s=$?; cat /tmp/probe.out; (exit $s)")


def main(device_dir, arch, probe, sysroot):
    files = guest.Files(device_dir, arch)
    with tempfile.TemporaryDirectory() as tmp:
        card = os.path.join(tmp, "probe-sd.tar.gz")
        with tarfile.open(card, "w:gz") as tar:
            tar.add(probe, arcname="probe/vorna")
        initrd = guest.make_initramfs(files, card=card, sysroot=sysroot, into=tmp)
        with guest.Guest(files.kernel, files.dtb(16), initrd) as g:
            reports = {mode: g.run(RUN % (guest.CARD, mode))[1] for mode in ("hw", "sw")}
    for mode, out in reports.items():
        print("--- %s: surface_probe %s" % (arch, mode))
        print(out.strip())
    hw = reports["hw"]
    if "screen is the driver's own surface: yes" not in hw or "reaches /dev/fb0 at the write" not in hw:
        sys.exit("%s: the program's request does not draw on the framebuffer itself" % arch)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
