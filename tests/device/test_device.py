"""The SD card's Vorna on an emulated handheld (tests/device/guest.py): the
kernel's framebuffer through SDL's fbcon driver, a uinput pad as joystick 0,
started through the card's vorna.gpe. Every checked screen must be, pixel
for pixel, the screen the same steps give on the amd64 build under Xvfb
with the virtual pad, started through the same launcher from a folder with
the same files. Needs what tests/device/run.sh makes: VORNA_DEVICE_DIR,
VORNA_RELEASE_DIR, VORNA_BUILD_DIR."""

import glob
import os
import shutil
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import guest  # noqa: E402
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402

DEVICE_DIR = os.environ.get("VORNA_DEVICE_DIR", "")
RELEASE_DIR = os.environ.get("VORNA_RELEASE_DIR", "")

# The prompt: the folder's name in green, a blue $ on yellow.
BASHRC = "PS1='\\[\\e[32m\\]\\W\\[\\e[0m\\] \\[\\e[34;43m\\]$\\[\\e[0m\\] '\n"
PROMPT = "vorna $ "
GREEN, BLUE, YELLOW, WHITE, BLACK = 0x07E0, 0x001F, 0xFFE0, 0xFFFF, 0x0000


# Pad lines that compose a byte of the selector's start page (96-127), in
# the device pad's button names.
def compose(byte):
    presses, _ = vpad.compose(byte, vpad.START_PAGE)
    return ["press " + {vpad.L: "l", vpad.R: "r"}[b] for b in presses]


LS = compose(ord("l")) + compose(ord("s")) + ["press click"]


def listing(s):
    """The names a command listed between the screen's first row and its last."""
    return " ".join(s.row(r) for r in range(1, len(s.text().split("\n")) - 1)).split()


# The timings of the panel in make-dtb.sh, as /etc/fb.modes gives them to SDL.
FB_MODES = 'mode "320x240-60"\n    geometry 320 240 320 240 16\n    timings 156250 38 20 15 4 30 3\nendmode\n'


def card_archive(arch):
    found = glob.glob(os.path.join(RELEASE_DIR, "vorna-*-%s-sd.tar.gz" % arch))
    if len(found) != 1:
        raise vt.HarnessError("expected one %s SD-card archive in %r (tests/device/run.sh makes it)" % (arch, RELEASE_DIR))
    return found[0]


class OnTheDevice:
    """Vorna in the guest, started through the card's vorna.gpe."""

    def __init__(self, g, history=None, launcher="vorna.gpe", env=""):
        self.guest = g
        if history:
            g.run("printf '%%s\\n' %s >/root/.bash_history" % " ".join("'%s'" % h for h in history))
        else:
            g.run("rm -f /root/.bash_history")
        g.run("rm -f %s" % guest.MENU_LOG)
        self.pid = g.start_vorna(env, launcher=launcher)

    def pad(self, *lines):
        self.guest.pad(*lines)

    def wait_for_still(self, predicate=None, what="a still screen"):
        return self.guest.wait_for_still(predicate, what=what, check=self.check_running)

    def check_running(self):
        """Fails at once when Vorna has ended, with what it wrote."""
        # Builtins only on the way that passes: no process to start at every look.
        _, out = self.guest.run("c=; read -r c </proc/%d/comm 2>/dev/null; case $c in '' | gp2xmenu) cat /tmp/vorna.out;"
                                " [ -e %s ] && echo '(the menu has started)'; echo; esac" % (self.pid, guest.MENU_LOG))
        if out:
            raise guest.GuestError("Vorna (pid %d) has ended; it wrote:\n%s" % (self.pid, out))

    def stop(self):
        """Ends Vorna if it still runs (SIGTERM is SDL_QUIT), and lets go of
        every button, which a failed test may have left held."""
        self.guest.run("kill %d 2>/dev/null; i=0; while [ -d /proc/%d ] && [ $i -lt 100 ]; do sleep 0.1;"
                       " i=$((i + 1)); done; [ ! -d /proc/%d ]" % (self.pid, self.pid, self.pid))
        self.pad("up all")


class UnderXvfb:
    """The amd64 build under Xvfb with the virtual pad, started through the
    same launcher from a folder named and filled as the card's, with busybox's
    ls, as the guest has it."""

    def __init__(self, test, history=None):
        self.home = tempfile.mkdtemp(dir=test.host_dir)
        with open(os.path.join(self.home, ".bashrc"), "w") as f:
            f.write(BASHRC)
        if history:
            with open(os.path.join(self.home, ".bash_history"), "w") as f:
                f.write("".join(h + "\n" for h in history))
        self.vpad = vpad.Pad()
        test.addCleanup(self.vpad.close)
        self.v = vt.Vorna(test.xvfb, os.path.join(test.host_card, "vorna.gpe"), home=self.home, cwd=test.host_card,
                          env=dict(self.vpad.env(), TERM="linux", SDL_VIDEODRIVER="x11",
                                   PATH=test.host_bin + ":" + os.environ["PATH"])).start()
        test.addCleanup(self.v.close)
        vt.wait_until(self.v.window_ready, what="the 320x240 window")

    def pad(self, *lines):
        for line in lines:
            verb, arg = line.split()
            button = getattr(vpad, arg.upper())
            if verb == "press":
                self.vpad.press(button, hold=0)
            elif verb == "down":
                self.vpad.down(button)
            else:
                self.vpad.up(button)

    def wait_for_still(self, predicate=None, what="a still screen"):
        return self.v.wait_for_still(predicate, what=what)


def picture_in(image, scale, turn):
    """The 320x240 picture in a display's image where Vorna drew it turned
    clockwise by `turn` quarter turns, each pixel a scale x scale block,
    centred. .exact on the result: every block one colour and the borders
    black."""
    w, h = (240, 320) if turn % 2 else (320, 240)
    ox, oy = (image.width - w * scale) // 2, (image.height - h * scale) // 2
    words, exact = [], True
    for y in range(240):
        for x in range(320):
            tx, ty = ((x, y), (239 - y, x), (319 - x, 239 - y), (y, 319 - x))[turn]
            px, py = ox + tx * scale, oy + ty * scale
            v = image.words[py * image.width + px]
            words.append(v)
            if scale > 1:
                for j in range(scale):
                    row = (py + j) * image.width + px
                    if image.words[row:row + scale] != [v] * scale:
                        exact = False
    inside = set()
    if exact and (ox, oy) != (0, 0):
        for y in range(oy, oy + h * scale):
            inside.update(range(y * image.width + ox, y * image.width + ox + w * scale))
        exact = all(v == 0 for i, v in enumerate(image.words) if i not in inside)
    picture = vt.Image(320, 240, words)
    picture.exact = exact
    return picture


class GuestTestCase(unittest.TestCase):
    """One boot of the guest for the tests of a class, the userland of `arch`
    and the framebuffer at `bpp` bits per pixel on a `panel` (WIDTHxHEIGHT);
    each test starts Vorna in it, with `env` (shell words) for the launcher,
    and, to compare, under Xvfb. On a panel other than the handheld's, the
    device's screen is the picture found in it (picture_in, by `scale` and
    `turn`)."""
    arch = "armhf"
    bpp = 16
    panel = "320x240"
    env = ""
    scale, turn = 1, 0

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vorna-device-")
        files = guest.Files(DEVICE_DIR, cls.arch)
        card = card_archive(cls.arch)
        # Debian's system-wide bashrc, which the host's bash reads too.
        with open(os.path.join(files.userland, "etc", "bash.bashrc")) as f:
            extra = {"/etc/bash.bashrc": f.read(), "/root/.bashrc": BASHRC}
        initrd = guest.make_initramfs(files, card, os.path.join(vt.build_dir() + "-" + cls.arch, "sysroot"),
                                      cls.tmp.name, extra)
        cls.guest = guest.Guest(files.kernel, files.dtb(cls.bpp, cls.panel), initrd).boot()
        if cls.panel != "320x240":
            cls.guest.picture = lambda image: picture_in(image, cls.scale, cls.turn)
        cls._host_side(card)

    @classmethod
    def _host_side(cls, card):
        """Beside the booted guest, the host's side: the card in cls.tmp and
        the X server; the guest is closed if they fail."""
        try:
            cls.host_dir = os.path.join(cls.tmp.name, "host")
            cls._host_card(card)
            cls.xvfb = vt.Xvfb().start()
        except BaseException:
            cls.guest.close()
            raise

    @classmethod
    def _host_card(cls, card):
        """The card's files, its program replaced by a wrapper that starts the
        amd64 build with the virtual pad preloaded; busybox's ls first in PATH."""
        os.makedirs(cls.host_dir)
        with tarfile.open(card) as tar:
            tar.extractall(cls.host_dir)
        top = os.path.join(cls.host_dir, os.path.basename(card).replace("-sd.tar.gz", ""))
        cls.host_card = os.path.join(cls.host_dir, "vorna")
        os.rename(top, cls.host_card)
        setup = "os.environ['LD_PRELOAD'] = %r" % vpad.library()
        os.replace(vt.wrapper("vorna", setup, cls.host_dir), os.path.join(cls.host_card, "vorna"))
        cls.host_bin = os.path.join(cls.host_dir, "bin")
        os.makedirs(cls.host_bin)
        os.symlink(shutil.which("busybox"), os.path.join(cls.host_bin, "ls"))

    @classmethod
    def tearDownClass(cls):
        cls.guest.close()
        cls.xvfb.stop()
        cls.tmp.cleanup()

    def start(self, history=None, host=True, launcher="vorna.gpe"):
        """Vorna on the device, started through `launcher` of the card, and
        (with host) under Xvfb."""
        device = OnTheDevice(self.guest, history, launcher, self.env)
        self.addCleanup(device.stop)
        return (device, UnderXvfb(self, history)) if host else device

    def same_screen(self, sides, predicate, what):
        """Waits for a still screen on each side that satisfies predicate; the
        two must be the same 76,800 pixels. Returns the device's."""
        device, host = (side.wait_for_still(predicate, what) for side in sides)
        if not getattr(device.image, "exact", True):
            self.fail("%s: on the device, a block of the scaled picture is not one colour, or a border not black" % what)
        difference = vt.pixel_difference(device.image, host.image)
        if difference:
            self.fail("%s: %s\non the device:\n%s\nunder Xvfb:\n%s" % (what, difference, device, host))
        return device

    def compose_ls(self, sides):
        """At the prompt, `ls` composed on the selector and run on both sides;
        the screen once the next prompt is there."""
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        for side in sides:
            side.pad(*LS)
        return self.same_screen(sides, lambda s: s.row(0) == PROMPT + "ls" and s.text().endswith("\n" + PROMPT.rstrip()),
                                "ls and the next prompt")

    def menu_log(self):
        """The menu stand-in's log, once it has written it."""
        _, out = self.guest.run("i=0; while [ ! -e %s ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done; cat %s"
                                % (guest.MENU_LOG, guest.MENU_LOG))
        return dict(line.split("=", 1) for line in out.split("\n") if "=" in line)


class PadCases:
    """The tests of every card's pad, the GP2X firmware's too."""

    def test_held_up_repeats(self):
        # One press of Up, held until bash shows the oldest of four entries:
        # the three after the first came from the held button's repeats.
        history = ["echo %s" % w for w in ("first", "second", "third", "fourth")]
        sides = self.start(history)
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        for side in sides:
            side.pad("down up")
            side.wait_for_still(lambda s: s.row(0) == PROMPT + "echo first", "the oldest entry")
            side.pad("up up")
        s = self.same_screen(sides, lambda s: s.row(0) == PROMPT + "echo first", "the oldest entry")
        self.assertEqual(s.text(), PROMPT + "echo first", s)

    def test_start_hands_over_to_the_menu(self):
        device = self.start(host=False)
        device.wait_for_still(lambda s: PROMPT in s, "the prompt")
        device.pad("press start")
        menu = self.menu_log()
        self.assertEqual(menu, {"pid": str(device.pid), "cwd": "/usr/gp2x", "args": "0"})


class DeviceCases(PadCases):
    """The tests of each userland."""

    def test_prompt_and_colours(self):
        sides = self.start()
        s = self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        self.assertEqual(s.row(0), PROMPT.rstrip(), s)
        self.assertEqual(s.cursor(), [(0, len(PROMPT))], s)
        # A blank cell shows its paper only.
        self.assertEqual([(c.ink if c.ch != 32 else None, c.paper) for c in s.cells[0][:8]],
                         [(GREEN, BLACK)] * 5 + [(None, BLACK), (BLUE, YELLOW), (None, BLACK)], s)

    def test_compose_and_run_ls(self):
        s = self.compose_ls(self.start())
        self.assertEqual(s.row(0), PROMPT + "ls", s)
        self.assertLessEqual({"INSTALL.txt", "bashrc", "terminfo", "vorna", "vorna.gpe"}, set(listing(s)), s)

    def test_holds_the_screen_and_the_pad(self):
        device = self.start(host=False)
        device.wait_for_still(lambda s: PROMPT in s, "the prompt")
        _, out = self.guest.run("cd /proc/%d && cat comm && for f in cwd fd/*; do readlink $f; done && tr '\\0' '\\n' <environ"
                                % device.pid)
        lines = out.split()
        self.assertEqual(lines[:2], ["vorna", guest.CARD], out)
        for wanted in ("/dev/fb0", "/dev/input/js0", "/dev/ptmx", "TERM=vorna", "LC_ALL=C",
                       "TERMINFO=%s/terminfo" % guest.CARD, "SDL_VIDEODRIVER=fbcon"):
            self.assertIn(wanted, lines, out)
        # The shell: the card's TERM, locale and entry, not the driver set for Vorna alone.
        _, out = self.guest.run("for shell in $(cat /proc/%d/task/%d/children); do tr '\\0' '\\n' </proc/$shell/environ; done"
                                % (device.pid, device.pid))
        lines = out.split()
        for wanted in ("TERM=vorna", "LC_ALL=C", "TERMINFO=%s/terminfo" % guest.CARD):
            self.assertIn(wanted, lines, out)
        self.assertEqual([e for e in lines if e.startswith(("SDL_", "VORNA_"))], [], out)


# The pad's button names (tests/device/pad.c), in Vorna's order.
NAMES = ["up", "up_left", "left", "down_left", "down", "down_right", "right", "up_right", "start", "select",
         "l", "r", "a", "b", "x", "y", "vol_up", "vol_down", "click"]
DIAGONALS = (vpad.UP_LEFT, vpad.DOWN_LEFT, vpad.DOWN_RIGHT, vpad.UP_RIGHT)


def answer_mapper(device, control):
    """Answers the mapper on device until Vorna's prompt: each of the 19
    buttons with the control named control(button), then each spare
    control skipped."""
    for i in range(len(NAMES)):
        device.wait_for_still(lambda s: s.row(6) == "button %d of 0-18" % i, "the mapper asking for %d" % i)
        device.pad("press " + control(i))
    for name in ("scroll-back", "scroll-forward", "scroll-back-line", "scroll-forward-line"):
        device.wait_for_still(lambda s: s.row(6) == name + ", a spare control", "the mapper asking for " + name)
        device.pad("press click")  # none spare: the last control again skips it
    device.wait_for_still(lambda s: PROMPT in s, "the prompt after the mapper")


class OtherPads(GuestTestCase):
    """Pads that are not the GP2X's: 15 controls in another order, the
    d-pad as a hat or as axes, no stick click, or keyboard keys. The mapper
    runs first, with the pad pressed as it asks, and starts Vorna, which
    must then pass the checks above pixel-equal to the X11 run."""

    def remove_maps_after(self):
        self.addCleanup(self.guest.run, "rm -f %s/controls %s/controls-report.txt" % (guest.CARD, guest.CARD))

    def map_then_check(self, layout):
        self.guest.pad_layout(layout)
        self.addCleanup(self.guest.pad_layout, "gp2x")
        self.remove_maps_after()
        history = ["echo %s" % w for w in ("first", "second", "third", "fourth")]
        device = self.start(history, host=False, launcher="vorna-mapper.gpe")
        # A diagonal the pad lacks: the last control again skips it.
        answer_mapper(device, lambda i: NAMES[i - 1 if i in DIAGONALS else i])
        _, written = self.guest.run("cat %s/controls" % guest.CARD)
        self.assertEqual(len([line for line in written.split("\n") if line and line[0] != "#"]), 15, written)
        _, report = self.guest.run("cat %s/controls-report.txt" % guest.CARD)
        # The host's card gets the same files, its map the virtual pad's own order.
        for name, text in (("controls", "".join("%d = button %d\n" % (i, i) for i in range(19))),
                           ("controls-report.txt", report)):
            with open(os.path.join(self.host_card, name), "w") as f:
                f.write(text)
            self.addCleanup(os.remove, os.path.join(self.host_card, name))
        sides = (device, UnderXvfb(self, history))
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        for side in sides:
            side.pad(*LS)
        s = self.same_screen(sides, lambda s: s.text().endswith("\n" + PROMPT.rstrip()), "ls and the next prompt")
        self.assertLessEqual({"controls", "controls-report.txt", "vorna-mapper", "vorna-mapper.gpe"}, set(listing(s)), s)
        for side in sides:
            side.pad("down up")
            side.wait_for_still(lambda s: s.text().endswith(PROMPT + "echo first"), "the oldest entry")
            side.pad("up up")
        self.same_screen(sides, lambda s: s.text().endswith(PROMPT + "echo first"), "the oldest entry")
        return report

    def test_a_hat_pad(self):
        report = self.map_then_check("hat")
        self.assertIn("joystick 0: Vorna test pad (hat)\nbuttons: 11\nhats: 1\naxes: 2\n", report)
        self.assertIn("\n0 = hat 0 up  # Up\n", report)

    def test_an_axes_pad(self):
        report = self.map_then_check("axes")
        self.assertIn("joystick 0: Vorna test pad (axes)\nbuttons: 11\nhats: 0\naxes: 2\n", report)
        self.assertIn("\n0 = axis 1 -  # Up\n", report)

    def test_a_key_pad(self):
        report = self.map_then_check("keys")
        self.assertIn("joysticks: 0\n", report)
        self.assertIn("\n8 = key return  # Start: quit to the menu\n", report)

    def test_a_bad_map_is_named_and_vorna_runs(self):
        self.remove_maps_after()
        self.guest.run("printf '0 = button 0\\n4 = hat 0 north\\n' >%s/controls" % guest.CARD)
        sides = self.start()
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        _, out = self.guest.run("cat /tmp/vorna.out")
        self.assertEqual(out, "vorna: %s/controls:2: a hat's direction is up, down, left or right, not \"north\";"
                              " using the default controls\n" % guest.CARD)


    def test_no_library_in_the_guest(self):
        # The static card and the static bash: nothing a loader could load.
        _, out = self.guest.run("find / -xdev -name '*.so*' -o -name 'ld-*'")
        self.assertEqual(out.split(), [])


class FullScreen:
    """Through the card's launcher (VORNA_SCALE=auto) the picture fills a
    640x480 panel, every pixel a 2x2 block equal to the X11 run's picture."""
    panel, scale = "640x480", 2

    def test_full_screen_at_scale_2(self):
        self.assertEqual(self.guest.run("cat /sys/class/graphics/fb0/virtual_size")[1].strip(), "640,480")
        self.assertEqual(self.guest.run("cat /sys/class/graphics/fb0/bits_per_pixel")[1].strip(), str(self.bpp))
        self.compose_ls(self.start())


class LargerPanel(FullScreen, GuestTestCase):
    """Today's 640x480 panel at 16 bits, and the scrollback on the pad:
    Select with the stick's diagonals."""

    def test_scroll_back_on_the_pad(self):
        sides = self.start(["seq 40"])
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        for side in sides:
            side.pad("press up", "press click")
        # The command, 40 lines and the prompt: 19 rows above the screen.
        self.same_screen(sides, lambda s: s.row(21) == "40", "seq 40")
        steps = (("press up_right", "[1/19]", "18"),  # a row back
                 ("press up_left", "[19/19]", PROMPT + "seq 40"),  # a page back, as far as is kept
                 ("press down_right", "[18/19]", "1"),  # a row forward
                 ("press down_left", None, "19"))  # a page forward: the live screen
        for press, mark, top in steps:
            want = top + " " * (53 - len(top) - len(mark)) + mark if mark else top
            for side in sides:
                side.pad("down select", press, "up select")
            s = self.same_screen(sides, lambda s: s.row(0) == want, "the view at %s" % mark)
            self.assertEqual(s.row(23)[:1], "0", s)  # the selector line stays
        # Back once more, then a button that sends a byte: the live screen.
        for side in sides:
            side.pad("down select", "press up_left", "up select")
            side.wait_for_still(lambda s: s.row(0).endswith("[19/19]"), "the view back")
            side.pad("press y")
        self.same_screen(sides, lambda s: s.row(0) == "19" and s.cursor() == [(22, len(PROMPT) + 1)],
                         "the live screen with the space")


class LargerPanel32(FullScreen, GuestTestCase):
    """The same panel at 32 bits per pixel: Vorna draws in the framebuffer's
    own depth."""
    bpp = 32


class TurnedPanel(GuestTestCase):
    """A 480x640 panel mounted sideways: VORNA_ROTATE=90 turns the picture
    upright, each pixel a 2x2 block."""
    panel, scale, turn, env = "480x640", 2, 1, "VORNA_ROTATE=90"

    def test_turned_upright(self):
        self.compose_ls(self.start())


class Armhf(DeviceCases, GuestTestCase):
    arch = "armhf"


class Armel(DeviceCases, GuestTestCase):
    """The armel archive with an armel userland on the same ARMv7 kernel:
    no Debian 12 kernel boots an emulated ARMv5 board."""
    arch = "armel"


class Fb32(GuestTestCase):
    """A framebuffer that starts at 32 bits per pixel. SDL's fbcon driver
    then sets 320x240x16 with its own timing, a doublescan mode the kernel's
    CLCD driver refuses; an /etc/fb.modes entry gives it timings that work."""
    bpp = 32

    def test_the_mode_needs_an_fb_modes_entry(self):
        self.assertEqual(self.guest.run("cat /sys/class/graphics/fb0/bits_per_pixel")[1].strip(), "32")
        device = self.start(host=False)
        menu = self.menu_log()
        self.assertEqual(menu, {"pid": str(device.pid), "cwd": "/usr/gp2x", "args": "0"})
        _, out = self.guest.run("cat /tmp/vorna.out")
        self.assertIn("Unable to set 320x240 video: Couldn't set console screen info", out)

        self.guest.run("printf '%%s' '%s' >/etc/fb.modes" % FB_MODES)
        self.addCleanup(self.guest.run, "rm /etc/fb.modes")
        sides = self.start()
        self.same_screen(sides, lambda s: PROMPT in s, "the prompt")
        self.assertEqual(self.guest.run("cat /sys/class/graphics/fb0/bits_per_pixel")[1].strip(), "16")


if __name__ == "__main__":
    unittest.main()
