#!/usr/bin/env python3
"""Fails unless each static program given can run on the GP2X's own firmware
(an ARM920T, ARMv4T, under Linux 2.4's old ABI), and names the function of
each fault:
  - its attributes say Tag_CPU_arch v4T;
  - it has only ARM code and only ARMv4T instructions (no blx, clz, ldrd,
    strd, pld, ldrex/strex, DSP, VFP, or a coprocessor 15 thread register);
  - every swi is an old-ABI call that Linux 2.4.25 serves (no swi 0 of the
    new ABI, no set_tls);
  - no address of the kernel's user helpers (0xffff0f00-0xffff0fff), as a
    literal or built by a mvn of 0xf000, which Linux 2.4 does not map.
Needs the programs unstripped (their symbols name the functions).
  toolchain/oabi/check.py PROGRAM..."""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ARMv4T's ARM instructions, as objdump names them (with a condition and S,
# B, H, T, multiple-transfer suffixes stripped below).
V4T = {
    "and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc", "tst", "teq", "cmp", "cmn", "orr", "mov", "bic",
    "mvn", "lsl", "lsr", "asr", "ror", "rrx", "nop", "adr", "mul", "mla", "umull", "umlal", "smull", "smlal",
    "ldr", "str", "ldm", "stm", "push", "pop", "swp", "b", "bl", "bx", "mrs", "msr", "svc", "swi",
    "cdp", "ldc", "stc", "mcr", "mrc", "udf",
}
CONDITIONS = "eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al"
SUFFIX = re.compile(r"^(?P<op>[a-z]+?)(?:%s)?(?:s|b|h|sb|sh|t|bt|ia|ib|da|db|fd|ed|fa|ea)?(?:%s)?$"
                    % (CONDITIONS, CONDITIONS))


# libgcc's unwinder saves and restores VFP and iWMMXt registers only for the
# unwind opcodes of frames that saved them, which soft-float ARMv4T code
# never has: these functions are linked, never run.
UNREACHED = {"__gnu_Unwind_%s_%s" % (verb, regs) for verb in ("Save", "Restore")
             for regs in ("VFP", "VFP_D", "VFP_D_16_to_31", "WMMXD", "WMMXC")}


def served_calls():
    calls = set()
    with open(os.path.join(HERE, "syscalls-2.4.25.txt")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            number, name = line.split()
            if name != "sys_ni_syscall":
                calls.add(int(number))
    return calls


def v4t(mnemonic):
    """Whether objdump's mnemonic is an ARMv4T instruction."""
    if mnemonic in V4T:
        return True
    for op in sorted(V4T, key=len, reverse=True):
        if mnemonic.startswith(op):
            rest = mnemonic[len(op):]
            if re.fullmatch(r"(?:%s)?(?:s|b|h|sb|sh|t|bt|ia|ib|da|db|fd|ed|fa|ea|l)?(?:%s)?" % (CONDITIONS, CONDITIONS), rest):
                # ldrd/strd, ldrex and the rest do not reduce to ldr/str.
                return True
    return False


def check(program, calls):
    faults = []
    arch = subprocess.run(["readelf", "-A", program], capture_output=True, text=True).stdout
    level = re.search(r"Tag_CPU_arch: (\S+)", arch)
    if not level or level.group(1) != "v4T":
        faults.append("%s: Tag_CPU_arch is %s, not v4T" % (program, level.group(1) if level else "missing"))
    dump = subprocess.run(["arm-linux-gnueabi-objdump", "-d", "--no-show-raw-insn", program],
                          capture_output=True, text=True, check=True).stdout
    function = "?"
    for line in dump.splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            function = head.group(1)
            continue
        m = re.match(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        mnemonic, operands = m.group(1), m.group(2)
        where = "%s: %s" % (program, function)
        if function in UNREACHED:
            continue
        if mnemonic == ".word":
            value = int(operands.split()[0], 0)
            if 0xffff0f00 <= value <= 0xffff0fff:
                faults.append("%s: the kernel helper address 0x%08x" % (where, value))
            continue
        if mnemonic in (".inst", "undefined", "illegal"):
            faults.append("%s: %s %s, not an ARMv4T instruction" % (where, mnemonic, operands))
            continue
        if mnemonic.startswith("."):
            continue
        if mnemonic in ("svc", "swi") or mnemonic[:3] in ("svc", "swi") and re.fullmatch(
                r"(svc|swi)(%s)" % CONDITIONS, mnemonic):
            number = int(operands.split()[0].lstrip("#"), 0)
            if number == 0:
                faults.append("%s: swi 0, a call of the new ABI" % where)
            elif number == 0x9f0005:
                faults.append("%s: set_tls (swi 0x9f0005)" % where)
            elif not (0x900000 <= number < 0x900000 + 289 and number - 0x900000 in calls):
                faults.append("%s: swi 0x%x, not a call Linux 2.4.25 serves" % (where, number))
            continue
        if mnemonic.startswith("mvn") and "#61440" in operands:
            faults.append("%s: a kernel helper address built (mvn %s)" % (where, operands.split("@")[0].strip()))
        if mnemonic in ("mrc", "mcr") or re.fullmatch(r"m(rc|cr)(%s)" % CONDITIONS, mnemonic):
            if re.match(r"(p15|15),.*c13", operands.replace(" ", "")) or re.match(r"(p1[01]|1[01]),", operands.replace(" ", "")):
                faults.append("%s: %s %s (a thread register or VFP, not on an ARM920T)" % (where, mnemonic, operands))
            continue
        if not v4t(mnemonic) or mnemonic.startswith(("movt", "movw", "ldrd", "strd", "ldrex", "strex", "blx", "clz", "pld", "stc2", "ldc2", "mcr2", "mrc2", "cdp2")):
            faults.append("%s: %s, not an ARMv4T instruction" % (where, mnemonic))
    if re.search(r"^[0-9a-f]+ <\$t", dump, re.M) or "Thumb" in arch and "Tag_THUMB_ISA_use: Thumb-2" in arch:
        faults.append("%s: Thumb-2 code" % program)
    return faults


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    calls = served_calls()
    faults = []
    for program in sys.argv[1:]:
        faults += check(program, calls)
    # One line a fault, each function once a kind of fault.
    seen = []
    for fault in faults:
        if fault not in seen:
            seen.append(fault)
            print("oabi-check: " + fault, file=sys.stderr)
    return 1 if seen else 0


if __name__ == "__main__":
    sys.exit(main())
