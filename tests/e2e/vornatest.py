"""End-to-end harness: the real vorna binary in a real X11 window under Xvfb.

Typical use:

    with vornatest.Xvfb() as x, vornatest.Vorna(x, home=vornatest.fixture_home("greeting")) as v:
        screen = v.wait_for_text("$ ")      # a Screen: rows of text, cells, cursor()
        v.key("Return")
        v.terminate()                       # or v.close_window(); both are SDL_QUIT
        assert v.wait_exit() == 0

Xvfb: start/stop (or `with`), .display, env().
Vorna(xvfb, program, home, env, cwd, preload, stdout): start/close (or `with`),
  window(), xwd(), screenshot() -> Image, shown() -> Image (as the X screen shows it), screen() -> Screen,
  wait_for_screen(pred), wait_for_still(pred, quiet, progress), wait_for_text(text), wait_for_output(),
  focus(), key(*names), terminate(), close_window(), wait_exit(), running(), window_ready(),
  stdout(), stderr(), cpu_seconds(), cpu_over(seconds).
Screen: rows, cells[r][c] (ch, ink, paper, cursor), row(r), text(), find(text),
  cursor(), `text in screen`, `==` (same pixels), str() for failure messages; .image.
Image: pixel(x, y), raw(), save_png(path, scale). write_png(path, w, h, rows),
read_xwd(bytes) -> Image, read_ppm(bytes) -> Image (QEMU's screendump),
decode(xwd or Image) -> Screen. binary(name),
sdl_flavour(), fixture_home(name), wait_until(), settle(look) (until still; with progress, as long as it changes),
read_log(path) (a fixture's key=value log), children(pid), descendants(pid),
kill_all(pids), end(proc), wrapper(program, setup, into), CLEAN_SIGNALS.
TestCase: a unittest base class that fails a test which leaves a process
  running (the test process is a child subreaper, so orphans come back to it);
  assert_same_pixels(a, b, msg) says how many pixels differ and where
  (pixel_difference(image, image)).
XvfbTestCase: a TestCase whose tests share one Xvfb (cls.xvfb) and
  a temporary folder for their HOMEs (cls.homes, named after home_prefix);
  assert_menu_started(v) checks the menu fixture's log (MENU_DIR).

Screenshots come from `xwd`, read exactly (depth 16), and are decoded into
cells by the build's `vorna-screen`, which uses the same decoder as the unit
tests. Built files are looked up in the build folder named by
VORNA_BUILD_DIR. Stdlib only.
"""

import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

WIDTH, HEIGHT = 320, 240
ROWS, COLS = 24, 53  # 23 text rows and the selector line
# Generous: every wait returns as soon as its condition holds. A run of the
# program under memcheck is many times slower; VORNA_E2E_SLOWDOWN scales it.
TIMEOUT = 15.0 * float(os.environ.get("VORNA_E2E_SLOWDOWN", "1"))

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")
# Where the menu fixture runs in the builds that exec it (CTest sets it).
MENU_DIR = os.environ.get("VORNA_E2E_MENU_DIR", "")

# SigIgn and SigBlk of /proc/PID/status for a program started as Popen
# starts one: no signal ignored, none blocked. The menu fixture logs them.
CLEAN_SIGNALS = {"sigign": "0" * 16, "sigblk": "0" * 16}

# Passed on to vorna from the caller's environment; everything else is set
# explicitly so that runs do not depend on who starts them.
PASSED_ON = ("PATH", "LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


class HarnessError(Exception):
    pass


def build_dir():
    d = os.environ.get("VORNA_BUILD_DIR")
    if not d:
        raise HarnessError("set VORNA_BUILD_DIR to the CMake build folder")
    return os.path.abspath(d)


def binary(name):
    """Path of a file built by CMake: the program, a variant or tools-side
    program of tests/e2e, or a library such as libexitprobe.so."""
    for sub in ("", os.path.join("tests", "e2e")):
        path = os.path.join(build_dir(), sub, name)
        if os.path.exists(path):
            return path
    raise HarnessError("no built program %r under %s" % (name, build_dir()))


def sdl_flavour(program="vorna"):
    """"compat" if the program loads SDL 1.2 from sdl12-compat, else "classic"
    (also for a wrapper script, as the valgrind run uses, which ldd refuses)."""
    p = run(["ldd", binary(program)], check=False)
    return "compat" if b"sdl12-compat" in p.stdout else "classic"


def fixture_home(name, into=None):
    """A private copy of tests/e2e/fixtures/NAME, to serve as HOME."""
    into = into or tempfile.mkdtemp(prefix="vorna-home-")
    dest = os.path.join(into, name)
    shutil.copytree(os.path.join(FIXTURES, name), dest)
    return dest


def wrapper(program, setup, into):
    """A Python script in the folder `into` that runs the statements `setup`
    (os and signal imported) and then becomes the program, keeping its
    process id: Vorna(xvfb, wrapper(...)) starts it in a state Popen cannot
    give, such as closed standard streams or ignored signals. Python's own
    ignored SIGPIPE and SIGXFSZ are put back first."""
    real = program if os.sep in program else binary(program)
    fd, path = tempfile.mkstemp(prefix="vorna-wrapper-", suffix=".py", dir=into)
    with os.fdopen(fd, "w") as f:
        f.write("#!%s\nimport os, signal\n" % sys.executable)
        f.write("signal.signal(signal.SIGPIPE, signal.SIG_DFL)\nsignal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n")
        f.write(setup + "\nos.execv(%r, [%r])\n" % (real, real))
    os.chmod(path, 0o755)
    return path


def wait_until(predicate, timeout=TIMEOUT, interval=0.05, what="condition"):
    """Polls predicate until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise HarnessError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Unsettled(HarnessError):
    """settle() timed out; .last is the last look."""

    def __init__(self, message, last):
        super().__init__(message)
        self.last = last


def settle(look, ready=None, quiet=0.0, interval=0.1, timeout=TIMEOUT, what="the screen to settle",
           progress=False):
    """Calls look() every `interval` s until two looks in a row are equal,
    ready(look) holds and nothing has changed for `quiet` s; returns that
    look. A single look can catch a window half drawn: the text there, the
    cursor mark not yet. On time-out raises Unsettled. With progress, the
    time-out counts from the last change: output that a loaded machine
    draws slowly, but draws, is waited for however long it takes."""
    start = time.monotonic()
    last, since = look(), start
    while True:
        time.sleep(interval)
        now = look()
        if now != last:
            since = time.monotonic()
        elif (ready is None or ready(now)) and time.monotonic() - since >= quiet:
            return now
        last = now
        if time.monotonic() > (since if progress else start) + timeout:
            raise Unsettled("timed out after %.1f s%s waiting for %s"
                            % (timeout, " without a change" if progress else "", what), last)


def read_log(path, timeout=TIMEOUT):
    """key=value lines of a log written by a fixture, once it exists."""
    wait_until(lambda: os.path.exists(path), timeout, what=path)
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def children(pid):
    """Process ids of pid's children ([] once it has gone: a process that is
    ending can fail the read with ESRCH instead of ENOENT)."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def descendants(pid):
    """Process ids of pid's children, their children, and so on."""
    found, todo = [], children(pid)
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children(p))
    return found


def kill_all(pids):
    """SIGKILL to each of pids that is still there."""
    for p in pids:
        try:
            os.kill(p, signal.SIGKILL)
        except OSError:
            pass


def _live_children():
    """{pid: command line} of this process's children that have not ended.
    Those that have are reaped: orphans that came back here and ended would
    stay zombies, which a check of what is left would count."""
    found = {}
    for name in _listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                state, ppid = f.read().rsplit(")", 1)[1].split()[:2]
            if int(ppid) != os.getpid():
                continue
            if state == "Z":
                os.waitpid(int(name), os.WNOHANG)
                continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                found[int(name)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except (OSError, ValueError):
            pass
    return found


def _listdir(path):
    try:
        return os.listdir(path)
    except OSError:
        return []


# The test process is a child subreaper: a process that a test started and
# that outlived its parent comes back to it as a child instead of to init,
# so TestCase can see what each test left behind.
PR_SET_CHILD_SUBREAPER = 36
try:
    import ctypes
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
except (OSError, AttributeError):
    pass


def pixel_difference(a, b):
    """None when Images a and b hold the same pixels; else how many differ
    and the first cells (row, column) holding them. Quick: assertEqual's
    diff of two 76,800-item lists takes minutes."""
    if a.words == b.words:
        return None
    count = abs(len(a.words) - len(b.words))
    cells = []
    for i, (x, y) in enumerate(zip(a.words, b.words)):
        if x != y:
            count += 1
            cell = (i // a.width // 10, i % a.width // 6)
            if len(cells) < 8 and cell not in cells:
                cells.append(cell)
    return "%d of %d pixels differ, the first in the cells (row, column) %s" % (
        count, len(a.words), " ".join("(%d, %d)" % c for c in cells))


class TestCase(unittest.TestCase):
    """A test that fails when it leaves a process running after it ends
    (its cleanups included); what it left is killed, so the next test starts
    clean. Subclasses that define setUp call this one."""

    def setUp(self):
        self.addCleanup(self._assert_nothing_left, set(_live_children()))

    def assert_same_pixels(self, a, b, msg=""):
        """Screens a and b are the same pixels; if not, the failure says how
        many differ and where, then msg."""
        difference = pixel_difference(a.image, b.image)
        if difference:
            self.fail(difference + ("\n" + msg if msg else ""))

    def _assert_nothing_left(self, before):
        def left():
            return {p: c for p, c in _live_children().items() if p not in before}
        # Ending trees (a shell after its terminal went) are given a moment.
        try:
            wait_until(lambda: not left(), timeout=5.0, what="the test's processes to end")
        except HarnessError:
            stray = left()
            kill_all([d for p in stray for d in descendants(p)] + list(stray))
            for p in stray:
                try:
                    os.waitpid(p, 0)
                except OSError:
                    pass
            self.fail("the test left %d process(es) running: %s"
                      % (len(stray), "; ".join("%d %s" % kv for kv in sorted(stray.items()))))



def run(args, env=None, timeout=TIMEOUT, check=True):
    p = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
    if check and p.returncode != 0:
        raise HarnessError("%s failed (%d): %s" % (" ".join(args), p.returncode, p.stderr.decode(errors="replace")))
    return p


def end(proc, grace=5.0):
    """Ends a Popen: SIGTERM, SIGKILL if it is still there after grace s; reaped."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Xvfb:
    """A private X server at depth 16 on a free display number."""

    def __init__(self, width=WIDTH, height=HEIGHT, timeout=TIMEOUT):
        self.width, self.height, self.timeout = width, height, timeout
        self.proc = None
        self.display = None

    def start(self):
        # -displayfd: the server picks a free display number and reports it
        # once it accepts connections. -noreset: SDL opens the display twice.
        self.log = tempfile.NamedTemporaryFile(prefix="vorna-xvfb-", suffix=".log")
        rd, wr = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(wr), "-screen", "0", "%dx%dx16" % (self.width, self.height),
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(wr,), stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
            os.close(wr)
            wr = -1
            number = b""
            deadline = time.monotonic() + self.timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([rd], [], [], left)[0]:
                    raise HarnessError("Xvfb did not start: " + self._log_text())
                chunk = os.read(rd, 16)
                if not chunk:
                    raise HarnessError("Xvfb exited: " + self._log_text())
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(rd)
            if wr >= 0:
                os.close(wr)
        self.display = ":" + number.decode().strip()
        return self

    def _log_text(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def env(self):
        """The environment for an X client of this server."""
        return dict(os.environ, DISPLAY=self.display)

    def stop(self):
        if self.proc:
            end(self.proc)
        self.proc = None
        self.log.close()

    __enter__ = start

    def __exit__(self, *exc):
        self.stop()


class XvfbTestCase(TestCase):
    home_prefix = "vorna-e2e-"

    @classmethod
    def setUpClass(cls):
        cls.homes = tempfile.TemporaryDirectory(prefix=cls.home_prefix)
        cls.xvfb = Xvfb().start()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        cls.homes.cleanup()

    def assert_menu_started(self, v, pty="closed"):
        """The menu fixture ran as the exec of the same process, in MENU_DIR,
        after the window had gone, with the pty as given and no signal
        ignored or blocked."""
        menu = read_log(os.path.join(v.home, "menu.log"))
        self.assertEqual(menu, {"pid": str(v.pid), "cwd": MENU_DIR, "args": "0", "window": "gone", "pty": pty,
                                **CLEAN_SIGNALS})


class Image:
    """A 16-bit screenshot: pixel(x, y) is the RGB565 value."""

    def __init__(self, width, height, words, xwd=None):
        self.width, self.height, self.words, self.xwd = width, height, words, xwd

    def pixel(self, x, y):
        return self.words[y * self.width + x]

    def raw(self):
        """320x240 little-endian RGB565 words, pitch 640: the dump vorna-screen reads."""
        return struct.pack("<%dH" % len(self.words), *self.words)

    def save_png(self, path, scale=1):
        """Writes an 8-bit RGB PNG (for people; exact checks use the words),
        each pixel drawn scale x scale."""
        rows = []
        for y in range(self.height):
            line = bytearray()
            for v in self.words[y * self.width:(y + 1) * self.width]:
                r, g, b = v >> 11, (v >> 5) & 63, v & 31
                line += bytes(((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))) * scale
            rows += [line] * scale
        write_png(path, self.width * scale, self.height * scale, rows)


def write_png(path, width, height, rows):
    """Writes an 8-bit RGB PNG; rows holds `height` byte strings of 3 * width
    bytes (red, green, blue)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(b"\0" + bytes(r) for r in rows), 9))  # filter type None
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rgb565_words(rgb):
    """The RGB565 words of 8-bit RGB triples that hold each 565 value shifted
    up (save_png's and QEMU's screendump's way): shifted back, exactly."""
    return [(r >> 3) << 11 | (g >> 2) << 5 | b >> 3 for r, g, b in zip(rgb[0::3], rgb[1::3], rgb[2::3])]


def read_png(path):
    """The Image of a PNG that save_png wrote at scale 1 (one IDAT chunk, no
    filters): its 8-bit channels give the RGB565 words back exactly."""
    with open(path, "rb") as f:
        png = f.read()
    width, height = struct.unpack(">II", png[16:24])
    size, = struct.unpack(">I", png[33:37])
    if png[37:41] != b"IDAT":
        raise HarnessError("%s was not written by save_png" % path)
    data = zlib.decompress(png[41:41 + size])
    stride = 3 * width + 1  # each line starts with its filter byte
    rgb = b"".join(data[y * stride + 1:(y + 1) * stride] for y in range(height))
    return Image(width, height, rgb565_words(rgb))


def read_xwd(data):
    """Parses an XWD file (ZPixmap, 16 bits per pixel) into an Image."""
    if len(data) < 100:
        raise HarnessError("XWD file too short")
    h = struct.unpack(">25I", data[:100])
    header_size, version, fmt, depth, width, height = h[0:6]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = h[7], h[11], h[12], h[19]
    if version != 7 or fmt != 2:
        raise HarnessError("not a version 7 ZPixmap XWD file")
    if depth != 16 or bits_per_pixel != 16:
        raise HarnessError("XWD depth %d (%d bits per pixel); the server must run at depth 16" % (depth, bits_per_pixel))
    start = header_size + 12 * ncolors
    if len(data) < start + bytes_per_line * height:
        raise HarnessError("XWD image data cut short")
    order = ">" if byte_order else "<"
    words = []
    for y in range(height):
        line = start + y * bytes_per_line
        words.extend(struct.unpack_from(order + "%dH" % width, data, line))
    return Image(width, height, words, xwd=data)


def read_ppm(data):
    """Parses a binary PPM (P6, maxval 255) of an RGB565 screen, as QEMU's
    monitor writes with screendump, into an Image: each channel holds the
    565 value shifted up, so shifting it back gives the words exactly."""
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not m:
        raise HarnessError("not a binary PPM file with 8-bit channels")
    width, height = int(m.group(1)), int(m.group(2))
    rgb = data[m.end():]
    if len(rgb) < 3 * width * height:
        raise HarnessError("PPM image data cut short")
    return Image(width, height, rgb565_words(rgb[:3 * width * height]))


class Cell:
    __slots__ = ("ch", "ink", "paper", "cursor")

    def __init__(self, ch, ink, paper, cursor):
        self.ch, self.ink, self.paper, self.cursor = ch, ink, paper, cursor

    def __repr__(self):
        return "Cell(ch=%d, ink=0x%04x, paper=0x%04x, cursor=%s)" % (self.ch, self.ink, self.paper, self.cursor)


class Screen:
    """The decoded screen: rows[r] is row r as text (glyph code c as chr(c),
    an undecodable cell as chr(127)); cells[r][c] has ch, ink, paper, cursor."""

    def __init__(self, decoded, image=None):
        self.rows = decoded["rows"]
        self.cells = [[Cell(**c) for c in row] for row in decoded["cells"]]
        self.image = image

    def row(self, r):
        """Row r without its trailing blanks."""
        return self.rows[r].rstrip(" ")

    def text(self):
        """The 23 text rows, trailing blanks and blank rows at the end removed."""
        return "\n".join(self.row(r) for r in range(ROWS - 1)).rstrip("\n")

    def find(self, text):
        """(row, column) of the first occurrence of text, or None."""
        for r, line in enumerate(self.rows):
            c = line.find(text)
            if c >= 0:
                return r, c
        return None

    def cursor(self):
        """(row, column) of every cell that carries the cursor mark."""
        return [(r, c) for r, row in enumerate(self.cells) for c, cell in enumerate(row) if cell.cursor]

    def __contains__(self, text):
        return self.find(text) is not None

    def __eq__(self, other):
        """Same pixels (what settle() compares)."""
        return isinstance(other, Screen) and self.image.words == other.image.words

    __hash__ = None

    def __str__(self):
        marks = self.cursor()
        lines = []
        for r, line in enumerate(self.rows):
            shown = "".join(ch if 32 <= ord(ch) < 127 else "?" for ch in line)
            mark = " <- cursor at column %s" % ", ".join(str(c) for rr, c in marks if rr == r)
            lines.append("%2d|%s|%s" % (r, shown, mark if any(rr == r for rr, _ in marks) else ""))
        return "\n".join(lines)


def decode(shot):
    """Decodes a screenshot (XWD bytes, or an Image) with vorna-screen."""
    image = shot if isinstance(shot, Image) else read_xwd(shot)
    data = shot.raw() if isinstance(shot, Image) else shot
    p = subprocess.run([binary("vorna-screen"), "-"], input=data, capture_output=True, timeout=TIMEOUT)
    if p.returncode != 0:
        raise HarnessError("vorna-screen: " + p.stderr.decode(errors="replace"))
    return Screen(json.loads(p.stdout), image)


class Vorna:
    """One run of a vorna binary in an Xvfb.

    program: a name under the build folder (see binary()) or a path.
    home:    HOME for the run (see fixture_home); also the default cwd.
    env:     extra variables; a value of None removes the variable (DISPLAY=None
             runs without a display). VORNA_DEBUG="" turns the trace on.
    preload: libraries for LD_PRELOAD (a path or a list), e.g. a virtual pad.
    Standard output and error go to files: see stdout() and stderr().
    stdout:  a descriptor for standard output instead (a pipe, say); stdout()
             then stays empty.
    """

    def __init__(self, xvfb, program="vorna", home=None, env=None, cwd=None, preload=None, stdout=None):
        self.xvfb = xvfb
        self.program = program if os.sep in program else binary(program)
        self.home = home or tempfile.mkdtemp(prefix="vorna-home-")
        self.cwd = cwd or self.home
        self.env = {k: os.environ[k] for k in PASSED_ON if k in os.environ}
        self.env.update(HOME=self.home, LANG="C", LC_ALL="C")
        if xvfb is not None:
            self.env["DISPLAY"] = xvfb.display
        if preload:
            self.env["LD_PRELOAD"] = preload if isinstance(preload, str) else ":".join(preload)
            # A sanitizer build would refuse to start with a library ahead of its runtime.
            asan = self.env.get("ASAN_OPTIONS")
            self.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
        for k, v in (env or {}).items():
            if v is None:
                self.env.pop(k, None)
            else:
                self.env[k] = v
        self.proc = None
        self._window = None
        self.returncode = None
        self._stdout = stdout

    def start(self):
        self._out = tempfile.TemporaryFile(prefix="vorna-stdout-")
        self._err = tempfile.TemporaryFile(prefix="vorna-stderr-")
        self.proc = subprocess.Popen([self.program], cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=self._out if self._stdout is None else self._stdout, stderr=self._err)
        self.pid = self.proc.pid
        return self

    __enter__ = start

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Cleanup: kills the process if it still runs, closes the output files."""
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._out.close()
        self._err.close()

    # --- the window -------------------------------------------------------

    def _xenv(self):
        return dict(os.environ, DISPLAY=self.xvfb.display)

    def window(self, timeout=TIMEOUT):
        """The X window id of the program: its newest mapped WIDTHxHEIGHT
        window, found by its process id. SDL names its window before it maps
        it, and xwd fails on an unmapped one; sdl12-compat maps a first
        window and replaces it while it sets the video mode, so a window
        that has gone is looked up again (see _on_window)."""
        if self._window is None:
            self._window = wait_until(self._find_window, timeout, 0.05,
                                      "a mapped %dx%d window of pid %d" % (WIDTH, HEIGHT, self.pid))
        return self._window

    def _find_window(self):
        self._check_running()
        p = run(["xdotool", "search", "--pid", str(self.pid)], env=self._xenv(), check=False)
        # Window ids of one client grow: the largest is the newest.
        for w in sorted((int(i) for i in p.stdout.split()), reverse=True):
            if self._viewable(w):
                return w
        return None

    def _viewable(self, w):
        p = run(["xwininfo", "-id", str(w)], env=self._xenv(), check=False)
        return (b"Map State: IsViewable" in p.stdout and b"Width: %d\n" % WIDTH in p.stdout
                and b"Height: %d\n" % HEIGHT in p.stdout)

    def _on_window(self, command):
        """Runs command(window id); if it fails because the window has gone
        or been unmapped meanwhile, runs it once more on the current one."""
        w = self.window()
        p = run(command(w), env=self._xenv(), check=False)
        if p.returncode != 0 and not self._viewable(w):
            self._window = None
            p = run(command(self.window()), env=self._xenv(), check=False)
        if p.returncode != 0:
            raise HarnessError("%s failed (%d): %s" % (" ".join(command(self._window)), p.returncode,
                                                       p.stderr.decode(errors="replace")))
        return p

    def _check_running(self):
        if self.proc.poll() is not None:
            raise HarnessError("vorna exited with status %d; stderr: %s" % (self.proc.returncode, self.stderr()))

    def xwd(self):
        """A screenshot of the window as XWD bytes."""
        return self._on_window(lambda w: ["xwd", "-id", str(w), "-silent"]).stdout

    def screenshot(self):
        """The window's pixels, exactly (an Image)."""
        return read_xwd(self.xwd())

    def shown(self):
        """The window's pixels as the X screen shows them (an Image): the root
        window's image where the window is. xwd of the window itself may
        give the window's own pixels where another window covers it or has
        left its pixels."""
        info = self._on_window(lambda w: ["xwininfo", "-id", str(w)]).stdout
        x, y = (int(re.search(rb"Absolute upper-left %s:\s+(-?\d+)" % axis, info).group(1)) for axis in (b"X", b"Y"))
        root = read_xwd(run(["xwd", "-root", "-silent"], env=self._xenv()).stdout)
        words = []
        for row in range(y, y + HEIGHT):
            words += root.words[row * root.width + x:row * root.width + x + WIDTH]
        return Image(WIDTH, HEIGHT, words)

    def screen(self):
        """The decoded screen now (a Screen; its .image has the pixels)."""
        return decode(self.xwd())

    def wait_for_screen(self, predicate, timeout=TIMEOUT, what="the screen"):
        """Polls screenshots until predicate(screen) is true; returns that Screen.
        One look: for a screen that keeps changing (see wait_for_still).
        On time-out the error shows the last screen."""
        last = [None]

        def check():
            self._check_running()
            last[0] = self.screen()
            return last[0] if predicate(last[0]) else None
        try:
            return wait_until(check, timeout, 0.1, what)
        except HarnessError as e:
            raise HarnessError("%s; last screen:\n%s" % (e, last[0])) from None

    def wait_for_still(self, predicate=None, quiet=0.0, timeout=TIMEOUT, what="a still screen", progress=False):
        """Waits until two screenshots in a row have the same pixels, the
        predicate holds for them and they have not changed for `quiet` s;
        returns that Screen (see settle, also for progress). On time-out the
        error shows the last screen."""
        def look():
            self._check_running()
            return self.screen()
        try:
            return settle(look, predicate, quiet, timeout=timeout, what=what, progress=progress)
        except Unsettled as e:
            raise HarnessError("%s; last screen:\n%s" % (e, e.last)) from None

    def wait_for_text(self, text, timeout=TIMEOUT, progress=False):
        """Waits until some row shows text on a still screen; returns the Screen."""
        return self.wait_for_still(lambda s: text in s, timeout=timeout, what="%r on the screen" % text,
                                   progress=progress)

    def wait_for_output(self, quiet=0.5, timeout=TIMEOUT):
        """Waits until the text rows show something and have then stayed the
        same for `quiet` seconds; returns that Screen."""
        return self.wait_for_still(lambda s: s.text().strip(), quiet, timeout, "output from the shell")

    # --- input and quitting -----------------------------------------------

    def focus(self):
        self._on_window(lambda w: ["xdotool", "windowfocus", "--sync", str(w)])

    def key(self, *keys, delay_ms=30):
        """Sends X key names (Return, Up, BackSpace, space, ...) to the window."""
        self.focus()
        run(["xdotool", "key", "--delay", str(delay_ms)] + list(keys), env=self._xenv())

    def terminate(self):
        """SIGTERM, which SDL turns into SDL_QUIT."""
        self.proc.send_signal(signal.SIGTERM)

    def close_window(self):
        """Closes the window as a window manager would (WM_DELETE_WINDOW: SDL_QUIT)."""
        self._on_window(lambda w: [binary("vorna-wmclose"), str(w)])

    def wait_exit(self, timeout=TIMEOUT):
        """Waits for the process to end; returns its exit status."""
        try:
            self.returncode = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError("vorna still running after %.1f s" % timeout) from None
        return self.returncode

    def running(self):
        return self.proc.poll() is None

    def window_ready(self):
        """Whether the window can be shot at its full size: just after start-up
        it may be found before it is mapped or before its size is set."""
        try:
            shot = self.screenshot()
        except HarnessError:
            if not self.running():
                raise
            return False
        return (shot.width, shot.height) == (WIDTH, HEIGHT)

    # --- what it wrote ------------------------------------------------------

    def stdout(self):
        """Everything written to standard output so far (bytes)."""
        self._out.seek(0)
        return self._out.read()

    def stderr(self):
        """Everything written to standard error so far (text)."""
        self._err.seek(0)
        return self._err.read().decode(errors="replace")

    # --- resources ----------------------------------------------------------

    def cpu_seconds(self):
        """User plus system CPU time used so far by the process itself."""
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime are fields 14 and 15 of stat; fields[0] is field 3.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def cpu_over(self, seconds=1.0):
        """CPU seconds the process uses during the next `seconds` of wall time."""
        before = self.cpu_seconds()
        time.sleep(seconds)
        return self.cpu_seconds() - before
