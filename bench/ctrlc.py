#!/usr/bin/env python3
"""How long a Ctrl-C during a flood takes to give the prompt back.

A terminal runs `yes`, either locally or as `ssh -t 127.0.0.1 yes` through
a private sshd; after a few seconds of flood it gets a Ctrl-C, and the time
is taken from then to the first look at the screen that shows the prompt
and then stays still. Over ssh the `y`s already in flight (the far pty,
sshd, the loopback socket, the ssh client, the near pty) must all be drawn
before the prompt can come back.

Vorna runs in an X window under Xvfb, on classic SDL 1.2 (vorna-x11) or on
sdl12-compat as tools/launch.sh runs it (vorna-compat), and its Ctrl-C is
composed on the virtual pad as the end-to-end tests compose it; tmux, the
peer, runs detached and gets `send-keys C-c`. The cases run in interleaved
rounds; the table gives the median, least and greatest time of each.

    ctrlc.py --build DIR [--vorna PATH] [--rounds 3] [--flood 3]
             [--only ssh-vorna-x11,local-vorna-x11,...]

DIR is a build folder with vorna-screen and tests/vpad/libvpad.so (the
harness's); bench/ctrlc.sh builds it. The sshd listens on 127.0.0.1 only,
on a free port, with its own host key and config in a temporary folder, and
takes only a throwaway key of the current user; it and everything else
started here are ended before this returns.
"""

import argparse
import ctypes
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
from statistics import median

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import vornatest as vt  # noqa: E402
import vpad  # noqa: E402
import peers  # noqa: E402

SSHD = "/usr/sbin/sshd"
PROMPT = "$"
# A drain over ssh has taken a minute on an idle machine: ample on a loaded one.
DRAIN_LIMIT = 600.0


def prompted(line):
    """Whether a row ends in the prompt: over ssh it follows the far side's
    echo of ^C on the same row."""
    return line.endswith(PROMPT)


class Sshd:
    """A private sshd on 127.0.0.1 that lets the current user in with a
    throwaway key; command(args) is the ssh command line that logs in."""

    def __init__(self, work):
        self.dir = os.path.join(work, "sshd")
        os.mkdir(self.dir, 0o700)
        self.proc = None

    def _path(self, name):
        return os.path.join(self.dir, name)

    def start(self):
        for key in ("host", "user"):
            vt.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "vorna-bench", "-f", self._path(key)])
        shutil.copy(self._path("user.pub"), self._path("authorized_keys"))
        with socket.socket() as s:  # a free port, given up just before sshd takes it
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        user = pwd.getpwuid(os.getuid()).pw_name
        with open(self._path("sshd_config"), "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s\nAuthorizedKeysFile %s\nAllowUsers %s\n"
                    "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                    "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nPermitUserRC no\n"
                    "X11Forwarding no\nAllowTcpForwarding no\nPrintMotd no\n"
                    % (self.port, self._path("host"), self._path("authorized_keys"), user))
        with open(self._path("host.pub")) as f:
            kind, key = f.read().split()[:2]
        with open(self._path("known_hosts"), "w") as f:
            f.write("[127.0.0.1]:%d %s %s\n" % (self.port, kind, key))
        self.log = open(self._path("sshd.log"), "w")
        self.proc = subprocess.Popen([SSHD, "-D", "-e", "-f", self._path("sshd_config")], stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)
        vt.wait_until(lambda: self._answers(), what="the private sshd to let us in")
        return self

    def _answers(self):
        if self.proc.poll() is not None:
            with open(self._path("sshd.log")) as f:
                raise vt.HarnessError("sshd exited (%d): %s" % (self.proc.returncode, f.read()))
        return subprocess.run(self.command(["true"]), stdin=subprocess.DEVNULL, capture_output=True).returncode == 0

    def command(self, args, tty=False):
        return ["ssh", "-F", "/dev/null", "-i", self._path("user"), "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                "-o", "UserKnownHostsFile=" + self._path("known_hosts"), "-o", "GlobalKnownHostsFile=/dev/null",
                "-o", "StrictHostKeyChecking=yes", "-p", str(self.port), "-q"] + (["-t"] if tty else []) + \
               ["127.0.0.1"] + args

    def queued(self):
        """Bytes waiting in the queues of the established connections to
        this sshd, both ends, from /proc/net/tcp."""
        total = 0
        with open("/proc/net/tcp") as f:
            next(f)
            for line in f:
                local, remote, state, queues = line.split()[1:5]
                if state == "01" and self.port in (int(local.split(":")[1], 16), int(remote.split(":")[1], 16)):
                    total += sum(int(q, 16) for q in queues.split(":"))
        return total

    def stop(self):
        if self.proc:
            vt.end(self.proc)
            self.log.close()
        self.proc = None

    __enter__ = start

    def __exit__(self, *exc):
        self.stop()


def flood_home(work, name, flood):
    """A HOME whose interactive bash floods at once: `flood` is the command."""
    home = os.path.join(work, "home-" + name)
    os.mkdir(home)
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write("PS1='$ '\n%s\n" % " ".join("'%s'" % a for a in flood))
    return home


def time_to_still(look, ready, t0):
    """Seconds from t0 to the first look that showed the screen which then
    stayed still with ready() holding."""
    first = {}

    def timed():
        now = look()
        if first.get("look") != now:
            first.update(look=now, at=time.monotonic())
        return now

    vt.settle(timed, ready, interval=0.05, timeout=DRAIN_LIMIT, what="the prompt after Ctrl-C")
    return first["at"] - t0


def run_vorna(work, config, flood, vorna, pad_lib, seconds, queued):
    """(seconds to the prompt, bytes queued() gave at the Ctrl-C)."""
    home = flood_home(work, config, flood)
    with vt.Xvfb() as x, vpad.Pad(pad_lib) as pad, \
            vt.Vorna(x, vorna, home=home, env=dict(peers.VORNA_CONFIGS[config], **pad.env()),
                     preload=pad.library) as v:
        vt.wait_until(v.window_ready, what="the 320x240 window")
        v.wait_for_text("y", timeout=60)
        time.sleep(seconds)
        presses, _ = vpad.compose(3, vpad.START_PAGE)
        pad.send(*vpad.lines(presses, watch=True))
        pad.sync()
        t0 = time.monotonic()
        in_flight = queued()
        last = vt.ROWS - 2

        def ready(s):  # the prompt on the last row, the cursor after it
            return prompted(s.row(last)) and s.cursor() == [(last, len(s.row(last)) + 1)]
        took = time_to_still(v.screen, ready, t0)
        v.terminate()
        v.wait_exit()
        return took, in_flight


def run_tmux(work, flood, seconds, queued):
    home = flood_home(work, "tmux", flood)
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "SHELL": "/bin/bash", "TERM": "xterm", "LANG": "C"}
    # A server of its own, its socket in the work folder: the last one may
    # still be on its way out.
    tmux = ["tmux", "-S", os.path.join(work, "tmux"), "-f", "/dev/null"]

    def pane():
        return vt.run(tmux + ["capture-pane", "-p"], env=env).stdout.decode().rstrip("\n").split("\n")

    try:
        vt.run(tmux + ["new-session", "-d", "-x", "53", "-y", "23", "bash", "-i"], env=env)
        vt.wait_until(lambda: "y" in pane(), timeout=60, what="the flood in tmux")
        time.sleep(seconds)
        vt.run(tmux + ["send-keys", "C-c"], env=env)
        t0 = time.monotonic()
        in_flight = queued()
        return time_to_still(pane, lambda p: prompted(p[-1].rstrip()), t0), in_flight
    finally:
        subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="the build folder of vorna-screen and the virtual pad")
    ap.add_argument("--vorna", help="the program (default: BUILD/vorna)")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--flood", type=float, default=3.0, help="seconds of flood before the Ctrl-C")
    cases = ["ssh-vorna-x11", "ssh-vorna-compat", "ssh-tmux", "local-vorna-x11", "local-vorna-compat", "local-tmux"]
    ap.add_argument("--only", help="comma-separated, in the order to run: " + ",".join(cases) + " (default: all)")
    args = ap.parse_args()

    os.environ["VORNA_BUILD_DIR"] = os.path.abspath(args.build)
    vorna = os.path.abspath(args.vorna or os.path.join(args.build, "vorna"))
    pad_lib = vpad.library()
    only = args.only.split(",") if args.only else cases
    unknown = set(only) - set(cases)
    if unknown:
        raise SystemExit("unknown cases: " + ", ".join(sorted(unknown)))

    # The tmux server leaves its parent: as the subreaper this process reaps it.
    ctypes.CDLL(None, use_errno=True).prctl(peers.PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="vorna-ctrlc-")
    results = {c: [] for c in only}
    try:
        with Sshd(work) as sshd:
            floods = {"ssh": (sshd.command(["yes"], tty=True), sshd.queued), "local": (["yes"], lambda: None)}
            for n in range(args.rounds):
                for case in only:
                    where, peer = case.split("-", 1)
                    print("round %d/%d: %s ..." % (n + 1, args.rounds, case), file=sys.stderr, flush=True)
                    wd = os.path.join(work, "round%d-%s" % (n, case))
                    os.mkdir(wd)
                    flood, queued = floods[where]
                    if peer == "tmux":
                        r = run_tmux(wd, flood, args.flood, queued)
                    else:
                        r = run_vorna(wd, peer, flood, vorna, pad_lib, args.flood, queued)
                    results[case].append(r)
                    print("  %.2f s" % r[0], file=sys.stderr, flush=True)
    finally:
        peers.reap_orphans()
        shutil.rmtree(work, ignore_errors=True)

    print("Ctrl-C after %.1f s of `yes`: seconds until the prompt is back on a still screen, %d interleaved rounds"
          % (args.flood, args.rounds))
    print("(in sockets: KB queued on the ssh connection, both ends, at the Ctrl-C)")
    fmt = "%-20s %8s %8s %8s %11s  %s"
    print(fmt % ("case", "median", "least", "most", "in sockets", "per round: s, KB in sockets"))
    for case in only:
        rs = [r[0] for r in results[case]]
        kb = [r[1] / 1024 for r in results[case] if r[1] is not None]
        rounds = ("%.2f/%.0f" % (t, k) for t, k in zip(rs, kb)) if kb else ("%.2f" % t for t in rs)
        print(fmt % (case, "%.2f" % median(rs), "%.2f" % min(rs), "%.2f" % max(rs),
                     "%.0f" % median(kb) if kb else "-", " ".join(rounds)))


if __name__ == "__main__":
    main()
