// The whole-process floor: the least a terminal process of this design does
// to show plain text. It starts /bin/bash on a 23x53 pty as vorna does,
// reads it as the main loop does (up to 16 KiB a read, select, the 75 ms
// tick, the same write-outs: when nothing more is ready and 16 ms have
// passed since the last, and once a tick while output floods), finds the
// control bytes, stores each run of glyph bytes as cells (white on black)
// with one span a run, and writes out with the screen room's own write_out
// to the dummy driver's surface. CR and LF move the cursor, a line past the
// last rotates the row table; the other control bytes are dropped. No
// escape interpreter, no cursor mark, no events. It ends, as vorna does, on
// SIGTERM; on its own once the shell's side has closed.
//   vorna_proc_floor
#include "bench/workloads.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

constexpr long tick_us = 75000, gap_us = 16000;

static long since(const timeval& a, const timeval& b) {
    return (b.tv_sec - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec);
}

static bool control(unsigned char b) { return b < 32; }

int main() {
    open_screen();
    const uint32_t pair = palette_pair(7, 0);
    winsize ws = {};
    ws.ws_row = text_rows;
    ws.ws_col = cols;
    int master = -1;
    switch (forkpty(&master, nullptr, nullptr, &ws)) {
    case -1: perror("forkpty"); return 1;
    case 0:
        execl("/bin/bash", "/bin/bash", static_cast<char*>(nullptr));
        _exit(1);
    }
    const auto ready_in = [&](long us) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(master, &rd);
        timeval t = {0, us};
        return select(master + 1, &rd, nullptr, nullptr, &t);
    };
    int row = 0, col = 0;
    timeval tick, last_out, now;
    gettimeofday(&tick, nullptr);
    last_out = tick;
    static unsigned char buf[16384];
    for (;;) {
        gettimeofday(&now, nullptr);
        const bool ticked = since(tick, now) > tick_us;
        if (ticked) tick = now;
        int ready = 0;
        if (screen_changed && !ticked) {
            ready = ready_in(0);
            if (ready == 0 && since(last_out, now) < gap_us) {
                if (ready_in(gap_us - since(last_out, now)) == 0) continue;
                ready = 1;
            }
        }
        if (ready == 0) {
            if (!ticked && screen_changed) last_out = now;
            write_out();
            const long left = tick_us - since(tick, now);
            if (ready_in(left > 0 ? left : 0) <= 0) continue;
        }
        const ssize_t n = read(master, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO)) return 0;
        const auto next_row = [&] {
            if (++row == text_rows) {
                fair_scroll(1);
                row = text_rows - 1;
            }
        };
        for (ssize_t i = 0; i < n;) {
            const unsigned char ch = buf[i];
            if (control(ch)) {
                i++;
                if (ch == '\r') col = 0;
                if (ch == '\n') next_row();
                continue;
            }
            // A run of glyphs, a row's part at a time; past the last column
            // the cursor is on the next row at once, as vorna's.
            const unsigned char* const s = buf + i;
            const int k = n - i < cols - col ? static_cast<int>(n - i) : cols - col;
            cell* const line = row_cells[row] + col;
            int j = 0;
            for (; j < k && !control(s[j]); j++) set_cell(line[j], pair, s[j]);
            touch(row, col * cell_w, (col + j) * cell_w, 0, cell_h);
            i += j;
            col += j;
            if (col == cols) {
                col = 0;
                next_row();
            }
        }
    }
}
