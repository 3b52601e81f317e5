#!/usr/bin/env python3
"""selector-pictures.py BUILD_DIR [OUT_DIR]: composes the letter "u" on the
selector of BUILD_DIR/vorna under a private Xvfb with the virtual pad, one
button at a time, and after each step saves the bottom two rows (the prompt
and the selector line) as OUT_DIR/selector-N.png, each pixel drawn 3x3.
OUT_DIR defaults to docs/screenshots. Each step's line is checked before it
is saved, so a picture cannot show other than its caption says."""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402

SCALE = 3
TOP = 22 * 10  # pixel row of text row 22, where the prompt is put

# The button of each step (None: the state after start-up), the code bits
# shown in columns 5-9, and the highlighted values of page 3 (96-127).
STEPS = [
    (None, "*****", range(96, 128)),
    (vpad.L, "1****", range(112, 128)),
    (vpad.R, "10***", range(112, 120)),
    (vpad.L, "101**", range(116, 120)),
    (vpad.R, "1010*", range(116, 118)),
    (vpad.L, "*****", range(96, 128)),  # 10101 = 117 sent: the line starts over
]

# 22 empty lines, so that the prompt sits right above the selector line.
BASHRC = "PS1='$ '\nprintf '\\n%.0s' {1..22}\n"


def highlighted(screen):
    """The byte values of row 23 drawn inverted: on white paper, as the line
    takes the start-up colours, white on black."""
    row = screen.cells[23]
    return [96 + i for i in range(32) if row[11 + i + i // 4].paper == 0xFFFF]


def check(screen, code, values, typed):
    line = screen.rows[23]
    if line[5:10] != code or highlighted(screen) != list(values) or screen.row(22) != ("$ " + typed).rstrip():
        raise vt.HarnessError("expected code %s, values %d-%d, prompt %r; got:\n%s"
                              % (code, values[0], values[-1], "$ " + typed, screen))


def bottom_rows(image):
    """Rows 22 and 23 of the screen."""
    return vt.Image(vt.WIDTH, vt.HEIGHT - TOP, image.words[TOP * vt.WIDTH:])


def main(build, out):
    os.environ["VORNA_BUILD_DIR"] = build
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="vorna-pictures-") as home:
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write(BASHRC)
        with vt.Xvfb() as x, vpad.Pad() as pad, vt.Vorna(x, home=home, preload=pad.library, env=pad.env()) as v:
            shoot(v, pad, out)


def shoot(v, pad, out):
    vt.wait_until(v.window_ready, what="the 320x240 window")
    v.wait_for_text("$ ")
    for n, (button, code, values) in enumerate(STEPS):
        if button is not None:
            pad.press(button)
            pad.sync()
        typed = "u" if n == len(STEPS) - 1 else ""
        screen = v.wait_for_output()
        if typed:
            screen = v.wait_for_text("$ u")
        check(screen, code, values, typed)
        path = os.path.join(out, "selector-%d.png" % n)
        bottom_rows(screen.image).save_png(path, scale=SCALE)
        print(path)
    v.terminate()
    v.wait_exit()


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "..", "docs", "screenshots"))
