#include "screen/display.h"
#include "screen/font.h"
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Surface* screen = nullptr;
int32_t pos = 0;
int32_t last_pos = -1;
uint32_t fg_color = 0xFFFF;
uint32_t bg_color = 0x0000;
const uint32_t colors[8] = {0x0000, 0xF800, 0x07E0, 0xFFE0, 0x001F, 0xF81F, 0x07FF, 0xFFFF};

// SDL 1.2's SDL_MUSTLOCK rule: a plain software surface needs no lock.
static bool must_lock() {
    return screen->offset != 0 || (screen->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0;
}

[[gnu::noinline]] static void lock_or_exit() {
    if (SDL_LockSurface(screen) < 0) {
        fwrite("Unable to lock_surface\n", 1, 23, stderr);
        exit(1);
    }
}

// Inlined into every pixel operation: on a software surface it is one test.
void lock_surface() {
    if (must_lock()) lock_or_exit();
}

void unlock_surface() {
    if (must_lock()) SDL_UnlockSurface(screen);
}

// Glyph lines go out as three words of two pixels each: SDL keeps `pixels`
// and `pitch` 4-byte aligned, and a cell is 12 bytes wide.
using pixel_pair = uint32_t __attribute__((may_alias));

static pixel_pair* cell_line(int row, int col, int line) {
    return reinterpret_cast<pixel_pair*>(static_cast<uint8_t*>(screen->pixels) + (row * cell_h + line) * screen->pitch +
                                         col * cell_w * 2);
}

// For the six pixel bits of a font line (the byte >> 2): which halves of each
// word take the glyph colour, leftmost pixel at the lower address.
struct line_masks {
    uint32_t w[3];
};
static constexpr std::array<line_masks, 64> make_masks() {
    std::array<line_masks, 64> t{};
    for (int bits = 0; bits < 64; bits++)
        for (int j = 0; j < cell_w; j++)
            if (bits & (0x20 >> j)) {
                const bool lower_half = (j % 2 == 0) == (SDL_BYTEORDER == SDL_LIL_ENDIAN);
                t[bits].w[j / 2] |= lower_half ? 0x0000FFFFu : 0xFFFF0000u;
            }
    return t;
}
static constexpr std::array<line_masks, 64> masks = make_masks();

void draw_char(int row, int col, unsigned char ch, bool reverse) {
    if (row * cols + col == last_pos) hide_cursor();
    lock_surface();
    const uint32_t fg = (fg_color & 0xFFFF) * 0x10001u;
    const uint32_t bg = (bg_color & 0xFFFF) * 0x10001u;
    const uint32_t off = reverse ? fg : bg;
    const uint32_t flip = fg ^ bg;  // off ^ flip is the glyph colour
    const unsigned char* glyph = &font[ch * cell_h];
    pixel_pair* p = cell_line(row, col, 0);
    const ptrdiff_t step = screen->pitch / 4;
    for (int i = 0; i < cell_h; i++, p += step) {
        const uint32_t* m = masks[glyph[i] >> 2].w;
        p[0] = off ^ (flip & m[0]);
        p[1] = off ^ (flip & m[1]);
        p[2] = off ^ (flip & m[2]);
    }
    unlock_surface();
    SDL_UpdateRect(screen, col * cell_w, row * cell_h, cell_w, cell_h);
}

void clear_char(int row, int col) {
    draw_char(row, col, ' ', false);
}

void mark_pos(int p) {
    const int row = p / cols, col = p % cols;
    lock_surface();
    pixel_pair* line = cell_line(row, col, cell_h - 1);
    line[0] = ~line[0];
    line[1] = ~line[1];
    line[2] = ~line[2];
    unlock_surface();
    SDL_UpdateRect(screen, col * cell_w, row * cell_h + cell_h - 1, cell_w, 1);
}

void hide_cursor() {
    if (last_pos < 0) return;
    mark_pos(last_pos);
    last_pos = -1;
}

void refresh_mark() {
    if (last_pos == pos) return;
    if (last_pos >= 0) mark_pos(last_pos);
    mark_pos(pos);
    last_pos = pos;
}

// Kept out of line so that the common case of pos_adj stays a few instructions.
[[gnu::noinline]] static void scroll_to_last_row(int32_t row) {
    hide_cursor();
    const int32_t over = row - (text_rows - 1);
    pos -= over * cols;
    const int n = over < text_rows ? over : text_rows;
    lock_surface();
    uint8_t* pixels = static_cast<uint8_t*>(screen->pixels);
    const size_t row_bytes = static_cast<size_t>(cell_h) * screen->pitch;
    memmove(pixels, pixels + n * row_bytes, (text_rows - n) * row_bytes);
    memset(pixels + (text_rows - n) * row_bytes, 0, n * row_bytes);
    unlock_surface();
    SDL_UpdateRect(screen, 0, 0, 320, text_rows * cell_h);
}

void pos_adj(int delta) {
    pos = wrap_add(pos, delta);
    if (static_cast<uint32_t>(pos) <= last_cell) return;  // still on the screen: nearly every call
    const int32_t row = pos / cols;
    if (row > text_rows - 1) scroll_to_last_row(row);
    if (pos < 0) pos = 0;
}
