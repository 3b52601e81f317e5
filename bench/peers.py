#!/usr/bin/env python3
"""Whole-process cost of showing one file: Vorna beside other terminals.

Each terminal runs bash with a fixture HOME whose .bashrc cats the same file
of 80-column lines and then ends the terminal. Measured per terminal, from
/proc: its own CPU time (the nanoseconds of /proc/PID/task/*/schedstat,
children not included) and its peak resident set; for the X11 terminals also
the CPU time of their X server; and how long cat took, which is how fast the
terminal reads. The terminals run in interleaved rounds; the table gives the
median of each figure and the median of the per-round ratios to the first
terminal, since absolute times drift between rounds on a shared machine.

Vorna also runs in an X window (on classic SDL 1.2, and on sdl12-compat
with SDL's software renderer or its default one) and beside its
whole-process floor (bench/proc_floor.cpp). Whenever a window runs, the
final screen of every window and of every dummy-driver run is compared pixel
for pixel with that of a dummy-driver run made first; any difference stops
the benchmark.

    peers.py --vorna PATH [--floor PATH] [--dump-lib PATH] [--mb 4] [--rounds 5]
                   [--tsv FILE] [--only vorna,tmux,...]

Run by bench/peers.sh, which installs the peers and builds vorna, the
floor and the dump library.
Everything started here is ended and reaped before it returns.
"""

import argparse
import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import sysconfig
import tempfile
import time
from statistics import median

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import vornatest as vt  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36


class BenchError(Exception):
    pass


def write_file(path, size):
    """size bytes of 80-column lines of words, the same on every run."""
    s = 2463534242
    out = bytearray()
    while len(out) < size:
        line = bytearray()
        while len(line) < 80:
            s ^= (s << 13) & 0xFFFFFFFF
            s ^= s >> 17
            s ^= (s << 5) & 0xFFFFFFFF
            n = 1 + s % 10
            line += bytes(97 + (s >> (3 * i)) % 26 for i in range(n)) + b" "
        out += line[:80] + b"\n"
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


def proc_stat(pid):
    """(state, own CPU seconds) of pid, or None once it is gone. The CPU time
    is the scheduler's, in nanoseconds, summed over the threads (the clock
    ticks of /proc/PID/stat are 10 ms)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        ns = 0
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    ns += int(f.read().split()[0])
            except OSError:
                pass
    except OSError:
        return None
    return state, ns / 1e9


def peak_rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def wait_for(what, cond, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = cond()
        if v:
            return v
        time.sleep(step)
    raise BenchError("timed out after %d s waiting for %s" % (timeout, what))


class Run:
    """Everything one measurement starts, so that it can all be ended."""

    def __init__(self, work, name, data):
        self.work = work
        self.name = name
        self.home = os.path.join(work, "home-" + name)
        self.cat_log = os.path.join(work, "cat-" + name)
        self.end_flag = os.path.join(work, "end-" + name)
        self.procs = []  # Popen objects
        self.pids = []  # other processes to end (daemons)
        os.mkdir(self.home)
        # tmux starts a login shell, the others an interactive one.
        with open(os.path.join(self.home, ".bash_profile"), "w") as f:
            f.write(". ~/.bashrc\n")
        with open(os.path.join(self.home, ".bashrc"), "w") as f:
            f.write(
                "PS1=\n"
                "start=$EPOCHREALTIME\n"
                "cat '%s'\n"
                "echo \"$start $EPOCHREALTIME\" > '%s.tmp' && mv '%s.tmp' '%s'\n"
                "while [ ! -e '%s' ]; do sleep 0.05; done\n"
                "kill -TERM $PPID\n"
                "exit\n" % (data, self.cat_log, self.cat_log, self.cat_log, self.end_flag))
        self.env = {
            "PATH": "/usr/bin:/bin",
            "HOME": self.home,
            "SHELL": "/bin/bash",
            "TERM": "xterm",
            "LANG": "C",
        }

    def start(self, argv, **env):
        e = dict(self.env, **env)
        p = subprocess.Popen(argv, env=e, cwd=self.home, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        return p

    def end(self):
        for pid in self.pids + [p.pid for p in self.procs]:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        for p in self.procs:
            try:
                p.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


class Xvfb:
    def __init__(self, run):
        rd, wr = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wr), "-screen", "0", "640x480x16", "-nolisten", "tcp", "-noreset"],
            pass_fds=(wr,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        run.procs.append(self.proc)
        os.close(wr)
        with os.fdopen(rd) as f:
            number = f.readline().strip()
        if not number:
            raise BenchError("Xvfb did not start")
        self.display = ":" + number

    def cpu(self):
        s = proc_stat(self.proc.pid)
        return s[1] if s else 0.0


def finish(run, pid, xvfb, timeout, idle=None):
    """Waits for cat, then for the terminal (and X server) to fall idle,
    calls idle() if given, tells the .bashrc to end the terminal and takes
    the final figures from the terminal's zombie before reaping it."""
    wait_for("cat in " + run.name, lambda: os.path.exists(run.cat_log), timeout, 0.1)
    with open(run.cat_log) as f:
        start, end = (float(x) for x in f.read().split())

    def busy():
        a = (proc_stat(pid) or ("", 0))[1] + (xvfb.cpu() if xvfb else 0)
        time.sleep(0.5)
        b = (proc_stat(pid) or ("", 0))[1] + (xvfb.cpu() if xvfb else 0)
        return b - a > 0.005

    rss = peak_rss_mb(pid)
    wait_for(run.name + " to draw the rest", lambda: not busy(), timeout, 0)
    rss = max(rss, peak_rss_mb(pid))
    x_cpu = xvfb.cpu() if xvfb else None
    if idle:
        idle()
    open(run.end_flag, "w").close()
    stat = wait_for(run.name + " to end", lambda: (lambda s: s if s and s[0] == "Z" else None)(proc_stat(pid)),
                    30, 0.01)
    return {"cpu": stat[1], "rss": rss, "x_cpu": x_cpu, "cat": end - start}


# How Vorna is shown: (SDL flavour, variables). sdl12-compat's runtime
# installs beside classic SDL 1.2, in a folder of its own.
COMPAT_LIB = os.path.join("/usr/lib", sysconfig.get_config_var("MULTIARCH") or "", "sdl12-compat")
VORNA_CONFIGS = {
    "vorna": {"SDL_VIDEODRIVER": "dummy"},
    "vorna-x11": {"SDL_VIDEODRIVER": "x11"},
    # The fast window is tools/launch.sh's: the software renderer, and no
    # framebuffer texture, which leaves small updates' traces otherwise.
    "vorna-compat": {"SDL_VIDEODRIVER": "x11", "LD_LIBRARY_PATH": COMPAT_LIB, "SDL_RENDER_DRIVER": "software",
                     "SDL_FRAMEBUFFER_ACCELERATION": "0"},
    "vorna-compat-default": {"SDL_VIDEODRIVER": "x11", "LD_LIBRARY_PATH": COMPAT_LIB},
}


def read_dump(path):
    """The 320x240 RGB565 words surface_dump.c wrote."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 320 * 240 * 2:
        raise BenchError("%s: %d bytes, not a 320x240 screen" % (path, len(data)))
    return list(struct.unpack("=%dH" % (320 * 240), data))


def check_screen(name, words, reference):
    if words == reference:
        return
    diff = [i for i, (a, b) in enumerate(zip(words, reference)) if a != b]
    first = diff[0] if diff else 0
    raise BenchError("%s: the final screen differs from the dummy driver's in %d pixels, the first at x %d y %d "
                     "(0x%04x, not 0x%04x)" % (name, len(diff) or abs(len(words) - len(reference)), first % 320,
                                               first // 320, words[first], reference[first]))


def run_vorna(work, data, vorna, key, timeout, dump_lib=None, reference=None):
    """reference: the dummy driver's final screen, which this run's must equal."""
    run = Run(work, key, data)
    try:
        env = dict(VORNA_CONFIGS[key])
        xvfb = Xvfb(run) if env["SDL_VIDEODRIVER"] == "x11" else None
        dump = os.path.join(work, "screen-" + key)
        if xvfb:
            env["DISPLAY"] = xvfb.display
        elif dump_lib:
            env.update(LD_PRELOAD=dump_lib, VORNA_SURFACE_DUMP=dump)
        x0 = xvfb.cpu() if xvfb else 0
        p = run.start([vorna], **env)
        shot = {}

        def look():  # the window as the user sees it, once all is drawn
            v = vt.Vorna(xvfb, program=vorna, home=run.home)
            v.proc, v.pid = p, p.pid
            shot["words"] = v.screenshot().words

        r = finish(run, p.pid, xvfb, timeout, look if xvfb and reference else None)
        if xvfb:
            r["x_cpu"] -= x0
        p.wait()
        r["screen"] = shot.get("words") or (read_dump(dump) if not xvfb and dump_lib else None)
        if reference is not None:
            if r["screen"] is None:
                raise BenchError(key + ": no final screen to compare")
            check_screen(key, r["screen"], reference)
        return r
    finally:
        run.end()


def run_floor(work, data, floor, timeout):
    run = Run(work, "floor", data)
    try:
        p = run.start([floor])
        r = finish(run, p.pid, None, timeout)
        p.wait()
        return r
    finally:
        run.end()


def run_x11_terminal(work, name, data, argv, timeout):
    """argv(run): the terminal's command line, given its Run."""
    run = Run(work, name, data)
    try:
        xvfb = Xvfb(run)
        x0 = xvfb.cpu()
        p = run.start(argv(run), DISPLAY=xvfb.display)
        r = finish(run, p.pid, xvfb, timeout)
        r["x_cpu"] -= x0
        p.wait()
        return r
    finally:
        run.end()


def run_xterm(work, data, jump, timeout):
    argv = ["xterm", "-fn", "6x10", "-geometry", "53x23"] + ([] if jump else ["+j"])
    return run_x11_terminal(work, "xterm" if jump else "xterm-j", data, lambda run: argv, timeout)


def run_st(work, data, timeout):
    # st sets HOME from the password file: name the fixture's .bashrc.
    return run_x11_terminal(work, "st", data, lambda run: [
        "stterm", "-g", "53x23", "-f", "Monospace:pixelsize=10", "-e", "bash", "--rcfile",
        os.path.join(run.home, ".bashrc"), "-i"], timeout)


def run_tmux(work, data, timeout):
    run = Run(work, "tmux", data)
    sock = "vorna-bench-%d" % os.getpid()
    tmux = ["tmux", "-L", sock, "-f", "/dev/null"]
    try:
        run.start(tmux + ["new-session", "-d", "-x", "53", "-y", "23"]).wait()
        out = subprocess.run(tmux + ["display-message", "-p", "#{pid}"], env=run.env, capture_output=True,
                             text=True).stdout.strip()
        if not out:
            raise BenchError("tmux server did not start")
        pid = int(out)
        run.pids.append(pid)
        r = finish(run, pid, None, timeout)
        os.waitpid(pid, 0)  # ours: this process is the subreaper of the daemon
        run.pids.remove(pid)
        return r
    finally:
        subprocess.run(tmux + ["kill-server"], env=run.env, capture_output=True)
        run.end()


def reap_orphans():
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG) == (0, 0):
                return
        except ChildProcessError:
            return


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--vorna", required=True)
    ap.add_argument("--floor", help="the whole-process floor, vorna_proc_floor")
    ap.add_argument("--dump-lib", help="surface_dump.so, preloaded to take the dummy driver's final screen")
    ap.add_argument("--mb", type=float, default=4)
    ap.add_argument("--rounds", type=int, default=5, help="interleaved rounds of every terminal")
    ap.add_argument("--tsv", help="also write the table here, tab-separated")
    ap.add_argument("--timeout", type=float, default=1800, help="seconds allowed per terminal")
    ap.add_argument("--only", help="comma-separated, in the order to run: vorna,floor,tmux,st,xterm,xterm-j,"
                    "vorna-x11,vorna-compat,vorna-compat-default (the first is the base of the ratios; default "
                    "vorna,tmux,st,xterm,xterm-j: the windows need --dump-lib and a reference run first)")
    args = ap.parse_args()

    # Daemons (the tmux server) become children of this process.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(1))

    work = tempfile.mkdtemp(prefix="vorna-peers-")
    rows = []
    try:
        data = os.path.join(work, "lines.txt")
        size = write_file(data, int(args.mb * 1024 * 1024))
        vorna = os.path.abspath(args.vorna)
        dump_lib = os.path.abspath(args.dump_lib) if args.dump_lib else None
        reference = None

        def vorna_case(key):  # the dump only where there is a reference to check against
            return lambda wd: run_vorna(wd, data, vorna, key, args.timeout,
                                        dump_lib if reference else None, reference)

        cases = [
            ("vorna", "vorna, dummy driver", vorna_case("vorna")),
            ("floor", "whole-process floor", lambda wd: run_floor(wd, data, os.path.abspath(args.floor),
                                                                   args.timeout)),
            ("tmux", "tmux, detached 53x23", lambda wd: run_tmux(wd, data, args.timeout)),
            ("st", "st (stterm) 53x23", lambda wd: run_st(wd, data, args.timeout)),
            ("xterm", "xterm -fn 6x10 53x23", lambda wd: run_xterm(wd, data, True, args.timeout)),
            ("xterm-j", "xterm +j (no jump scroll)", lambda wd: run_xterm(wd, data, False, args.timeout)),
            ("vorna-x11", "vorna, window, SDL 1.2", vorna_case("vorna-x11")),
            ("vorna-compat", "vorna, window, compat sw", vorna_case("vorna-compat")),
            ("vorna-compat-default", "vorna, window, compat dflt", vorna_case("vorna-compat-default")),
        ]
        windows = [k for k in VORNA_CONFIGS if k != "vorna"]
        only = args.only.split(",") if args.only else [c[0] for c in cases if c[0] not in windows + ["floor"]]
        unknown = set(only) - {c[0] for c in cases}
        if unknown:
            raise SystemExit("unknown terminals: " + ", ".join(sorted(unknown)))
        if "floor" in only and not args.floor:
            raise SystemExit("floor needs --floor")
        if set(only) & set(windows):
            if not dump_lib:
                raise SystemExit("the windows' screens are checked against the dummy driver's: give --dump-lib")
            print("reference: vorna on the dummy driver ...", file=sys.stderr, flush=True)
            os.mkdir(os.path.join(work, "reference"))
            reference = run_vorna(os.path.join(work, "reference"), data, vorna, "vorna", args.timeout,
                                  dump_lib)["screen"]
        # In the order given: the first is the base of the ratios.
        chosen = [next(c for c in cases if c[0] == key) for key in only]
        results = {key: [] for key, _, _ in chosen}
        for n in range(args.rounds):
            wd = os.path.join(work, "round%d" % n)
            os.mkdir(wd)
            for key, name, fn in chosen:
                print("round %d/%d: %s ..." % (n + 1, args.rounds, name), file=sys.stderr, flush=True)
                results[key].append(fn(wd))
    finally:
        reap_orphans()
        shutil.rmtree(work, ignore_errors=True)

    base = results[chosen[0][0]]
    print("%d bytes of 80-column lines through bash's cat, medians of %d interleaved rounds; own CPU and "
          "peak RSS of each terminal process, ratios as medians of the per-round ratios" % (size, args.rounds))
    by = "x " + chosen[0][0]
    hdr = ("terminal", "CPU s", by, "peak RSS MB", by, "X server CPU s", "with X " + by,
           "cat wall s", by)
    fmt = "%-28s %7s %8s %12s %8s %15s %15s %11s %8s"
    print(fmt % hdr)
    lines = ["\t".join(hdr)]
    for key, name, _ in chosen:
        rs = results[key]
        has_x = rs[0]["x_cpu"] is not None
        cpu_ratio = median(r["cpu"] / b["cpu"] for r, b in zip(rs, base))
        rss_ratio = median(r["rss"] / b["rss"] for r, b in zip(rs, base))
        x = "%.2f" % median(r["x_cpu"] for r in rs) if has_x else "-"
        with_x = "%.1f" % median((r["cpu"] + r["x_cpu"]) / b["cpu"] for r, b in zip(rs, base)) if has_x else "-"
        cells = (name, "%.2f" % median(r["cpu"] for r in rs), "%.2f" % cpu_ratio,
                 "%.1f" % median(r["rss"] for r in rs), "%.1f" % rss_ratio, x, with_x,
                 "%.2f" % median(r["cat"] for r in rs), "%.1f" % median(r["cat"] / b["cat"] for r, b in zip(rs, base)))
        print(fmt % cells)
        lines.append("\t".join(cells))
    for key, name, _ in chosen[1:]:
        print("%s, CPU %s per round: %s" % (name, by, " ".join(
            "%.2f" % (r["cpu"] / b["cpu"]) for r, b in zip(results[key], base))))
    if args.tsv:
        with open(args.tsv, "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
