"""Presses the buttons of the virtual pad (tests/vpad) in a running vorna.

    with vpad.Pad() as pad, vornatest.Vorna(x, preload=pad.library, env=pad.env()) as v:
        pad.press(vpad.L)               # one code bit, upper half
        with pad.holding(vpad.SELECT):  # Select held: directions enter pairs
            pad.press(vpad.RIGHT)
        pad.press(vpad.UP, hold=0.5)    # the cursor sequence repeats every tick
        pad.hold(vpad.UP, 8)            # held for exactly 8 of the program's ticks

The pad reads lines from a FIFO ("down N", "up N", "press N", "hold N K", "sync N") at
every SDL_PollEvent of the program, so button events arrive in the order they
are written; the sleeps here give the program's 75 ms ticks time to see
buttons held, and sync() waits until the program has handled every event
sent before it, however far behind it is. The library is $VORNA_VPAD_LIB,
else tests/vpad/libvpad.so in $VORNA_BUILD_DIR. Stdlib only; independent of vornatest.
"""

import contextlib
import os
import shutil
import tempfile
import time

# The GP2X's SDL button indices.
UP, UP_LEFT, LEFT, DOWN_LEFT, DOWN, DOWN_RIGHT, RIGHT, UP_RIGHT = range(8)
START, SELECT, L, R, A, B, X, Y, VOL_UP, VOL_DOWN, CLICK = range(8, 19)

TICK = 0.075  # the program handles buttons once per tick
START_PAGE = 3  # the selector's page after start-up: 96-127, the letters


def compose(byte, page):
    """The presses that send `byte` from the selector line showing `page`
    (0-3) with no code bit chosen, and the page it shows afterwards. Vol+
    and Vol- step the page and wrap; Vol+ with Select held sets the high
    bit, which sending the byte clears; then the five code bits from the
    highest, L keeping the upper half, R the lower. A press is a button,
    or (SELECT, button) for one made with Select held."""
    want = byte >> 5 & 3
    step = (want - page) % 4
    presses = [VOL_DOWN] if step == 3 else [VOL_UP] * step
    if byte & 128:
        presses.append((SELECT, VOL_UP))
    presses += [L if byte >> bit & 1 else R for bit in range(4, -1, -1)]
    return presses, want


def lines(presses, watch=False):
    """FIFO lines for presses (as compose gives them): each down and up at
    once, so that one tick takes them all; with watch, one press a tick,
    each held until the program has seen it."""
    out = []
    for press in presses:
        held, button = press if isinstance(press, tuple) else (None, press)
        if held is not None:
            out.append("down %d" % held)
        out += ["press %d" % button] if watch else ["down %d" % button, "up %d" % button]
        if held is not None:
            out.append("up %d" % held)
    return out


def library():
    path = os.environ.get("VORNA_VPAD_LIB")
    if not path:
        build = os.environ.get("VORNA_BUILD_DIR")
        if not build:
            raise RuntimeError("set VORNA_VPAD_LIB or VORNA_BUILD_DIR to find libvpad.so")
        path = os.path.join(build, "tests", "vpad", "libvpad.so")
    if not os.path.exists(path):
        raise RuntimeError("no virtual pad library at " + path)
    return os.path.abspath(path)


class Pad:
    """A FIFO for one run of the program. Give the run LD_PRELOAD=pad.library
    (vornatest.Vorna's preload=, which a sanitizer build also accepts) and
    the variables of pad.env()."""

    def __init__(self, lib=None):
        self.library = lib or library()
        self._dir = tempfile.mkdtemp(prefix="vorna-vpad-")
        self.path = os.path.join(self._dir, "pad")
        self.ack = os.path.join(self._dir, "ack")
        self._syncs = 0
        os.mkfifo(self.path)
        # Read-write: opening never waits for the program, and writes wait
        # only if it stops reading with the pipe full.
        self._fd = os.open(self.path, os.O_RDWR)

    def env(self):
        return {"VORNA_VPAD": self.path, "VORNA_VPAD_ACK": self.ack}

    def send(self, *lines):
        os.write(self._fd, "".join(line + "\n" for line in lines).encode())

    def sync(self, timeout=60.0):
        """Returns once the program has taken and handled every event sent so far."""
        self._syncs += 1
        want = "%d\n" % self._syncs
        self.send("sync %d" % self._syncs)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                with open(self.ack) as f:
                    if f.read() == want:
                        return
            except FileNotFoundError:
                pass
            time.sleep(0.01)
        raise TimeoutError("the program did not take the pad's events within %s s" % timeout)

    def down(self, n):
        self.send("down %d" % n)

    def up(self, n):
        self.send("up %d" % n)

    def press(self, n, hold=0.1):
        """Presses button n for `hold` seconds. With hold=0 the pad releases
        it itself after one tick, so that presses can be queued at once."""
        if hold:
            self.down(n)
            time.sleep(hold)
            self.up(n)
        else:
            self.send("press %d" % n)

    def hold(self, n, ticks):
        """Presses button n for exactly `ticks` ticks of the program, counted
        by the pad itself: the same on a loaded machine as on an idle one."""
        self.send("hold %d %d" % (n, ticks))

    def direction(self, n):
        """Left or right, once: those two are sent only while held, by a
        tick that finds no event queued. Held for two ticks, n is seen by one
        that takes its press and by one that finds the queue empty, then
        released. An X event that reaches the program in that second tick
        takes its place, and nothing is sent."""
        self.hold(n, 2)

    @contextlib.contextmanager
    def holding(self, n):
        """Button n held down for the block (e.g. SELECT for the pairs)."""
        self.down(n)
        try:
            yield self
        finally:
            self.up(n)

    def close(self):
        if self._fd >= 0:
            os.close(self._fd)
            self._fd = -1
            shutil.rmtree(self._dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
