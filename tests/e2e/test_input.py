"""Typing with the buttons end to end: the real program in an X window under
Xvfb, its joystick 0 the virtual pad (tests/vpad), real bash behind it.
Needs VORNA_BUILD_DIR and VORNA_VPAD_LIB (CTest sets them)."""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402
from vpad import UP, UP_LEFT, LEFT, DOWN, RIGHT, START, SELECT, L, R, VOL_UP, VOL_DOWN, CLICK  # noqa: E402


def select(*directions):
    """Directions pressed with Select held: each enters a pair of code bits."""
    return ("select", directions)


# "echo hi" and return, byte by byte, from the first page shown (3: 96-127).
# On an empty code two pairs pick a group of four and a value in it.
TYPING = [
    ("e", [select(UP, UP)]),                          # code 5: group 1, value 1
    ("c", [select(LEFT, RIGHT)]),                     # code 3
    ("h", [select(DOWN, LEFT)]),                      # code 8
    ("o", [select(RIGHT, RIGHT)]),                    # code 15
    (" ", [VOL_DOWN, VOL_DOWN, R, R, R, R, R]),       # page 1 (32-63), five lower halves: code 0
    ("h", [VOL_UP, VOL_UP, select(DOWN, LEFT)]),      # back to page 3
    ("i", [select(DOWN, UP)]),                        # code 9
    ("\r", [VOL_UP, R, L, L, R, L]),                  # page 0, code 13 = 01101
]


def play(pad, steps):
    for step in steps:
        if isinstance(step, tuple):
            with pad.holding(SELECT):
                for b in step[1]:
                    pad.press(b)
        else:
            pad.press(step)


class PadTest(vt.XvfbTestCase):
    home_prefix = "vorna-e2e-input-"

    def vorna(self, program="vorna", files=None):
        """A run with the pad, HOME holding a .bashrc with the prompt "$ "
        and any other files given."""
        home = tempfile.mkdtemp(dir=self.homes.name)
        for name, text in dict({".bashrc": "PS1='$ '\n"}, **(files or {})).items():
            with open(os.path.join(home, name), "w") as f:
                f.write(text)
        pad = vpad.Pad()
        self.addCleanup(pad.close)
        v = vt.Vorna(self.xvfb, program, home=home, preload=pad.library, env=pad.env()).start()
        self.addCleanup(v.close)
        vt.wait_until(v.window_ready, what="the 320x240 window")
        v.wait_for_text("$")
        return v, pad

    def test_compose_a_command_on_the_selector(self):
        v, pad = self.vorna()
        for ch, steps in TYPING[:-1]:
            play(pad, steps)
        s = v.wait_for_text("$ echo hi")
        self.assertEqual(s.row(0), "$ echo hi", s)
        play(pad, TYPING[-1][1])
        s = v.wait_for_still(lambda s: s.row(2) == "$", what="the next prompt")
        self.assertEqual([s.row(r) for r in range(3)], ["$ echo hi", "hi", "$"], s)
        self.assertEqual(s.cursor(), [(2, 2)], s)
        # The page stays where the last byte was composed; the code is empty.
        self.assertEqual(s.row(23), "0 00 ***** .... .... .TN. FR.. .... .... ...E ....  A", s)

    def test_held_up_repeats_and_a_diagonal_does_not(self):
        history = "".join("echo %d\n" % i for i in range(1, 31))
        v, pad = self.vorna(files={".bash_history": history})

        def recalled():
            s = v.wait_for_output()
            m = re.fullmatch(r"\$ echo (\d+)", s.row(0))
            self.assertTrue(m, s)
            return int(m.group(1))

        # Held for eight ticks, as the pad counts them: the tick's length
        # is the fault tests' (the longest wait select is given).
        pad.hold(UP_LEFT, 8)
        self.assertEqual(recalled(), 30)
        # One at the press, then one a tick while held, where no other event came.
        pad.hold(UP, 8)
        self.assertEqual(30 - recalled(), 8)

    def test_selector_line_keeps_its_colours(self):
        white, black, blue = 0xFFFF, 0x0000, 0x001F
        v, pad = self.vorna(files={".bashrc": "PS1='$ \\[\\033[34;44m\\]'\n"})
        pad.press(VOL_UP)
        s = v.wait_for_still(lambda s: s.row(23).startswith("0 00"), what="page 0 on the selector line")
        self.assertEqual(s.row(23), "0 00 ***** .... .... .TN. FR.. .... .... ...E ....  A", s)
        for c, cell in enumerate(s.cells[23]):
            lit = 11 <= c < 50 and c % 5 != 0
            self.assertEqual(cell.paper, white if lit else black, (c, cell))
            self.assertIn(cell.ink, (black if lit else white, cell.paper), (c, cell))  # a blank: ink = paper
        # The shell's colours are untouched: what it echoes is blue on blue.
        v.key("space")
        s = v.wait_for_still(lambda s: s.cursor() == [(0, 3)], what="the cursor after the echo")
        self.assertEqual({s.image.pixel(x, y) for x in range(12, 18) for y in range(10)}, {blue}, s)

    def test_ctrl_c_composed_on_page_0_interrupts_the_foreground_program(self):
        v, pad = self.vorna(files={".bashrc": "PS1='$ '\nhistory -s 'sleep 60; echo not interrupted'\n"})
        pad.press(UP)
        pad.press(CLICK)
        v.wait_for_text("$ sleep 60; echo not interrupted")
        # Vol+ wraps from the start page 3 to page 0; R R R L L is code 00011.
        play(pad, [VOL_UP, R, R, R, L, L])
        s = v.wait_for_still(lambda s: s.row(2) == "$", what="^C and the next prompt")
        self.assertEqual(s.text(), "$ sleep 60; echo not interrupted\n^C\n$", s)

    @unittest.skipUnless(vt.MENU_DIR, "VORNA_E2E_MENU_DIR not set")
    def test_start_hands_over_to_the_menu(self):
        for held in ((), (SELECT,)):
            with self.subTest(held=held):
                v, pad = self.vorna("vorna-e2e-menu")
                for b in held:
                    pad.down(b)
                pad.press(START)
                self.assertEqual(v.wait_exit(), 0, v.stderr())
                self.assert_menu_started(v)

    def test_start_without_a_menu_exits_with_status_0(self):
        v, pad = self.vorna("vorna-e2e-nomenu")
        pad.press(START)
        self.assertEqual(v.wait_exit(), 0, v.stderr())


if __name__ == "__main__":
    unittest.main()
