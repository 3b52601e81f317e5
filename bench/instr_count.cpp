// Runs the output path or one of its floors once over one workload, for
// counting instructions: under callgrind (collect inside run_* only)
// or under qemu-arm with bench/qemu-insn, which counts between the two
// marker system calls around the run.
//   vorna_instr output|floor|fair plain|colour|redraw|short_lines|three_pairs [bytes [reads per write-out]]
// VORNA_BENCH_SCALE=N (and VORNA_BENCH_BPP=32): the output path writing
// out the picture scaled on a surface N times as large.
#include "bench/workloads.h"
#include "screen/display.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// An unused system call number (ENOSYS everywhere); the plugin watches it.
constexpr long insn_marker = 0x7a7a;

int main(int argc, char** argv) {
    void (*const runs[])(const Workload&, size_t, size_t) = {run_output, run_floor, run_fair_floor};
    const char* const modes[] = {"output", "floor", "fair"};
    int mode = -1;
    for (int m = 0; m < 3 && argc >= 3; m++)
        if (strcmp(argv[1], modes[m]) == 0) mode = m;
    if (mode < 0) {
        fprintf(stderr, "usage: %s output|floor|fair WORKLOAD [BYTES]\n", argv[0]);
        return 2;
    }
    const size_t size = argc > 3 ? strtoull(argv[3], nullptr, 0) : 1 << 20;
    if (argc > 4) reads_per_write_out = std::max<size_t>(1, strtoull(argv[4], nullptr, 0));
    const Kind* kind = nullptr;
    for (const Kind& k : all_kinds)
        if (strcmp(kind_name(k), argv[2]) == 0) kind = &k;
    if (!kind) {
        fprintf(stderr, "unknown workload %s\n", argv[2]);
        return 2;
    }
    open_screen();
    const Workload w = make_workload(*kind, size, screen->pitch);
    const char* scale = getenv("VORNA_BENCH_SCALE");
    const char* bpp = getenv("VORNA_BENCH_BPP");
    if (scale || bpp) {
        const int n = scale ? atoi(scale) : 1;
        screen = SDL_SetVideoMode(320 * n, 240 * n, bpp ? atoi(bpp) : 16, SDL_SWSURFACE);
        if (!screen) {
            fprintf(stderr, "Unable to set the scaled video: %s\n", SDL_GetError());
            return 1;
        }
        set_picture(n, 0);
    }
    reset_terminal();
    // The surface's pixels, for the plugin's count of their reads and writes.
    syscall(insn_marker, 2, screen->pixels, static_cast<size_t>(screen->h) * screen->pitch);
    syscall(insn_marker, 0);
    runs[mode](w, 0, w.reads());
    syscall(insn_marker, 1);
    // For the script: the bytes the count is divided by.
    // Every read of every workload changes the screen: each write-out is one update call.
    const size_t write_outs = (w.reads() + reads_per_write_out - 1) / reads_per_write_out;
    printf("%zu bytes %zu cells %zu scrolls %zu write-outs\n", w.bytes.size(), w.glyphs, w.scrolls, write_outs);
}
