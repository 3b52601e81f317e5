"""The controls map end to end: the mapper learning the virtual pad's
buttons in another order, and Vorna reading a map that swaps two buttons or
refusing a bad one. Real program, X window under Xvfb, real bash. Needs
VORNA_BUILD_DIR and VORNA_VPAD_LIB (CTest sets them)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402
from test_input import TYPING, play  # noqa: E402

DIAGONALS = (vpad.UP_LEFT, vpad.DOWN_LEFT, vpad.DOWN_RIGHT, vpad.UP_RIGHT)
# The pad's button for each of Vorna's buttons but the diagonals: the 15
# that matter, numbered backwards.
PHYSICAL = dict(zip([i for i in range(19) if i not in DIAGONALS], range(14, -1, -1)))
FUNCTIONS = ("scroll-back", "scroll-forward", "scroll-back-line", "scroll-forward-line")


def identity_with(**swapped):
    return "".join("%d = button %d\n" % (i, swapped.get("b%d" % i, i)) for i in range(19))


class ControlsTest(vt.XvfbTestCase):
    home_prefix = "vorna-e2e-controls-"

    def run_with_pad(self, program, controls):
        """program with the pad, VORNA_CONTROLS naming a file in a fresh
        HOME (with the prompt "$ "), holding `controls` unless it is None."""
        home = tempfile.mkdtemp(dir=self.homes.name)
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write("PS1='$ '\n")
        path = os.path.join(home, "controls")
        if controls is not None:
            with open(path, "w") as f:
                f.write(controls)
        pad = vpad.Pad()
        self.addCleanup(pad.close)
        env = dict(pad.env(), VORNA_CONTROLS=path)
        v = vt.Vorna(self.xvfb, program, home=home, preload=pad.library, env=env).start()
        self.addCleanup(v.close)
        vt.wait_until(v.window_ready, what="the 320x240 window")
        return v, pad, path

    def test_mapper_learns_buttons_in_another_order(self):
        mapper = os.path.join(vt.build_dir(), "mapper", "vorna-mapper")
        v, pad, path = self.run_with_pad(mapper, None)
        for i in range(19):
            s = v.wait_for_still(lambda s: s.row(6) == "button %d of 0-18" % i, what="the mapper asking for %d" % i)
            if i == 0:
                self.assertEqual([s.row(0), s.row(2), s.row(4), s.row(7)],
                                 ["Vorna: mapping the pad's controls", "Press the control for", "  Up", ""], s)
            if i in DIAGONALS:
                pad.press(PHYSICAL[i - 1])  # the last control again: no such button
                continue
            if i == vpad.DOWN:  # a control taken before the last one
                self.assertEqual(s.row(7), "Press button %d again to skip it." % PHYSICAL[vpad.LEFT], s)
                pad.press(PHYSICAL[vpad.UP])
                s = v.wait_for_text("button %d is taken (Up)!" % PHYSICAL[vpad.UP])
                self.assertEqual(s.row(6), "button 4 of 0-18", s)
            pad.press(PHYSICAL[i])
        # The optional functions: the first on a spare button, the others
        # skipped with that button (the last control) again.
        spare = 15
        for name in FUNCTIONS:
            v.wait_for_still(lambda s: s.row(6) == name + ", a spare control", what="the mapper asking for " + name)
            pad.press(spare)
        self.assertEqual(v.wait_exit(), 0, v.stderr())
        with open(path) as f:
            written = f.read()
        lines = [line.split("#")[0].strip() for line in written.splitlines() if not line.startswith("#")]
        self.assertEqual(lines, ["%d = button %d" % item for item in sorted(PHYSICAL.items())] +
                         ["scroll-back = button %d" % spare])
        # What a device owner sends: the pad, and the map it gave.
        listing = "joysticks: 1\njoystick 0: Vorna virtual pad\nbuttons: 19\nhats: 0\naxes: 0\nkeys seen:\n"
        self.assertEqual(v.stdout().decode(), listing + "controls:\n" + written)
        with open(path + "-report.txt") as f:
            self.assertEqual(f.read(), listing + "controls:\n" + written)

    def test_a_map_that_swaps_b_and_x(self):
        v, pad, _ = self.run_with_pad("vorna", identity_with(b13=vpad.X, b14=vpad.B))
        v.wait_for_text("$")
        for ch, steps in TYPING[:4]:
            play(pad, steps)
        v.wait_for_text("$ echo")
        pad.press(vpad.X)  # Backspace now
        s = v.wait_for_still(lambda s: s.row(0) == "$ ech", what="one letter taken back")
        pad.press(vpad.B)  # Tab now: bash completes the command
        s = v.wait_for_still(lambda s: s.row(0) == "$ echo", what="the command completed")
        self.assertEqual(s.cursor(), [(0, 7)], s)
        self.assertEqual(v.stderr(), "")

    def test_a_bad_map_is_named_and_the_buttons_stay(self):
        v, pad, path = self.run_with_pad("vorna", "0 = button 0\n18 = button 99 +\n")
        v.wait_for_text("$")
        self.assertEqual(v.stderr(), "vorna: %s:2: expected INDEX = button N, hat N up|down|left|right, "
                                     "axis N +|- or key NAME; using the default controls\n" % path)
        for ch, steps in TYPING[:4]:
            play(pad, steps)
        pad.press(vpad.B)
        s = v.wait_for_still(lambda s: s.row(0) == "$ ech", what="B as Backspace")
        self.assertEqual(s.row(23)[:1], "0", s)


if __name__ == "__main__":
    unittest.main()
