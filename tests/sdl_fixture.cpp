/*
 * Records the locks and updates the core asks of SDL, passes them on to the real functions unless
 * a test makes the lock fail, and sets up the screen a test starts from. The wrappers write into
 * sdl_calls and share one depth counter, which tells an update made under a lock from one made
 * outside it. SetUp draws the cleared screen first and empties the records last, so a test sees
 * just its own calls.
 */
#include "sdl_fixture.h"
#include "terminal_state.h"

#include <cstdlib>
#include <cstring>

SdlCalls sdl_calls;
static int depth = 0;

int lock_depth() { return depth; }

// Linked with -Wl,--wrap: the core's calls land here, SDL's own do not.
extern "C" {
int __real_SDL_LockSurface(SDL_Surface* s);
void __real_SDL_UnlockSurface(SDL_Surface* s);
void __real_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void __real_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects);

int __wrap_SDL_LockSurface(SDL_Surface* s) {
    sdl_calls.locks++;
    if (sdl_calls.fail_lock) return -1;
    // A refused lock leaves depth alone, since a caller that got -1 owes no unlock.
    if (++depth > sdl_calls.max_depth) sdl_calls.max_depth = depth;
    return __real_SDL_LockSurface(s);
}

void __wrap_SDL_UnlockSurface(SDL_Surface* s) {
    sdl_calls.unlocks++;
    depth--;
    __real_SDL_UnlockSurface(s);
}

void __wrap_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    if (depth > 0) sdl_calls.update_while_locked = true;
    sdl_calls.update_calls++;
    sdl_calls.updates.push_back({static_cast<Sint16>(x), static_cast<Sint16>(y),
                                 static_cast<Uint16>(w), static_cast<Uint16>(h)});
    __real_SDL_UpdateRect(s, x, y, w, h);
}

void __wrap_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects) {
    if (depth > 0) sdl_calls.update_while_locked = true;
    sdl_calls.update_calls++;
    sdl_calls.updates.insert(sdl_calls.updates.end(), rects, rects + n);
    __real_SDL_UpdateRects(s, n, rects);
}
}

static SDL_Surface* video_surface() {
    static SDL_Surface* s = [] {
        // The 0 keeps a driver already named in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (SDL_Init(SDL_INIT_VIDEO) < 0) return static_cast<SDL_Surface*>(nullptr);
        return SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    }();
    return s;
}

void SdlTest::SetUp() {
    // Set again for each test, as one may have pointed screen at a surface of its own and freed
    // it.
    screen = video_surface();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    reset_terminal_state();
    memset(screen->pixels, 0, static_cast<size_t>(screen->h) * screen->pitch);
    clear_screen();
    write_out();
    depth = 0;
    sdl_calls = {};
}

void SdlTest::letter_rows() {
    for (int r = 0; r < text_rows; r++) {
        for (int c = 0; c < cols; c++) draw_char(r, c, static_cast<unsigned char>('A' + r), false);
        // The 53 cells of 6 pixels end at column 317, so the letters leave these two columns
        // alone.
        for (int y = 10 * r; y < 10 * r + 10; y++) drawn(318, y) = drawn(319, y) = edge_marker(r);
    }
    write_out();
    sdl_calls.updates.clear();
}

void SdlTest::paint_selector_line() {
    for (int y = 230; y < 240; y++)
        for (int x = 0; x < 320; x++) drawn(x, y) = static_cast<uint16_t>(x * 7 + y) | 1;
    write_out();
    sdl_calls.updates.clear();
}
