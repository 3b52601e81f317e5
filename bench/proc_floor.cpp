// The whole-process floor: what a terminal process cannot avoid to show a
// shell's output in the design's way, without SDL. It starts /bin/bash on a
// 23x53 pty as vorna does, waits in select, reads 512 bytes at a time and
// draws each byte as the fair floor does (its ten glyph lines copied from
// prepared words, white on black, into a 320x240 RGB565 frame in memory;
// CR and LF move the cursor, a line past the last scrolls with the one
// block move and fill). No escape interpreter, no cursor mark, no tick, no
// SDL_UpdateRect. It ends, as vorna does, on SIGTERM; on its own once the
// shell's side has closed.
//   vorna_proc_floor
#include "bench/workloads.h"
#include "screen/font.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <sys/select.h>
#include <unistd.h>
#include <vector>

int main() {
    constexpr int pitch = 640;
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * 240);
    uint8_t* const pixels = frame.data();
    const size_t row_bytes = static_cast<size_t>(cell_h) * pitch;
    const uint32_t (*const pair)[3] = pair_words().w[7 * 8 + 0];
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
    for (;;) {
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(master, &rd);
        timeval wait = {0, 75000};
        if (select(master + 1, &rd, nullptr, nullptr, &wait) <= 0) continue;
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
                const int row = p / cols, col = p % cols;
                fair_glyph(pixels + row * row_bytes + col * cell_w * 2, pitch, pair, &font[ch * cell_h]);
                p++;
            }
            if (p > last_cell) {
                fair_scroll(pixels, row_bytes, 1);
                p -= cols;
            }
        }
    }
}
