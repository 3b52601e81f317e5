"""The window among other clients' windows under Xvfb, with no window manager
or compositor: what another window covered is painted again once it has
gone. Needs VORNA_BUILD_DIR (CTest sets it)."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402

GREY = 0x7BEF  # no colour of the palette

# sdl12-compat's default renderer, and the one tools/launch.sh picks;
# classic SDL reads neither variable.
RENDERERS = [
    ("default renderer", {}),
    ("launcher's renderer", {"SDL_RENDER_DRIVER": "software", "SDL_FRAMEBUFFER_ACCELERATION": "0"}),
]

# (name, x, y, width, height): a message box over the middle; a terminal
# window larger than the screen.
COVERS = [
    ("box", 60, 90, 200, 60),
    ("whole window", 0, 0, 400, 300),
]


def difference(shot, want):
    """How many pixels differ and in which cells, the first few (row, column)."""
    cells = []
    count = 0
    for i, (a, b) in enumerate(zip(shot.words, want.words)):
        if a != b:
            count += 1
            cell = (i // vt.WIDTH // 10, i % vt.WIDTH // 6)
            if cell not in cells and len(cells) < 8:
                cells.append(cell)
    return "%d pixels differ, in cells %s" % (count, ", ".join("%d,%d" % c for c in cells))


class Covered(vt.XvfbTestCase):
    def test_uncovered_window_shows_its_screen_again(self):
        for renderer, env in RENDERERS:
            home = vt.fixture_home("greeting", tempfile.mkdtemp(dir=self.homes.name))
            v = vt.Vorna(self.xvfb, home=home, env=env).start()
            self.addCleanup(v.close)
            before = v.wait_for_text("$ ").image
            self.assertEqual(v.shown().words, before.words, "the window is not what the screen shows")
            for cover, x, y, w, h in COVERS:
                with self.subTest(renderer=renderer, cover=cover):
                    self.cover_and_uncover(v, before, cover, x, y, w, h)
            v.close()

    def cover_and_uncover(self, v, before, name, x, y, w, h):
        cover = subprocess.Popen([vt.binary("vorna-cover"), str(x), str(y), str(w), str(h), str(GREY),
                                  str(v.window())],
                                 env=self.xvfb.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(vt.end, cover)
        self.assertEqual(cover.stdout.readline(), b"mapped\n")
        corner = (min(x + w, vt.WIDTH) - 1, min(y + h, vt.HEIGHT) - 1)
        vt.wait_until(lambda: v.shown().pixel(*corner) == GREY, what="the %s over the window" % name)
        cover.stdin.close()
        self.assertEqual(cover.stdout.readline(), b"unmapped\n")
        cover.wait(vt.TIMEOUT)
        cover.stdout.close()
        # Nothing else changes on the screen: without a repaint the cover's
        # pixels stay until the time-out.
        try:
            vt.settle(lambda: tuple(v.shown().words), lambda words: words == tuple(before.words),
                      what="the screen as it was before")
        except vt.Unsettled:
            self.fail("the window was not painted again after a %s covered it: %s"
                      % (name, difference(v.shown(), before)))


if __name__ == "__main__":
    unittest.main()
