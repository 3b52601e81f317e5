#!/usr/bin/env python3
"""Checks that the documents' links, paths and commands work as written.

  check.py [--build DIR] [--scratch DIR] [--slow] [--list]

README.md and docs/*.md are read. Every relative link must lead to a file,
every path of the tree named in inline code or a command must exist, and a
command that starts with a script of the tree must find it executable. A
code block that does not start as a command is text (a file, a message);
each command of the others is sorted by RULES: "fast" ones run in a copy of the
tree beside the build DIR (linked as build/), "slow" ones only with --slow,
which runs every command that is safe here in a fresh clone of HEAD, and
"skip" ones never, for the reason the rule gives. A command no rule sorts is
a failure. Commands run in bash from the top of the tree, a block at a time,
with a scratch HOME holding Debian's default .bashrc and a private Xvfb as
DISPLAY. Every failure is printed with its page and line; --list prints each
command with its sort instead of running any.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

TOP = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))

ROOMS_RE = "tools|tests|bench|fuzz|toolchain|mapper|docs|dist|cmake|terminfo|launcher|screen|interp|input|host"

# First match wins.
RULES = [
    (r"^sudo |\bapt(-get)? (install|purge)|dpkg --(add|remove)-arch", "skip", "changes the system (sudo, packages)"),
    (r"^stty ", "skip", "a line for ~/.bashrc in a terminal"),
    (r"/usr/share/doc/vorna/", "skip", "needs the installed package"),
    (r"^(SDL_\w+=\S+ )*vorna( |$)", "skip", "the installed program"),
    (r"\bssh HOST\b", "skip", "another host"),
    (r"^tools/test\.sh", "skip", "the whole of CI, which runs it"),
    (r"^tools/run\.sh --pad|build/vorna$", "skip", "a window that stays open until closed"),
    (r"^git worktree|^git -C /tmp/vorna-before|/tmp/vorna-before/", "skip", "a worktree of an old commit"),
    (r"^export ", "fast", ""),
    (r"^(mkfifo|rm|for b in|echo) ", "fast", ""),
    (r"VORNA_VPAD=pad .*build/vorna &$", "fast", ""),
    (r"^infocmp -x vorna", "fast", ""),
    (r"^ctest --test-dir build -R docs_check|^python3 tests/docs/check\.py", "skip", "this check"),
    (r"^tools/run\.sh( |$)", "slow", "without a display: the screenshot"),
    (r"\bPUBLISHED\b", "skip", "needs a file published elsewhere"),
    (r"^(\w+=\S+ )*(%s)/[\w/-]+\.(sh|py)( |$)" % ROOMS_RE, "slow", ""),
    (r"^(\w+=\S+ )*(bench/|build-bench/|python3 tests/conformance/|tools/selector-pictures\.py)", "slow", ""),
    (r"^(\w+=\S+ )*(ctest|cmake|\(cd build(-\w+)? && c(test|pack))", "slow", ""),
    (r"^rsvg-convert ", "slow", ""),
]

PATH_RE = re.compile(r"(?<![\w./$-])(?:\./)?((?:%s)/[\w./{},*+-]*[\w}*]/?|README\.md|LICENSE|CMakeLists\.txt)(?![\w/-])" % ROOMS_RE)
LINK_RE = re.compile(r"\]\(([^)\s]+)\)")
INLINE_RE = re.compile(r"(`+)(.+?)\1")


@dataclass
class Command:
    page: str
    line: int
    text: str
    sort: str = ""
    reason: str = ""


@dataclass
class Block:
    page: str
    line: int
    commands: list = field(default_factory=list)


def code_blocks(page, lines):
    """The page's code blocks as (line number, lines): fenced blocks with no
    language or sh, and indented blocks after a blank line."""
    blocks, i = [], 0
    while i < len(lines):
        fence = re.match(r"^\s*```(\w*)", lines[i])
        if fence:
            start, body = i + 1, []
            i += 1
            while i < len(lines) and not lines[i].lstrip().startswith("```"):
                body.append(lines[i])
                i += 1
            if fence.group(1) in ("", "sh", "bash", "console"):
                blocks.append((start + 1, body))
        elif lines[i].startswith("    ") and lines[i].strip() and (i == 0 or not lines[i - 1].strip()):
            start, body = i, []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i])
                i += 1
            while body and not body[-1].strip():
                body.pop()
            indent = min(len(l) - len(l.lstrip()) for l in body if l.strip())
            blocks.append((start + 1, [l[indent:] for l in body]))
            continue
        i += 1
    return blocks


def sort_command(cmd):
    for pattern, sort, reason in RULES:
        if re.search(pattern, cmd.text):
            cmd.sort, cmd.reason = sort, reason
            return
    cmd.sort = "unsorted"


def commands_of(page, start, body):
    block = Block(page, start)
    i = 0
    while i < len(body):
        line_no, text = start + i, body[i]
        while text.endswith("\\") and i + 1 < len(body):
            i += 1
            text = text[:-1] + " " + body[i].strip()
        i += 1
        if text.strip() and not text.lstrip().startswith("#"):
            block.commands.append(Command(page, line_no, text.strip()))
    # A block is a file's text, a message or a program's output, unless its
    # first line starts as a command does.
    if block.commands and not command_like(block.commands[0].text):
        for cmd in block.commands:
            cmd.sort = "text"
    for cmd in block.commands:
        if not cmd.sort:
            sort_command(cmd)
    return block


SHELL_WORDS = {"for", "if", "while", "export", "cd", "echo", "{", "(", "sudo", "vorna", "mkfifo", "rm"}


def command_like(text):
    word = re.sub(r"^(\w+=\S*\s+)*", "", text).split()[0]
    word = word.lstrip("({") or text[0]
    return (word in SHELL_WORDS or text[0] in "({" or PATH_RE.fullmatch(word) is not None
            or word.startswith(("build", "./", "/")) or shutil.which(word) is not None)


def pages():
    """README.md, then the pages in the order it links them (a later page's
    commands may need an earlier one's: the compat build before its
    benchmark), then the pages it does not link."""
    readme = open(os.path.join(TOP, "README.md")).read()
    linked = [os.path.normpath(t.split("#")[0]) for t in LINK_RE.findall(readme)]
    docs = sorted(os.path.relpath(p, TOP) for p in glob.glob(os.path.join(TOP, "docs", "*.md")))
    order = [p for p in dict.fromkeys(linked) if p in docs] + [p for p in docs if p not in linked]
    return ["README.md"] + order


def expand(path):
    """A path with {a,b} alternatives and * patterns, as the files it names."""
    m = re.search(r"\{([^}]*)\}", path)
    if m:
        return [q for alt in m.group(1).split(",") for q in expand(path[:m.start()] + alt + path[m.end():])]
    return [path]


def exists(path):
    full = os.path.join(TOP, path)
    return bool(glob.glob(full)) if "*" in path else os.path.exists(full)


class Report:
    def __init__(self):
        self.failures = 0

    def fail(self, page, line, what):
        print(f"{page}:{line}: {what}", flush=True)
        self.failures += 1


def check_paths(report, page, lines, blocks):
    for n, text in enumerate(lines, 1):
        for target in LINK_RE.findall(text):
            target = target.split("#")[0]
            if not target or re.match(r"^[a-z]+:", target):
                continue
            if not os.path.exists(os.path.join(TOP, os.path.dirname(page), target)):
                report.fail(page, n, f"the link {target} leads to no file")
        spans = [s for _, s in INLINE_RE.findall(text)]
        for span in spans:
            for path in PATH_RE.findall(span):
                for p in expand(path):
                    if not exists(p):
                        report.fail(page, n, f"{p} does not exist")
    for block in blocks:
        for cmd in block.commands:
            if cmd.sort == "text":
                continue
            for path in PATH_RE.findall(cmd.text):
                for p in expand(path):
                    if not exists(p):
                        report.fail(page, cmd.line, f"{p} does not exist")
            first = re.sub(r"^(\w+=\S*\s+)*(\(cd \S+ && )?", "", cmd.text).split()[0]
            if PATH_RE.fullmatch(first) and os.path.isfile(os.path.join(TOP, first)) \
                    and not os.access(os.path.join(TOP, first), os.X_OK):
                report.fail(page, cmd.line, f"{first} is not executable")
            if cmd.sort == "unsorted":
                report.fail(page, cmd.line, f"no rule of tests/docs/check.py sorts this command: {cmd.text}")


def session_members(sid):
    members = []
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            fields = open(stat).read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == sid:
            members.append(int(stat.split("/")[2]))
    return members


def run_block(report, block, run_sorts, tree, env, scratch):
    todo = [c for c in block.commands if c.sort in run_sorts]
    if not todo:
        return
    status = os.path.join(scratch, "status")
    script = ["cd " + shlex_quote(tree)]
    for cmd in todo:
        # A window would stay open until closed; without a display the
        # command says what it does instead.
        text = f"(unset DISPLAY; {cmd.text}\n)" if "without a display" in cmd.reason else cmd.text
        script += [text, f'rc=$?; [ $rc -eq 0 ] || {{ echo "{cmd.line} $rc" >{shlex_quote(status)}; exit 1; }}']
    if os.path.exists(status):
        os.unlink(status)
    log = os.path.join(scratch, "log")
    with open(log, "w") as out:
        proc = subprocess.Popen(["bash", "-c", "\n".join(script)], stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        try:
            proc.wait(timeout=4 * 3600 if "slow" in run_sorts else 300)
        except subprocess.TimeoutExpired:
            report.fail(block.page, block.line, "the block did not end")
    # What a block starts in the background must have ended with it.
    for _ in range(600):
        if not session_members(proc.pid):
            break
        time.sleep(0.2)
    else:
        report.fail(block.page, block.line, "the block left processes running")
        os.killpg(proc.pid, signal.SIGKILL)
    if os.path.exists(status):
        line, rc = open(status).read().split()
        text = next(c.text for c in todo if c.line == int(line))
        tail = "".join(open(log, errors="replace").readlines()[-15:])
        report.fail(block.page, int(line), f"exit status {rc}: {text}\n{tail}")
    elif proc.returncode:
        report.fail(block.page, block.line, f"the block ended with status {proc.returncode}")
    else:
        for cmd in todo:
            print(f"ok {cmd.page}:{cmd.line}: {cmd.text}", flush=True)


def shlex_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def start_xvfb(scratch):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "320x240x16",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[w],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    display = os.read(r, 64).decode().strip()
    os.close(r)
    if not display:
        sys.exit("check.py: Xvfb did not start")
    return xvfb, ":" + display


def copy_tree(dest, build):
    files = subprocess.run(["git", "-C", TOP, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           check=True, capture_output=True).stdout.decode().split("\0")
    for f in filter(None, files):
        src = os.path.join(TOP, f)
        if not os.path.lexists(src):
            continue
        os.makedirs(os.path.join(dest, os.path.dirname(f)), exist_ok=True)
        shutil.copy2(src, os.path.join(dest, f), follow_symlinks=False)
    os.symlink(os.path.realpath(build), os.path.join(dest, "build"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--slow", action="store_true")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--scratch", default=os.path.join(TOP, "out"), help="where the scratch folder is made")
    args = ap.parse_args()

    report = Report()
    all_blocks = []
    for page in pages():
        lines = open(os.path.join(TOP, page)).read().splitlines()
        blocks = [commands_of(page, start, body) for start, body in code_blocks(page, lines)]
        check_paths(report, page, lines, blocks)
        all_blocks += blocks
    if args.list:
        for block in all_blocks:
            for c in block.commands:
                print(f"{c.sort:8} {c.page}:{c.line}: {c.text}" + (f"  ({c.reason})" if c.reason else ""))
        return 1 if report.failures else 0

    os.makedirs(args.scratch, exist_ok=True)
    scratch = tempfile.mkdtemp(prefix="docs-check-", dir=args.scratch)
    xvfb = None
    try:
        tree = os.path.join(scratch, "vorna")
        if args.slow:
            subprocess.run(["git", "clone", "-q", TOP, tree], check=True)
        else:
            copy_tree(tree, args.build)
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        if os.path.exists("/etc/skel/.bashrc"):
            shutil.copy("/etc/skel/.bashrc", home)
        xvfb, display = start_xvfb(scratch)
        env = dict(os.environ, HOME=home, DISPLAY=display)
        env.pop("VORNA_BUILD_DIR", None)
        run_sorts = ("fast", "slow") if args.slow else ("fast",)
        for block in all_blocks:
            run_block(report, block, run_sorts, tree, env, scratch)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    skipped = [c for b in all_blocks for c in b.commands if c.sort == "skip"]
    print(f"check.py: {len(skipped)} commands not run here:")
    for c in skipped:
        print(f"  {c.page}:{c.line}: {c.text}  ({c.reason})")
    if report.failures:
        print(f"check.py: {report.failures} failures")
    return 1 if report.failures else 0


if __name__ == "__main__":
    sys.exit(main())
