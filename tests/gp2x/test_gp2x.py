"""The GP2X card's programs (toolchain/oabi/) under qemu-arm's ARMv4T model
(ti925t) with Linux 2.4.25's name: bash's prompt equals the host build's
pixel for pixel, and every system call the program makes is one that 2.4.25
serves, none of them clone; the C library's old-ABI cases, which fail when
the new ABI's layouts are put back; the buttons of /dev/GPIO as SDL's
joystick 0; the static check of every program, which the armel card fails.
Needs VORNA_BUILD_DIR (the host build), VORNA_STATIC_BUILD (the static
builds are VORNA_STATIC_BUILD-gp2x and -armel) and VORNA_TOOLCHAIN_DIR
(their toolchains' folder); tests/gp2x/run.sh sets them."""

import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "static"))
import vornatest as vt  # noqa: E402
from test_static import Run, host_reference  # noqa: E402

STATIC_BUILD = os.environ.get("VORNA_STATIC_BUILD", "")
TOOLCHAIN = os.path.join(os.environ.get("VORNA_TOOLCHAIN_DIR", ""), "gp2x")
QEMU = ["qemu-arm", "-cpu", "ti925t", "-r", "2.4.25"]
CHECK = os.path.join(REPO, "toolchain", "oabi", "check.py")
PROGRAMS = ["vorna", "mapper/vorna-mapper", "tests/static/vorna_dump"]
# The cases whose answer depends on the old ABI's layouts and register pairs.
LAYOUT_CASES = ["stat64 size past 4 GiB", "stat64 inode", "pread64/pwrite64 past 4 GiB",
                "record locks past 4 GiB"]


def program(name, arch="gp2x"):
    return os.path.join(STATIC_BUILD + "-" + arch, name)


def served():
    """Linux 2.4.25's table: number -> its kernel function."""
    table = {}
    with open(os.path.join(REPO, "toolchain", "oabi", "syscalls-2.4.25.txt")) as f:
        for line in f:
            if not line.startswith("#"):
                number, name = line.split()
                table[int(number)] = name
    return table


def numbers():
    """The C library's call names (as qemu's -strace prints them) -> numbers."""
    header = os.path.join(TOOLCHAIN, "sysroot", "usr", "include", "bits", "syscall.h")
    with open(header) as f:
        names = {m.group(1): int(m.group(2)) for m in re.finditer(r"#define __NR_(\w+)\s+(\d+)", f.read())}
    # qemu names gettimeofday what the library calls gettimeofday_time32.
    names.update({name[:-len("_time32")]: n for name, n in names.items() if name.endswith("_time32")})
    return names


def calls(log):
    """The names of the system calls in a -strace log (lines of several
    processes can share a line)."""
    with open(log) as f:
        return set(re.findall(r"(?:^|\D)\d+ ([a-z_][a-z0-9_]*)\(", f.read(), re.M))


class Gp2xCardTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (STATIC_BUILD and os.path.isdir(TOOLCHAIN)):
            raise vt.HarnessError("VORNA_STATIC_BUILD and VORNA_TOOLCHAIN_DIR are not set (tests/gp2x/run.sh sets them)")
        host_reference(cls, "vorna-gp2x-")

    def assert_served(self, log):
        table, known = served(), numbers()
        made = calls(log)
        self.assertTrue(made, "no calls in " + log)
        for name in sorted(made):
            with self.subTest(call=name):
                self.assertIn(name, known, "a call the C library does not name")
                self.assertNotEqual(table.get(known[name], "sys_ni_syscall"), "sys_ni_syscall",
                                    "%s (%d) is not served by Linux 2.4.25" % (name, known[name]))
        self.assertNotIn("clone", made)
        return made

    def test_prompt_on_arm920t_class_cpu_and_linux_2_4(self):
        log = os.path.join(self.tmp, "vorna.strace")
        run = Run(self.tmp, program("tests/static/vorna_dump"), QEMU + ["-strace", "-D", log])
        self.addCleanup(run.close)
        screen = run.prompt()
        self.assertEqual(screen.image.words, self.reference.image.words,
                         "on ti925t, Linux 2.4.25:\n%s\nthe host build's:\n%s" % (screen, self.reference))
        self.assertEqual(run.quit(), 0)
        made = self.assert_served(log)
        print("\nvorna's calls: " + " ".join("%s %d" % (n, numbers()[n]) for n in sorted(made, key=lambda n: numbers()[n])),
              file=sys.stderr)

    def abi_cases(self):
        binary = os.path.join(self.tmp, "abi_cases")
        if not os.path.exists(binary):
            vt.run([os.path.join(TOOLCHAIN, "bin", "cc"), "-O2", "-Wall", "-Wextra", "-Werror", "-o", binary,
                    os.path.join(HERE, "abi_cases.c")])
        return binary

    def test_abi_cases_on_the_old_abi(self):
        log = os.path.join(self.tmp, "abi.strace")
        p = vt.run(QEMU + ["-strace", "-D", log, self.abi_cases(), self.tmp], check=False, timeout=4 * vt.TIMEOUT)
        out = p.stdout.decode()
        self.assertEqual(p.returncode, 0, out)
        self.assertNotIn("FAIL", out)
        self.assert_served(log)

    def test_abi_cases_fail_with_the_new_abi_layouts(self):
        p = vt.run(QEMU + [self.abi_cases(), self.tmp, "eabi"], check=False, timeout=4 * vt.TIMEOUT)
        out = p.stdout.decode()
        self.assertEqual(p.returncode, 1, out)
        for case in LAYOUT_CASES:
            self.assertIn("FAIL " + case + ":", out)

    def test_gpio_buttons_are_joystick_0(self):
        binary = os.path.join(self.tmp, "gpio_probe")
        config = os.path.join(TOOLCHAIN, "sdl", "bin", "sdl-config")
        flags = vt.run([config, "--cflags", "--libs"]).stdout.decode().split()
        vt.run([os.path.join(TOOLCHAIN, "bin", "cc"), "-O2", "-Wall", "-Wextra", "-Werror", "-o", binary,
                os.path.join(HERE, "gpio_probe.c")] + flags)
        gpio = os.path.join(self.tmp, "GPIO")
        with open(gpio, "wb") as f:
            f.write(bytes(4))
        # Up; Up with A and the stick's click; A alone; nothing; bits past
        # the 19 buttons only; all 19.
        words = b"1 41001 1000 0 fff80000 7ffff\n"
        p = subprocess.run(QEMU + [binary], input=words, capture_output=True, timeout=4 * vt.TIMEOUT,
                           env=dict(os.environ, VORNA_GPIO=gpio, SDL_VIDEODRIVER="dummy"))
        states = lambda *held: "".join("1" if i in held else "0" for i in range(19))  # noqa: E731
        expected = (["1 GP2X buttons 19", "down 0", states(0), "down 12", "down 18", states(0, 12, 18),
                     "up 0", "up 18", states(12), "up 12", states(), states()]
                    + ["down %d" % i for i in range(19)] + [states(*range(19))])
        self.assertEqual((p.returncode, p.stdout.decode().splitlines()), (0, expected), p.stderr.decode())

    def test_static_check_passes_every_card_program(self):
        p = vt.run([CHECK] + [program(name) for name in PROGRAMS], check=False)
        self.assertEqual((p.returncode, p.stderr.decode()), (0, ""))

    def test_static_check_fails_the_armel_card(self):
        p = vt.run([CHECK, program("vorna", "armel")], check=False)
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 1)
        self.assertIn("Tag_CPU_arch is v5TE, not v4T", err)
        self.assertRegex(err, r": \w+: swi 0, a call of the new ABI")
        self.assertRegex(err, r": \w+: (clz|blx|ldrd|strd)\w*, not an ARMv4T instruction")
        self.assertRegex(err, r": \w+: (the kernel helper address 0xffff0f|a kernel helper address built)")


if __name__ == "__main__":
    unittest.main()
