#!/usr/bin/env python3
"""Writes the seed corpus of output_fuzz into fuzz/corpus/.

Each file is a two-byte header (surface, largest read, seed of the read
lengths; see output_fuzz.cpp) followed by shell output.
"""
import os
import random

ESC = b"\x1b"
CSI = ESC + b"["

# Every sequence the interpreter accepts, and neighbours it must reject.
accepted = [
    ESC + b"7", ESC + b"8",
    *(CSI + f for f in (b"A", b"B", b"C", b"D", b"H", b"J", b"K", b"L", b"P", b"@", b"m")),
    *(CSI + b"5" + f for f in (b"A", b"B", b"C", b"D", b"G", b"d", b"P", b"@")),
    CSI + b"0J", CSI + b"2J", CSI + b"0K", CSI + b"4h", CSI + b"4l",
    *(CSI + n + b"m" for n in (b"0", b"1", b"2", b"4", b"5", b"7", b"8", b"10", b"11", b"24",
                               b"30", b"37", b"38", b"39", b"40", b"47", b"48", b"49")),
    CSI + b"10;5H", CSI + b"1;31m", CSI + b"0;7m", CSI + b"1;24r",
    CSI + b"?1h", CSI + b"?25h", CSI + b"?25l", CSI + b"?0c", CSI + b"?1c", CSI + b"?8c",
]
rejected = [
    ESC + b"(B", ESC + b"]0;title\x07", CSI + b"1;2;3m", CSI + b"1J", CSI + b"1K", CSI + b"2K",
    CSI + b"27m", CSI + b"22m", CSI + b"25m", CSI + b"5H", CSI + b"r", CSI + b"5r",
    CSI + b"?1l", CSI + b"?7h", CSI + b"?h", CSI + b";H", CSI + b"1;2f", CSI + b"1\n",
    ESC + ESC + b"[A", CSI + b"s", CSI + b"u", CSI + b"M",
]
huge = [b"4294967297", b"2147483647", b"2147483648", b"4294967295", b"99999999999999999999",
        b"0000000000000000000001", b"1431655765", b"40529", b"81"]

header = {  # surface | read-size index << 2, seed byte
    "whole": (0x00, 1), "padded": (0x01, 7), "locked": (0x02, 5), "reads61": (0x04, 3),
    "reads9": (0x09, 9), "locked-reads9": (0x0A, 2), "reads2": (0x0C, 0),
}


def write(name, hdr, body):
    with open(os.path.join(os.path.dirname(__file__), "corpus", name), "wb") as f:
        f.write(bytes(header[hdr]) + body)


def main():
    rng = random.Random(7)
    text = b"bash-5.2$ ls -l\r\ntotal 0\r\n"
    write("accepted", "whole", b"x".join(accepted) + text)
    write("accepted-reads2", "reads2", b"y".join(accepted))
    write("rejected", "padded", b"z".join(rejected) + text)
    write("rejected-reads9", "reads9", b"".join(rejected) + CSI + b"H")
    for i, n in enumerate(huge):
        finals = [b"A", b"B", b"C", b"D", b"G", b"d", b"P", b"@", b"m"]
        body = b"".join(CSI + n + f + b"Q" for f in finals)
        body += CSI + n + b";" + n + b"H" + CSI + n + b";" + n + b"m" + CSI + b"?" + n + b"h"
        write(f"huge-{i}", ("padded", "reads61", "locked")[i % 3], body)
    write("sgr-run", "reads61", b"".join(CSI + str(n).encode() + b"m" + b"#" for n in range(0, 60)))
    write("sgr-pairs", "padded",
          b"".join(CSI + f"{a};{b}m".encode() + b"Rv" for a in (0, 7, 31, 44) for b in (0, 39, 41, 49)))
    write("reverse-erase", "whole", CSI + b"44m" + CSI + b"7m" + b"x" * 200 + CSI + b"10;20H" + CSI + b"J"
          + CSI + b"K" + CSI + b"0m")
    write("split-params", "reads2", CSI + b"10" + CSI + b"10;5H" + b"a" + CSI + b"?2" + b"5l")
    write("scroll-edges", "reads9", CSI + b"23;53H" + b"W" + b"\n" * 30 + CSI + b"99B" + b"\t" * 40
          + CSI + b"1;0H" + b"\b\b" + CSI + b"0;0H" + CSI + b"24;1H" + CSI + b"60G" + CSI + b"0G"
          + CSI + b"23d" + CSI + b"0d")
    write("cells", "locked", b"0123456789" * 6 + CSI + b"1;50H" + CSI + b"100P" + CSI + b"1;51H" + CSI
          + b"3@" + CSI + b"1;1H" + CSI + b"2@" + CSI + b"1;53H" + CSI + b"P" + CSI + b"0P" + CSI + b"0@")
    write("lines", "locked-reads9", b"".join(CSI + f"{r};1H".encode() + CSI + b"L" + b"L" for r in (1, 12, 23, 24)))
    write("save-restore", "whole", CSI + b"11;7H" + ESC + b"7" + b"\n" * 40 + ESC + b"8" + b"S" + ESC + b"8")
    write("mark-moves", "reads2", b"ab\rcd\n\x07e\x08\x08\x08f" + CSI + b"A" + CSI + b"D" + CSI + b"C")
    write("controls", "locked", bytes(range(0, 32)) + bytes(range(127, 256)))
    write("bash-prompt", "reads61", (CSI + b"?2004h" + b"user@gp2x:~$ " + CSI + b"?2004l" + b"\r\n") * 8)
    write("escape-at-end", "whole", b"tail" + ESC)
    write("csi-at-end", "reads2", b"tail" + CSI + b"12;")
    write("private-at-end", "reads9", b"tail" + CSI + b"?")
    write("digits-flood", "whole", CSI + b"9" * 3000 + b"m")
    write("flood-512", "whole", (b"yes\n" * 128) * 3)
    for i in range(5):
        write(f"junk-{i}", ("whole", "padded", "reads61", "reads9", "locked-reads9")[i],
              bytes(rng.randrange(256) for _ in range(700)))
    esc_heavy = bytes(rng.choice(b"\x1b[;?0123456789ABCDGHJKLPdhlmrc@7\n\r\t\x08x") for _ in range(1500))
    write("esc-soup", "padded", esc_heavy)
    write("esc-soup-reads2", "reads2", esc_heavy[:400])


if __name__ == "__main__":
    main()
