// Feeds shell output through the interpreter and prints a hash of the whole
// surface after every read, once the screen has been written out as the main
// loop does before it waits. Built twice: on the screen room, and on the
// reference that draws the old way; the two must print the same lines.
//
//   vorna_differential FILE... [--workloads]
// A FILE is a fuzz input: bits 2-3 of its first byte choose the largest read
// (512, 61, 9 or 2 bytes) as for the fuzz target, its first two bytes are no
// output. --workloads adds the benchmark's workloads, 64 KiB each, in reads
// of up to 512 bytes.
#include "bench/workloads.h"
#include "interp/output.h"
#include "tests/terminal_state.h"
#include <SDL/SDL.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads of varied lengths up to the largest, so that write-outs fall inside
// sequences and rows.
constexpr size_t read_lengths[] = {511, 60, 8, 1, 0, 199, 511, 2};

uint64_t surface_hash() {
    uint64_t h = 14695981039346656037u;  // FNV-1a
    const auto* p = static_cast<const uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; y++, p += screen->pitch)
        for (int i = 0; i < screen->w * 2; i++) h = (h ^ p[i]) * 1099511628211u;
    return h;
}

void run(const std::string& name, const std::vector<unsigned char>& bytes, size_t largest) {
    reset_terminal_state();
    clear_screen();
    write_out();
    size_t at = 0;
    for (int read = 0; at < bytes.size(); read++) {
        const size_t n = std::min(1 + read_lengths[read % std::size(read_lengths)] % largest, bytes.size() - at);
        handle_shell_output(&bytes[at], static_cast<int>(n));
        at += n;
        refresh_mark();
        write_out();
        printf("%s %d %016llx\n", name.c_str(), read, static_cast<unsigned long long>(surface_hash()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    open_screen();
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--workloads") == 0) {
            for (Kind k : all_kinds) run(kind_name(k), make_workload(k, 64 * 1024, screen->pitch).bytes, read_size);
            continue;
        }
        std::ifstream f(argv[i], std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(f), {}};
        if (!f.eof() && !f) {
            fprintf(stderr, "vorna_differential: cannot read %s\n", argv[i]);
            return 1;
        }
        if (bytes.size() < 2) continue;
        static constexpr size_t largest[4] = {512, 61, 9, 2};
        const size_t most = largest[bytes[0] >> 2 & 3];
        bytes.erase(bytes.begin(), bytes.begin() + 2);
        run(argv[i], bytes, most);
    }
}
