"""The static ARM programs (toolchain/) under qemu-arm user-mode emulation,
on the oldest CPU model of each level and with the kernel versions of the
oldest handhelds they are for: each draws bash's prompt on SDL's dummy
driver, and the screen, read back from vorna_dump's file, equals the host
build's pixel for pixel. Also: the CPU level in the programs' attributes,
the toolchain's own memmove and memset, and the link-map check refusing code whose
layout follows the C library.
Needs VORNA_BUILD_DIR (the host build), VORNA_STATIC_BUILD (the static
builds are VORNA_STATIC_BUILD-armel and -armhf; toolchain/static-build.sh
makes them) and VORNA_TOOLCHAIN_DIR (toolchain/build.sh's folder);
tests/static/run.sh sets them."""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import vornatest as vt  # noqa: E402

STATIC_BUILD = os.environ.get("VORNA_STATIC_BUILD", "")
TOOLCHAIN = os.environ.get("VORNA_TOOLCHAIN_DIR", "")
# A prompt in three colours: the folder's name in green, a blue $ on yellow.
BASHRC = "PS1='\\[\\e[32m\\]\\W\\[\\e[0m\\] \\[\\e[34;43m\\]$\\[\\e[0m\\] '\n"
PROMPT = "~ $ "

# ABI, QEMU's oldest CPU model of its level, the CPU level readelf -A names.
ABIS = [("armel", "arm926", "v5TE"), ("armhf", "cortex-a8", "v7")]
# The first kernels of the handhelds the cards are for: the later consoles
# of this line (2.6.24) and Pandora-class machines (2.6.27, pipe2's first).
KERNELS = ["2.6.24", "2.6.27"]


def static_program(arch, name="tests/static/vorna_dump"):
    return os.path.join(STATIC_BUILD + "-" + arch, name)


class Run:
    """One run of vorna_dump (under `emulator`, if given) on the dummy
    driver, in a HOME holding only the prompt's .bashrc."""

    def __init__(self, tmp, program, emulator=()):
        self.home = tempfile.mkdtemp(dir=tmp)
        home = os.path.join(self.home, "home")
        os.mkdir(home)
        with open(os.path.join(home, ".bashrc"), "w") as f:
            f.write(BASHRC)
        self.dump = os.path.join(self.home, "screen")
        env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", VORNA_SURFACE_DUMP=self.dump, TERM="dumb")
        self.proc = subprocess.Popen(list(emulator) + [program], cwd=home, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def look(self):
        """The screen of the last update, decoded; None before the first."""
        if self.proc.poll() is not None:
            raise vt.HarnessError("the program ended (%d): %s" % (self.proc.returncode, self.proc.stdout.read()))
        try:
            with open(self.dump, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        words = struct.unpack("<%dH" % (len(data) // 2), data)
        return vt.decode(vt.Image(vt.WIDTH, vt.HEIGHT, list(words)))

    def prompt(self):
        """The still screen once bash's prompt is on it."""
        return vt.settle(self.look, lambda s: s is not None and PROMPT in s, quiet=0.5, interval=0.2,
                         timeout=4 * vt.TIMEOUT, what="bash's prompt")

    def quit(self):
        """SIGTERM is SDL_QUIT: the program ends with status 0 (no menu)."""
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout=4 * vt.TIMEOUT)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()


def host_reference(cls, prefix):
    """A test class's folder, cls.tmp (removed after its tests), and its
    reference, cls.reference: the host build's screen of the same prompt."""
    cls.tmp = tempfile.mkdtemp(prefix=prefix)
    cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
    host = Run(cls.tmp, vt.binary("tests/static/vorna_dump"))
    cls.addClassCleanup(host.close)
    cls.reference = host.prompt()
    if host.quit() != 0:
        raise vt.HarnessError("the host build did not quit cleanly")


class StaticProgramTest(vt.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (STATIC_BUILD and TOOLCHAIN):
            raise vt.HarnessError("VORNA_STATIC_BUILD and VORNA_TOOLCHAIN_DIR are not set (tests/static/run.sh sets them)")
        host_reference(cls, "vorna-static-")

    def test_prompt_on_the_oldest_cpu_and_kernels(self):
        for arch, cpu, _ in ABIS:
            for kernel in KERNELS:
                with self.subTest(arch=arch, cpu=cpu, kernel=kernel):
                    run = Run(self.tmp, static_program(arch), ["qemu-arm", "-cpu", cpu, "-r", kernel])
                    self.addCleanup(run.close)
                    screen = run.prompt()
                    self.assert_same_pixels(screen, self.reference, "%s on %s, Linux %s:\n%s\nthe host build's:\n%s"
                                            % (arch, cpu, kernel, screen, self.reference))
                    self.assertEqual(run.quit(), 0)

    def test_no_dynamic_section_and_the_cpu_level(self):
        for arch, _, level in ABIS:
            for name in ("vorna", "tests/static/vorna_dump"):
                with self.subTest(arch=arch, program=name):
                    program = static_program(arch, name)
                    dynamic = vt.run(["readelf", "-d", program]).stdout.decode()
                    self.assertIn("There is no dynamic section", dynamic)
                    attributes = vt.run(["readelf", "-A", program]).stdout.decode()
                    self.assertIn("Tag_CPU_arch: %s\n" % level, attributes)

    def test_memmove_and_memset_on_each_cpu(self):
        for arch, cpu, _ in ABIS:
            with self.subTest(arch=arch, cpu=cpu):
                program = os.path.join(self.tmp, "string-" + arch)
                vt.run([os.path.join(TOOLCHAIN, arch, "bin", "cc"), "-O2", "-Wall", "-Wextra", "-Werror", "-o", program,
                        os.path.join(HERE, "string_check.c")])
                p = vt.run(["qemu-arm", "-cpu", cpu, program], check=False, timeout=4 * vt.TIMEOUT)
                self.assertEqual((p.returncode, p.stdout), (0, b""))

    def test_link_map_check_names_what_follows_the_c_library(self):
        # steady_clock::now() is libstdc++'s chrono.o, which passes glibc's
        # 32-bit armel timespec to musl's clock_gettime, whose is 64-bit.
        source = os.path.join(self.tmp, "clock.cpp")
        with open(source, "w") as f:
            f.write("#include <chrono>\nint main() { return std::chrono::steady_clock::now()"
                    ".time_since_epoch().count() > 0; }\n")
        program = os.path.join(self.tmp, "clock")
        vt.run([os.path.join(TOOLCHAIN, "armel", "bin", "c++"), "-O2", "-o", program, source, "-Wl,-Map=" + program + ".map"])
        p = vt.run([os.path.join(REPO, "toolchain", "check-link-map.sh"), program + ".map"], check=False)
        self.assertNotEqual(p.returncode, 0)
        self.assertIn(b"libstdc++.a(chrono.o) is not allowed", p.stderr)


if __name__ == "__main__":
    unittest.main()
