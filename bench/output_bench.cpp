// The output path against its floor on each workload; after the usual
// Google Benchmark lines it prints bytes/s, ns/byte and the ratio path / floor.
//   vorna_bench [--bytes=N] [Google Benchmark flags]
#include "bench/workloads.h"
#include "screen/display.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr size_t default_bytes = 2 << 20;

void bench_output(benchmark::State& state, const Workload* w) {
    for (auto _ : state) {
        reset_terminal();
        run_output(*w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->bytes.size()));
}

void bench_floor(benchmark::State& state, const Workload* w) {
    for (auto _ : state) run_floor(*w);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->bytes.size()));
}

// Keeps the fastest iteration time of each benchmark (over repetitions) in
// seconds, the figure least disturbed by other work on the machine.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const double t = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            auto [it, fresh] = best.emplace(r.run_name.function_name, t);
            if (!fresh && t < it->second) it->second = t;
        }
    }
    std::map<std::string, double> best;
};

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
    for (const Workload& w : workloads) {
        if (!floor_matches(w)) {
            fprintf(stderr, "%s: the floor paints other pixels than the output path\n", kind_name(w.kind));
            return 1;
        }
        const std::string name = kind_name(w.kind);
        benchmark::RegisterBenchmark(("output/" + name).c_str(), bench_output, &w)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("floor/" + name).c_str(), bench_floor, &w)->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    printf("\n%-12s %9s %7s %7s | %9s %7s | %10s %7s | %6s\n", "workload", "bytes", "cells/B", "scr/kB",
           "path MB/s", "ns/B", "floor MB/s", "ns/B", "ratio");
    for (const Workload& w : workloads) {
        const std::string name = kind_name(w.kind);
        const auto path = reporter.best.find("output/" + name), floor = reporter.best.find("floor/" + name);
        if (path == reporter.best.end() || floor == reporter.best.end()) continue;
        const double n = static_cast<double>(w.bytes.size());
        printf("%-12s %9zu %7.3f %7.2f | %9.1f %7.2f | %10.1f %7.2f | %6.2f\n", name.c_str(), w.bytes.size(),
               static_cast<double>(w.glyphs) / n, 1024.0 * static_cast<double>(w.scrolls) / n,
               n / path->second / 1e6, path->second / n * 1e9, n / floor->second / 1e6, floor->second / n * 1e9,
               path->second / floor->second);
    }
    benchmark::Shutdown();
}
