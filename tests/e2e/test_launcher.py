"""tools/launch.sh, which tools/run.sh starts once it has built: the
environment it gives the shell, its screenshot without a display, and the
terminal it is started from typing into the window through the virtual pad
(--pad). Needs VORNA_BUILD_DIR (CTest sets it)."""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vornatest as vt  # noqa: E402

LAUNCHER = os.path.join(vt.HERE, "..", "..", "tools", "launch.sh")
SKEL = "/etc/skel/.bashrc"
SLOW = 120.0  # the pad plays one press a tick; a loaded machine plays them later
COMPAT = "/usr/lib/%s/sdl12-compat/libSDL-1.2.so.0" % subprocess.run(
    ["gcc", "-print-multiarch"], capture_output=True, text=True).stdout.strip()


def desktop_env(**extra):
    """What a desktop terminal hands on: xterm's TERM, a UTF-8 locale."""
    env = {k: os.environ[k] for k in vt.PASSED_ON if k in os.environ}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", **extra)
    return env


def debian_prompt():
    """The prompt of Debian's default .bashrc for a new user, in the home folder."""
    user = pwd.getpwuid(os.getuid()).pw_name
    return "%s@%s:~%s" % (user, socket.gethostname().split(".")[0], "#" if os.getuid() == 0 else "$")


class Screenshot(vt.TestCase):
    def test_without_a_display_a_new_users_prompt_is_clean(self):
        # Debian's default .bashrc puts a window title into the prompt for
        # TERM=xterm*, which Vorna would show as "0;user@host: ~".
        if not os.path.exists(SKEL):
            self.skipTest("no " + SKEL)
        with tempfile.TemporaryDirectory(prefix="vorna-launcher-") as home:
            shutil.copy(SKEL, os.path.join(home, ".bashrc"))
            png = os.path.join(home, "shot.png")
            p = subprocess.run([LAUNCHER, vt.build_dir(), png], cwd=home, env=desktop_env(HOME=home),
                               capture_output=True, text=True, timeout=SLOW)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertEqual(p.stdout, png + "\n")
            s = vt.decode(vt.read_png(png))
        self.assertEqual(s.text(), debian_prompt(), s)


class ShellEnvironment(vt.TestCase):
    def test_the_shell_gets_the_callers_environment_and_vornas_own_variables(self):
        # The library path and SDL settings are the window's alone: an SDL
        # program in the shell must load and draw as it would outside.
        with tempfile.TemporaryDirectory(prefix="vorna-launcher-") as home:
            with open(os.path.join(home, ".bashrc"), "w") as f:
                f.write("PS1='$ '\n"
                        "for v in LD_LIBRARY_PATH SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION; do\n"
                        "    echo \"$v=${!v-unset}\"\n"
                        "done\n"
                        "echo \"bookkeeping: $(env | grep -c -e ^VORNA_RESTORE= -e ^VORNA_PRIOR_)\"\n"
                        "echo \"TERM=$TERM LC_ALL=$LC_ALL cols=$(tput cols)\"\n")
            png = os.path.join(home, "shot.png")
            env = desktop_env(HOME=home, LD_LIBRARY_PATH="/opt/user-lib", SDL_RENDER_DRIVER="software")
            p = subprocess.run([LAUNCHER, vt.build_dir(), png], cwd=home, env=env,
                               capture_output=True, text=True, timeout=SLOW)
            self.assertEqual(p.returncode, 0, p.stderr)
            s = vt.decode(vt.read_png(png))
        self.assertEqual(s.text(), "LD_LIBRARY_PATH=/opt/user-lib\nSDL_RENDER_DRIVER=software\n"
                         "SDL_FRAMEBUFFER_ACCELERATION=unset\nbookkeeping: 0\nTERM=vorna LC_ALL=C cols=53\n$", s)


class PadLauncher(vt.Vorna):
    """launch.sh --pad with a pty for its terminal: self.proc is the keyboard
    tool, self.pid the vorna it started, whose window the screenshots take."""

    def start(self):
        self._out = tempfile.TemporaryFile(prefix="vorna-stdout-")
        self._err = tempfile.TemporaryFile(prefix="vorna-stderr-")
        self.terminal, slave = os.openpty()
        self.proc = subprocess.Popen([LAUNCHER, "--pad", vt.build_dir()], cwd=self.cwd, env=self.env,
                                     stdin=slave, stdout=self._out, stderr=self._err)
        os.close(slave)
        self.pid = vt.wait_until(self._vorna, what="vorna started by the keyboard tool")
        return self

    def _vorna(self):
        self._check_running()
        for pid in vt.children(self.proc.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    if f.read() == "vorna\n":
                        return pid
            except OSError:  # a child that has just ended, or is ending
                pass
        return None

    def type(self, data):
        os.write(self.terminal, data)

    def close(self):
        """Also ends the vorna of a keyboard tool that the cleanup killed."""
        super().close()
        try:
            with open("/proc/%d/comm" % self.pid) as f:
                if f.read() == "vorna\n":
                    os.kill(self.pid, signal.SIGKILL)
        except OSError:
            pass
        os.close(self.terminal)


class PadKeyboard(vt.XvfbTestCase):
    def launch(self):
        home = tempfile.mkdtemp(dir=self.homes.name)
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write("PS1='$ '\n")
        for name in ("alpha", "beta"):
            open(os.path.join(home, name), "w").close()
        # A sanitizer build would refuse the pad ahead of its runtime.
        asan = os.environ.get("ASAN_OPTIONS")
        env = desktop_env(ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
        v = PadLauncher(self.xvfb, home=home, env=dict(env, LC_ALL=None))
        v.start()
        self.addCleanup(v.close)
        return v

    def test_keys_typed_in_the_terminal_run_in_the_window(self):
        v = self.launch()
        s = v.wait_for_text("$ ", timeout=SLOW)
        self.assertTrue(s.row(23).startswith("0 11 *****"), s)
        with open("/proc/%d/environ" % v.pid, "rb") as f:
            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        self.assertEqual((env[b"TERM"], env[b"LC_ALL"]), (b"vorna", b"C"))
        if os.path.exists(COMPAT):
            with open("/proc/%d/maps" % v.pid) as f:
                self.assertIn("sdl12-compat/libSDL-1.2.so", f.read())
            self.assertEqual((env[b"SDL_RENDER_DRIVER"], env[b"SDL_FRAMEBUFFER_ACCELERATION"]), (b"software", b"0"))
        # The shell: the keyboard tool's environment, without the pad's
        # variables or what the launcher set for the window.
        shell, = vt.children(v.pid)
        with open("/proc/%d/environ" % shell, "rb") as f:
            names = {e.split(b"=", 1)[0] for e in f.read().split(b"\0") if e}
        self.assertEqual({n for n in names if n.startswith((b"VORNA_", b"SDL_", b"LD_"))}, set(), names)

        v.type(b"ls\r")
        s = v.wait_for_still(lambda s: s.text().count("$") == 2, timeout=SLOW, what="ls and a new prompt")
        self.assertEqual(s.text(), "$ ls\nalpha  beta\n$", s)

        # Backspace (DEL, as terminals send it), Left, a capital on another
        # page; then Up, Ctrl-A and "#" from the control and punctuation pages.
        v.type(b"echo abc\x7f\x1b[DX\r\x1b[A\x01#\r")
        s = v.wait_for_still(lambda s: s.text().count("$") == 4, timeout=SLOW, what="two more prompts")
        self.assertEqual(s.text(), "$ ls\nalpha  beta\n$ echo aXb\naXb\n$ #echo aXb\n$", s)
        self.assertTrue(s.row(23).startswith("0 01 *****"), s)  # the page of "#", the code empty

        # Backspace presses B, which sends BS; a composed DEL would look the
        # same to readline, but not to cat -v on a line whose erase is DEL
        # (a new pty's).
        v.type(b"cat -v\rx\x7fy\r\x04")
        s = v.wait_for_still(lambda s: s.text().count("$") == 5, timeout=SLOW, what="cat's output and a prompt")
        self.assertEqual(s.text().split("\n")[-4:], ["$ cat -v", "x^Hy", "x^Hy", "$"], s)

        v.type(b"\x1d")  # Ctrl-]: Start
        self.assertEqual(v.wait_exit(timeout=SLOW), 0, v.stderr())
        lflag = termios.tcgetattr(v.terminal)[3]
        self.assertEqual(lflag & (termios.ICANON | termios.ECHO), termios.ICANON | termios.ECHO,
                         "the terminal is left raw")


if __name__ == "__main__":
    unittest.main()
