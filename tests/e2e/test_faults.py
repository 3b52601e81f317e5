"""Faults the whole program must survive: hostile output, a flood, a shell that
has gone or stopped reading, signals, and failed system calls provoked in the
unmodified binary by the preloaded library tests/faults/faultinject.c.
Needs VORNA_BUILD_DIR, VORNA_E2E_MENU_DIR, VORNA_VPAD_LIB and
VORNA_FAULTINJECT (CTest sets them). Figures are printed on standard error."""

import fcntl
import glob
import os
import pty
import re
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402

FAULTINJECT = os.environ.get("VORNA_FAULTINJECT", "")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "faults", "fixtures")
GREETING = "Vorna end-to-end\n" + "w" * 53 + "\ntail\nsize 23 53\n$"
# The selector line as start-up draws it.
SELECTOR = "0 11 ***** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A"
# The unmodified program's menu; not on this machine, so its exec fails.
REAL_MENU = "/usr/gp2x/gp2xmenu"


def figure(text):
    print("\n  figure: " + text, file=sys.stderr)


def cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")[:-1]
    except OSError:  # gone, or ending (ESRCH)
        return []


def pty_capacity():
    """Bytes a pseudo-terminal in non-canonical mode takes in before writes
    to its master would wait, with nothing reading the slave."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp("sh", ["sh", "-c", "stty -icanon -echo; exec sleep 100"])
    try:
        vt.wait_until(lambda: not termios.tcgetattr(fd)[3] & termios.ICANON, what="stty in the probe")
        os.set_blocking(fd, False)
        total, idle = 0, 0
        while idle < 3:
            try:
                total += os.write(fd, b"\033[A" * 100)
                idle = 0
            except BlockingIOError:
                idle += 1
                time.sleep(0.05)  # the line discipline takes from its buffers later
        return total
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)


class FaultTest(vt.XvfbTestCase):
    home_prefix = "vorna-faults-"

    def vorna(self, fixture, program="vorna-e2e-menu", faults=None, pad=False, dummy=False, env=None):
        """A run in HOME = a copy of a fixture (ours, else the spine's), with
        the fault library (VORNA_FAULT=faults; its logs in HOME) and the
        virtual pad preloaded when asked for.
        dummy: SDL's dummy video driver instead of the X window."""
        into = tempfile.mkdtemp(dir=self.homes.name)
        ours = os.path.join(FIXTURES, fixture)
        home = shutil.copytree(ours, os.path.join(into, fixture)) if os.path.isdir(ours) \
            else vt.fixture_home(fixture, into)
        env = dict(env or {})
        preload = []
        if faults is not None:  # "": the library, recording, without faults
            preload.append(FAULTINJECT)
            env.update(VORNA_FAULT=faults, VORNA_FAULT_LOG=os.path.join(home, "fault.log"),
                       VORNA_SELECT_LOG=os.path.join(home, "select.log"),
                       VORNA_VIDEO_LOG=os.path.join(home, "video.log"))
        if pad:
            pad = vpad.Pad()
            self.addCleanup(pad.close)
            preload.append(pad.library)
            env.update(pad.env())
        if dummy:
            env["SDL_VIDEODRIVER"] = "dummy"
        v = vt.Vorna(None if dummy else self.xvfb, program, home=home, env=env, preload=preload).start()
        self.addCleanup(v.close)
        v.pad = pad or None
        return v

    def shown(self, v, text):
        vt.wait_until(v.window_ready, what="the 320x240 window")
        return v.wait_for_text(text)

    def fault_log(self, v):
        try:
            with open(os.path.join(v.home, "fault.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def press_to_exit(self, v, button=vpad.START):
        """Presses a button and returns the seconds until the process ends."""
        t0 = time.monotonic()
        v.pad.press(button, hold=0)
        self.assertEqual(v.wait_exit(), 0, v.stderr())
        return time.monotonic() - t0


@unittest.skipUnless(FAULTINJECT and vt.MENU_DIR, "VORNA_FAULTINJECT or VORNA_E2E_MENU_DIR not set")
class StartupFailures(FaultTest):
    # (faults, what the library logs, standard error): failures that end
    # the program with status 1.
    FAILURES = [
        ("lock:1", "lock -1", "Unable to lock_surface\n"),
        ("forkpty:1:EAGAIN", "forkpty EAGAIN", "Unable to forkpty: Resource temporarily unavailable\n"),
        ("forkpty:1:ENOENT", "forkpty ENOENT", "Unable to forkpty: No such file or directory\n"),
    ]
    # (program, more faults, how the exit ends): the menu replaces the
    # process, or its exec fails and the status passed to exit shows.
    ENDINGS = [
        ("vorna-e2e-menu", "", "menu"),
        ("vorna-e2e-menu", ",execl:1:EACCES", 1),
        ("vorna-e2e-nomenu", "", 1),
    ] + ([("vorna", "", 1)] if not os.path.exists(REAL_MENU) else [])

    def test_report_status_and_menu(self):
        for faults, logged, message in self.FAILURES:
            for program, more, ending in self.ENDINGS:
                with self.subTest(faults=faults + more, program=program):
                    v = self.vorna("greeting", program, faults + more)
                    status = v.wait_exit()
                    self.assertEqual(v.stderr(), message)
                    self.assertIn(logged, self.fault_log(v))
                    if ending == "menu":
                        self.assertEqual(status, 0)
                        self.assert_menu_started(v)
                    else:
                        self.assertEqual(status, ending)
                        self.assertFalse(os.path.exists(os.path.join(v.home, "menu.log")))


@unittest.skipUnless(FAULTINJECT, "VORNA_FAULTINJECT not set")
class LoopFailures(FaultTest):
    def test_failed_select_is_reported_and_paused(self):
        # An interrupted select is no failure: no report, no pause.
        for err, report in (("EINTR", ""), ("ENOMEM", "select(): Cannot allocate memory\n")):
            with self.subTest(errno=err):
                t0 = time.monotonic()
                v = self.vorna("greeting", "vorna", "select:2:" + err)
                s = self.shown(v, "$ ")
                took = time.monotonic() - t0
                figure("two failed selects (%s): prompt after %.2f s" % (err, took))
                if report:
                    self.assertGreaterEqual(took, 1.8, "two one-second pauses")
                self.assertEqual(s.text(), GREETING, s)
                self.assertEqual(v.stderr(), report * 2)
                self.assertEqual(self.fault_log(v), ["select " + err] * 2)
                v.key("Return")
                v.wait_for_still(lambda s: s.cursor() == [(5, 2)], what="the loop going on")

    def test_failed_reads_are_ignored_and_lose_nothing(self):
        for err in ("EINTR", "EAGAIN"):
            with self.subTest(errno=err):
                v = self.vorna("greeting", "vorna", "read:20:" + err)
                s = self.shown(v, "$ ")
                self.assertEqual(s.text(), GREETING, s)
                self.assertEqual(v.stderr(), "")
                self.assertEqual(self.fault_log(v), ["read " + err] * 20)

    def test_failed_and_partial_writes_keep_the_bytes_for_later(self):
        # A write the kernel takes only one byte of must keep the rest, in order.
        for faults, logged in (("write:20:EAGAIN", "write EAGAIN"), ("write:20:EIO", "write EIO"),
                               ("short:4", "short 1")):
            with self.subTest(faults=faults):
                v = self.vorna("keys", "vorna", faults)
                self.shown(v, "ready")
                v.key("space", "Tab", "BackSpace", "Escape", "Delete", "Up", "Down", "Return")
                s = v.wait_for_text("done")
                self.assertEqual(s.row(1), " 20 09 08 1b 7f 1b 5b 41 1b 5b 42 0a", s)
                self.assertEqual(v.stderr(), "")
                count = int(faults.split(":")[1])
                self.assertEqual(self.fault_log(v), [logged] * count)

    def test_failed_exec_of_the_shell_shows_the_message(self):
        # The parent's own first execl is the menu's: it fails too, so the
        # quit ends with the status passed to exit.
        v = self.vorna("greeting", "vorna-e2e-menu", "execl:1:EACCES")
        s = self.shown(v, "denied")
        self.assertEqual(s.text(), "Unable to execl\n: Permission denied", s)
        time.sleep(0.5)
        self.assertTrue(v.running())
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)
        self.assertEqual(self.fault_log(v), ["execl EACCES"] * 2)
        self.assertFalse(os.path.exists(os.path.join(v.home, "menu.log")))


@unittest.skipUnless(FAULTINJECT, "VORNA_FAULTINJECT not set")
class Tick(FaultTest):
    def test_the_longest_wait_is_one_tick(self):
        # Buttons and keys are handled once a tick; the wait after a tick is
        # the whole tick, and no wait is longer, whatever the load.
        v = self.vorna("greeting", "vorna-e2e-nomenu", faults="")
        self.shown(v, "$ ")
        v.key("Return")
        v.wait_for_still(lambda s: s.cursor() == [(5, 2)], what="the second prompt")
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)
        with open(os.path.join(v.home, "select.log")) as f:
            self.assertEqual(int(f.read().split()[-1]), 75000)


@unittest.skipUnless(FAULTINJECT, "VORNA_FAULTINJECT not set")
class VideoMode(FaultTest):
    def test_asks_for_the_framebuffer_surface(self):
        # On fbcon only SDL_HWSURFACE gives the framebuffer itself, which the
        # write-out writes and never reads; the dummy and X11 drivers give a
        # software surface either way, so only the request shows it.
        v = self.vorna("greeting", "vorna-e2e-nomenu", faults="")
        self.shown(v, "$ ")
        with open(os.path.join(v.home, "video.log")) as f:
            self.assertEqual(f.read().splitlines(), ["320x240x16 0x%08x" % 0x1])


class NoJoystick(FaultTest):
    @unittest.skipIf(glob.glob("/dev/input/*") or glob.glob("/dev/js*"), "this machine has input devices")
    def test_starts_and_takes_keys(self):
        v = self.vorna("greeting", "vorna-e2e-nomenu")
        s = self.shown(v, "$ ")
        self.assertEqual(s.text(), GREETING, s)
        time.sleep(0.3)  # a few ticks that poll the missing joystick's buttons
        v.key("Return")
        v.wait_for_still(lambda s: s.cursor() == [(5, 2)], what="the second prompt")
        self.assertEqual(v.stderr(), "")
        v.close_window()
        self.assertEqual(v.wait_exit(), 0)


@unittest.skipUnless(vt.MENU_DIR, "VORNA_E2E_MENU_DIR not set")
class HostileShells(FaultTest):
    def test_random_bytes_then_quit_from_the_pad(self):
        # The X window pays about 50 us a cell, so the 50 MB go to the dummy
        # driver; a smaller dose in the window checks the selector line.
        for size, dummy in (("32K", False), ("50M", True)):
            with self.subTest(size=size, driver="dummy" if dummy else "x11"):
                t0 = time.monotonic()
                v = self.vorna("random", pad=True, dummy=dummy, env={"VORNA_TEST_BYTES": size})
                if not dummy:
                    # The line alone comes to rest while the bytes are drawn above it.
                    vt.wait_until(v.window_ready, what="the 320x240 window")

                    def selector_line():
                        s = v.screen()
                        return s.row(23), s.image.words[230 * vt.WIDTH:]
                    selector = vt.settle(selector_line, lambda line: line[0] == SELECTOR, what="the selector line")[1]
                done = os.path.join(v.home, "random.done")
                vt.wait_until(lambda: os.path.exists(done) or not v.running(), 600, 0.1, "the random bytes")
                took = time.monotonic() - t0
                self.assertTrue(v.running(), v.stderr())
                cpu = v.cpu_seconds()
                figure("%s random bytes (%s): shell done after %.1f s, %.1f s CPU"
                       % (size, "dummy" if dummy else "x11", took, cpu))
                if not dummy:
                    # The pty still holds up to 20 KB when the shell is done.
                    after = v.wait_for_still(what="the screen once the bytes are drawn", progress=True)
                    self.assertTrue(after.image.words[230 * vt.WIDTH:] == selector, "selector line changed:\n%s" % after)
                v.pad.press(vpad.CLICK, hold=0)  # return: the shell's read ends
                vt.wait_until(lambda: os.path.exists(os.path.join(v.home, "answered")), what="the answer")
                v.pad.press(vpad.START, hold=0)
                self.assertEqual(v.wait_exit(), 0, v.stderr())
                self.assert_menu_started(v)

    def test_quit_from_the_pad_during_a_flood(self):
        for dummy in (False, True):
            driver = "dummy" if dummy else "x11"
            with self.subTest(driver=driver):
                v = self.vorna("flood", "vorna-e2e-nomenu", pad=True, dummy=dummy)
                if not dummy:
                    self.shown(v, "y")
                time.sleep(1.0)
                took = self.press_to_exit(v)
                figure("press to exit during a flood (%s): %.3f s" % (driver, took))

    def test_ctrl_c_from_the_pad_ends_a_flood(self):
        # The master is readable all the time `yes` runs: the ^C must be
        # written in the iterations that read.
        v = self.vorna("flood", "vorna-e2e-nomenu", pad=True)
        self.shown(v, "y")
        presses, _ = vpad.compose(3, vpad.START_PAGE)  # Vol+ to page 0, then R R R L L
        v.pad.send(*vpad.lines(presses, watch=True))
        v.pad.sync()
        t0 = time.monotonic()
        s = v.wait_for_still(lambda s: s.row(22) == "$", what="the prompt after ^C")
        figure("^C composed during a flood: prompt on a still screen after %.2f s" % (time.monotonic() - t0))
        self.assertEqual(s.cursor(), [(22, 2)], s)
        self.assertEqual({s.row(r) for r in range(22)} - {"y", "^C", "y^C"}, set(), s)

    def test_keys_during_a_flood_arrive_whole_and_in_order(self):
        presses = [vpad.UP, vpad.B, vpad.X, vpad.Y, vpad.CLICK, vpad.DOWN] * 5
        sent = b"\033[A\b\t \n\033[B" * 5  # the terminal makes the return a newline
        v = self.vorna("floodkeys", "vorna-e2e-nomenu", pad=True, env={"VORNA_TEST_BYTES": str(len(sent))})
        self.shown(v, "y")
        for button in presses:
            v.pad.press(button, hold=0)
        v.pad.sync()
        received = os.path.join(v.home, "input.bin")
        vt.wait_until(lambda: os.path.exists(received), what="the shell to read %d bytes" % len(sent))
        with open(received, "rb") as f:
            self.assertEqual(f.read(), sent)

    def test_signals_take_the_exit_path(self):
        for fixture, text in (("flood", "y"), ("greeting", "$ ")):
            for quit in ("terminate", "close_window"):
                with self.subTest(fixture=fixture, quit=quit):
                    v = self.vorna(fixture)
                    self.shown(v, text)
                    t0 = time.monotonic()
                    getattr(v, quit)()
                    self.assertEqual(v.wait_exit(), 0)
                    self.assert_menu_started(v)
                    figure("%s during %s: over (menu run) after %.3f s; stderr %r"
                           % (quit, fixture, time.monotonic() - t0, v.stderr()))

    def test_shell_gone_screen_kept_idle_and_quits_from_the_pad(self):
        v = self.vorna("exit", pad=True)
        before = self.shown(v, "shell done")
        vt.wait_until(lambda: not vt.children(v.pid), what="the shell to end")
        for _ in range(5):  # bytes entered now stay queued, and cost nothing
            v.pad.press(vpad.B, hold=0)
        cpu = v.cpu_over(2.0)
        figure("CPU in the 2 s after the shell exited: %.3f s" % cpu)
        self.assertLess(cpu, 0.2)
        self.assert_same_pixels(v.wait_for_still(), before, "the screen changed after the shell exited")
        v.pad.press(vpad.START, hold=0)
        self.assertEqual(v.wait_exit(), 0)
        self.assert_menu_started(v)

    def test_input_nobody_reads_never_blocks_the_loop(self):
        # More than the pty holds, and enough left over for a write that
        # does not fit in the room one read of 4 KB makes.
        capacity = pty_capacity()
        presses = (capacity + 8192) // 3
        figure("the pty holds %d bytes of unread input; entering %d" % (capacity, 3 * presses))
        v = self.vorna("stalled", "vorna-e2e-nomenu", pad=True)
        self.shown(v, "count")
        first = sleeper(v)
        fifo = os.open(v.pad.path, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, fifo)
        t0, left = time.monotonic(), presses
        while left:
            # 100 events at most at once: SDL's queue holds 128.
            batch = min(left, 50)
            v.pad.send(*["down %d" % vpad.UP, "up %d" % vpad.UP] * batch)
            left -= batch
            vt.wait_until(lambda: not fifo_unread(fifo), what="the pad to take its lines", interval=0.005)
            time.sleep(0.02)
        figure("%d presses of up in %.1f s" % (presses, time.monotonic() - t0))
        self.assertGreaterEqual(unread_input(first), 4000, "the terminal's input buffer is full")
        self.assert_counting(v)
        os.kill(first, signal.SIGTERM)
        second = sleeper(v, first)
        self.assert_counting(v)
        os.kill(second, signal.SIGTERM)
        received = os.path.join(v.home, "input.bin")
        vt.wait_until(lambda: os.path.exists(received), what=received)
        with open(received, "rb") as f:
            data = f.read()
        entered = b"\033[A" * presses
        self.assertEqual(len(data), len(entered) - 4096)
        self.assertEqual(data, entered[4096:])
        took = self.press_to_exit(v)
        figure("press to exit after the stall: %.3f s" % took)

    def assert_counting(self, v):
        """The background job's counter still moves on the screen: a screen
        that must not be still, so looks, not a still screen; a look taken
        half drawn can only show a smaller count."""
        first = counter(v.screen())
        v.wait_for_screen(lambda s: counter(s) > first + 2, what="the counter going on")


def sleeper(v, old=None):
    """The shell's `sleep 1000` (a new one when old is given)."""
    return vt.wait_until(lambda: [p for p in vt.descendants(v.pid)
                                  if cmdline(p) == [b"sleep", b"1000"] and p != old], what="sleep 1000")[0]


def fifo_unread(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def unread_input(pid):
    """Bytes waiting in the input queue of the terminal that pid reads."""
    fd = os.open(os.readlink("/proc/%d/fd/0" % pid), os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return fifo_unread(fd)
    finally:
        os.close(fd)


def counter(screen):
    return max((int(n) for n in re.findall(r"count (\d+)", "\n".join(screen.rows))), default=-1)


if __name__ == "__main__":
    unittest.main()
