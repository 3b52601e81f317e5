// Feeds arbitrary shell output through the ground-state dispatch, the
// interpreter and the screen operations on a real SDL surface, and checks the
// screen's invariants after every byte.
//
// Input layout: byte 0 and byte 1 are a header, the rest is shell output.
//   byte 0 bits 0-1   surface: 0 or 3 the dummy driver's video surface;
//                     1 one of our own with a padded pitch and guard bytes
//                     around it; 2 the same with a pixel offset, which SDL
//                     applies only while the surface is locked
//   byte 0 bits 2-3   largest read: 512, 61, 9 or 2 bytes
//   byte 0 bits 4-7,
//   byte 1            seed of the read lengths
// Between reads the cursor mark is brought to the cursor as the main loop does.
// The checks are of the surface, written out after every byte.
#include "input/selector.h"
#include "interp/output.h"
#include "screen/display.h"
#include "screen/ops.h"
#include "tests/terminal_state.h"
#include <SDL/SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int width = 320, height = 240;
constexpr int text_h = text_rows * cell_h;       // 230: pixel rows of the text area
constexpr int grid_bytes = cols * cell_w * 2;    // 636: bytes of a row that glyphs cover
constexpr int padded_pitch = 704;                // not 640: the pitch must be read, never assumed
constexpr int lock_offset = 3 * padded_pitch;    // pixels seen unlocked lie this far before the real ones
constexpr size_t guard = 4096;                   // more than lock_offset
constexpr uint8_t fill = 0xA5;                   // no palette colour, mark or glyph pixel has this byte pair

struct Target {
    SDL_Surface* surface = nullptr;
    std::vector<uint8_t> mem;       // guard, 240 rows, guard; empty for the video surface
    std::vector<uint8_t> selector;  // rows 230-239 as drawn at start
};
Target targets[3];
uint8_t guard_image[guard];
bool from_shell = false;  // shell output is being handled

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "output_fuzz: %s (pos %d, last_pos %d)\n", what, pos, last_pos);
    abort();
}

// The pixels as the core sees them between lock and unlock.
uint8_t* pixels(SDL_Surface* s) { return static_cast<uint8_t*>(s->pixels) + s->offset; }
uint8_t* row_bytes(SDL_Surface* s, int y) { return pixels(s) + y * s->pitch; }

// Text rows: the grid black, the bytes right of it (pixels 318-319 and any
// padding) filled with the marker.
void reset_text_area(SDL_Surface* s) {
    for (int y = 0; y < text_h; y++) {
        uint8_t* row = row_bytes(s, y);
        memset(row, 0, grid_bytes);
        memset(row + grid_bytes, fill, s->pitch - grid_bytes);
    }
}

// Whole-row moves (scrolling, line insertion) carry the bytes right of the
// grid along and zero them; nothing else may write there. Run after every
// byte, so it is left uninstrumented to be vectorised; it reads only the
// surface's own rows.
__attribute__((no_sanitize("address", "undefined"))) void check_margins(SDL_Surface* s) {
    const uint8_t* row = pixels(s);
    bool ok = true;
    for (int y = 0; y < text_h; y++, row += s->pitch)
        for (int i = grid_bytes; i < s->pitch; i++) ok &= (row[i] == fill) | (row[i] == 0);
    if (!ok) fail("write right of the grid");
}

void check_state(const Target& t) {
    write_out();
    if (pos < 0 || pos > last_cell) fail("pos out of range");
    if (last_pos != -1 && (last_pos < 0 || last_pos > last_cell)) fail("last_pos out of range");
    if (t.surface->locked) fail("surface left locked");
    if (memcmp(row_bytes(t.surface, text_h), t.selector.data(), t.selector.size()) != 0)
        fail("selector line changed");
    check_margins(t.surface);
    if (!t.mem.empty()) {
        if (memcmp(t.mem.data(), guard_image, guard) != 0) fail("write before the surface");
        if (memcmp(t.mem.data() + t.mem.size() - guard, guard_image, guard) != 0) fail("write after the surface");
    }
}

// The cells as at start-up, all of them written out again over the
// marked margins: bytes right of pixel 319 keep the marker.
void start_terminal() {
    reset_terminal_state();
    reset_text_area(screen);
    clear_screen();
    init_selector();
    write_out();
}

void init_target(Target& t, SDL_Surface* s) {
    if (!s) {
        fprintf(stderr, "output_fuzz: %s\n", SDL_GetError());
        exit(1);
    }
    t.surface = screen = s;
    for (int y = text_h; y < height; y++) memset(row_bytes(s, y), fill, s->pitch);
    clear_screen();
    init_selector();
    write_out();
    t.selector.assign(row_bytes(s, text_h), row_bytes(s, height));
}

// A surface over our own memory, its pixels between two guards.
void init_own_target(Target& t, int offset) {
    t.mem.assign(guard + static_cast<size_t>(height) * padded_pitch + guard, fill);
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(t.mem.data() + guard - offset, width, height, 16, padded_pitch,
                                              0xF800, 0x07E0, 0x001F, 0);
    if (s) s->offset = offset;
    init_target(t, s);
}

uint32_t next_random(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

// Every update rectangle asked for while shell output is handled must lie in
// the text area, or SDL drops it (or shows selector pixels that did not
// change), and the surface must be unlocked.
void check_update(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    if (!from_shell) return;
    if (s != screen) fail("update of another surface");
    if (s->locked) fail("update while locked");
    if (x < 0 || y < 0 || w == 0 || h == 0 || x + w > static_cast<Uint32>(width) || y + h > static_cast<Uint32>(text_h))
        fail("update rectangle outside the text area");
}
extern "C" void __real_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
extern "C" void __wrap_SDL_UpdateRect(SDL_Surface* s, Sint32 x, Sint32 y, Uint32 w, Uint32 h) {
    check_update(s, x, y, w, h);
    __real_SDL_UpdateRect(s, x, y, w, h);
}
extern "C" void __real_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects);
extern "C" void __wrap_SDL_UpdateRects(SDL_Surface* s, int n, SDL_Rect* rects) {
    for (int i = 0; i < n; i++) check_update(s, rects[i].x, rects[i].y, rects[i].w, rects[i].h);
    __real_SDL_UpdateRects(s, n, rects);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "output_fuzz: %s\n", SDL_GetError());
        exit(1);
    }
    memset(guard_image, fill, guard);
    init_target(targets[0], SDL_SetVideoMode(width, height, 16, SDL_SWSURFACE));
    init_own_target(targets[1], 0);
    init_own_target(targets[2], lock_offset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr int surface_of[4] = {0, 1, 2, 0};
    static constexpr int largest_read[4] = {512, 61, 9, 2};
    const Target& t = targets[surface_of[data[0] & 3]];
    const int largest = largest_read[data[0] >> 2 & 3];
    uint32_t seed = (static_cast<uint32_t>(data[0] >> 4) << 8 | data[1]) + 1;
    screen = t.surface;
    start_terminal();

    from_shell = true;
    size_t at = 2;
    while (at < size) {
        const size_t n = std::min<size_t>(size - at, 1 + next_random(seed) % largest);
        // The read's bytes go through the dispatch one at a time so that the
        // state can be checked between them; escape mode carries over anyway.
        for (size_t i = 0; i < n; i++) {
            handle_shell_output(data + at + i, 1);
            check_state(t);
        }
        at += n;
        refresh_mark();
        check_state(t);
    }
    from_shell = false;
    return 0;
}
