// The output path beside its floor on each workload. Each iteration runs the
// workload in slices of 64 KiB, every slice through the output path and then
// through the fair floor, each timed on the thread's CPU clock: whatever else the
// machine does lands on both alike, and the ratio between them holds still.
// After the Google Benchmark lines it prints bytes/s, ns/byte and the ratio.
//   vorna_bench [--bytes=N] [Google Benchmark flags]
#include "bench/workloads.h"
#include "screen/display.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

constexpr size_t default_bytes = 2 << 20;
constexpr size_t slice_reads = 128;

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Over all iterations and repetitions of one workload.
struct Tally {
    double path = 0, floor = 0;  // seconds in all
    double best_path = std::numeric_limits<double>::infinity();
    double best_floor = std::numeric_limits<double>::infinity();
};

void bench_workload(benchmark::State& state, const Workload* w, Tally* tally) {
    const double bytes = static_cast<double>(w->bytes.size());
    double path_run = 0, floor_run = 0;
    for (auto _ : state) {
        reset_terminal();
        double path = 0, floor = 0;
        for (size_t r = 0; r < w->reads(); r += slice_reads) {
            const size_t end = std::min(w->reads(), r + slice_reads);
            const double t0 = cpu_seconds();
            run_output(*w, r, end);
            const double t1 = cpu_seconds();
            run_fair_floor(*w, r, end);
            const double t2 = cpu_seconds();
            path += t1 - t0;
            floor += t2 - t1;
        }
        state.SetIterationTime(path);
        path_run += path;
        floor_run += floor;
        tally->best_path = std::min(tally->best_path, path);
        tally->best_floor = std::min(tally->best_floor, floor);
    }
    tally->path += path_run;
    tally->floor += floor_run;
    const double n = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->bytes.size()));
    state.counters["ns/B"] = path_run / n / bytes * 1e9;
    state.counters["floor_ns/B"] = floor_run / n / bytes * 1e9;
    state.counters["ratio"] = path_run / floor_run;
}

// What one SDL_UpdateRect (a glyph's, a scroll's) costs on the SDL in use:
// classic SDL's dummy driver does nothing with it, sdl12-compat copies the
// rectangle into SDL2's window.
void bench_update(benchmark::State& state, int w, int h) {
    for (auto _ : state) SDL_UpdateRect(screen, 0, 0, w, h);
}

}  // namespace

int main(int argc, char** argv) {
    size_t size = default_bytes;
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--bytes=", 8) == 0)
            size = strtoull(argv[i] + 8, nullptr, 0);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    open_screen();
    std::vector<Workload> workloads;
    for (Kind k : all_kinds) workloads.push_back(make_workload(k, size, screen->pitch));
    std::vector<Tally> tallies(workloads.size());
    for (size_t i = 0; i < workloads.size(); i++) {
        const Workload& w = workloads[i];
        if (const char* floor = floor_mismatch(w)) {
            fprintf(stderr, "%s: the %s paints other pixels than the output path\n", kind_name(w.kind), floor);
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("output/") + kind_name(w.kind)).c_str(), bench_workload, &w,
                                     &tallies[i])
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RegisterBenchmark("update/cell", bench_update, cell_w, cell_h);
    benchmark::RegisterBenchmark("update/text_area", bench_update, 320, text_rows * cell_h);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();

    // Best iteration for the rates, all iterations for the ratio.
    const SDL_version* v = SDL_Linked_Version();
    printf("\nSDL %d.%d.%d (%s)\n", v->major, v->minor, v->patch, v->patch >= 50 ? "sdl12-compat" : "classic");
    printf("%-12s %9s %7s %7s | %9s %7s | %10s %7s | %6s\n", "workload", "bytes", "cells/B", "scr/kB",
           "path MB/s", "ns/B", "floor MB/s", "ns/B", "ratio");
    for (size_t i = 0; i < workloads.size(); i++) {
        const Workload& w = workloads[i];
        const Tally& t = tallies[i];
        if (t.floor == 0) continue;
        const double n = static_cast<double>(w.bytes.size());
        printf("%-12s %9zu %7.3f %7.2f | %9.1f %7.2f | %10.1f %7.2f | %6.2f\n", kind_name(w.kind), w.bytes.size(),
               static_cast<double>(w.glyphs) / n, 1024.0 * static_cast<double>(w.scrolls) / n,
               n / t.best_path / 1e6, t.best_path / n * 1e9, n / t.best_floor / 1e6, t.best_floor / n * 1e9,
               t.path / t.floor);
    }
    benchmark::Shutdown();
}
