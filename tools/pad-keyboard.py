#!/usr/bin/env python3
"""pad-keyboard.py BUILD_DIR: starts BUILD_DIR/vorna with the virtual pad and
makes the terminal it runs in the pad's keyboard (tools/run.sh --pad).

Each key typed there becomes presses of the pad's buttons in Vorna's window,
one a tick, so that one can watch them: Return, Tab, Space and Backspace
(either byte) are the stick click, X, Y and B; the up and down arrows are
the stick's, left and right one step each (vpad.direction); Ctrl-] is Start, which
quits. Every other byte, printable characters, Ctrl-letters and Escape
among them, is composed on the selector line as a user would: the page with
Vol+/Vol-, the high bit with Select and Vol+, then five halvings with L and
R. Vorna gets this program's environment with the pad added, its shell
this program's environment alone; this program ends when Vorna does, with
its status."""

import os
import select
import signal
import subprocess
import sys
import termios

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import vpad  # noqa: E402

QUIT = 0x1D  # Ctrl-]
BUTTONS = {0x08: vpad.B, 0x7F: vpad.B, 0x09: vpad.X, 0x0D: vpad.CLICK, 0x20: vpad.Y}
ARROWS = {ord("A"): vpad.UP, ord("B"): vpad.DOWN, ord("C"): vpad.RIGHT, ord("D"): vpad.LEFT}
ESC = 0x1B
ESC_WAIT = 0.05  # an arrow's three bytes arrive together; an ESC alone is the Escape key


class Keyboard:
    def __init__(self, pad):
        self.pad = pad
        self.page = vpad.START_PAGE  # nothing else moves the selector's page
        self.pending = b""

    def feed(self, data, waited=False):
        """Plays the keys in data after what was pending; keeps the start of
        a possible arrow unless `waited` says no more of it came."""
        buf = self.pending + data
        i = 0
        while i < len(buf):
            if buf[i] == ESC:
                tail = buf[i + 1:i + 3]
                if len(tail) == 2 and tail[0] in b"[O" and tail[1] in ARROWS:
                    self.arrow(ARROWS[tail[1]])
                    i += 3
                    continue
                if not waited and tail in (b"", b"[", b"O"):
                    break
            self.byte(buf[i])
            i += 1
        self.pending = buf[i:]

    def arrow(self, button):
        if button in (vpad.LEFT, vpad.RIGHT):
            self.pad.direction(button)
        else:
            self.pad.send("press %d" % button)

    def byte(self, b):
        if b == QUIT:
            self.pad.send("press %d" % vpad.START)
        elif b in BUTTONS:
            self.pad.send("press %d" % BUTTONS[b])
        else:
            presses, self.page = vpad.compose(b, self.page)
            self.pad.send(*vpad.lines(presses, watch=True))


def for_vorna(env, **values):
    """env with values set for Vorna alone: its shell gets the prior ones
    back, or none (VORNA_RESTORE, as tools/launch.sh sets it)."""
    env = dict(env)
    for name, value in values.items():
        if name in env:
            env["VORNA_PRIOR_" + name] = env[name]
        else:
            env.pop("VORNA_PRIOR_" + name, None)
        env[name] = value
    env["VORNA_RESTORE"] = " ".join(filter(None, (env.get("VORNA_RESTORE"), *values)))
    return env


def raw(attrs):
    """attrs with every byte passed on as typed, output processing kept."""
    attrs = list(attrs)
    attrs[0] &= ~(termios.BRKINT | termios.ICRNL | termios.INLCR | termios.IGNCR | termios.INPCK
                  | termios.ISTRIP | termios.IXON | termios.PARMRK)
    attrs[3] &= ~(termios.ECHO | termios.ICANON | termios.IEXTEN | termios.ISIG)
    attrs[6] = list(attrs[6])
    attrs[6][termios.VMIN], attrs[6][termios.VTIME] = 1, 0
    return attrs


def main(build):
    fd = sys.stdin.fileno()
    if not os.isatty(fd):
        sys.exit("pad-keyboard.py: standard input is not a terminal")
    with vpad.Pad(os.path.join(build, "tests", "vpad", "libvpad.so")) as pad:
        env = for_vorna(os.environ, LD_PRELOAD=":".join(filter(None, (pad.library, os.environ.get("LD_PRELOAD")))),
                        **pad.env())
        vorna = subprocess.Popen([os.path.join(build, "vorna")], env=env, stdin=subprocess.DEVNULL)
        # Asked to end, Vorna quits as at Start (SDL takes SIGTERM as a quit).
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(sig, lambda *_: vorna.terminate())
        print("pad-keyboard: keys typed here go to Vorna's window; Ctrl-] quits", file=sys.stderr)
        saved = termios.tcgetattr(fd)
        termios.tcsetattr(fd, termios.TCSANOW, raw(saved))
        try:
            keyboard = Keyboard(pad)
            while vorna.poll() is None:
                ready, _, _ = select.select([fd], [], [], ESC_WAIT if keyboard.pending else 0.2)
                if not ready:
                    if keyboard.pending:
                        keyboard.feed(b"", waited=True)
                    continue
                try:
                    data = os.read(fd, 256)
                except OSError:  # the terminal hung up
                    data = b""
                if not data:
                    vorna.terminate()
                    vorna.wait()
                    break
                keyboard.feed(data)
        finally:
            termios.tcsetattr(fd, termios.TCSADRAIN, saved)
    status = vorna.wait()
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1])))
