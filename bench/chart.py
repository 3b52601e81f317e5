#!/usr/bin/env python3
"""Bar chart (PNG) of the table bench/peers.py writes with --tsv.

    chart.py TABLE.tsv OUT.png

Python's standard library only: the PNG is written by the end-to-end
harness's writer and the text is drawn in Vorna's own 6x10 font, read from
screen/font.cpp.
"""

import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from vornatest import write_png  # noqa: E402

SCALE = 2  # font pixels per glyph pixel
CW, CH = 6 * SCALE, 10 * SCALE
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (200, 200, 200)
VORNA, PEER, XSERVER = (40, 110, 200), (150, 150, 150), (235, 170, 60)


def load_font():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "screen", "font.cpp")) as f:
        text = f.read()
    body = re.sub(r"/\*.*?\*/", "", text.split("{", 1)[1], flags=re.S)
    data = [int(x, 16) for x in re.findall(r"0x([0-9A-Fa-f]{2})", body)]
    if len(data) != 2560:
        raise SystemExit("screen/font.cpp: expected 2560 bytes, found %d" % len(data))
    return data


class Canvas:
    def __init__(self, w, h, font):
        self.w, self.h, self.font = w, h, font
        self.px = [bytearray(WHITE * w) for _ in range(h)]

    def rect(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.h, y + h)):
            row = self.px[yy]
            for xx in range(max(0, x), min(self.w, x + w)):
                row[3 * xx:3 * xx + 3] = bytes(c)

    def text(self, x, y, s, c=BLACK):
        for i, ch in enumerate(s.encode("latin-1", "replace")):
            for line in range(10):
                bits = self.font[ch * 10 + line]
                for j in range(6):
                    if bits & (0x80 >> j):
                        self.rect(x + (i * 6 + j) * SCALE, y + line * SCALE, SCALE, SCALE, c)

    def png(self, path):
        write_png(path, self.w, self.h, self.px)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1]) as f:
        header, *rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    col = {name: i for i, name in enumerate(header)}
    names = [r[0] for r in rows]
    cpu = [float(r[col["CPU s"]]) for r in rows]
    xcpu = [float(r[col["X server CPU s"]]) if r[col["X server CPU s"]] != "-" else None for r in rows]
    rss = [float(r[col["peak RSS MB"]]) for r in rows]

    label_w = (max(len(n) for n in names) + 2) * CW
    bar_w, bar_h, gap = 520, CH + 8, 10
    width = label_w + bar_w + 12 * CW
    panel_h = CH * 2 + len(rows) * (bar_h + gap) + (bar_h // 2 + gap) * sum(x is not None for x in xcpu)
    height = CH * 3 + 2 * panel_h + 3 * CH
    c = Canvas(width, height, load_font())
    c.text(CW, CH, "Showing the same file of 80-column lines through bash's cat")

    # CPU on a log scale: the terminals differ by orders of magnitude.
    lo = 10 ** math.floor(math.log10(min(v for v in cpu + [x for x in xcpu if x] if v > 0)))
    hi = 10 ** math.ceil(math.log10(max(cpu + [x for x in xcpu if x])))
    def cpu_len(v):
        return int(bar_w * (math.log10(max(v, lo)) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)))

    y = CH * 3
    c.text(CW, y, "CPU seconds of the terminal process (log scale); orange: its X server")
    y += CH * 2
    top = y
    for i, n in enumerate(names):
        colour = VORNA if n.startswith("vorna") else PEER
        c.text(CW, y + 4, n)
        c.rect(label_w, y, cpu_len(cpu[i]), bar_h, colour)
        c.text(label_w + cpu_len(cpu[i]) + CW // 2, y + 4, "%.2f" % cpu[i])
        y += bar_h + gap
        if xcpu[i] is not None:
            c.rect(label_w, y - gap // 2, cpu_len(xcpu[i]), bar_h // 2, XSERVER)
            y += bar_h // 2 + gap
    decade = lo
    while decade <= hi:
        x = label_w + cpu_len(decade)
        c.rect(x, top - 4, 1, y - top, GREY)
        c.text(x - CW, y, ("%g" % decade))
        decade *= 10

    y += CH * 2
    c.text(CW, y, "Peak resident set of the terminal process, MB")
    y += CH * 2
    top_rss = max(rss)
    for i, n in enumerate(names):
        colour = VORNA if n.startswith("vorna") else PEER
        c.text(CW, y + 4, n)
        w = int(bar_w * rss[i] / top_rss)
        c.rect(label_w, y, w, bar_h, colour)
        c.text(label_w + w + CW // 2, y + 4, "%.1f" % rss[i])
        y += bar_h + gap
    c.h = min(c.h, y + CH)
    c.px = c.px[:c.h]
    c.png(sys.argv[2])


if __name__ == "__main__":
    main()
