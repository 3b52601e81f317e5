// The whole-process floor: the least a terminal process of this design does
// to leave the same surface after each write-out. It starts /bin/bash on a
// 23x53 pty as vorna does, waits in select, reads 512 bytes at a time and
// draws each byte as the fair floor does (its ten glyph lines copied from
// prepared words, white on black, into its row of the screen's memory; CR
// and LF move the cursor, a line past the last rotates the row table), and
// writes the screen out as the main loop does: when nothing more is ready to
// read, and at least once a tick. The surface is the dummy driver's. No
// escape interpreter, no cursor mark, no events. It ends, as vorna does, on
// SIGTERM; on its own once the shell's side has closed.
//   vorna_proc_floor
#include "bench/workloads.h"
#include "screen/font.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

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
    int p = 0;  // the cursor, row * cols + column
    timeval last_out;
    gettimeofday(&last_out, nullptr);
    for (;;) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(master, &rd);
        timeval now_only = {0, 0};
        if (select(master + 1, &rd, nullptr, nullptr, &now_only) <= 0) {
            write_out();
            gettimeofday(&last_out, nullptr);
            FD_ZERO(&rd);
            FD_SET(master, &rd);
            timeval wait = {0, 75000};
            if (select(master + 1, &rd, nullptr, nullptr, &wait) <= 0) continue;
        } else {
            timeval now;
            gettimeofday(&now, nullptr);
            if ((now.tv_sec - last_out.tv_sec) * 1000000 + (now.tv_usec - last_out.tv_usec) > 75000) {
                write_out();
                last_out = now;
            }
        }
        unsigned char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno == EIO)) return 0;
        for (ssize_t i = 0; i < n; i++) {
            const unsigned char ch = buf[i];
            if (ch == '\r') {
                p -= p % cols;
                continue;
            }
            if (ch == '\n') {
                p += cols;
            } else {
                fair_cell(p / cols, p % cols, pair, ch);
                p++;
            }
            if (p > last_cell) {
                fair_scroll(1);
                p -= cols;
            }
        }
    }
}
