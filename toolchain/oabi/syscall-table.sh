#!/bin/sh
# Writes musl's old-ABI system-call entry from Linux 2.4.25's table
# (syscalls-2.4.25.txt beside this script): a swi for every call the kernel
# serves, -ENOSYS without entering it for every other number.
#   toolchain/oabi/syscall-table.sh > src/internal/arm/oabi_syscall.s
set -eu
awk '
/^#/ { next }
{ name[$1] = $2 }
END {
    print ".syntax unified\n.text\n.global __oabi_syscall\n.hidden __oabi_syscall\n.type __oabi_syscall,%function"
    print "/* r7: the number, r0-r5: the arguments; r0: the result. Entry n is"
    print " * 8 bytes at table + 8n; pc reads as the table on the add. */"
    print "__oabi_syscall:\n\tcmp r7,#288\n\taddls pc,pc,r7,lsl #3\n\tb 1f"
    for (n = 0; n <= 288; n++) {
        if (n in name && name[n] != "sys_ni_syscall")
            printf "\tswi 0x%x\n\tbx lr\n", 9437184 + n
        else
            printf "\tmvn r0,#37\n\tbx lr\n"
    }
    print "1:\tmvn r0,#37\n\tbx lr"
}' "$(dirname "$0")/syscalls-2.4.25.txt"
