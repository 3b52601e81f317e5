// Runs the output path or its floor once over one workload, for counting
// instructions: under callgrind (collect inside run_output / run_floor only)
// or under qemu-arm with tools/qemu-insn, which counts between the two
// marker system calls around the run.
//   vorna_instr output|floor plain|colour|redraw|short_lines [bytes]
#include "bench/workloads.h"
#include "screen/display.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// An unused system call number (ENOSYS everywhere); the plugin watches it.
constexpr long insn_marker = 0x7a7a;

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "output") != 0 && strcmp(argv[1], "floor") != 0)) {
        fprintf(stderr, "usage: %s output|floor WORKLOAD [BYTES]\n", argv[0]);
        return 2;
    }
    const size_t size = argc > 3 ? strtoull(argv[3], nullptr, 0) : 1 << 20;
    const Kind* kind = nullptr;
    for (const Kind& k : all_kinds)
        if (strcmp(kind_name(k), argv[2]) == 0) kind = &k;
    if (!kind) {
        fprintf(stderr, "unknown workload %s\n", argv[2]);
        return 2;
    }
    open_screen();
    const Workload w = make_workload(*kind, size, screen->pitch);
    reset_terminal();
    syscall(insn_marker, 0);
    if (strcmp(argv[1], "output") == 0)
        run_output(w, 0, w.reads());
    else
        run_floor(w, 0, w.reads());
    syscall(insn_marker, 1);
    // For the script: the bytes the count is divided by.
    printf("%zu bytes %zu cells %zu scrolls\n", w.bytes.size(), w.glyphs, w.scrolls);
}
