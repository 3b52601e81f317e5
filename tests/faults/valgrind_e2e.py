"""Runs end-to-end test modules with every start of the program under
valgrind memcheck, and fails on any error memcheck reports that the
suppressions (SDL and X11 internals only) do not cover.

    valgrind_e2e.py SUPPRESSIONS PROGRAM... -- TEST_SCRIPT...

Each PROGRAM (a name the harness looks up in the build folder) starts as a
script that runs the real one under valgrind: same process, same id. The
libraries the tests preload (the virtual pad) take LD_PRELOAD out of the
environment of whatever loads them, valgrind's own launcher included, so the
script hands them to the program's dynamic loader as --preload instead.
"""

import glob
import importlib
import os
import struct
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e")
sys.path.insert(0, E2E)
# Memcheck runs the program some 10 to 50 times slower: the harness's waits
# are four times as long (each still ends as soon as its condition holds).
os.environ.setdefault("VORNA_E2E_SLOWDOWN", "4")
import vornatest  # noqa: E402

WRAPPER = """#!/bin/sh
# valgrind takes a closed descriptor 2 for its log and then refuses that
# number to the program: give it /dev/null.
[ -e /proc/$$/fd/2 ] || exec 2>/dev/null
exec valgrind --tool=memcheck --xml=yes --xml-file={logs}/%p.xml --suppressions={supp} \\
  --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes \\
  {loader} ${{VORNA_VG_PRELOAD:+--preload "$VORNA_VG_PRELOAD"}} {real} "$@"
"""


def interpreter(path):
    """The dynamic loader named in a 64-bit ELF program's PT_INTERP."""
    with open(path, "rb") as f:
        elf = f.read()
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x36)
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", elf, phoff + i * phentsize)
        if p_type == 3:
            return elf[p_offset:p_offset + p_filesz].rstrip(b"\0").decode()
    raise RuntimeError("%s has no program interpreter" % path)


def errors(xml_path):
    """(kind, what, first frames) of each unsuppressed error in one log."""
    with open(xml_path) as f:
        text = f.read()
    # A process that became the menu leaves its log unterminated.
    if "</valgrindoutput>" not in text:
        text = text[:text.rfind("</error>") + 8] + "</valgrindoutput>" if "</error>" in text else "<v/>"
    found = []
    for e in ET.fromstring(text).iter("error"):
        frames = []
        for fr in e.find("stack").iter("frame"):
            where = fr.findtext("file")
            frames.append("%s (%s%s)" % (fr.findtext("fn", "?"), os.path.basename(fr.findtext("obj", "?")),
                                         ", %s:%s" % (where, fr.findtext("line")) if where else ""))
        found.append((e.findtext("kind"), e.findtext("what") or e.findtext("xwhat/text"), frames[:10]))
    return found


def under_valgrind(programs, supp, into):
    """Points the harness at valgrind wrappers of the programs."""
    logs = os.path.join(into, "logs")
    os.makedirs(logs)
    real_binary = vornatest.binary
    wrappers = {}
    for name in programs:
        path = os.path.join(into, name)
        with open(path, "w") as f:
            real = real_binary(name)
            f.write(WRAPPER.format(logs=logs, supp=supp, loader=interpreter(real), real=real))
        os.chmod(path, 0o755)
        wrappers[name] = path
    vornatest.binary = lambda name: wrappers.get(name) or real_binary(name)

    start = vornatest.Vorna.start

    def start_with_preload_handed_on(self):
        preload = self.env.pop("LD_PRELOAD", None)
        if preload:
            self.env["VORNA_VG_PRELOAD"] = preload
        return start(self)
    vornatest.Vorna.start = vornatest.Vorna.__enter__ = start_with_preload_handed_on
    return logs


def main():
    args = sys.argv[1:]
    sep = args.index("--")
    supp, programs, scripts = os.path.abspath(args[0]), args[1:sep], args[sep + 1:]
    with tempfile.TemporaryDirectory(prefix="vorna-valgrind-") as tmp:
        logs = under_valgrind(programs, supp, tmp)
        ok = True
        for script in scripts:
            sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
            module = importlib.import_module(os.path.splitext(os.path.basename(script))[0])
            t0 = time.monotonic()
            result = unittest.TextTestRunner(verbosity=2).run(unittest.defaultTestLoader.loadTestsFromModule(module))
            print("%s under valgrind: %s in %.0f s" % (os.path.basename(script),
                  "passed" if result.wasSuccessful() else "FAILED", time.monotonic() - t0), file=sys.stderr)
            ok &= result.wasSuccessful()
        runs = sorted(glob.glob(os.path.join(logs, "*.xml")))
        found = [(os.path.basename(p), e) for p in runs for e in errors(p)]
        print("%d processes ran under memcheck; %d unsuppressed errors" % (len(runs), len(found)), file=sys.stderr)
        for log, (kind, what, frames) in found:
            print("\n%s: %s: %s\n    %s" % (log, kind, what, "\n    ".join(frames)), file=sys.stderr)
        sys.exit(0 if ok and runs and not found else 1)


if __name__ == "__main__":
    main()
