"""An emulated ARM handheld: Debian's armmp kernel under qemu-system-arm
-M vexpress-a9, a 320x240 kernel framebuffer, a uinput pad, an initramfs
holding an SD-card folder, and a serial console to drive it.

    files = guest.Files("build-device", "armhf")    # what tests/device/run.sh unpacked
    initrd = guest.make_initramfs(files, card="build-release/vorna-0.1.0-armhf-sd.tar.gz",
                                  sysroot="build-armhf/sysroot", into=tmp)
    with guest.Guest(files.kernel, files.dtb(16), initrd) as g:    # boots, or GuestError
        g.run("ls /dev/input")                  # (status, output) of a shell command
        pid = g.start_vorna()                   # the card's vorna.gpe as a launcher starts it
        g.pad("press l", "down up")             # lines for tests/device/pad.c
        s = g.wait_for_text("$ ")               # a vornatest.Screen, from the monitor's screendump
        ppm = g.screendump()                    # the display's pixels as QEMU writes them

Every wait has a time-out; a failure raises GuestError with the tail of the
serial log, and close() (or leaving the `with`) always kills QEMU. The layout
that tests/device/run.sh makes in its folder (DEVICE_DIR):
  kernel/boot/vmlinuz-*, kernel/usr/lib/linux-image-*/vexpress-v2p-ca9.dtb,
  kernel/lib/modules/*/kernel/drivers/input/{evdev,joydev,misc/uinput}.ko,
  fb16.dtb, fb32.dtb, ARCH/ (busybox-static, bash and bash-static unpacked), vorna-pad-ARCH.
Stdlib only, and vornatest from tests/e2e.
"""

import ctypes
import glob
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import vornatest as vt  # noqa: E402

BOOT_TIMEOUT = 120.0   # the guest alone takes about 10 s; QEMU runs on one core of a busy machine
TIMEOUT = 60.0         # a command on the console, a screen to settle
CARD = "/mnt/sd/vorna"  # where the SD-card folder is, renamed as INSTALL.txt says
MENU_LOG = "/tmp/menu.log"

TRIPLES = {"armhf": "arm-linux-gnueabihf", "armel": "arm-linux-gnueabi"}
LOADERS = {"armhf": "ld-linux-armhf.so.3", "armel": "ld-linux.so.3"}
PR_SET_PDEATHSIG = 1


class GuestError(vt.HarnessError):
    pass


class Files:
    """The unpacked packages of one userland (ARCH) and the one kernel."""

    def __init__(self, device_dir, arch):
        self.dir = os.path.abspath(device_dir)
        self.arch = arch
        self.userland = os.path.join(self.dir, arch)
        self.pad = os.path.join(self.dir, "vorna-pad-" + arch)
        self.kernel = self._one("kernel/boot/vmlinuz-*")
        self.modules = [self._one("kernel/lib/modules/*/kernel/drivers/input/" + m + ".ko")
                        for m in ("evdev", "joydev", "misc/uinput")]

    def _one(self, pattern):
        found = glob.glob(os.path.join(self.dir, pattern))
        if len(found) != 1:
            raise GuestError("%s: expected one %s, found %d (run tests/device/run.sh)" % (self.dir, pattern, len(found)))
        return found[0]

    def dtb(self, bpp, panel="320x240"):
        """The board's device tree with the panel (WIDTHxHEIGHT, the
        handheld's by default) at 16 or 32 bits per pixel."""
        return self._one("fb%d.dtb" % bpp if panel == "320x240" else "fb%d-%s.dtb" % (bpp, panel))


def is_static(program):
    """True for a program that names no loader (a static one): glibc's
    loader would crash listing its libraries."""
    return b"Requesting program interpreter" not in vt.run(["readelf", "-lW", program]).stdout


def libraries(program, sysroot, arch):
    """The shared libraries program needs, as the sysroot's own loader
    resolves them (run under qemu-arm): paths inside the sysroot; none for a
    static program."""
    if is_static(program):
        return []
    triple = TRIPLES[arch]
    # libpulse finds its private library through its RUNPATH, which points
    # at the device's folder, not the sysroot's.
    dirs = [os.path.join(sysroot, d) for d in ("lib/" + triple, "usr/lib/" + triple, "usr/lib/%s/pulseaudio" % triple)]
    loader = os.path.join(sysroot, "lib", LOADERS[arch])
    p = vt.run(["qemu-arm", loader, "--library-path", ":".join(dirs), "--list", program], timeout=TIMEOUT)
    found = [loader]
    for line in p.stdout.decode().splitlines():
        m = re.match(r"\s*(\S+) => (\S+) \(0x", line)
        if m:
            found.append(m.group(2))
        elif "not found" in line:
            raise GuestError("%s: a library is not in %s: %s" % (program, sysroot, line.strip()))
    return found


def put(root, src, dest, mode=None):
    """The file src at dest below the folder root, with mode (else src's)."""
    dest = os.path.join(root, dest.lstrip("/"))
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copyfile(src, dest)
    os.chmod(dest, mode if mode is not None else os.stat(src).st_mode & 0o777)


def write(root, dest, text, mode=0o644):
    """text as the file dest below the folder root."""
    dest = os.path.join(root, dest.lstrip("/"))
    os.makedirs(os.path.dirname(dest), exist_ok=True)
    with open(dest, "w") as f:
        f.write(text)
    os.chmod(dest, mode)


def unpack_card(card, root):
    """The SD-card archive `card` (one folder) unpacked at CARD below root."""
    with tarfile.open(card) as tar:
        top = {m.name.split("/")[0] for m in tar.getmembers()}
        if len(top) != 1:
            raise GuestError("%s: not one folder" % card)
        tar.extractall(os.path.join(root, "mnt", "sd"))
    os.rename(os.path.join(root, "mnt", "sd", top.pop()), os.path.join(root, CARD.lstrip("/")))


def cpio(root, path):
    """The folder root as an uncompressed newc cpio at path, every file root's."""
    names = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
    with open(path, "wb") as out:
        subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=root, input=names, stdout=out,
                       check=True)
    return path


def make_initramfs(files, card, sysroot, into, extra=None):
    """An uncompressed newc cpio in the folder `into`: the SD-card archive
    `card` unpacked at CARD, the libraries of its program from `sysroot` (a
    static one needs none), busybox and the static bash of files.arch as
    /bin/bash, the pad's modules and program,
    the menu stand-in in /usr/gp2x, a root user, and extra files
    ({path: text}). Returns its path."""
    root = tempfile.mkdtemp(prefix="root-", dir=into)
    unpack_card(card, root)
    program = os.path.join(root, CARD.lstrip("/"), "vorna")
    bash = os.path.join(files.userland, "bin", "bash-static")
    for lib in sorted(set(libraries(program, sysroot, files.arch) + libraries(bash, sysroot, files.arch))):
        put(root, os.path.realpath(lib), os.path.relpath(lib, sysroot))
    put(root, os.path.join(files.userland, "bin", "busybox"), "/bin/busybox")
    os.symlink("busybox", os.path.join(root, "bin", "sh"))
    put(root, bash, "/bin/bash")
    put(root, files.pad, "/usr/bin/vorna-pad")
    for m in files.modules:
        put(root, m, "/lib/modules/" + os.path.basename(m))
    put(root, os.path.join(HERE, "init"), "/init", 0o755)
    put(root, os.path.join(HERE, "gp2xmenu"), "/usr/gp2x/gp2xmenu", 0o755)
    write(root, "/etc/passwd", "root:x:0:0:root:/root:/bin/bash\n")
    write(root, "/etc/group", "root:x:0:\n")
    for d in ("proc", "sys", "dev", "tmp", "run", "root"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for path, text in (extra or {}).items():
        write(root, path, text)
    initrd = cpio(root, os.path.join(into, "initramfs-%s.cpio" % files.arch))
    shutil.rmtree(root)
    return initrd


def _die_with_parent():
    """QEMU ends with the test, even one killed before it could clean up."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Guest:
    """One boot of the emulated handheld (see the module's doc)."""

    def __init__(self, kernel, dtb, initrd, boot_timeout=BOOT_TIMEOUT):
        self.kernel, self.dtb, self.initrd, self.boot_timeout = kernel, dtb, initrd, boot_timeout
        self.proc = None
        self._log = bytearray()
        self._seen = threading.Condition()
        self._commands = 0
        self._monitor = None

    # --- QEMU ----------------------------------------------------------------

    def board(self):
        """QEMU's board, memory and the kernel's command line."""
        return ["-M", "vexpress-a9", "-m", "512", "-append", "console=ttyAMA0 rdinit=/init quiet consoleblank=0 panic=-1"]

    def boot(self):
        self._dir = tempfile.mkdtemp(prefix="vorna-guest-")
        self._socket = os.path.join(self._dir, "monitor")
        self.proc = subprocess.Popen(
            ["qemu-system-arm"] + self.board() + ["-kernel", self.kernel, "-dtb", self.dtb, "-initrd", self.initrd,
             "-display", "none", "-serial", "stdio", "-monitor", "unix:%s,server=on,wait=off" % self._socket,
             "-audiodev", "none,id=silent", "-no-reboot"],  # the board's sound chip needs no host audio
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
        threading.Thread(target=self._read_serial, daemon=True).start()
        try:
            self._wait_serial(lambda log: b"vorna-guest: ready" in log, self.boot_timeout, "the guest to boot")
        except BaseException:
            self.close()
            raise
        return self

    __enter__ = boot

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Kills QEMU (the guest has nothing to save) and removes its folder."""
        if self._monitor:
            self._monitor.close()
            self._monitor = None
        if self.proc:
            if self.proc.poll() is None:
                self.proc.kill()
            self.proc.wait()
            self.proc.stdin.close()
            self.proc.stdout.close()
            self.proc = None
            shutil.rmtree(self._dir, ignore_errors=True)

    def _read_serial(self):
        fd = self.proc.stdout.fileno()
        while True:
            chunk = os.read(fd, 4096)
            with self._seen:
                if not chunk:
                    self._ended = True
                self._log += chunk
                self._seen.notify_all()
            if not chunk:
                return

    def serial_log(self):
        with self._seen:
            return self._log.decode(errors="replace")

    def tail(self, lines=30):
        return "\n".join(self.serial_log().replace("\r", "").splitlines()[-lines:])

    def _wait_serial(self, found, timeout, what):
        """Waits until found(serial log so far) is true; returns its value."""
        deadline = time.monotonic() + timeout
        with self._seen:
            while True:
                result = found(bytes(self._log))
                if result:
                    return result
                left = deadline - time.monotonic()
                if getattr(self, "_ended", False) or left <= 0:
                    why = "QEMU exited" if getattr(self, "_ended", False) else "timed out after %.0f s" % timeout
                    raise GuestError("%s waiting for %s; the serial log ends:\n%s" % (why, what, self.tail()))
                self._seen.wait(min(left, 1.0))

    # --- the console -----------------------------------------------------------

    def run(self, command, timeout=TIMEOUT, check=True):
        """Runs a command in the guest's shell; returns (status, output). With
        check, a status other than 0 raises GuestError."""
        self._commands += 1
        n = self._commands
        start = len(self._log)
        # The end marker is printed, never typed: the console does not echo.
        # QEMU's PL011 (it has no receive time-out) hands the guest the last
        # few bytes of a write only when more arrive: empty lines behind the
        # command push it through.
        self.proc.stdin.write(b"%s\nprintf '\\n@@%d %%d@@\\n' $?\n%s" % (command.encode(), n, b"\n" * 16))
        self.proc.stdin.flush()
        marker = re.compile(rb"\r?\n@@%d (\d+)@@\r?\n" % n)
        m = self._wait_serial(lambda log: marker.search(log, start), timeout, repr(command))
        with self._seen:
            output = self._log[start:m.start()].decode(errors="replace").replace("\r\n", "\n")
        status = int(m.group(1))
        if check and status != 0:
            raise GuestError("%r failed (%d): %s\nthe serial log ends:\n%s" % (command, status, output, self.tail()))
        return status, output

    def start_vorna(self, env="", launcher="vorna.gpe"):
        """Starts the card's vorna.gpe (or another launcher of the card) as
        the handheld's launcher does: in its own folder, with a launcher's
        small environment (plus `env`, shell words), in the background.
        Returns the process id, which the launcher and then Vorna keep."""
        _, out = self.run("(cd %s && exec env -i HOME=/root PATH=/usr/bin:/bin:/usr/sbin:/sbin TERM=linux %s"
                          " ./%s) </dev/null >/tmp/vorna.out 2>&1 & echo $!" % (CARD, env, launcher))
        return int(out.split()[-1])

    def pad_layout(self, layout):
        """Replaces the pad with one of another layout (see tests/device/pad.c)."""
        # The old log goes first: the new pad's shell truncates it only once it runs,
        # and the old "ready" would end the wait before the new pad is there.
        self.run("kill $(pidof vorna-pad); while pidof vorna-pad >/dev/null; do sleep 0.1; done; rm -f /run/pad.log;"
                 " vorna-pad /run/pad %s >/run/pad.log 2>&1 & i=0;"
                 " until grep -q ready /run/pad.log || [ $i -gt 100 ]; do sleep 0.1; i=$((i + 1)); done;"
                 " grep -q ready /run/pad.log || { cat /run/pad.log; false; }" % layout)

    def pad(self, *lines):
        """Lines for the pad (see tests/device/pad.c), played in order."""
        self.run("printf '%%s\\n' %s >/run/pad" % " ".join("'%s'" % line for line in lines))

    # --- the screen --------------------------------------------------------------

    def _hmp(self, command=None, timeout=TIMEOUT):
        """Sends a command to QEMU's human monitor and waits for its next prompt."""
        if self._monitor is None:
            self._monitor = vt.wait_until(self._connect, timeout, 0.05, "QEMU's monitor")
            self._read_prompt(timeout)
        if command:
            self._monitor.sendall(command.encode() + b"\n")
            return self._read_prompt(timeout)

    def _connect(self):
        s = socket.socket(socket.AF_UNIX)
        try:
            s.connect(self._socket)
        except OSError:
            s.close()
            return None
        return s

    def _read_prompt(self, timeout):
        self._monitor.settimeout(timeout)
        got = b""
        while not got.endswith(b"(qemu) "):
            try:
                chunk = self._monitor.recv(4096)
            except socket.timeout:
                chunk = None
            if not chunk:
                why = "did not answer within %.0f s" % timeout if chunk is None else "closed"
                raise GuestError("QEMU's monitor %s; the serial log ends:\n%s" % (why, self.tail()))
            got += chunk
        return got

    def screendump(self):
        """The emulated display's pixels: a PPM file's bytes."""
        if self.proc.poll() is not None:
            raise GuestError("QEMU exited; the serial log ends:\n" + self.tail())
        path = os.path.join(self._dir, "screen.ppm")
        self._hmp("screendump " + path)
        with open(path, "rb") as f:
            return f.read()

    # The 320x240 picture in the display's image: the identity for the
    # handheld's own panel (see test_device.py's picture_in for others).
    picture = staticmethod(lambda image: image)

    def screen(self):
        """The decoded screen (a vornatest.Screen; its .image has the pixels)."""
        return vt.decode(self.picture(vt.read_ppm(self.screendump())))

    def wait_for_still(self, predicate=None, quiet=0.0, timeout=TIMEOUT, what="a still screen", check=None):
        """Waits until two screendumps in a row are the same, the predicate
        holds and nothing changed for `quiet` s (vornatest.settle); check(),
        if given, is called before each look and may raise. On time-out the
        error shows the last screen and the serial log's tail."""
        def look():
            if check:
                check()
            return self.screen()
        try:
            return vt.settle(look, predicate, quiet, interval=0.2, timeout=timeout, what=what)
        except vt.Unsettled as e:
            raise GuestError("%s; last screen:\n%s\nthe serial log ends:\n%s" % (e, e.last, self.tail())) from None

    def wait_for_text(self, text, timeout=TIMEOUT):
        return self.wait_for_still(lambda s: text in s, timeout=timeout, what="%r on the screen" % text)
