"""The spine end to end: real bash on a real pty, drawn into a real X window
under Xvfb, read back from screenshots. Needs VORNA_BUILD_DIR (CTest sets it)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402

WHITE, BLACK = 0xFFFF, 0x0000

# One trace record per byte, or the hyphen line after an accepted sequence.
TRACE_RECORD = re.compile(rb"read: 0x(0|[1-9a-f][0-9a-f]*)\((.)\)\n|-{42}\n", re.S)


class XvfbTest(vt.XvfbTestCase):
    def vorna(self, fixture, program="vorna", probe=False, env=None, **kw):
        """probe: record the state at the exec of the menu in HOME/probe.log
        (see exit_probe.c)."""
        home = vt.fixture_home(fixture, tempfile.mkdtemp(dir=self.homes.name))
        env = dict(env or {})
        if probe:
            kw["preload"] = vt.binary("libexitprobe.so")
            env["VORNA_E2E_PROBE"] = os.path.join(home, "probe.log")
        v = vt.Vorna(self.xvfb, program, home=home, env=env, **kw).start()
        self.addCleanup(v.close)
        return v


class ShellOnScreen(XvfbTest):
    def test_bashrc_output_at_its_cells_with_cursor_after_prompt(self):
        v = self.vorna("greeting")
        s = v.wait_for_text("$ ")
        self.assertEqual(s.text(), "Vorna end-to-end\n" + "w" * 53 + "\ntail\nsize 23 53\n$", s)
        self.assertEqual(s.cursor(), [(4, 2)], s)
        for col, ch in enumerate("Vorna"):
            cell = s.cells[0][col]
            self.assertEqual((cell.ch, cell.ink, cell.paper), (ord(ch), WHITE, BLACK), (col, cell))
        self.assertTrue(s.row(23).startswith("0 11 ***** `abc defg"), s)

    def test_output_below_the_last_row_scrolls(self):
        v = self.vorna("scroll")
        s = v.wait_for_still(lambda s: s.row(22) == "$", what="the prompt on row 22")
        self.assertEqual([s.row(r) for r in range(22)], ["line %d" % i for i in range(9, 31)], s)
        self.assertEqual(s.cursor(), [(22, 2)], s)
        self.assertTrue(s.row(23).startswith("0 11 *****"), s)

    def test_clear_colours_and_cursor_addressing(self):
        terminfo = os.path.join(os.environ["VORNA_BUILD_DIR"], "terminfo")
        v = self.vorna("sequences", env={"TERM": "vorna", "TERMINFO_DIRS": terminfo})
        s = v.wait_for_text("$ ")
        rows = [""] * 23
        rows[0], rows[2], rows[4], rows[6], rows[11] = "red green on blue reverse", "row 3", " " * 9 + "at 5,10", "xyz", "$"
        self.assertEqual([s.row(r) for r in range(23)], rows, s)
        self.assertEqual(s.cursor(), [(11, 2)], s)
        red, green, blue, yellow = 0xF800, 0x07E0, 0x001F, 0xFFE0
        # A blank shows only its paper: ink None.
        for col, ink, paper in ((0, red, BLACK), (4, green, BLACK), (10, WHITE, blue), (12, None, blue),
                                (17, None, BLACK), (18, BLACK, WHITE), (24, BLACK, WHITE), (25, None, BLACK)):
            cell = s.cells[0][col]
            self.assertEqual((None if ink is None else cell.ink, cell.paper), (ink, paper), (col, cell))
        # ESC [ m resets like ESC [ 0 m.
        self.assertEqual([(c.ink, c.paper) for c in s.cells[6][:3]], [(WHITE, BLACK), (yellow, BLACK), (WHITE, BLACK)], s)
        self.assertEqual({c.paper for c in s.cells[9]}, {yellow}, s)
        self.assertEqual({c.paper for c in s.cells[8] + s.cells[10]}, {BLACK}, s)

    def test_keys_reach_the_shell(self):
        v = self.vorna("greeting")
        v.wait_for_text("$ ")
        v.key("Return")
        s = v.wait_for_still(lambda s: s.cursor() == [(5, 2)], what="the cursor after a second prompt")
        self.assertEqual(s.row(5), "$", s)


class DebugTrace(XvfbTest):
    def trace_of(self, env):
        """The trace while the prompt is shown, and once the program has ended."""
        v = self.vorna("greeting", env=env)
        v.wait_for_text("$ ")
        live = v.stdout()
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)
        return live, v.stdout()

    def test_empty_value_traces_every_byte_read(self):
        live, out = self.trace_of({"VORNA_DEBUG": ""})
        # Written line by line, so a trace in a file can be followed live.
        self.assertIn(b"read: 0x24($)\nread: 0x20( )\n", live)
        records = list(TRACE_RECORD.finditer(out))
        self.assertEqual(b"".join(m.group(0) for m in records), out, "stdout holds only trace lines")
        read = bytes(m.group(2)[0] for m in records if m.group(1) is not None)
        for m in records:
            if m.group(1) is not None:
                self.assertEqual(int(m.group(1), 16), m.group(2)[0], m.group(0))
        self.assertIn(b"Vorna end-to-end\r\n", read)
        self.assertIn(b"read: 0x56(V)\nread: 0x6f(o)\n", out)
        self.assertIn(b"read: 0xd(\r)\nread: 0xa(\n)\n", out)

    def test_unset_prints_nothing(self):
        self.assertEqual(self.trace_of({"VORNA_DEBUG": None}), (b"", b""))

    def test_closed_standard_streams(self):
        # SDL's X connections must not take descriptors 0-2, or the trace
        # would go into one of them.
        program = vt.wrapper("vorna", "for fd in (0, 1, 2): os.close(fd)", self.homes.name)
        v = self.vorna("stream", program, env={"VORNA_DEBUG": ""})
        s = v.wait_for_text("stream done")
        # 3000 bytes: 56 full rows and 32 more, the last 21 rows of them shown.
        self.assertEqual(s.text(), "\n".join(["s" * 53] * 20 + ["s" * 32, "stream done", "$"]), s)
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)


@unittest.skipUnless(vt.MENU_DIR, "VORNA_E2E_MENU_DIR not set")
class TraceReaderGone(XvfbTest):
    def test_vorna_goes_on_and_its_exit_starts_the_menu(self):
        # As `VORNA_DEBUG= vorna | head -c 100`: the trace's writes fail once
        # the reader has gone, and must not end the program by SIGPIPE.
        rd, wr = os.pipe()
        v = self.vorna("signals", "vorna-e2e-menu", env={"VORNA_DEBUG": ""}, stdout=wr)
        os.close(wr)
        with os.fdopen(rd, "rb") as pipe:
            self.assertEqual(len(pipe.read(100)), 100)
        clean = vt.CLEAN_SIGNALS
        s = v.wait_for_text("$ ")
        # The shell does not inherit the ignored SIGPIPE.
        self.assertEqual(s.text(), "SigBlk: %s\nSigIgn: %s\n1\n$" % (clean["sigblk"], clean["sigign"]), s)
        v.key("Return")  # more trace, into the closed pipe
        s = v.wait_for_still(lambda s: s.row(4) == "$", what="the second prompt")
        self.assertEqual(s.cursor(), [(4, 2)], s)
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)
        self.assert_menu_started(v)  # with no signal ignored


@unittest.skipUnless(vt.MENU_DIR, "VORNA_E2E_MENU_DIR not set")
class ExitPaths(XvfbTest):
    def test_quit_shuts_sdl_down_closes_the_pty_then_starts_menu(self):
        for quit in ("terminate", "close_window"):
            with self.subTest(quit=quit):
                v = self.vorna("greeting", "vorna-e2e-menu", probe=True)
                v.wait_for_text("$ ")
                getattr(v, quit)()
                self.assertEqual(v.wait_exit(), 0)
                self.assertEqual(vt.read_log(os.path.join(v.home, "probe.log")),
                                 {"sdl": "down", "pty": "closed", "x11": "closed"})
                self.assert_menu_started(v)

    def test_status_without_menu(self):
        for quit in ("terminate", "close_window"):
            with self.subTest(quit=quit):
                v = self.vorna("greeting", "vorna-e2e-nomenu")
                v.wait_for_text("$ ")
                getattr(v, quit)()
                self.assertEqual(v.wait_exit(), 0, v.stderr())

    def test_sdl_init_failure(self):
        # Without a display SDL falls back to other drivers (libcaca draws
        # on the terminal); a driver that does not exist makes SDL_Init fail.
        env = {"DISPLAY": None, "SDL_VIDEODRIVER": "no-such-driver"}
        # SDL's own words: sdl12-compat passes on SDL2's.
        why = {"classic": "No available video device", "compat": "no-such-driver not available"}
        message = "Unable to init SDL: %s\n" % why[vt.sdl_flavour()]
        v = self.vorna("greeting", "vorna-e2e-nomenu", env=env)
        self.assertEqual(v.wait_exit(), 1)
        self.assertEqual(v.stderr(), message)

        v = self.vorna("greeting", "vorna-e2e-menu", probe=True, env=env)
        self.assertEqual(v.wait_exit(), 0)
        self.assertEqual(v.stderr(), message)
        self.assertEqual(vt.read_log(os.path.join(v.home, "probe.log"))["sdl"], "down")
        menu = vt.read_log(os.path.join(v.home, "menu.log"))
        self.assertEqual((menu["pid"], menu["cwd"]), (str(v.pid), vt.MENU_DIR))

    def test_missing_shell_shows_the_message(self):
        v = self.vorna("greeting", "vorna-e2e-noshell")
        s = v.wait_for_text(": No such file or directory")
        self.assertEqual(s.text(), "Unable to execl\n: No such file or directory", s)
        # The failed child must not run the exit handlers: no menu in it.
        log = os.path.join(v.home, "menu.log")
        self.assertRaises(vt.HarnessError, vt.wait_until, lambda: os.path.exists(log), 1.0)
        self.assertTrue(v.running())
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)
        self.assertEqual(vt.read_log(log)["pid"], str(v.pid))


@unittest.skipUnless(vt.MENU_DIR, "VORNA_E2E_MENU_DIR not set")
class InheritedSignals(XvfbTest):
    def test_shell_and_menu_start_with_the_signals_vorna_started_with(self):
        # Not SDL's ignored SIGALRM nor the ignored SIGCHLD: with SIGCHLD
        # ignored waitpid fails, and a failed child looks like success.
        clean = vt.CLEAN_SIGNALS
        hup, usr1 = ("%016x" % (1 << (n - 1)) for n in (signal.SIGHUP, signal.SIGUSR1))
        nohup = "signal.signal(signal.SIGHUP, signal.SIG_IGN)\n" \
                "signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGUSR1])"
        for setup, ign, blk in (("", clean["sigign"], clean["sigblk"]), (nohup, hup, usr1)):
            with self.subTest(ignored=ign, blocked=blk):
                program = vt.wrapper("vorna-e2e-menu", setup, self.homes.name)
                v = self.vorna("signals", program)
                s = v.wait_for_text("$ ")
                self.assertEqual(s.text(), "SigBlk: %s\nSigIgn: %s\n1\n$" % (blk, ign), s)
                v.terminate()
                self.assertEqual(v.wait_exit(), 0)
                menu = vt.read_log(os.path.join(v.home, "menu.log"))
                self.assertEqual((menu["sigign"], menu["sigblk"]), (ign, blk))


class SampleBashrc(XvfbTest):
    """dist/bashrc, shipped in the packages and the SD-card archives, at the
    top of a .bashrc: TERM, the locale, erase, readline's eight bits, ls
    colours and gcc's links only in Vorna's shell."""

    REPORT = ('echo "TERM=$TERM LC_ALL=$LC_ALL GCC_URLS=$GCC_URLS cols=$(tput cols)"; '
              'stty -a | grep -o " erase = [^;]*"\n')
    # What Debian's default .bashrc does below it.
    DEBIAN_TAIL = 'eval "$(dircolors -b)"\nalias ls=\'ls --color=auto\'\n'

    def home(self, tail=""):
        home = tempfile.mkdtemp(dir=self.homes.name)
        with open(os.path.join(vt.HERE, "..", "..", "dist", "bashrc")) as f, \
                open(os.path.join(home, ".bashrc"), "w") as rc:
            rc.write(f.read() + tail + "PS1='$ '\n" + self.REPORT)
        return home

    def skip_in_a_wrapper(self):
        """The lines look for Vorna by the name of the parent of the shell's session leader."""
        with open(vt.binary("vorna"), "rb") as f:
            if f.read(4) != b"\x7fELF":
                self.skipTest("the program runs in a wrapper (valgrind), whose process has another name")

    def test_inside_vorna_under_either_name(self):
        self.skip_in_a_wrapper()
        # As on the SD card: the terminfo folder beside the program; and a
        # copy with no entry beside it or anywhere else, which gets dumb.
        card = tempfile.mkdtemp(dir=self.homes.name)
        shutil.copy(vt.binary("vorna"), os.path.join(card, "vorna.gpe"))
        shutil.copytree(os.path.join(vt.build_dir(), "terminfo"), os.path.join(card, "terminfo"))
        bare = tempfile.mkdtemp(dir=self.homes.name)
        shutil.copy(vt.binary("vorna"), os.path.join(bare, "vorna"))
        cases = [(vt.binary("vorna"), "vorna"), (os.path.join(card, "vorna.gpe"), "vorna")]
        if subprocess.run(["infocmp", "vorna"], capture_output=True, env=dict(os.environ, TERMINFO_DIRS="")).returncode:
            cases.append((os.path.join(bare, "vorna"), "dumb"))
        for program, term in cases:
            with self.subTest(program=program):
                v = vt.Vorna(self.xvfb, program, home=self.home(),
                             env={"TERM": "xterm-256color", "LANG": "en_US.UTF-8", "LC_ALL": None}).start()
                self.addCleanup(v.close)
                s = v.wait_for_text("$ ")
                self.assertEqual(s.text(), "TERM=%s LC_ALL=C GCC_URLS=no cols=53\n erase = ^H\n$" % term, s)

    def vorna_with_pad(self, home, pad, **env):
        v = vt.Vorna(self.xvfb, home=home, preload=pad.library,
                     env=dict(pad.env(), TERM="xterm-256color", LC_ALL=None, **env)).start()
        self.addCleanup(v.close)
        return v

    def ls_home(self, tail=""):
        """A HOME whose ls -d dir run shows a folder and a program."""
        home = self.home(self.DEBIAN_TAIL + tail)
        os.mkdir(os.path.join(home, "dir"))
        with open(os.path.join(home, "run"), "w") as f:
            os.fchmod(f.fileno(), 0o755)
        return home

    def assert_ls_colours(self, v, pad):
        """Composes ls -d dir run: the folder blue, the program green.
        Returns the selector's page and the row of ls's output."""
        page, lines = vpad.START_PAGE, []
        for b in b"ls -d dir run\r":
            presses, page = vpad.compose(b, page)
            lines += vpad.lines(presses)
        pad.send(*lines)
        s = v.wait_for_text("dir  run")
        row, col = s.find("dir  run")
        self.assertEqual([s.cells[row][col + i].ink for i in (0, 5)], [0x001F, 0x07E0], s)  # blue, green
        return page, row

    def assert_e_acute_at_the_prompt(self, v, pad, page, row):
        presses, _ = vpad.compose(0xE9, page)
        pad.send(*vpad.lines(presses))
        pad.sync()
        s = v.wait_for_still(lambda s: s.row(row + 1).startswith("$ "), what="the prompt")
        self.assertEqual(s.row(row + 1), "$ \xe9", s)

    def test_ls_colours_and_a_byte_above_127_at_the_prompt(self):
        self.skip_in_a_wrapper()
        with vpad.Pad() as pad:
            v = self.vorna_with_pad(self.ls_home(), pad)
            v.wait_for_text("$ ")
            page, row = self.assert_ls_colours(v, pad)
            self.assert_e_acute_at_the_prompt(v, pad, page, row)

    def test_shells_below_vornas_own(self):
        # Started by Vorna's shell, from the end of its .bashrc: a nested
        # bash, whose parent is a shell, the shell inside script, whose
        # parent is script on a pty of its own, and a tmux window, whose ancestor is
        # tmux's server (tmux's own TERM and erase there). tmux passes no
        # byte above 127 to a terminal that is not UTF-8: no é in its window.
        self.skip_in_a_wrapper()
        # What the shell does not inherit: readline's settings, and ls colours
        # that Debian's dircolors line would set again (bd has three numbers there).
        # su - clears the environment and starts in root's home: a shell of
        # its own reads this home's .bashrc there.
        nest = ('echo "convert-meta $(bind -v | sed -n "s/^set convert-meta //p"),'
                ' $(echo "$LS_COLORS" | grep -o "bd=[^:]*"), del $(bind -p | grep -F \'"\\C-?"\' | cut -d" " -f2)"\n'
                'if [ -n "$NEST" ]; then vorna_nest=$NEST; unset NEST; eval "$vorna_nest"; fi\n')
        line = "convert-meta off, bd=01;33, del %s\n"
        report = line + "TERM=%s LC_ALL=C GCC_URLS=no cols=53\n erase = %s\n"
        # Below Vorna's shell's own first line, which tmux clears away.
        nested = line % "delete-char" + report % ("delete-char", "vorna", "^H") + "$"
        below = (("bash", nested), ("script -qc bash /dev/null", nested),
                 ("su - root -s \"$HOME/su-shell\"", nested),
                 ("tmux", report % ("backward-delete-char", "screen", "^?") + "$"))
        for shell, screen in below:
            with self.subTest(shell=shell), vpad.Pad() as pad:
                home = self.ls_home(nest)
                with open(os.path.join(home, "su-shell"), "w") as f:
                    os.fchmod(f.fileno(), 0o755)
                    f.write("#!/bin/bash\ncd %s && exec bash --rcfile .bashrc -i\n" % home)
                with open(os.path.join(home, ".profile"), "w") as f:
                    f.write(". ~/.bashrc\n")  # tmux starts a login shell
                with open(os.path.join(home, ".tmux.conf"), "w") as f:
                    f.write("set -g status off\nset -g default-terminal screen\n")
                self.addCleanup(subprocess.run, ["tmux", "kill-server"], env=dict(os.environ, TMUX_TMPDIR=home),
                                capture_output=True)
                v = self.vorna_with_pad(home, pad, NEST=shell, TMUX_TMPDIR=home)
                s = v.wait_for_still(lambda s: s.text().endswith("$"), what="the nested shell's prompt")
                # script blocks every signal it does not read, the hang-up of
                # Vorna's terminal among them, and keeps the shell on its own
                # pty alive: the shells are ended with Vorna.
                self.addCleanup(vt.kill_all, vt.descendants(v.pid))
                self.assertEqual(s.text(), screen, s)
                page, row = self.assert_ls_colours(v, pad)
                if shell != "tmux":
                    self.assert_e_acute_at_the_prompt(v, pad, page, row)

    def test_a_terminal_window_started_from_vornas_shell_keeps_its_settings(self):
        # xterm's shell: on the terminal xterm opened, not Vorna's, though
        # Vorna is its ancestor and Vorna's shell's exports reach it.
        self.skip_in_a_wrapper()
        window = 'xterm -e sh -c \'exec bash -ic true >"$HOME/window" 2>&1\''
        v = vt.Vorna(self.xvfb, home=self.home('if [ -n "$NEST" ]; then unset NEST; %s; fi\n' % window),
                     env={"TERM": "xterm-256color", "LC_ALL": None, "NEST": "1"}).start()
        self.addCleanup(v.close)
        v.wait_for_text("$ ")
        with open(os.path.join(v.home, "window")) as f:
            out = f.read()
        self.assertIn("TERM=xterm LC_ALL= GCC_URLS= cols=", out, "xterm's shell took Vorna's settings")
        self.assertNotIn("erase = ^H", out, "xterm's shell took Vorna's erase")

    def test_other_terminals_keep_their_settings(self):
        p = subprocess.run(["bash", "-i"], input="exit\n", capture_output=True, text=True, timeout=vt.TIMEOUT,
                           env=dict(os.environ, HOME=self.home(), TERM="xterm-256color", LC_ALL=""))
        self.assertIn("TERM=xterm-256color LC_ALL= GCC_URLS= cols=", p.stdout)


class AfterTheShellExits(XvfbTest):
    def test_idle_shows_a_reopened_terminal_and_still_quits(self):
        v = self.vorna("reopen", "vorna-e2e-nomenu")
        v.wait_for_text("shell done")
        vt.wait_until(lambda: not vt.children(v.pid), what="the shell to end")
        cpu = v.cpu_over(1.0)
        print("\nCPU in the second after the shell exited: %.3f s" % cpu, file=sys.stderr)
        self.assertLess(cpu, 0.2)
        v.wait_for_text("shell done")
        # The fixture's program, which outlived the shell, opens the terminal
        # again and writes more than the pty holds (about 20 KB), which a
        # loaded machine may take long to draw: waited for while it scrolls.
        open(os.path.join(v.home, "reopen"), "w").close()
        s = v.wait_for_text("reopened", progress=True)
        self.assertEqual([s.row(r) for r in range(19, 23)], ["x" * 53, "x" * 2, "reopened", ""], s)
        vt.wait_until(lambda: os.path.exists(os.path.join(v.home, "closed")), what="the program to close the terminal")
        cpu = v.cpu_over(1.0)
        print("CPU in the second after it closed the terminal again: %.3f s" % cpu, file=sys.stderr)
        self.assertLess(cpu, 0.2)
        v.terminate()
        self.assertEqual(v.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
