#!/usr/bin/env python3
"""Each capability of the vorna entry, sent with tput to the real program in
Xvfb, does on the screen what terminfo(5) says it does; and each key the
entry names arrives as the entry says. The comparison with tmux
(test_conformance.py) gives tmux Vorna's margins (wraprelay.py), so the
margin capabilities am, bw and the missing xenl are checked here.

Needs VORNA_BUILD_DIR (the CMake build folder) and the virtual pad.
"""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import vornatest as vt  # noqa: E402

WHITE, BLACK, RED, BLUE = 0xFFFF, 0x0000, 0xF800, 0x001F


def at(screen, row, col, text):
    got = screen.rows[row][col:col + len(text)]
    return None if got == text else "row %d col %d: %r, not %r" % (row, col, got, text)


def row_is(screen, row, text):
    got = screen.row(row)
    return None if got == text else "row %d: %r, not %r" % (row, got, text)


def cursor_at(screen, row, col):
    return None if screen.cursor() == [(row, col)] else "cursor %s, not %s" % (screen.cursor(), [(row, col)])


def colours(screen, row, col, ink, paper):
    cell = screen.cells[row][col]
    ok = cell.paper == paper and (cell.ink == ink or cell.ink == cell.paper == paper)
    return None if ok else "cell %d,%d: ink %04x paper %04x, not %04x on %04x" % (
        row, col, cell.ink, cell.paper, ink, paper)


def paper_run(screen, row, cols, paper):
    bad = [c for c in cols if screen.cells[row][c].paper != paper]
    return None if not bad else "row %d: columns %s not %04x" % (row, bad[:5], paper)


# (capability, shell commands after `tput clear` with output processing off,
#  checks of the screen). Rows and columns are 0-based. A flag the entry must
#  have, or must not have, is asked for first (tput's exit status).
CHECKS = [
    ("am, no xenl: the wrap is immediate, CR then returns to the new row",
     "tput am && ! tput xenl && printf '%053d\\r' 0; printf B",
     lambda s: [row_is(s, 0, "0" * 53), row_is(s, 1, "B"), cursor_at(s, 1, 1)]),
    ("am: the last cell of the last row scrolls",
     "tput am && printf top; tput cup 22 0; printf '%053d' 0",
     lambda s: [row_is(s, 0, ""), row_is(s, 21, "0" * 53), row_is(s, 22, ""), cursor_at(s, 22, 0)]),
    ("bw: cub1 in column 0 goes to the end of the row above",
     "tput bw && tput cup 5 0; tput cub1; printf Z",
     lambda s: [at(s, 4, 52, "Z"), cursor_at(s, 5, 0)]),
    ("cud1 and ind keep the column; ind scrolls on the last row",
     "printf first; tput cup 3 7; tput cud1; printf D; tput cup 22 10; printf L; tput ind; printf W",
     lambda s: [row_is(s, 0, ""), at(s, 3, 7, "D"), at(s, 21, 10, "L"), at(s, 22, 11, "W")]),
    ("nel: to column 0 of the next row",
     "tput cup 3 7; tput nel; printf N",
     lambda s: [at(s, 4, 0, "N")]),
    ("cuu1, cuf1, cub1 and the counted moves",
     "tput cup 10 10; tput cuu1; printf U; tput cuf1; printf F; tput cub1; tput cub1; printf B; "
     "tput cup 10 10; tput cuu 3; tput cub 4; printf P; tput cud 5; tput cuf 2; printf Q",
     lambda s: [at(s, 9, 10, "UBF"), at(s, 7, 6, "P"), at(s, 12, 9, "Q")]),
    ("cup, hpa, vpa, home",
     "tput cup 10 10; tput hpa 20; tput vpa 2; printf H; tput cup 22 51; printf E; tput home; printf O",
     lambda s: [at(s, 2, 20, "H"), at(s, 22, 51, "E"), at(s, 0, 0, "O"), cursor_at(s, 0, 1)]),
    ("clear: all of the text area blank, cursor home",
     "printf 'junk\\njunk'; tput clear; printf C",
     lambda s: [row_is(s, 0, "C")] + [row_is(s, r, "") for r in range(1, 23)]),
    ("sc and rc",
     "tput cup 6 6; tput sc; tput cup 1 1; printf x; tput rc; printf R",
     lambda s: [at(s, 6, 6, "R"), at(s, 1, 1, "x")]),
    ("el and ed",
     "printf 'abcdef\\r\\n1111\\r\\n2222\\r\\n3333'; tput cup 0 3; tput el; tput cup 2 2; tput ed",
     lambda s: [row_is(s, 0, "abc"), row_is(s, 1, "1111"), row_is(s, 2, "22"), row_is(s, 3, "")]),
    ("il1 opens a blank row, the rows below move down",
     "printf 'r0\\r\\nr1\\r\\nr2'; tput cup 1 0; tput il1",
     lambda s: [row_is(s, 0, "r0"), row_is(s, 1, ""), row_is(s, 2, "r1"), row_is(s, 3, "r2")]),
    ("ich, ich1, dch, dch1",
     "printf abcdef; tput cup 0 1; tput ich 2; printf XY; tput ich1; printf Q; "
     "printf '\\r\\nabcdef'; tput cup 1 1; tput dch 2; tput dch1",
     lambda s: [row_is(s, 0, "aXYQbcdef"), row_is(s, 1, "aef")]),
    ("ht: tab stops every 8 columns (it#8)",
     "printf 'a\\tb\\tc'",
     lambda s: [row_is(s, 0, "a       b       c")]),
    ("setaf, setab, op",
     "tput setaf 1; tput setab 4; printf R; tput op; printf D",
     lambda s: [colours(s, 0, 0, RED, BLUE), colours(s, 0, 1, WHITE, BLACK)]),
    ("rev, smso, rmso, sgr0, sgr",
     "tput rev; printf V; tput sgr0; printf N; tput smso; printf S; tput rmso; printf E; "
     "tput sgr 0 0 1; printf G; tput sgr0; tput setaf 1; tput sgr 1; printf F; tput sgr0; printf Z",
     lambda s: [colours(s, 0, 0, BLACK, WHITE), colours(s, 0, 1, WHITE, BLACK), colours(s, 0, 2, BLACK, WHITE),
                colours(s, 0, 3, WHITE, BLACK), colours(s, 0, 4, BLACK, WHITE), colours(s, 0, 5, BLACK, WHITE),
                colours(s, 0, 6, WHITE, BLACK)]),
    ("is2 (tput init): reverse video and colours off, nothing cleared",
     "printf keep; tput cup 1 0; tput setaf 1; tput setab 4; tput rev; printf R; tput init; printf N",
     lambda s: [row_is(s, 0, "keep"), colours(s, 1, 0, BLUE, RED), colours(s, 1, 1, WHITE, BLACK)]),
    ("no bce: el paints the background, but rows scrolled in stay black",
     "! tput bce && tput cup 5 0; tput setab 4; tput el; tput cup 22 0; tput ind; tput op",
     lambda s: [paper_run(s, 4, range(53), BLUE), paper_run(s, 22, range(53), BLACK)]),
]

# Keys named by the entry, each read back by the shell as many times as it
# was sent. Raw input throughout, so a byte that comes early is neither an
# erase character nor lost.
KEY_SCRIPT = r"""
stty -icanon -echo
for key in "kbs 1" "kdch1 1" "kcuu1 1" "kcud1 1" "kcuf1 2" "kcub1 2"; do
    set -- $key
    want=$(tput $1)
    all=$(for i in $(seq $2); do printf %s "$want"; done)
    IFS= read -rsn ${#all} got
    if [ "$got" = "$all" ]; then echo "$1 ok"; else printf '%s bad %q\n' $1 "$got"; fi
done
"""

def settled(v, done, quiet=0.5, timeout=15.0):
    """The screen once the file `done` exists and the screen has then stayed
    the same, with the cursor mark drawn (Vorna draws it when it is idle),
    for `quiet` seconds."""
    vt.wait_until(lambda: os.path.exists(done), timeout, what="the commands to finish")
    return v.wait_for_still(lambda s: len(s.cursor()) == 1, quiet, timeout, "the cursor mark on a still screen")


class Entry(vt.XvfbTestCase):
    home_prefix = "vorna-entry-"

    @classmethod
    def setUpClass(cls):
        build = os.environ.get("VORNA_BUILD_DIR")
        if not build:
            raise unittest.SkipTest("set VORNA_BUILD_DIR to the CMake build folder")
        cls.terminfo = os.path.join(os.path.abspath(build), "terminfo")
        super().setUpClass()

    def vorna(self, bashrc, preload=None, env=None):
        home = tempfile.mkdtemp(dir=self.homes.name)
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write(bashrc)
        extra = {"TERM": "vorna", "TERMINFO_DIRS": self.terminfo}
        extra.update(env or {})
        v = vt.Vorna(self.xvfb, home=home, env=extra, preload=preload).start()
        self.addCleanup(v.close)
        return v

    def test_capabilities(self):
        for name, commands, check in CHECKS:
            with self.subTest(name):
                v = self.vorna("stty -onlcr; tput clear; %s; : > ~/done; exec sleep 600\n" % commands)
                screen = settled(v, os.path.join(v.home, "done"))
                problems = [p for p in check(screen) if p]
                self.assertFalse(problems, "%s:\n%s\n%s" % (name, "\n".join(problems), screen))
                v.close()

    def test_keys(self):
        import vpad
        pad = vpad.Pad()
        self.addCleanup(pad.close)
        v = self.vorna(KEY_SCRIPT + "exec sleep 600\n", preload=pad.library, env=pad.env())
        vt.wait_until(v.window_ready, what="the 320x240 window")
        # The direction buttons 2 and 6 send only while held, once a tick
        # after the tick of the press: held three ticks, they send two.
        for r, (cap, press) in enumerate((("kbs", lambda: v.key("BackSpace")), ("kdch1", lambda: v.key("Delete")),
                                          ("kcuu1", lambda: v.key("Up")), ("kcud1", lambda: v.key("Down")),
                                          ("kcuf1", lambda: pad.hold(vpad.RIGHT, 3)),
                                          ("kcub1", lambda: pad.hold(vpad.LEFT, 3)))):
            press()
            # One key's answer before the next key: their bytes cannot mix.
            screen = v.wait_for_still(lambda s: s.row(r), what="the answer for " + cap)
            self.assertEqual(screen.row(r), cap + " ok", screen)


if __name__ == "__main__":
    unittest.main()
