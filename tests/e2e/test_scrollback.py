"""Scrollback end to end: after `seq 100` (from .bashrc) in the real window,
Shift+Page Up shows the rows tmux's history holds at the same offset, from
the same bash on a 53x23 pane; a key that sends a byte brings the live screen back.
Needs VORNA_BUILD_DIR (CTest sets it) and tmux."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402

BASHRC = "PS1='$ '\nseq 100\n"
PAGE = 22  # a page back keeps one row of the last view in sight


def tmux_history(home, offsets):
    """For each offset, the 23 rows tmux shows that far back in its
    history after the same bash has started."""
    env = dict(os.environ, HOME=home, TMUX_TMPDIR=home, LC_ALL="C", TERM="xterm")
    conf = os.path.join(home, "tmux.conf")
    with open(conf, "w") as f:
        f.write("set -g status off\n")  # all 23 rows for the pane from the start
    tmux = ["tmux", "-f", conf]
    subprocess.run(tmux + ["new-session", "-d", "-x", "53", "-y", "23", "bash --rcfile %s/.bashrc -i" % home],
                   env=env, check=True)
    try:
        def pane(start, end):
            return subprocess.run(tmux + ["capture-pane", "-p", "-S", str(start), "-E", str(end)], env=env,
                                  check=True, capture_output=True, text=True).stdout.split("\n")[:end - start + 1]

        vt.wait_until(lambda: pane(0, 22)[21:23] == ["100", "$"], what="seq 100 in tmux")
        return {k: [row.rstrip() for row in pane(-k, 22 - k)] for k in offsets}
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


class Scrollback(vt.XvfbTestCase):
    home_prefix = "vorna-e2e-scrollback-"

    def test_seq_100_read_back_as_tmux_holds_it(self):
        home = tempfile.mkdtemp(dir=self.homes.name)
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write(BASHRC)
        v = vt.Vorna(self.xvfb, home=home).start()
        self.addCleanup(v.close)
        live = v.wait_for_still(lambda s: s.row(21) == "100" and s.row(22) == "$", what="seq 100 and the prompt")
        kept = 100 + 1 - 23  # seq's lines and the prompt, less the screen
        history = tmux_history(home, (PAGE, 2 * PAGE, kept))
        for presses, back in ((1, PAGE), (1, 2 * PAGE), (9, kept)):
            v.key(*["shift+Prior"] * presses)
            mark = "[%d/%d]" % (back, kept)
            s = v.wait_for_still(lambda s: s.row(0).endswith(mark), what="the view %d rows back" % back)
            rows = [s.row(r) for r in range(23)]
            self.assertEqual(rows[0][:-len(mark)].rstrip(), history[back][0], s)
            self.assertEqual(rows[1:], history[back][1:], s)
            self.assertEqual(s.row(23), live.row(23), s)  # the selector line stays
            self.assertEqual(s.cursor(), [], s)  # the cursor's row is below the view
        v.key("shift+Next")
        s = v.wait_for_still(lambda s: s.row(0).endswith("[%d/%d]" % (kept - PAGE, kept)), what="a page forward")
        # A key that sends a byte: the live screen, with the byte's echo.
        v.key("space")
        s = v.wait_for_still(lambda s: s.cursor() == [(22, 3)], what="the live screen with the space")
        self.assertEqual([s.row(r) for r in range(23)], [live.row(r) for r in range(23)], s)


if __name__ == "__main__":
    unittest.main()
