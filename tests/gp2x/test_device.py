"""The GP2X card on an emulated system with only the old ARM ABI: the kernel
of tests/gp2x/kernel.sh under qemu-system-arm -M versatilepb (an
ARM926EJ-S: QEMU has no ARM920T board) with a 320x240x16 framebuffer, the
card's own busybox-free userland but busybox built with the card's
toolchain, no /bin/bash (so the card's bash starts), and a file in place of
/dev/GPIO. vorna.gpe starts Vorna on fbcon; each screen equals the screen of
the same steps on the amd64 build under Xvfb (tests/device/test_device.py's
harness); a program of the new ABI dies there with SIGILL; Start hands over
to the menu. Needs what tests/gp2x/device.sh makes: VORNA_KERNEL_DIR,
VORNA_DEVICE_DIR, VORNA_RELEASE_DIR, VORNA_BUILD_DIR."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "device"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import guest  # noqa: E402
import test_device as td  # noqa: E402
import vornatest as vt  # noqa: E402

KERNEL_DIR = os.environ.get("VORNA_KERNEL_DIR", "")
DEVICE_DIR = os.environ.get("VORNA_DEVICE_DIR", "")
GPIO = "/tmp/GPIO"
INIT = """#!/bin/sh
/bin/busybox mkdir -p /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
mount -t tmpfs tmpfs /tmp
printf '\\0\\0\\0\\0' >%s
stty -echo
echo "vorna-guest: ready"
cat | exec sh
""" % GPIO


class OabiGuest(guest.Guest):
    """The guest on versatilepb: the same console, monitor and screendump."""

    def board(self):
        # video=: the fbdev emulation's mode, 320x240 at 16 bits with reduced
        # blanking (CVT's full blanking makes an invalid mode that small).
        return ["-M", "versatilepb", "-m", "128", "-append",
                "console=ttyAMA0 rdinit=/init quiet consoleblank=0 panic=-1 video=320x240MR-16@60"]


class OnTheGp2x(td.OnTheDevice):
    """Vorna in the guest; the pad's lines become words in the GPIO file."""

    def __init__(self, g, history=None, launcher="vorna.gpe"):
        self.guest, self.word = g, 0
        g.run("printf '%%s\\n' %s >/root/.bash_history" % " ".join("'%s'" % h for h in history) if history
              else "rm -f /root/.bash_history")
        g.run("rm -f %s" % guest.MENU_LOG)
        self.pid = g.start_vorna(env="VORNA_GPIO=" + GPIO, launcher=launcher)

    def write(self):
        octal = "".join("\\%03o" % (self.word >> 8 * i & 0xff) for i in range(4))
        return "printf '%s' | dd of=%s bs=4 count=1 conv=notrunc 2>/dev/null" % (octal, GPIO)

    def pad(self, *lines):
        for line in lines:
            verb, name = line.split()
            if name == "all":
                self.word = 0
                self.guest.run(self.write())
                continue
            bit = 1 << td.NAMES.index(name)
            if verb == "press":
                # Held for some of Vorna's 75 ms ticks: the file has no events.
                self.word |= bit
                down = self.write()
                self.word &= ~bit
                self.guest.run("%s; sleep 0.3; %s; sleep 0.3" % (down, self.write()))
                continue
            self.word = self.word | bit if verb == "down" else self.word & ~bit
            self.guest.run(self.write())


class Gp2xFirmware(td.PadCases, td.GuestTestCase):
    @classmethod
    def setUpClass(cls):
        if not (KERNEL_DIR and DEVICE_DIR):
            raise vt.HarnessError("VORNA_KERNEL_DIR and VORNA_DEVICE_DIR are not set (tests/gp2x/device.sh sets them)")
        cls.tmp = tempfile.TemporaryDirectory(prefix="vorna-gp2x-device-")
        card = td.card_archive("gp2x")
        root = os.path.join(cls.tmp.name, "root")
        guest.unpack_card(card, root)
        files = {"/bin/busybox": os.path.join(DEVICE_DIR, "busybox"), "/usr/bin/eabi-control": os.path.join(DEVICE_DIR, "eabi"),
                 "/usr/gp2x/gp2xmenu": os.path.join(HERE, "..", "device", "gp2xmenu"),
                 "/etc/bash.bashrc": "/etc/bash.bashrc"}
        texts = {"/init": INIT, "/root/.bashrc": td.BASHRC, "/etc/passwd": "root:x:0:0:root:/root:/bin/sh\n",
                 "/etc/group": "root:x:0:\n"}
        for path, src in files.items():
            guest.put(root, src, path, 0o755)
        for path, text in texts.items():
            guest.write(root, path, text, 0o755)
        os.symlink("busybox", os.path.join(root, "bin", "sh"))
        for d in ("proc", "sys", "dev", "tmp", "run"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        initrd = guest.cpio(root, os.path.join(cls.tmp.name, "initramfs.cpio"))
        cls.guest = OabiGuest(os.path.join(KERNEL_DIR, "zImage"), os.path.join(KERNEL_DIR, "versatile-pb.dtb"),
                              initrd).boot()
        cls._host_side(card)

    def start(self, history=None, host=True, launcher="vorna.gpe"):
        device = OnTheGp2x(self.guest, history, launcher)
        self.addCleanup(device.stop)
        return (device, td.UnderXvfb(self, history)) if host else device

    def test_the_kernel_has_only_the_old_abi(self):
        self.assertEqual(self.guest.run("eabi-control; echo $?", check=False)[1].split()[-1], "132")  # SIGILL
        self.assertEqual(self.guest.run("cat /sys/class/graphics/fb0/virtual_size /sys/class/graphics/fb0/bits_per_pixel")
                         [1].split(), ["320,240", "16"])
        self.assertNotEqual(self.guest.run("[ -e /bin/bash ]", check=False)[0], 0)

    def test_prompt_from_the_cards_own_bash(self):
        sides = self.start()
        s = self.same_screen(sides, lambda s: td.PROMPT in s, "the prompt")
        self.assertEqual(s.cursor(), [(0, len(td.PROMPT))], s)
        device = sides[0]
        _, out = self.guest.run("for p in /proc/[0-9]*; do grep -q '^PPid:.%d$' $p/status && readlink $p/exe; done"
                                % device.pid, check=False)
        self.assertEqual(out.split(), [guest.CARD + "/bash"])

    def test_selector_then_ls(self):
        sides = self.start()
        before = self.same_screen(sides, lambda s: td.PROMPT in s, "the prompt")
        first, rest = td.LS[0], td.LS[1:]
        for side in sides:
            side.pad(first)
        self.same_screen(sides, lambda s: s != before, "the selector after one choice")
        for side in sides:
            side.pad(*rest)
        s = self.same_screen(sides, lambda s: s.row(0) == td.PROMPT + "ls" and s.text().endswith("\n" + td.PROMPT.rstrip()),
                             "ls and the next prompt")
        self.assertLessEqual({"INSTALL.txt", "bash", "terminfo", "vorna", "vorna.gpe"}, set(td.listing(s)), s)

    def test_the_mapper_learns_the_gpio_buttons(self):
        self.addCleanup(self.guest.run, "rm -f %s/controls %s/controls-report.txt" % (guest.CARD, guest.CARD))
        device = self.start(host=False, launcher="vorna-mapper.gpe")
        td.answer_mapper(device, lambda i: td.NAMES[i])
        _, written = self.guest.run("grep -v '^#' %s/controls" % guest.CARD)
        self.assertEqual([line.split("#")[0].strip() for line in written.split("\n") if line.strip()],
                         ["%d = button %d" % (i, i) for i in range(19)], written)
        _, report = self.guest.run("cat %s/controls-report.txt" % guest.CARD)
        self.assertIn("joystick 0: GP2X buttons\nbuttons: 19\nhats: 0\naxes: 0\n", report)


if __name__ == "__main__":
    unittest.main()
