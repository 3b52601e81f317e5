#!/usr/bin/env python3
"""screenshot.py BUILD_DIR OUT.png: runs BUILD_DIR/vorna on a private Xvfb,
waits until its shell has printed something, saves the screen as a PNG,
quits the terminal and prints the PNG's path."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import vornatest as vt  # noqa: E402


def main(build, png):
    os.environ["VORNA_BUILD_DIR"] = build
    # The user's own environment and HOME, as on a desktop.
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    with vt.Xvfb() as x, vt.Vorna(x, home=os.environ.get("HOME"), env=env, cwd=os.getcwd()) as v:
        screen = v.wait_for_output()
        os.makedirs(os.path.dirname(png) or ".", exist_ok=True)
        screen.image.save_png(png)
        v.terminate()
        v.wait_exit()
    print(os.path.abspath(png))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
