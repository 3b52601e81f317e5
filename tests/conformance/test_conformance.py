#!/usr/bin/env python3
"""Conformance suite: every case of cases.py in Vorna against tmux.

Environment:
  VORNA_BUILD_DIR         the CMake build folder (vorna, vorna-screen, terminfo/)
  VORNACONF_REPORTS       folder for one report per case (default: <build>/conformance)
  VORNACONF_SCREENSHOTS   if set, folder for the docs' x2 PNGs (docs/screenshots)
  VORNACONF_CASES         comma-separated case names to run (default: all)
"""

import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cases  # noqa: E402
import vornaconf  # noqa: E402


def build_dir():
    d = os.environ.get("VORNA_BUILD_DIR")
    if not d:
        raise unittest.SkipTest("set VORNA_BUILD_DIR to the CMake build folder")
    return os.path.abspath(d)


def run_case(case, reports):
    start = time.monotonic()
    snaps = vornaconf.run(case.command, case.script, os.path.join(build_dir(), "terminfo"),
                          setup=case.setup, history=case.history, mask=case.mask, env=case.env,
                          files=case.files)
    elapsed = time.monotonic() - start
    text, ok = vornaconf.report(snaps, cases.rules(case))
    for s in snaps:
        if s.name in case.expect:
            for side, grid in (("vorna", s.vorna), ("tmux", s.ref)):
                problems = case.expect[s.name](grid)
                ok &= not problems
                text += "".join("\n   %s %s: %s" % (s.name, side, p) for p in problems)
    os.makedirs(reports, exist_ok=True)
    with open(os.path.join(reports, case.name + ".txt"), "w") as f:
        f.write("%s: %s\n%s\n%s\nverdict: %s (%.1f s)\n" % (
            case.name, case.doc, case.command or "bash", text, "conforms" if ok else "DIFFERS", elapsed))
        for s in snaps:
            f.write("\n-- %s\n%s\n" % (s.name, vornaconf.side_by_side(s.vorna, s.ref, s.diffs)))
    for s in snaps:
        s.image.save_png(os.path.join(reports, "%s-%s.png" % (case.name, s.name)), scale=2)
    shots = os.environ.get("VORNACONF_SCREENSHOTS")
    if shots:
        os.makedirs(shots, exist_ok=True)
        for s in snaps:
            if s.name in case.screenshots:
                s.image.save_png(os.path.join(shots, case.screenshots[s.name]), scale=2)
    return text, ok, elapsed


class Conformance(vornaconf.vornatest.TestCase):
    pass


def make_test(case):
    def test(self):
        reports = os.environ.get("VORNACONF_REPORTS") or os.path.join(build_dir(), "conformance")
        text, ok, elapsed = run_case(case, reports)
        sys.stderr.write("%s: %s in %.1f s\n" % (case.name, "conforms" if ok else "DIFFERS", elapsed))
        self.assertTrue(ok, "%s differs from the reference:\n%s" % (case.name, text))
    test.__doc__ = "%s: %s" % (case.name, case.doc)
    return test


wanted = [n for n in os.environ.get("VORNACONF_CASES", "").split(",") if n]
for _case in cases.CASES:
    if not wanted or _case.name in wanted:
        setattr(Conformance, "test_" + _case.name, make_test(_case))

if __name__ == "__main__":
    unittest.main()
