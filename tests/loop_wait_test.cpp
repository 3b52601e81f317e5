// The main loop itself, on a pipe for the shell: a burst of output is written
// out before the loop waits again, whenever the tick is. select and
// gettimeofday are linker seams: the clock stands still, so no tick ever
// comes, and the first select that would wait ends the loop with what the
// surface shows at that moment.
#include "host/host.h"
#include "sdl_fixture.h"

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Waited {};  // thrown out of main_loop by the select that would wait

int selects = 0;
int updates_at_wait = -1;
std::vector<std::string> shown_at_wait;

}  // namespace

// Linked with -Wl,--wrap=select -Wl,--wrap=gettimeofday.
extern "C" {
int __real_select(int n, fd_set* rd, fd_set* wr, fd_set* ex, timeval* t);

int __wrap_select(int n, fd_set* rd, fd_set* wr, fd_set* ex, timeval* t) {
    // A loop that never waits fails too, instead of spinning.
    if ((t && (t->tv_sec || t->tv_usec)) || ++selects > 1000) {
        updates_at_wait = sdl_calls.update_calls;
        shown_at_wait = decode_screen(screen);  // the surface as it is, nothing written out first
        throw Waited{};
    }
    return __real_select(n, rd, wr, ex, t);
}

int __wrap_gettimeofday(timeval* tv, void*) {
    *tv = {1000, 0};
    return 0;
}
}

namespace {

using LoopWait = SdlTest;

// A burst longer than one read: all of it is on the screen before the wait.
TEST_F(LoopWait, BurstIsWrittenOutBeforeTheLoopWaits) {
    const std::string line(cols, 'x');
    std::string burst;
    for (int r = 0; r < 12; r++) burst += line;  // 636 bytes, two reads
    burst += "end";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    master = fds[0];
    try {
        main_loop();
    } catch (const Waited&) {
    }
    close(fds[0]);
    close(fds[1]);
    master = -1;
    ASSERT_LE(selects, 1000) << "the loop never waited";
    ASSERT_GT(updates_at_wait, 0) << "the loop waited with the burst read but never written out";
    for (int r = 0; r < 12; r++) EXPECT_EQ(shown_at_wait[r], line) << "row " << r << " was not written out before the wait";
    EXPECT_EQ(trimmed(shown_at_wait[12]), "end") << "the burst's end was not written out before the wait";
}

}  // namespace
