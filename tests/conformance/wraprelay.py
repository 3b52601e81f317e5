#!/usr/bin/env python3
"""wraprelay.py COMMAND [ARG...]: runs COMMAND on a pseudo-terminal of the
size of its own terminal and copies both ways, with two changes to the
output, which give tmux Vorna's margins:

- after a character lands in the last column, CR LF follows. tmux holds the
  wrap back until the next character (it is an xenl terminal); Vorna moves
  the cursor to the next row at once and its entry says so (am, no xenl), so
  ncurses goes on from the next row, often with a relative move (ESC [ C,
  ESC [ n d) that tmux would make on the old row;
- a backspace in column 0 below the top row becomes ESC [ A ESC [ n G (up
  one row, last column): Vorna's backspace goes back over the left margin
  and its entry says so (bw), and ncurses uses that.

The relay follows the cursor as tmux moves it for the sequences programs
send; it changes nothing else.
"""

import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import tty


class Cursor:
    """The cursor of a terminal of `rows` x `cols` cells, as tmux moves it."""

    def __init__(self, rows, cols):
        self.rows, self.cols = rows, cols
        self.row = self.col = 0
        self.saved = (0, 0)
        self.state, self.params = "ground", b""

    def feed(self, data):
        out = bytearray()
        for b in data:
            if b == 0x08 and self.state == "ground" and self.col == 0 and self.row > 0:
                out += b"\x1b[A\x1b[%dG" % self.cols
                self.row, self.col = self.row - 1, self.cols - 1
                continue
            out.append(b)
            if self.step(b):
                out += b"\r\n"
                self.row, self.col = min(self.rows - 1, self.row + 1), 0
        return bytes(out)

    def down(self, n):
        self.row = max(0, min(self.rows - 1, self.row + n))

    def step(self, b):
        """Handles byte b; True when it printed a character in the last column."""
        last = self.cols - 1
        if self.state == "esc":
            self.state = "ground"
            if b == 0x5B:
                self.state, self.params = "csi", b""
            elif b == 0x5D or b in (0x50, 0x5F, 0x5E):  # OSC, DCS, APC, PM: strings
                self.state = "string"
            elif b in (0x28, 0x29, 0x2A, 0x2B, 0x23, 0x25):  # charsets and the like: one more byte
                self.state = "skip"
            elif b == 0x37:
                self.saved = (self.row, self.col)
            elif b == 0x38:
                self.row, self.col = self.saved
            elif b == 0x44:  # IND
                self.down(1)
            elif b == 0x4D:  # RI
                self.down(-1)
            elif b == 0x45:  # NEL
                self.down(1)
                self.col = 0
            elif b == 0x63:  # RIS
                self.row = self.col = 0
            return False
        if self.state == "skip":
            self.state = "ground"
            return False
        if self.state == "string":
            if b == 0x07:
                self.state = "ground"
            elif b == 0x1B:
                self.state = "string-esc"
            return False
        if self.state == "string-esc":
            self.state = "ground" if b == 0x5C else "string"
            return False
        if self.state == "csi":
            if 0x40 <= b <= 0x7E:
                self.state = "ground"
                self.csi(b)
            else:
                self.params += bytes([b])
            return False
        # ground
        if b == 0x1B:
            self.state = "esc"
        elif b == 0x0D:
            self.col = 0
        elif b in (0x0A, 0x0B, 0x0C):
            self.down(1)
        elif b == 0x08:
            self.col = max(0, self.col - 1)
        elif b == 0x09:
            self.col = min(last, (self.col // 8 + 1) * 8)
        elif b < 0x20 or b == 0x7F or 0x80 <= b < 0xC0:
            pass  # other controls and UTF-8 continuation bytes do not move it
        else:
            printed_last = self.col == last
            self.col = min(last, self.col + 1)
            return printed_last
        return False

    def csi(self, final):
        text = self.params.decode("latin-1")
        if text and text[0] in "?>=<":
            return
        nums = [int(p) if p.isdigit() else 0 for p in text.split(";")] if text else []
        n = nums[0] if nums and nums[0] else 1
        second = nums[1] if len(nums) > 1 and nums[1] else 1
        last = self.cols - 1
        ch = chr(final)
        if ch in "Ca":
            self.col = min(last, self.col + n)
        elif ch == "D":
            self.col = max(0, self.col - n)
        elif ch in "G`":
            self.col = min(last, n - 1)
        elif ch == "A":
            self.down(-n)
        elif ch in "Be":
            self.down(n)
        elif ch == "d":
            self.row = min(self.rows - 1, n - 1)
        elif ch in "Hf":
            self.row, self.col = min(self.rows - 1, n - 1), min(last, second - 1)
        elif ch == "E":
            self.down(n)
            self.col = 0
        elif ch == "F":
            self.down(-n)
            self.col = 0
        elif ch == "r":
            self.row = self.col = 0
        elif ch == "I":
            for _ in range(n):
                self.col = min(last, (self.col // 8 + 1) * 8)
        elif ch == "Z":
            for _ in range(n):
                self.col = max(0, (self.col - 1) // 8 * 8)
        elif ch == "s":
            self.saved = (self.row, self.col)
        elif ch == "u":
            self.row, self.col = self.saved


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def main(argv):
    if not argv:
        sys.stderr.write(__doc__)
        return 2
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    rows, cols = struct.unpack("HHHH", size)[:2]
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, size)
        # Python ignores these, and an exec would pass that on
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        os.execvp(argv[0], argv)
    old = termios.tcgetattr(0)
    tty.setraw(0)
    cursor = Cursor(rows, cols)
    try:
        while True:
            ready = select.select([0, master], [], [])[0]
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    data = b""
                if not data:
                    break
                write_all(1, cursor.feed(data))
            if 0 in ready:
                data = os.read(0, 4096)
                if not data:
                    break
                write_all(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, old)
        try:
            os.kill(pid, signal.SIGHUP)
        except ProcessLookupError:
            pass
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
