#include "screen/display.h"
#include "screen/font.h"
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void lock_surface() {
    if (must_lock()) lock_or_exit();
}

void unlock_surface() {
    if (must_lock()) SDL_UnlockSurface(screen);
}

// The screen in ordinary memory. Whole-row moves rotate row_px; each row's
// storage stays where it is.
alignas(64) static uint16_t row_store[screen_rows][row_words];
uint16_t* row_px[screen_rows] = {
    row_store[0],  row_store[1],  row_store[2],  row_store[3],  row_store[4],  row_store[5],
    row_store[6],  row_store[7],  row_store[8],  row_store[9],  row_store[10], row_store[11],
    row_store[12], row_store[13], row_store[14], row_store[15], row_store[16], row_store[17],
    row_store[18], row_store[19], row_store[20], row_store[21], row_store[22], row_store[23],
};

// What changed in a row since the last write_out: pixels x0 to x1 - 1 of
// lines y0 to y1 - 1, nothing when x0 >= x1. At start-up all of it, so that
// the first write_out paints the whole surface.
struct changed_span {
    int16_t x0, x1;
    int8_t y0, y1;
};
constexpr changed_span nothing_changed{screen_w, 0, cell_h, 0};
static changed_span changed[screen_rows] = {
#define ALL {0, screen_w, 0, cell_h}
    ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL,
    ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL,
#undef ALL
};
bool screen_changed = true;

void touch(int row, int x0, int x1, int y0, int y1) {
    changed_span& c = changed[row];
    if (x0 < c.x0) c.x0 = static_cast<int16_t>(x0);
    if (x1 > c.x1) c.x1 = static_cast<int16_t>(x1);
    if (y0 < c.y0) c.y0 = static_cast<int8_t>(y0);
    if (y1 > c.y1) c.y1 = static_cast<int8_t>(y1);
    screen_changed = true;
}

void touch_rows(int first, int end) {
    for (int r = first; r < end; r++) changed[r] = {0, screen_w, 0, cell_h};
    screen_changed = true;
}

// Whole rows are moved 128 bytes a loop, eight registers a load and a
// store: memset on 32-bit ARM stores 8 bytes an instruction, and its memcpy
// spends 5 instructions on 32 bytes. A scrolled row is 6,400 bytes to clear,
// about 156 for each byte of plain text, and a write-out copies about 290.
// r7 is left out: Thumb code keeps its frame pointer there.
constexpr size_t block_bytes = 128;
static_assert(row_words * 2 % block_bytes == 0 && screen_w * 2 % block_bytes == 0);

void clear_row(uint16_t* px) {
#if defined(__arm__)
    uint16_t* const end = px + row_words;
    asm volatile(
        "mov r2, #0\n\tmov r3, #0\n\tmov r4, #0\n\tmov r5, #0\n\t"
        "mov r6, #0\n\tmov r8, #0\n\tmov r9, #0\n\tmov ip, #0\n"
        "1:\tstmia %0!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
        "stmia %0!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
        "cmp %0, %1\n\tbne 1b"
        : "+r"(px)
        : "r"(end)
        : "r2", "r3", "r4", "r5", "r6", "r8", "r9", "ip", "cc", "memory");
#else
    memset(px, 0, row_words * sizeof *px);
#endif
}

// memcpy of a multiple of block_bytes (a surface centred on a wider
// framebuffer may start at an odd pixel, where memcpy does it).
static void copy_blocks(uint8_t* to, const uint16_t* from, size_t bytes) {
#if defined(__arm__)
    if (reinterpret_cast<uintptr_t>(to) % 4 == 0 && bytes != 0) {
        const uint8_t* const end = to + bytes;
        asm volatile(
            "1:\tldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
            "ldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
            "ldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
            "ldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
            "cmp %0, %2\n\tbne 1b"
            : "+r"(to), "+r"(from)
            : "r"(end)
            : "r2", "r3", "r4", "r5", "r6", "r8", "r9", "ip", "cc", "memory");
        return;
    }
#endif
    memcpy(to, from, bytes);
}

// Scrollback: the rows that scrolled off the top, in a ring of row storage.
// A row leaving the top trades its storage with the ring's next slot (an
// unused one, or the oldest row kept), which comes back as the blank bottom
// row: a line feed costs a pointer swap, no copy.
alignas(64) static uint16_t history_store[history_rows][row_words];
constinit static std::array<uint16_t*, history_rows> history = [] {
    std::array<uint16_t*, history_rows> h{};
    for (int i = 0; i < history_rows; i++) h[i] = history_store[i];
    return h;
}();
static int history_next = 0;  // the slot the next row goes to
int history_len = 0;
int view_back = 0;

void clear_screen() {
    for (int r = 0; r < screen_rows; r++) row_px[r] = row_store[r];
    memset(row_store, 0, sizeof row_store);
    for (int i = 0; i < history_rows; i++) history[i] = history_store[i];
    history_next = history_len = view_back = 0;
    touch_rows(0, screen_rows);
}

// Row r (at the top) goes into the ring; row_px[r] gets the slot's storage.
static void keep_row(int r) {
    std::swap(row_px[r], history[history_next]);
    history_next = (history_next + 1) % history_rows;
    if (history_len < history_rows) history_len++;
    // The view stays on the rows it shows while it can.
    if (view_back > 0 && view_back < history_len) view_back++;
}

// k rows back from the top of the screen, 1 to history_len.
static const uint16_t* history_row(int k) { return history[(history_next - k + history_rows) % history_rows]; }

void scroll_view(int rows) {
    int to = view_back + rows;
    if (to < 0) to = 0;
    if (to > history_len) to = history_len;
    if (to == view_back) return;
    view_back = to;
    touch_rows(0, text_rows);
}

void view_to_bottom() { scroll_view(-view_back); }

// The picture on the surface: each pixel a scale x scale block, turned
// clockwise by `turn` quarter turns, its top-left corner at (origin_x,
// origin_y). plain: the surface is the 320x240 RGB565 picture itself.
static int scale = 1, turn = 0, origin_x = 0, origin_y = 0;
static bool plain = true;

void set_picture(int n, int quarter_turns) {
    scale = n;
    turn = quarter_turns & 3;
    const int w = (turn % 2 ? screen_h : screen_w) * scale, h = (turn % 2 ? screen_w : screen_h) * scale;
    origin_x = (screen->w - w) / 2;
    origin_y = (screen->h - h) / 2;
    plain = scale == 1 && turn == 0 && screen->format->BytesPerPixel == 2 && screen->w == screen_w &&
            screen->h == screen_h;
    // The borders: black once, never drawn again.
    lock_surface();
    uint8_t* px = static_cast<uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; y++) memset(px + y * screen->pitch, 0, static_cast<size_t>(screen->w) * screen->format->BytesPerPixel);
    unlock_surface();
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    touch_rows(0, screen_rows);
}

// An RGB565 pixel in the surface's format: each channel's top bits.
static uint32_t surface_pixel(uint16_t p) {
    const SDL_PixelFormat* f = screen->format;
    if (f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F) return p;
    const uint32_t r = (p >> 11) << 3 | p >> 13, g = (p >> 5 & 63) << 2 | (p >> 9 & 3), b = (p & 31) << 3 | (p >> 2 & 7);
    return (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift | (b >> f->Bloss) << f->Bshift;
}

// Where picture pixel (x, y) goes, before scaling: turned clockwise.
static void turned(int x, int y, int& tx, int& ty) {
    switch (turn) {
    case 0: tx = x, ty = y; break;
    case 1: tx = screen_h - 1 - y, ty = x; break;
    case 2: tx = screen_w - 1 - x, ty = screen_h - 1 - y; break;
    default: tx = y, ty = screen_w - 1 - x; break;
    }
}

// Pixels x0 to x0 + w - 1 of lines y0 to y0 + h - 1 of one row's storage
// (picture line top + y), each as its block; the surface's rectangle.
static SDL_Rect put_scaled(const uint16_t* row, int top, int x0, int w, int y0, int h) {
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const int pitch = screen->pitch, bytes = screen->format->BytesPerPixel;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) {
            const uint32_t v = surface_pixel(row[y * screen_w + x]);
            int tx, ty;
            turned(x, top + y, tx, ty);
            uint8_t* to = pixels + (origin_y + ty * scale) * pitch + (origin_x + tx * scale) * bytes;
            for (int i = 0; i < scale; i++, to += pitch)
                if (bytes == 2)
                    for (int j = 0; j < scale; j++) reinterpret_cast<uint16_t*>(to)[j] = static_cast<uint16_t>(v);
                else
                    for (int j = 0; j < scale; j++) reinterpret_cast<uint32_t*>(to)[j] = v;
        }
    int ax, ay, bx, by;
    turned(x0, top + y0, ax, ay);
    turned(x0 + w - 1, top + y0 + h - 1, bx, by);
    const int lx = std::min(ax, bx), ly = std::min(ay, by);
    return {static_cast<Sint16>(origin_x + lx * scale), static_cast<Sint16>(origin_y + ly * scale),
            static_cast<Uint16>((std::abs(bx - ax) + 1) * scale), static_cast<Uint16>((std::abs(by - ay) + 1) * scale)};
}

// The mark of a view above the live screen, "[back/kept]" in reverse at the
// top right, drawn over a copy of the view's top row.
static const uint16_t* marked_top(const uint16_t* top) {
    alignas(64) static uint16_t row[row_words];
    memcpy(row, top, sizeof row);
    char text[16];
    const int n = snprintf(text, sizeof text, "[%d/%d]", view_back, history_len);
    for (int i = 0; i < n; i++) {
        const unsigned char* glyph = &font[static_cast<unsigned char>(text[i]) * cell_h];
        uint16_t* px = row + (cols - n + i) * cell_w;
        for (int y = 0; y < cell_h; y++)
            for (int x = 0; x < cell_w; x++) px[y * screen_w + x] = glyph[y] & (0x80 >> x) ? 0x0000 : 0xFFFF;
    }
    return row;
}

void write_out() {
    if (!screen_changed) return;
    // What each row of the picture shows: the live rows, or with the view
    // back, kept rows above them, all written out whole.
    const uint16_t* shown[screen_rows];
    std::copy(row_px, row_px + screen_rows, shown);
    if (view_back > 0) {
        for (int r = 0; r < text_rows; r++) {
            shown[r] = r < view_back ? history_row(view_back - r) : row_px[r - view_back];
            changed[r] = {0, screen_w, 0, cell_h};
        }
        shown[0] = marked_top(shown[0]);
    }
    SDL_Rect rects[screen_rows];
    int n = 0;
    lock_surface();
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const int pitch = screen->pitch;
    for (int r = 0; r < screen_rows; r++) {
        const changed_span c = changed[r];
        if (c.x0 >= c.x1) continue;
        changed[r] = nothing_changed;
        const int y = r * cell_h + c.y0, h = c.y1 - c.y0, w = c.x1 - c.x0;
        if (!plain) {
            rects[n++] = put_scaled(shown[r], r * cell_h, c.x0, w, c.y0, h);
            continue;
        }
        const uint16_t* from = shown[r] + c.y0 * screen_w + c.x0;
        uint8_t* to = pixels + y * pitch + c.x0 * 2;
        if (w == screen_w && pitch == screen_w * 2) {
            copy_blocks(to, from, static_cast<size_t>(h) * pitch);
        } else {
            for (int i = 0; i < h; i++, from += screen_w, to += pitch) memcpy(to, from, static_cast<size_t>(w) * 2);
        }
        // Rows that changed across the same columns, one below the other, are one rectangle.
        SDL_Rect* last = n ? &rects[n - 1] : nullptr;
        if (last && last->x == c.x0 && last->w == w && last->y + last->h == y)
            last->h = static_cast<Uint16>(last->h + h);
        else
            rects[n++] = {static_cast<Sint16>(c.x0), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    }
    unlock_surface();
    screen_changed = false;
    SDL_UpdateRects(screen, n, rects);
}

// Glyph lines are stored as three words of two pixels each: a cell is 12
// bytes wide and starts at a multiple of 4 in a row's storage.
using pixel_pair = uint32_t __attribute__((may_alias));

static pixel_pair* cell_line(int row, int col, int line) {
    return reinterpret_cast<pixel_pair*>(row_px[row] + line * screen_w + col * cell_w);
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

// Each font line's six pixels as a pattern number, 0-63 (the byte >> 2).
static const std::array<uint8_t, sizeof font> patterns = [] {
    std::array<uint8_t, sizeof font> p{};
    for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>(font[i] >> 2);
    return p;
}();

// A glyph line's three words for each of the 64 patterns of its six pixels,
// in one pair of colours; a fourth, unused, makes a pattern's address a
// shift of its number, with no multiplication by three. draw_char keeps
// them for the two pairs it drew last: colours change between calls
// (cmd_color, the selector), text in colour mostly goes back and forth
// between the default pair and one other, and plain text keeps one.
struct line_words {
    uint32_t w[64][4];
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
        uint32_t(*w)[4] = &t.w[i * 4];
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

// touch of whole cells c0 to c1 - 1 of a row, inline: a cell changes all its lines.
[[gnu::always_inline]] static inline void touch_cells(int row, int c0, int c1) {
    changed_span& c = changed[row];
    if (c0 * cell_w < c.x0) c.x0 = static_cast<int16_t>(c0 * cell_w);
    if (c1 * cell_w > c.x1) c.x1 = static_cast<int16_t>(c1 * cell_w);
    c.y0 = 0;
    c.y1 = cell_h;
    screen_changed = true;
}

// draw_char's pixels for a pair without a slot: each line's words expanded
// through the masks.
[[gnu::noinline]] static void draw_masked(int row, int col, unsigned char ch, uint32_t pair) {
    const uint32_t on = (pair >> 16) * 0x10001u, off = (pair & 0xFFFF) * 0x10001u, flip = on ^ off;
    const uint8_t* glyph = &patterns[ch * cell_h];
    pixel_pair* px = cell_line(row, col, 0);
    for (int i = 0; i < cell_h; i++, px += screen_w / 2) {
        const uint32_t* m = masks[glyph[i]].w;
        px[0] = off ^ (flip & m[0]);
        px[1] = off ^ (flip & m[1]);
        px[2] = off ^ (flip & m[2]);
    }
    touch_cells(row, col, col + 1);
}

// A glyph line as one 12-byte block: one load-multiple and one store-multiple.
struct line_block {
    uint32_t w[3];
} __attribute__((may_alias));

// The ten lines of glyph ch from the words of one pair.
[[gnu::always_inline]] static inline void glyph_lines(pixel_pair* px, const line_words& t, unsigned char ch) {
    const uint8_t* glyph = &patterns[ch * cell_h];
    // Unrolled: the lines' addresses are constant offsets in the row's memory.
#pragma GCC unroll 10
    for (int i = 0; i < cell_h; i++)
        *reinterpret_cast<line_block*>(px + i * screen_w / 2) = *reinterpret_cast<const line_block*>(t.w[glyph[i]]);
}

// The pair of colours a glyph is drawn in.
static uint32_t pair_of(bool reverse) {
    const uint32_t fg = fg_color & 0xFFFF, bg = bg_color & 0xFFFF;
    return reverse ? bg << 16 | fg : fg << 16 | bg;
}

// draw_char of cell p = row * cols + col, for callers that know all three.
[[gnu::always_inline]] static inline void draw_cell(int p, int row, int col, unsigned char ch, bool reverse) {
    if (p == last_pos) hide_cursor();
    const uint32_t pair = pair_of(reverse);
    if (pair != now_pair && !take_words(pair)) return draw_masked(row, col, ch, pair);
    glyph_lines(cell_line(row, col, 0), *now_words, ch);
    touch_cells(row, col, col + 1);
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

void draw_text(const unsigned char* s, int n, bool reverse) {
    while (n > 0) {
        // A pair that is not the current one goes through draw_cell, a cell
        // at a time, which decides whether to make its words.
        if (pair_of(reverse) != now_pair) {
            draw_at_cursor(*s++, reverse);
            n--;
            continue;
        }
        const int row = row_of(pos), col = pos - row * cols;
        const int k = n < cols - col ? n : cols - col;
        // The mark lies in one cell: removed before the run instead of at its cell.
        if (static_cast<uint32_t>(last_pos - pos) < static_cast<uint32_t>(k)) hide_cursor();
        const line_words& t = *now_words;
        pixel_pair* const line = cell_line(row, 0, 0);
        for (int c = col; c < col + k; c++) glyph_lines(line + c * cell_w / 2, t, s[c - col]);
        touch_cells(row, col, col + k);
        s += k;
        n -= k;
        pos_adj(k);
    }
}

void clear_char(int row, int col) {  // its own copy: erasing a line clears cell after cell
    draw_cell(row * cols + col, row, col, ' ', false);
}

void mark_pos(int p) {
    const int row = p / cols, col = p % cols;
    pixel_pair* line = cell_line(row, col, cell_h - 1);
    line[0] = ~line[0];
    line[1] = ~line[1];
    line[2] = ~line[2];
    touch(row, col * cell_w, col * cell_w + cell_w, cell_h - 1, cell_h);
}

// Kept out of line so that the common case of pos_adj stays a few instructions.
[[gnu::noinline]] static void scroll_to_last_row(int32_t row) {
    hide_cursor();
    const int32_t over = row - (text_rows - 1);
    pos -= over * cols;
    const int n = over < text_rows ? over : text_rows;
    for (int r = 0; r < n; r++) keep_row(r);
    std::rotate(row_px, row_px + n, row_px + text_rows);
    for (int r = text_rows - n; r < text_rows; r++) clear_row(row_px[r]);
    touch_rows(0, text_rows);
}

void pos_off_screen() {
    const int32_t row = pos / cols;
    if (row > text_rows - 1) scroll_to_last_row(row);
    if (pos < 0) pos = 0;
}
