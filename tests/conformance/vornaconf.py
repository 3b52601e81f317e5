#!/usr/bin/env python3
"""Runs one program in Vorna and in a reference terminal and compares them.

The program runs with TERM=vorna in both: inside the real vorna binary in an
X window under Xvfb (screenshots decoded into cells), and inside a tmux pane
of 53x23 (read back with capture-pane), whose shell runs behind
wraprelay.py so that tmux wraps at the margins as Vorna does. Both get the
same keystrokes: into Vorna, the keys its key table knows by xdotool and
every other byte composed on the selector line with the virtual pad. At
each `snap` step the two screens are compared cell for cell: character,
foreground, background (reverse video applied) and the cursor position.

    vornaconf.py --cmd 'less /etc/services' --keys 'key space; snap; type q; snap'
    vornaconf.py --case less_paging        # a case of cases.py

A keystroke script has one step per line (or ';' between steps):

    type TEXT      the bytes of TEXT; \\r \\t \\e \\xHH \\\\ \\; are escapes
                   (a ';' followed by the name of a step starts that step;
                   blanks at the end are dropped: write \\s for a space there)
    key NAME [N]   a key N times: Up Down Left Right BackSpace Delete Tab
                   Return Escape space, or C-a ... C-z
    sleep SECONDS
    settle         wait until both screens have stopped changing
    until TEXT     wait until both screens show TEXT and have stopped changing
                   (for a program that pauses longer than a settle waits)
    snap [NAME]    compare the two screens now (settles first)

Stdlib only, apart from the e2e harness next door (tests/e2e/vornatest.py).
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import vornatest  # noqa: E402
import vpad  # noqa: E402

ROWS, COLS = 23, 53

# --- keystroke scripts -------------------------------------------------------

KEY_BYTES = {
    "Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D",
    "BackSpace": b"\x08", "Delete": b"\x7f", "Tab": b"\t", "Return": b"\r",
    "Escape": b"\x1b", "space": b" ",
}
for _c in "abcdefghijklmnopqrstuvwxyz":
    KEY_BYTES["C-" + _c] = bytes([ord(_c) - 96])


class ScriptError(Exception):
    pass


def unescape(text):
    out = bytearray()
    i = 0
    simple = {"r": 13, "n": 10, "t": 9, "e": 27, "\\": 92, ";": 59, "s": 32}
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "x" and re.match(r"[0-9a-fA-F]{2}", text[i + 2:i + 4]):
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            raise ScriptError("unknown escape \\%s" % nxt)
        out += ch.encode("latin-1")
        i += 1
    return bytes(out)


def parse_script(text):
    """Steps: ("keys", [token...]), ("sleep", s), ("settle",), ("until", text), ("snap", name).
    A token is a key name of KEY_BYTES or a one-byte bytes object."""
    steps = []
    snaps = 0
    # A ';' that begins the next step also ends one ("\\;" never does).
    for raw in re.split(r"\n|(?<!\\);\s*(?=(?:type|key|sleep|settle|until|snap)\b)", text):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "type":
            steps.append(("keys", [bytes([b]) for b in unescape(line[5:])]))
        elif word == "key":
            parts = rest.split()
            if not parts or parts[0] not in KEY_BYTES:
                raise ScriptError("unknown key in %r" % line)
            count = int(parts[1]) if len(parts) > 1 else 1
            steps.append(("keys", [parts[0]] * count))
        elif word == "sleep":
            steps.append(("sleep", float(rest)))
        elif word == "settle":
            steps.append(("settle",))
        elif word == "until" and rest.strip():
            steps.append(("until", rest.strip()))
        elif word == "snap":
            snaps += 1
            steps.append(("snap", rest.strip() or "snap%d" % snaps))
        else:
            raise ScriptError("unknown step %r" % line)
    return steps


def token_bytes(token):
    return KEY_BYTES[token] if isinstance(token, str) else token


# --- the compared screen ----------------------------------------------------

# Palette index of each RGB565 value Vorna can show.
PALETTE = {0x0000: 0, 0xF800: 1, 0x07E0: 2, 0xFFE0: 3, 0x001F: 4, 0xF81F: 5, 0x07FF: 6, 0xFFFF: 7}
COLOUR_LETTERS = "krgybmcwKRGYBMCW"


def colour_name(c):
    if isinstance(c, int) and 0 <= c < 16:
        return COLOUR_LETTERS[c]
    return "_" if c == UNREPORTED else "?"


class Grid:
    """23x53 cells of (character, foreground, background) as they look: reverse
    video already applied, the foreground of a blank cell set to None. A
    character drawn in its own background colour counts as a blank, since
    no pixel shows it. Colours are palette indices 0-7 (8-15: bright colours
    tmux knows and Vorna lacks) or strings for anything else."""

    def __init__(self, chars, fgs, bgs, cursor):
        self.chars, self.fgs, self.bgs, self.cursor = chars, fgs, bgs, cursor

    def __eq__(self, other):
        return (self.chars, self.fgs, self.bgs, self.cursor) == (other.chars, other.fgs, other.bgs, other.cursor)

    __hash__ = None

    def text(self, r):
        return "".join(self.chars[r])

    def masked(self, patterns):
        """A copy in which every match of a pattern on a row shows '#' characters
        with no foreground: a masked blank and a masked digit look alike."""
        chars = [list(row) for row in self.chars]
        fgs = [list(row) for row in self.fgs]
        for r in range(ROWS):
            line = "".join(chars[r])
            for pattern in patterns:
                for m in re.finditer(pattern, line):
                    for c in range(m.start(), m.end()):
                        chars[r][c] = "#"
                        fgs[r][c] = None
        return Grid(chars, fgs, self.bgs, self.cursor)


def grid_from_vorna(screen):
    chars, fgs, bgs = [], [], []
    for r in range(ROWS):
        crow, frow, brow = [], [], []
        for cell in screen.cells[r]:
            ch = chr(cell.ch) if cell.ch >= 0 else "\x7f"
            paper = PALETTE.get(cell.paper, "x%04x" % cell.paper)
            ink = PALETTE.get(cell.ink, "x%04x" % cell.ink)
            crow.append(ch)
            brow.append(paper)
            frow.append(None if ch == " " else ink)
        chars.append(crow)
        fgs.append(frow)
        bgs.append(brow)
    marks = [(r, c) for r, c in screen.cursor() if r < ROWS]
    return Grid(chars, fgs, bgs, marks[0] if len(marks) == 1 else tuple(marks) or None)


UNREPORTED = "unreported"
SGR_RE = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_capture(text, cursor):
    """Cells from `tmux capture-pane -p -e -N`: the SGR state runs on from row
    to row, as capture-pane only writes changes."""
    state = {"fg": None, "bg": None, "rev": False}
    chars, fgs, bgs = [], [], []

    def apply(params):
        ps = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
        i = 0
        while i < len(ps):
            p = ps[i]
            if p == 0:
                state.update(fg=None, bg=None, rev=False)
            elif p == 7:
                state["rev"] = True
            elif p == 27:
                state["rev"] = False
            elif 30 <= p <= 37:
                state["fg"] = p - 30
            elif p == 39:
                state["fg"] = None
            elif 40 <= p <= 47:
                state["bg"] = p - 40
            elif p == 49:
                state["bg"] = None
            elif 90 <= p <= 97:
                state["fg"] = p - 82
            elif 100 <= p <= 107:
                state["bg"] = p - 92
            elif p in (38, 48) and i + 1 < len(ps):
                if ps[i + 1] == 5 and i + 2 < len(ps):
                    v = ps[i + 2] if ps[i + 2] < 16 else "c%d" % ps[i + 2]
                    i += 2
                else:
                    v = "rgb%s" % ps[i + 2:i + 5]
                    i += 4
                state["fg" if p == 38 else "bg"] = v
            # bold, dim, italics, underline, blink, ...: Vorna shows none of them
            i += 1

    lines = text.split("\n")
    for r in range(ROWS):
        line = lines[r] if r < len(lines) else ""
        crow, frow, brow = [], [], []
        pos = 0
        while pos < len(line) or len(crow) < COLS:
            if pos < len(line):
                m = SGR_RE.match(line, pos)
                if m:
                    apply(m.group(1))
                    pos = m.end()
                    continue
                if line[pos] == "\x1b":  # charset switches and the like
                    m = re.match(r"\x1b[()][0-9A-Za-z]|\x1b\[[0-9;]*[A-Za-z]", line[pos:])
                    pos += m.end() if m else 1
                    continue
                ch = line[pos]
                pos += 1
            else:
                # capture-pane stops at the last cell written: a blank whose
                # background it does not tell (an erase may have painted one)
                crow.append(" ")
                frow.append(None)
                brow.append(UNREPORTED)
                continue
            fg = 7 if state["fg"] is None else state["fg"]
            bg = 0 if state["bg"] is None else state["bg"]
            if state["rev"]:
                fg, bg = bg, fg
            if fg == bg:
                ch = " "  # ink on paper of its own colour shows nothing
            crow.append(ch)
            frow.append(None if ch == " " else fg)
            brow.append(bg)
        chars.append(crow[:COLS])
        fgs.append(frow[:COLS])
        bgs.append(brow[:COLS])
    return Grid(chars, fgs, bgs, cursor)


# --- comparing ----------------------------------------------------------------

class Difference:
    def __init__(self, row, col, what, vorna, ref):
        self.row, self.col, self.what, self.vorna, self.ref = row, col, what, vorna, ref

    def __repr__(self):
        return "(%d,%d) %s: vorna %r, tmux %r" % (self.row, self.col, self.what, self.vorna, self.ref)


def compare(a, b, rows=ROWS):
    """Differences between grid a (Vorna) and grid b (the reference)."""
    diffs = []
    for r in range(rows):
        for c in range(COLS):
            if a.chars[r][c] != b.chars[r][c]:
                diffs.append(Difference(r, c, "char", a.chars[r][c], b.chars[r][c]))
            if a.fgs[r][c] != b.fgs[r][c] and a.chars[r][c] == b.chars[r][c] != " ":
                diffs.append(Difference(r, c, "fg", colour_name(a.fgs[r][c]), colour_name(b.fgs[r][c])))
            ref_bg = b.bgs[r][c]
            if ref_bg == UNREPORTED:
                # black is what tmux has there unless an erase painted it
                if a.bgs[r][c] != 0:
                    diffs.append(Difference(r, c, "erased-bg", colour_name(a.bgs[r][c]), UNREPORTED))
            elif a.bgs[r][c] != ref_bg:
                diffs.append(Difference(r, c, "bg", colour_name(a.bgs[r][c]), colour_name(ref_bg)))
    if rows == ROWS and a.cursor != b.cursor:
        diffs.append(Difference(-1, -1, "cursor", a.cursor, b.cursor))
    return diffs


def show(ch):
    return ch if 32 <= ord(ch) < 127 else "?"


def side_by_side(a, b, diffs, title_a="vorna", title_b="tmux (reference)"):
    """Both screens next to each other; between them '*' marks a row whose
    characters differ and '~' one whose colours differ. Under a differing row
    its colours (foreground over background, as letters krgybmcw; '.' where
    the cell is blank, '_' where tmux does not report it) follow."""
    bad_chars = {d.row for d in diffs if d.what == "char"}
    bad_colours = {d.row for d in diffs if d.what in ("fg", "bg", "erased-bg")}
    out = ["    %-*s   %s" % (COLS + 2, title_a, title_b)]

    def line(g, r):
        cur = g.cursor if isinstance(g.cursor, tuple) and len(g.cursor) == 2 and isinstance(g.cursor[0], int) else None
        s = "".join(show(ch) for ch in g.chars[r])
        return s, (cur[1] if cur and cur[0] == r else None)

    for r in range(ROWS):
        sa, ca = line(a, r)
        sb, cb = line(b, r)
        mark = "*" if r in bad_chars else "~" if r in bad_colours else " "
        out.append("%2d |%s| %s |%s|" % (r, sa, mark, sb))
        if ca is not None or cb is not None:
            out.append("   |%s|   |%s|" % ((" " * ca + "^").ljust(COLS) if ca is not None else " " * COLS,
                                          (" " * cb + "^").ljust(COLS) if cb is not None else " " * COLS))
        if r in bad_colours or r in bad_chars:
            for g_name, key in (("fg", "fgs"), ("bg", "bgs")):
                ra = "".join("." if v is None else colour_name(v) for v in getattr(a, key)[r])
                rb = "".join("." if v is None else colour_name(v) for v in getattr(b, key)[r])
                out.append("%s |%s|   |%s|" % (g_name, ra, rb))
    if a.cursor != b.cursor:
        out.append("cursor: vorna %s, tmux %s" % (a.cursor, b.cursor))
    return "\n".join(out)


# --- the environment both programs get -----------------------------------------

def program_env(terminfo_dir, home, extra=None):
    env = {
        "HOME": home, "PATH": os.environ.get("PATH", "/usr/local/bin:/usr/bin:/bin"),
        "TERM": "vorna", "TERMINFO_DIRS": terminfo_dir, "LANG": "C", "LC_ALL": "C",
        "TZ": "UTC", "SHELL": "/bin/bash", "USER": "vorna", "LOGNAME": "vorna",
    }
    env.update(extra or {})
    return env


def write_home(home, command, setup=None, history=()):
    """HOME for one run: a .bashrc that sets a plain prompt and then runs
    the command; the shell's prompt follows when it ends."""
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".bash_history"), "w") as f:
        f.writelines(h + "\n" for h in history)
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write("PS1='$ '\nunset PROMPT_COMMAND\nHISTFILE=$HOME/.bash_history\n")
        f.write("cd \"$HOME\"\n")
        if setup:
            f.write(setup.rstrip("\n") + "\n")
        if command:
            f.write(command.rstrip("\n") + "\n")


# --- the reference: tmux ------------------------------------------------------

class Tmux:
    """A private tmux server with one 53x23 pane running bash, behind the
    relay that gives tmux Vorna's margins (wraprelay.py)."""

    def __init__(self, env, cwd):
        self.dir = tempfile.mkdtemp(prefix="vornaconf-tmux-")
        self.sock = os.path.join(self.dir, "sock")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\nset -g history-limit 0\n"
                    "set -g escape-time 0\n")
        self.base = ["tmux", "-S", self.sock, "-f", conf]
        relay = os.path.join(HERE, "wraprelay.py")
        args = ["env", "-i"] + ["%s=%s" % kv for kv in sorted(env.items())] + [sys.executable, relay, "/bin/bash"]
        self._run("new-session", "-d", "-x", str(COLS), "-y", str(ROWS), "-c", cwd, "-s", "conf",
                  " ".join(shlex.quote(a) for a in args))

    def _run(self, *args):
        p = subprocess.run(self.base + list(args), capture_output=True, timeout=20,
                           env=dict(os.environ, TMUX=""))
        if p.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (args[0], p.stderr.decode(errors="replace")))
        return p.stdout.decode("utf-8", errors="replace")

    def send(self, group):
        self._run("send-keys", "-t", "conf", "-H", *("%02x" % b for b in group_bytes(group)))

    def grid(self):
        text = self._run("capture-pane", "-p", "-e", "-N", "-t", "conf")
        x, y = self._run("display-message", "-p", "-t", "conf", "#{cursor_x} #{cursor_y}").split()
        return parse_capture(text, (int(y), int(x)))

    def close(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


# --- Vorna ------------------------------------------------------------------------

# Keys that reach Vorna as X key presses (xdotool); SDL reports them with
# the symbols its key table knows. Every other key, and every byte of a
# `type` step, is composed on the selector line with the virtual pad. Left
# and Right are among them: the pad's direction buttons 2 and 6 send their
# sequences only from the poll of held buttons, once a tick for as long as
# they are held, so no press sends exactly one.
X_KEYS = {"BackSpace", "Tab", "Return", "Escape", "space", "Delete", "Up", "Down"}

# How long a snap waits for the two screens to agree before it compares
# them as they are.
AGREE = 10.0


def groups(tokens):
    """Consecutive tokens that go the same way: ("keys", [X key names]) or
    ("bytes", bytes for the selector)."""
    out = []
    for token in tokens:
        kind = "keys" if isinstance(token, str) and token in X_KEYS else "bytes"
        item = [token] if kind == "keys" else token_bytes(token)
        if out and out[-1][0] == kind:
            out[-1] = (kind, out[-1][1] + item)
        else:
            out.append((kind, item))
    return [(k, bytes(v) if k == "bytes" else v) for k, v in out]


def group_bytes(group):
    kind, items = group
    return b"".join(KEY_BYTES[k] for k in items) if kind == "keys" else items


class VornaTerm:
    """The real vorna binary in its own Xvfb, with the virtual pad."""

    def __init__(self, env, cwd):
        self.page = vpad.START_PAGE
        self.x = vornatest.Xvfb().start()
        self.pad = None
        try:
            self.pad = vpad.Pad()
            extra = {k: v for k, v in env.items() if k != "HOME"}
            extra.update(self.pad.env())
            self.v = vornatest.Vorna(self.x, home=env["HOME"], cwd=cwd, env=extra, preload=self.pad.library)
            self.v.start()
            self.v.window()
        except BaseException:
            self.close()
            raise

    def compose(self, b):
        """Pad lines that send byte b, queued at once."""
        presses, self.page = vpad.compose(b, self.page)
        return vpad.lines(presses)

    def send(self, group):
        kind, items = group
        if kind == "keys":
            # xdotool returns once the X server has taken its key events
            # (XCloseDisplay waits for a reply); the sync returns once the
            # program has handled them, so no pad event behind can overtake.
            self.v.key(*items)
            self.pad.sync()
        else:
            lines = []
            for b in items:
                lines += self.compose(b)
            self.pad.send(*lines)
            # the pad queues what fits and keeps the rest; wait until all is handled
            self.pad.sync()

    def shot(self):
        return self.v.screen()

    def grid(self):
        self.last_shot = self.shot()
        return grid_from_vorna(self.last_shot)

    def close(self):
        for f in (lambda: self.v.close(), lambda: self.pad.close(), lambda: self.x.stop()):
            try:
                f()
            except Exception:
                pass


# --- one run ------------------------------------------------------------------------

def settle(terms, quiet=0.6, timeout=20.0, mask=(), until=None, agree=None):
    """Latest grid of each terminal once none of them has changed for `quiet` s
    (what the mask hides does not count as a change) and each shows one
    cursor (Vorna draws its mark when it is idle); with `until`, once each
    also shows that text, which raises on time-out. It first waits up to
    `agree` s (default AGREE) for the grids to be the same as well: a
    program that a loaded machine starts late in one terminal may pause for
    longer than `quiet`, and the two still come to agree."""
    def idle(grids):
        return all(isinstance(g.cursor, tuple) and len(g.cursor) == 2 and isinstance(g.cursor[0], int)
                   and (until is None or any(until in g.text(r) for r in range(ROWS))) for g in grids)

    def look():
        return [t.grid().masked(mask) for t in terms]
    if agree is None:
        agree = AGREE
    if agree:
        try:
            return vornatest.settle(look, lambda gs: idle(gs) and not compare(*gs), quiet, 0.15, agree)
        except vornatest.Unsettled:
            pass  # a difference, documented or not: the report tells
    try:
        return vornatest.settle(look, idle, quiet, 0.15, timeout)
    except vornatest.Unsettled as e:
        if until is not None:
            raise
        return e.last  # still changing (a clock, say): compare what is there


class Snap:
    def __init__(self, name, vorna, ref, diffs, image=None):
        self.name, self.vorna, self.ref, self.diffs, self.image = name, vorna, ref, diffs, image


def run(command, script, terminfo_dir, setup=None, history=(), mask=(), env=None, files=None,
        quiet=0.6):
    """Runs `command` (a shell command line; empty for bash itself) in both
    terminals, drives both with the script, and returns the snaps."""
    steps = parse_script(script) if isinstance(script, str) else script
    work = tempfile.mkdtemp(prefix="vornaconf-")
    terms = []
    try:
        homes = []
        for side in ("vorna", "tmux"):
            home = os.path.join(work, side, "home")
            write_home(home, command, setup, history)
            for name, content in (files or {}).items():
                path = os.path.join(home, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(content)
            homes.append(home)
        vorna = VornaTerm(program_env(terminfo_dir, homes[0], env), homes[0])
        terms.append(vorna)
        ref = Tmux(program_env(terminfo_dir, homes[1], env), homes[1])
        terms.append(ref)
        snaps = []
        settle(terms, quiet, mask=mask)
        for step in steps:
            if step[0] == "keys":
                for group in groups(step[1]):
                    ref.send(group)
                    vorna.send(group)
            elif step[0] == "sleep":
                time.sleep(step[1])
            elif step[0] == "settle":
                settle(terms, quiet, mask=mask)
            elif step[0] == "until":
                settle(terms, quiet, mask=mask, until=step[1])
            elif step[0] == "snap":
                # Compare the settled screens themselves: a fresh look could
                # land in the middle of a program's next refresh (top's).
                ga, gb = settle(terms, quiet, mask=mask)
                diffs = compare(ga, gb)
                snaps.append(Snap(step[1], ga, gb, diffs, vorna.last_shot.image))
        return snaps
    finally:
        for t in terms:
            t.close()
        shutil.rmtree(work, ignore_errors=True)


# --- documented differences ----------------------------------------------------

class Rule:
    """A documented difference: `cell(snap, difference)` accepts one
    difference, `screen(snap)` accepts all of a snap's at once."""

    def __init__(self, reason, cell=None, screen=None):
        self.reason, self.cell, self.screen = reason, cell, screen


def explain(snap, rules):
    """[(difference, reason or None)] for a snap's differences."""
    for rule in rules:
        if rule.screen and snap.diffs and rule.screen(snap):
            return [(d, rule.reason) for d in snap.diffs]
    out = []
    for d in snap.diffs:
        out.append((d, next((r.reason for r in rules if r.cell and r.cell(snap, d)), None)))
    return out


def report(snaps, rules=()):
    """Verdict text and whether the run conforms: every difference must be
    one that a rule documents."""
    lines, ok = [], True
    for s in snaps:
        judged = explain(s, rules)
        unexplained = [d for d, reason in judged if reason is None]
        explained = sorted({reason for _, reason in judged} - {None})
        verdict = "same" if not s.diffs else "DIFFERENT" if unexplained else "same but for documented differences"
        ok &= not unexplained
        lines.append("== %s: %s" % (s.name, verdict))
        for reason in explained:
            lines.append("   documented: %s" % reason)
        if unexplained:
            lines.append(side_by_side(s.vorna, s.ref, s.diffs))
            for d in unexplained[:40]:
                lines.append("   %r" % d)
            if len(unexplained) > 40:
                lines.append("   ... %d more" % (len(unexplained) - 40))
    return "\n".join(lines), ok


def rows_equal(a, ra, b, rb):
    one = Grid([a.chars[ra]], [a.fgs[ra]], [a.bgs[ra]], None)
    two = Grid([b.chars[rb]], [b.fgs[rb]], [b.bgs[rb]], None)
    return not compare(one, two, rows=1)


def blank_row(g, r):
    return all(ch == " " for ch in g.chars[r])


def scrolled_once_more(snap):
    """True when Vorna's screen is the reference's with the rows above some
    row s moved up by one (the top row lost, row s - 1 blank) and the rest
    the same: Vorna scrolled once more before the program wrote rows s on."""
    v, r = snap.vorna, snap.ref
    if v.cursor != r.cursor:
        return False
    for split in range(1, ROWS + 1):
        if all(rows_equal(v, i, r, i) for i in range(split, ROWS)) \
                and all(rows_equal(v, i - 1, r, i) for i in range(1, split)) and blank_row(v, split - 1):
            return True
    return False


def white_on_black(rows, cursor):
    """A check for Case.expect: the grid shows the given rows of text (the
    rest blank), every character white and every cell black behind it, and
    the cursor at (row, column). Returns the problems found."""
    def check(g):
        problems = []
        for r in range(ROWS):
            want = rows[r] if r < len(rows) else ""
            if g.text(r).rstrip(" ") != want:
                problems.append("row %d: %r, not %r" % (r, g.text(r).rstrip(" "), want))
            colours = {(fg, bg) for fg, bg in zip(g.fgs[r], g.bgs[r])} - {(None, 0), (7, 0), (None, UNREPORTED)}
            if colours:
                problems.append("row %d: colours %s" % (r, sorted(map(str, colours))))
        if g.cursor != cursor:
            problems.append("cursor %s, not %s" % (g.cursor, cursor))
        return problems
    return check


# --- command line ----------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--case", help="run a case of cases.py (the options below add to it)")
    ap.add_argument("--cmd", help="command line to run (default: bash itself)")
    ap.add_argument("--keys", help="keystroke script, or @FILE (default: snap)")
    ap.add_argument("--file", action="append", default=[], metavar="NAME=PATH",
                    help="copy PATH into the run's HOME (its working directory) as NAME")
    ap.add_argument("--build", default=os.environ.get("VORNA_BUILD_DIR", "build"),
                    help="CMake build folder (holds vorna and terminfo/)")
    ap.add_argument("--mask", action="append", default=[], help="regex whose matches are not compared")
    ap.add_argument("--png", help="folder for a x2 PNG of Vorna at each snap")
    ap.add_argument("--always-show", action="store_true", help="print both screens even when equal")
    args = ap.parse_args()
    os.environ["VORNA_BUILD_DIR"] = os.path.abspath(args.build)
    import cases
    case = cases.by_name(args.case) if args.case else cases.Case("cli", "", "snap")
    if args.cmd is not None:
        case.command = args.cmd
    if args.keys is not None:
        case.script = open(args.keys[1:]).read() if args.keys.startswith("@") else args.keys
    for entry in args.file:
        name, _, path = entry.partition("=")
        with open(path) as f:
            case.files[name] = f.read()
    mask = list(case.mask) + args.mask
    snaps = run(case.command, case.script, os.path.join(os.path.abspath(args.build), "terminfo"),
                setup=case.setup, history=case.history, mask=mask, env=case.env, files=case.files)
    text, ok = report(snaps, cases.rules(case))
    print(text)
    if args.always_show:
        for s in snaps:
            print(side_by_side(s.vorna, s.ref, s.diffs))
    if args.png:
        os.makedirs(args.png, exist_ok=True)
        for s in snaps:
            s.image.save_png(os.path.join(args.png, s.name + ".png"), scale=2)
    print("verdict:", "conforms" if ok else "DIFFERS")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
