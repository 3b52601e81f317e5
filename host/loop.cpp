#include "host/host.h"
#include "input/events.h"
#include "interp/output.h"
#include "screen/display.h"
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

// Set once at start-up.
int master = -1;

constexpr int32_t tick_us = 75000;
// While output keeps coming at the shell's own pace (a program over ssh),
// the screen goes out at most once in this time: a write-out after a long
// run of scrolls draws every row, 147 KB of stores into the framebuffer, 1.5
// to 3 ms of the handheld's memory, so one every 16 ms (the display's own
// frame) spends at most a fifth of the time on it. After a quiet moment the
// first write-out is at once.
constexpr int32_t write_out_gap_us = 16000;

// Microseconds from a to b as a wrapping 32-bit count.
static int32_t elapsed_us(const timeval& a, const timeval& b) {
    const int64_t d = (static_cast<int64_t>(b.tv_sec) - a.tv_sec) * 1000000 + (b.tv_usec - a.tv_usec);
    return static_cast<int32_t>(static_cast<uint32_t>(d));
}

// One read of the shell's output, handled; true when the master reports
// that no one holds the other side (EOF or EIO). As much as the pty holds,
// up to 16 KiB: in a flood a system call or two per 4 KiB the pty hands over,
// not one per 512 bytes, and keys are still written after every read.
static bool read_shell() {
    static unsigned char buf[16384];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) handle_shell_output(buf, static_cast<int>(n));
    return n == 0 || (n < 0 && errno == EIO);
}

void main_loop() {
    timeval base, now, wait;
    // Once the shell's side has closed, the master reads EOF or EIO forever:
    // stop selecting on it so that the loop still sleeps between ticks. A
    // program may open the terminal again, so one non-blocking read at each
    // tick looks for that.
    bool shell_gone = false;
    fd_set rd, wr;
    const auto wait_for = [&](timeval* t) {
        FD_ZERO(&rd);
        FD_ZERO(&wr);
        if (!shell_gone) {
            FD_SET(master, &rd);
            if (!send_buf.empty()) FD_SET(master, &wr);
        }
        return select(master + 1, &rd, &wr, nullptr, t);
    };
    gettimeofday(&base, nullptr);
    timeval last_out = base;  // the last write-out at the end of a burst
    for (;;) {
        gettimeofday(&now, nullptr);
        const int32_t elapsed = elapsed_us(base, now);
        bool ticked = false;
        if (elapsed < 0) {
            base = now;  // the clock went back: restart the tick from here
        } else if (elapsed > tick_us) {
            process_SDL_Event();
            if (shell_gone) shell_gone = read_shell();
            base = now;
            ticked = true;
        }
        wait.tv_sec = base.tv_sec - now.tv_sec;
        wait.tv_usec = base.tv_usec + tick_us - now.tv_usec;
        if (wait.tv_usec > 999999) {
            wait.tv_usec -= 1000000;
            wait.tv_sec += 1;
        } else if (wait.tv_usec < 0) {
            wait.tv_usec += 1000000;
            wait.tv_sec -= 1;
        }
        if (wait.tv_sec < 0) {
            gettimeofday(&base, nullptr);
            continue;
        }

        refresh_mark();

        // The screen goes out once a burst: while more output is ready it is
        // read first, and the screen written out only at the tick. A burst
        // that ends within write_out_gap_us of the last write-out waits for
        // more until that time is over, then goes out.
        int ready = 0;
        if (screen_changed && !ticked) {
            timeval now_only = {0, 0};
            ready = wait_for(&now_only);
            const int32_t since = elapsed_us(last_out, now);
            if (ready == 0 && since >= 0 && since < write_out_gap_us) {
                timeval rest = {0, write_out_gap_us - since};
                if (wait.tv_sec == 0 && wait.tv_usec < rest.tv_usec) rest = wait;
                ready = wait_for(&rest);
                if (ready == 0) continue;  // the time is over: out at the top of the loop
            }
        }
        if (ready == 0) {
            // Only the end of a burst counts: the tick's write-out (the
            // selector line after a press) must not hold back the echo.
            if (!ticked && screen_changed) last_out = now;
            write_out();
            ready = wait_for(&wait);
        }
        if (ready == -1) {
            // A signal is no failure: SIGTERM, made SDL_QUIT, must quit at the next tick.
            if (errno != EINTR) {
                perror("select()");
                sleep(1);
            }
        } else if (ready > 0) {
            if (FD_ISSET(master, &rd)) shell_gone = read_shell();
            // Written in the same iteration as a read: while a program floods
            // the screen the master is always readable, and keys (Ctrl-C
            // above all) must still reach it.
            if (FD_ISSET(master, &wr)) {
                const ssize_t k = write(master, send_buf.data(), send_buf.size());
                if (k > 0) send_buf.erase(0, static_cast<size_t>(k));
            }
        }
    }
}
