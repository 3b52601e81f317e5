#!/usr/bin/env python3
"""How soon Vorna's window shows what it writes out, on each SDL.

Vorna runs in an X window under Xvfb, on classic SDL 1.2 (vorna-x11), on
sdl12-compat as tools/launch.sh runs it (vorna-compat) and on sdl12-compat's
default renderer (vorna-compat-default). The screen is read with XGetImage
of the root window where Vorna's window is (what the X screen shows), a
look every 2 ms or so, by a small reader over Xlib through ctypes.

- Key to pixels: at the prompt, space and BackSpace in turn are sent through
  XTEST, each at a random moment of the 75 ms tick; the time is taken from
  the key to the first look that differs from the one before it.
- Floods: `timeout 3 seq 999999999` and `timeout 3 yes | cat -n`, each
  recalled from the history and run with Return; over the two middle
  seconds, how often the window changes and the longest time between two
  changes.

The cases run in interleaved rounds; the table gives the median and the
90th percentile of the latencies, the median of the rounds' flood rates and
the longest gap of any round.

    window.py --build DIR [--rounds 3] [--keys 30] [--only vorna-x11,...]

DIR is a build folder with vorna and vorna-screen; bench/window.sh builds
it. Everything started here is ended before this returns.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import re
import sys
import tempfile
import time
from statistics import median

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vornatest as vt  # noqa: E402
import peers  # noqa: E402

CASES = ["vorna-x11", "vorna-compat", "vorna-compat-default"]
TICK = 0.075
FLOOD = 3.0
# Between two looks: a reader that never pauses keeps the server from the
# window's own updates, which classic SDL waits for.
PAUSE = 0.002

# Floods of lines that differ, so that every write-out changes the window (a
# screen of `yes` looks the same after any scroll): seq writes in bursts, and
# the screen goes out whenever a burst has been drawn; `yes | cat -n` keeps
# the pty full, and it goes out at the ticks alone. Both are in the history.
FLOODS = [("seq", "timeout %g seq 999999999" % FLOOD), ("yes, numbered", "timeout %g yes | cat -n" % FLOOD)]
BASHRC = "PS1='$ '\n" + "".join("history -s '%s'\n" % f[1] for f in reversed(FLOODS))

ZPixmap = 2
AllPlanes = ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF)


class XImage(ctypes.Structure):
    # The fields up to the data pointer and the line length (Xlib.h).
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class Reader:
    """One connection to the X server: the screen where a window is, and keys
    through XTEST."""

    def __init__(self, display, window):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetSubImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(XImage),
                                          ctypes.c_int, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x11.XOpenDisplay(display.encode())
        if not self.d:
            raise vt.HarnessError("cannot open display " + display)
        self.root = self.x11.XDefaultRootWindow(self.d)
        info = vt.run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=display)).stdout
        self.x, self.y = (int(re.search(rb"Absolute upper-left %s:\s+(-?\d+)" % a, info).group(1)) for a in (b"X", b"Y"))
        self.image = self.x11.XGetImage(self.d, self.root, self.x, self.y, vt.WIDTH, vt.HEIGHT, AllPlanes, ZPixmap)
        self.size = self.image.contents.bytes_per_line * vt.HEIGHT

    def look(self):
        self.x11.XGetSubImage(self.d, self.root, self.x, self.y, vt.WIDTH, vt.HEIGHT, AllPlanes, ZPixmap,
                              self.image, 0, 0)
        return ctypes.string_at(self.image.contents.data, self.size)

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.d, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x11.XSync(self.d, 0)

    def close(self):
        self.x11.XCloseDisplay(self.d)


def changes(reader, seconds):
    """The times of the looks that differ from the one before, for `seconds`."""
    times = []
    last = reader.look()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(PAUSE)
        now = reader.look()
        if now != last:
            times.append(time.monotonic())
            last = now
    return times


def latency(reader, key, limit=2.0):
    """Seconds from the key to the first change of the screen."""
    before = reader.look()
    start = time.monotonic()
    reader.key(key)
    while reader.look() == before:
        time.sleep(PAUSE)
        if time.monotonic() - start > limit:
            raise vt.HarnessError("no change within %g s of %s" % (limit, key))
    return time.monotonic() - start


def run_case(xvfb, case, program, homes, keys):
    home = os.path.join(tempfile.mkdtemp(dir=homes), "home")
    os.mkdir(home)
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write(BASHRC)
    env = dict(peers.VORNA_CONFIGS[case])
    with vt.Vorna(xvfb, program, home=home, env=env) as v:
        v.wait_for_text("$ ")
        v.focus()
        reader = Reader(xvfb.display, v.window())
        try:
            times = []
            for i in range(keys):
                time.sleep(0.1 + random.uniform(0, TICK))
                times.append(latency(reader, "space" if i % 2 == 0 else "BackSpace"))
            floods = {}
            for name, command in FLOODS:
                v.wait_for_still(lambda s: bool(s.cursor()) and s.row(s.cursor()[0][0]) == "$",
                                 timeout=vt.TIMEOUT + FLOOD, what="the prompt")
                for _ in range(4):
                    reader.key("Up")
                    if command in v.wait_for_still():
                        break
                reader.key("Return")
                time.sleep(0.5)
                seen = changes(reader, FLOOD - 1.0)
                gaps = [b - a for a, b in zip(seen, seen[1:])] or [FLOOD]
                floods[name] = (len(seen) / (FLOOD - 1.0), max(gaps))
        finally:
            reader.close()
    return times, floods


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--vorna", help="the program (default: BUILD/vorna)")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--keys", type=int, default=30, help="keys a round")
    ap.add_argument("--only", default=",".join(CASES))
    args = ap.parse_args()
    os.environ["VORNA_BUILD_DIR"] = os.path.abspath(args.build)
    program = args.vorna or vt.binary("vorna")
    cases = args.only.split(",")
    results = {c: {"lat": [], "floods": {f[0]: [] for f in FLOODS}} for c in cases}
    with tempfile.TemporaryDirectory(prefix="vorna-window-") as homes, vt.Xvfb() as xvfb:
        for r in range(args.rounds):
            for case in cases:
                lat, floods = run_case(xvfb, case, program, homes, args.keys)
                results[case]["lat"] += lat
                for name, figures in floods.items():
                    results[case]["floods"][name].append(figures)
                print("round %d %-22s latency median %5.1f ms; %s" % (
                    r + 1, case, 1000 * median(lat), "; ".join("%s %.1f changes/s, longest gap %.1f ms"
                                                              % (n, rate, 1000 * gap) for n, (rate, gap) in floods.items())),
                      file=sys.stderr)
    print("| case | key to pixels, median | 90th percentile | %s |"
          % " | ".join("%s: changes a second | longest gap" % f[0] for f in FLOODS))
    print("|---|---|---|%s" % ("---|---|" * len(FLOODS)))
    for case in cases:
        lat = sorted(results[case]["lat"])
        p90 = lat[min(len(lat) - 1, int(0.9 * len(lat)))]
        flood = " | ".join("%.1f | %.1f ms" % (median(f[0] for f in results[case]["floods"][n]),
                                              1000 * max(f[1] for f in results[case]["floods"][n])) for n, _ in FLOODS)
        print("| %s | %.1f ms | %.1f ms | %s |" % (case, 1000 * median(lat), 1000 * p90, flood))


if __name__ == "__main__":
    main()
