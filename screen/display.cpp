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

// A glyph line's three words for each of the 64 patterns of its six pixels,
// in one pair of colours. draw_char keeps them for the two pairs it drew last:
// colours change between calls (cmd_color, the selector), text in colour
// mostly goes back and forth between the default pair and one other, and
// plain text keeps one.
struct line_words {
    uint32_t w[64][3];
};
// The pair: glyph colour in bits 16-31, the other in bits 0-15.
static constexpr void make_words(line_words& t, uint32_t pair) {
    const uint32_t on = (pair >> 16) * 0x10001u, off = (pair & 0xFFFF) * 0x10001u;
    uint32_t two[4];  // the word of two pixels, by their two bits
    for (int b = 0; b < 4; b++) two[b] = off ^ ((on ^ off) & masks[b].w[2]);
    // Pattern i * 4 + b is two[i >> 2], two[i & 3], two[b]: the words kept in
    // registers, twelve stores in a row.
    const uint32_t t0 = two[0], t1 = two[1], t2 = two[2], t3 = two[3];
    for (int i = 0; i < 16; i++) {
        const uint32_t x = two[i >> 2], y = two[i & 3];
        uint32_t(*w)[3] = &t.w[i * 4];
        w[0][0] = x, w[0][1] = y, w[0][2] = t0;
        w[1][0] = x, w[1][1] = y, w[1][2] = t1;
        w[2][0] = x, w[2][1] = y, w[2][2] = t2;
        w[3][0] = x, w[3][1] = y, w[3][2] = t3;
    }
}
constexpr uint32_t initial_pair = 0xFFFF0000;  // white on black
static uint32_t words_pair[2] = {initial_pair, initial_pair};
constinit static line_words words[2] = {[] {
    line_words t{};
    make_words(t, initial_pair);
    return t;
}()};
// The slot drawn from last, its pair and its words; the other slot has the
// pair drawn from before.
static int words_now = 0;
static uint32_t now_pair = initial_pair;
static const line_words* now_words = &words[0];

// A pair in neither slot is drawn through the masks, and a slot is made for
// it (about 400 instructions, 500 on ARM) only once two cells have been drawn
// so since the last slot was made: colours that change every cell cost no
// more than the masks, and a pair that stays gets its slot within three cells.
constexpr unsigned masked_per_rebuild = 2;
static unsigned masked_cells = 0;

// For a pair other than now_pair: makes the slot that holds it, or one made
// for it, the current one; false when the cell is to be drawn through the masks.
[[gnu::noinline]] static bool take_words(uint32_t pair) {
    const int other = words_now ^ 1;
    if (words_pair[other] != pair) {
        if (masked_cells < masked_per_rebuild) {
            masked_cells++;
            return false;
        }
        masked_cells = 0;
        make_words(words[other], pair);
        words_pair[other] = pair;
    }
    words_now = other;
    now_pair = pair;
    now_words = &words[other];
    return true;
}

// draw_char's lock, pixels and update for a pair without a slot: each line's
// words expanded through the masks.
[[gnu::noinline]] static void draw_masked(int row, int col, unsigned char ch, uint32_t pair) {
    const uint32_t on = (pair >> 16) * 0x10001u, off = (pair & 0xFFFF) * 0x10001u, flip = on ^ off;
    lock_surface();
    const unsigned char* glyph = &font[ch * cell_h];
    pixel_pair* px = cell_line(row, col, 0);
    const ptrdiff_t step = screen->pitch / 4;
    for (int i = 0; i < cell_h; i++, px += step) {
        const uint32_t* m = masks[glyph[i] >> 2].w;
        px[0] = off ^ (flip & m[0]);
        px[1] = off ^ (flip & m[1]);
        px[2] = off ^ (flip & m[2]);
    }
    unlock_surface();
    SDL_UpdateRect(screen, col * cell_w, row * cell_h, cell_w, cell_h);
}

// draw_char of cell p = row * cols + col, for callers that know all three.
[[gnu::always_inline]] static inline void draw_cell(int p, int row, int col, unsigned char ch, bool reverse) {
    if (p == last_pos) hide_cursor();
    const uint32_t fg = fg_color & 0xFFFF, bg = bg_color & 0xFFFF;
    const uint32_t pair = reverse ? bg << 16 | fg : fg << 16 | bg;
    if (pair != now_pair && !take_words(pair)) return draw_masked(row, col, ch, pair);
    const line_words& t = *now_words;
    // The pixel stores could alias the surface: test its lock rule once.
    const bool locked = must_lock();
    if (locked) lock_or_exit();
    const unsigned char* glyph = &font[ch * cell_h];
    uint8_t* line = static_cast<uint8_t*>(screen->pixels) + row * cell_h * screen->pitch + col * cell_w * 2;
    const int pitch = screen->pitch;
    for (int i = 0; i < cell_h; i++, line += pitch) {
        // All three loads before the stores, which might alias them.
        const uint32_t* w = t.w[glyph[i] >> 2];
        const uint32_t a = w[0], b = w[1], c = w[2];
        pixel_pair* px = reinterpret_cast<pixel_pair*>(line);
        px[0] = a;
        px[1] = b;
        px[2] = c;
    }
    if (locked) SDL_UnlockSurface(screen);
    SDL_UpdateRect(screen, col * cell_w, row * cell_h, cell_w, cell_h);
}

void draw_char(int row, int col, unsigned char ch, bool reverse) {
    draw_cell(row * cols + col, row, col, ch, reverse);
}

// p / cols for 0 <= p <= last_cell, where pos is between operations: one
// multiplication and a shift.
static constexpr int row_of(int p) {
    return static_cast<int>(static_cast<uint32_t>(p) * 1237 >> 16);
}
static_assert([] {
    for (int p = 0; p <= last_cell; p++)
        if (row_of(p) != p / cols) return false;
    return true;
}());

void draw_at_cursor(unsigned char ch, bool reverse) {
    const int row = row_of(pos);
    draw_cell(pos, row, pos - row * cols, ch, reverse);
    pos_adj(1);
}

void clear_char(int row, int col) {  // its own copy: erasing a line clears cell after cell
    draw_cell(row * cols + col, row, col, ' ', false);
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

void pos_off_screen() {
    const int32_t row = pos / cols;
    if (row > text_rows - 1) scroll_to_last_row(row);
    if (pos < 0) pos = 0;
}
