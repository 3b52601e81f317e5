#include "screen/display.h"
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// The cells of every row. Whole-row moves rotate row_cells; each row's
// storage stays where it is.
static cell cell_store[screen_rows][cols];
cell* row_cells[screen_rows] = {
    cell_store[0],  cell_store[1],  cell_store[2],  cell_store[3],  cell_store[4],  cell_store[5],
    cell_store[6],  cell_store[7],  cell_store[8],  cell_store[9],  cell_store[10], cell_store[11],
    cell_store[12], cell_store[13], cell_store[14], cell_store[15], cell_store[16], cell_store[17],
    cell_store[18], cell_store[19], cell_store[20], cell_store[21], cell_store[22], cell_store[23],
};

// What changed in a row since the last write_out: pixels x0 to x1 - 1 of
// lines y0 to y1 - 1, nothing when x0 >= x1; whole, when the row is new
// (cleared or moved), also its pixels 318-319 are to be painted. At
// start-up all of it, so that the first write_out paints the whole surface.
struct changed_span {
    int16_t x0, x1;
    int8_t y0, y1;
    bool whole;
};
constexpr changed_span nothing_changed{screen_w, 0, cell_h, 0, false};
static changed_span changed[screen_rows] = {
#define ALL {0, screen_w, 0, cell_h, true}
    ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL,
    ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL, ALL,
#undef ALL
};
// Text rows whole_from to 22 changed all over, whatever their spans say: a
// scroll or an inserted line marks them in one store.
static int whole_from = 0;
bool screen_changed = true;
// The whole surface is to be handed to SDL at the next write_out, drawn or not.
static bool whole_update = true;

// What the picture shows at each cell, as last drawn there: write_out
// draws only the cells that differ (after a scroll, the blanks beyond a
// short line mostly do not). Not known at start-up, nor once the surface
// may have lost its pixels; then the next write_out draws every cell.
static cell on_surface[screen_rows][cols];
static bool on_surface_known = false;
// The surface they were drawn on: another one is drawn on in full.
static const SDL_Surface* drawn_on = nullptr;

void touch(int row, int x0, int x1, int y0, int y1) {
    changed_span& c = changed[row];
    if (x0 < c.x0) c.x0 = static_cast<int16_t>(x0);
    if (x1 > c.x1) c.x1 = static_cast<int16_t>(x1);
    if (y0 < c.y0) c.y0 = static_cast<int8_t>(y0);
    if (y1 > c.y1) c.y1 = static_cast<int8_t>(y1);
    screen_changed = true;
}

constexpr changed_span whole_row{0, screen_w, 0, cell_h, true};

void touch_rows(int first, int end) {
    if (first == 0 && end == screen_rows) whole_update = true;
    if (end >= text_rows) {
        whole_from = std::min(whole_from, first);
        first = text_rows;
    }
    for (int r = first; r < end; r++) changed[r] = whole_row;
    screen_changed = true;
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

// A row is 424 bytes: on 32-bit ARM thirteen stores of eight registers and
// one of two, where the C library's memset takes about 75 instructions. r7
// is left out: Thumb code keeps its frame pointer there.
static_assert(cols * sizeof(cell) == 13 * 32 + 8);

void clear_row(cell* row) {
#if defined(__arm__)
#define STORE8 "stmia %0!, {r2-r6, r8, r9, ip}\n\t"
    asm volatile(
        "mov r2, #0\n\tmov r3, #0\n\tmov r4, #0\n\tmov r5, #0\n\t"
        "mov r6, #0\n\tmov r8, #0\n\tmov r9, #0\n\tmov ip, #0\n\t"
        STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8 STORE8
        "stmia %0!, {r2, r3}"
        : "+r"(row)
        :
        : "r2", "r3", "r4", "r5", "r6", "r8", "r9", "ip", "memory");
#undef STORE8
#else
    memset(row, 0, cols * sizeof *row);
#endif
}

// The row table's text rows one up, row 0's storage to row 22: on 32-bit
// ARM three loads and stores of several registers instead of a memmove call.
static void rotate_one() {
    cell* const top = row_cells[0];
#if defined(__arm__)
    static_assert(text_rows - 1 == 8 + 8 + 6);
    cell** to = row_cells;
    const cell* const* from = row_cells + 1;
    asm volatile(
        "ldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
        "ldmia %1!, {r2-r6, r8, r9, ip}\n\tstmia %0!, {r2-r6, r8, r9, ip}\n\t"
        "ldmia %1!, {r2-r6, r8}\n\tstmia %0!, {r2-r6, r8}"
        : "+r"(to), "+r"(from)
        :
        : "r2", "r3", "r4", "r5", "r6", "r8", "r9", "ip", "memory");
#else
    memmove(row_cells, row_cells + 1, (text_rows - 1) * sizeof *row_cells);
#endif
    row_cells[text_rows - 1] = top;
}

// Scrollback: the rows that scrolled off the top, in a ring of row storage.
// A row leaving the top trades its storage with the ring's next slot (an
// unused one, or the oldest row kept), which comes back as the blank bottom
// row: a line feed costs a pointer swap, no copy.
static cell history_store[history_rows][cols];
constinit static std::array<cell*, history_rows> history = [] {
    std::array<cell*, history_rows> h{};
    for (int i = 0; i < history_rows; i++) h[i] = history_store[i];
    return h;
}();
static int history_next = 0;  // the slot the next row goes to
int history_len = 0;
int view_back = 0;

static_assert((history_rows & (history_rows - 1)) == 0, "the ring wraps by a mask");

// Rows 0 to n - 1 (at the top) go into the ring, oldest first; each gets
// the storage of the slot it takes.
[[gnu::always_inline]] static inline void keep_rows(int n) {
    for (int r = 0; r < n; r++) {
        cell* const kept = row_cells[r];
        row_cells[r] = history[history_next];
        history[history_next] = kept;
        history_next = (history_next + 1) & (history_rows - 1);
    }
    history_len = std::min(history_len + n, history_rows);
    // The view stays on the rows it shows while it can.
    if (view_back > 0) view_back = std::min(view_back + n, history_len);
}

// k rows back from the top of the screen, 1 to history_len.
static const cell* history_row(int k) { return history[(history_next - k) & (history_rows - 1)]; }

void scroll_view(int rows) {
    int to = view_back + rows;
    if (to < 0) to = 0;
    if (to > history_len) to = history_len;
    if (to == view_back) return;
    view_back = to;
    touch_rows(0, text_rows);
}

void view_to_bottom() { scroll_view(-view_back); }

void clear_screen() {
    for (int r = 0; r < screen_rows; r++) row_cells[r] = cell_store[r];
    memset(cell_store, 0, sizeof cell_store);
    for (int i = 0; i < history_rows; i++) history[i] = history_store[i];
    history_next = history_len = view_back = 0;
    forget_drawn();
}

void forget_drawn() {
    on_surface_known = false;
    touch_rows(0, screen_rows);
}

// The mark of a view above the live screen, "[back/kept]" black on white at
// the top right, over a copy of the view's top row.
static const cell* marked_top(const cell* top) {
    static cell row[cols];
    std::copy(top, top + cols, row);
    char text[16];
    const int n = snprintf(text, sizeof text, "[%d/%d]", view_back, history_len);
    for (int i = 0; i < n; i++) row[cols - n + i] = {0x0000FFFF, static_cast<uint8_t>(text[i]), 0, 0};
    return row;
}

// The picture on the surface: each pixel a scale x scale block, turned
// clockwise by `turn` quarter turns, its top-left corner at (origin_x,
// origin_y). plain: the surface is the 320x240 RGB565 picture itself.
static int scale = 1, turn = 0, origin_x = 0, origin_y = 0;
static bool plain = true;
// The surface's format, when it is not RGB565: each channel's shift and loss.
static bool rgb565 = true;
static uint8_t shift[3], loss[3];
// A line of blocks, made once and copied to each of the scale surface lines.
static std::vector<uint32_t> block_line;

void set_picture(int n, int quarter_turns) {
    scale = n;
    turn = quarter_turns & 3;
    const int w = (turn % 2 ? screen_h : screen_w) * scale, h = (turn % 2 ? screen_w : screen_h) * scale;
    origin_x = (screen->w - w) / 2;
    origin_y = (screen->h - h) / 2;
    const SDL_PixelFormat* f = screen->format;
    rgb565 = f->BytesPerPixel == 2 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
    shift[0] = f->Rshift, shift[1] = f->Gshift, shift[2] = f->Bshift;
    loss[0] = f->Rloss, loss[1] = f->Gloss, loss[2] = f->Bloss;
    plain = scale == 1 && turn == 0 && rgb565 && screen->w == screen_w && screen->h == screen_h;
    block_line.assign(static_cast<size_t>(screen_w) * scale, 0);
    // The borders: black once, never drawn again.
    lock_surface();
    uint8_t* px = static_cast<uint8_t*>(screen->pixels);
    for (int y = 0; y < screen->h; y++)
        memset(px + y * screen->pitch, 0, static_cast<size_t>(screen->w) * f->BytesPerPixel);
    unlock_surface();
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    forget_drawn();
}

// An RGB565 pixel in the surface's format, each channel's bits repeated
// into the low ones.
static uint32_t surface_pixel(uint16_t p) {
    if (rgb565) return p;
    const uint32_t r = (p >> 11) << 3 | p >> 13, g = (p >> 5 & 63) << 2 | (p >> 9 & 3), b = (p & 31) << 3 | (p >> 2 & 7);
    return (r >> loss[0]) << shift[0] | (g >> loss[1]) << shift[1] | (b >> loss[2]) << shift[2];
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

// put_scaled in pixels of type P. Unturned or upside down, a line of the
// picture is a line of blocks, made once and copied down; turned a quarter,
// it is a column of blocks.
template <typename P>
static void put_blocks(const uint16_t* row, int top, int x0, int w, int y0, int h) {
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const int pitch = screen->pitch;
    for (int y = y0; y < y0 + h; y++) {
        const uint16_t* const from = row + y * screen_w;
        int tx, ty;
        if (turn % 2 == 0) {
            // Left to right on the surface: the picture's line, or it backwards.
            const uint16_t* p = turn == 0 ? from + x0 : from + x0 + w - 1;
            const int dir = turn == 0 ? 1 : -1;
            if (sizeof(P) == 2 && rgb565 && scale == 2) {
                // The common case, today's 640x480 panels: a word of two pixels a pixel.
                uint32_t* b = block_line.data();
                for (int i = 0; i < w; i++, p += dir) b[i] = *p * 0x10001u;
            } else if (rgb565) {
                P* b = reinterpret_cast<P*>(block_line.data());
                for (int i = 0; i < w; i++, p += dir)
                    for (int j = 0; j < scale; j++) *b++ = static_cast<P>(*p);
            } else {
                // A line has few colours: each converted once for a run of its pixels.
                P* b = reinterpret_cast<P*>(block_line.data());
                uint16_t last = *p;
                P v = static_cast<P>(surface_pixel(last));
                for (int i = 0; i < w; i++, p += dir) {
                    if (*p != last) last = *p, v = static_cast<P>(surface_pixel(last));
                    for (int j = 0; j < scale; j++) *b++ = v;
                }
            }
            turned(turn == 0 ? x0 : x0 + w - 1, top + y, tx, ty);
            uint8_t* to = pixels + (origin_y + ty * scale) * pitch + (origin_x + tx * scale) * static_cast<int>(sizeof(P));
            for (int i = 0; i < scale; i++, to += pitch) memcpy(to, block_line.data(), sizeof(P) * w * scale);
            continue;
        }
        turned(x0, top + y, tx, ty);
        uint8_t* to = pixels + (origin_y + ty * scale) * pitch + (origin_x + tx * scale) * static_cast<int>(sizeof(P));
        const int step = (turn == 1 ? scale : -scale) * pitch;
        for (int x = x0; x < x0 + w; x++, to += step) {
            const P v = static_cast<P>(surface_pixel(from[x]));
            uint8_t* line = to;
            for (int i = 0; i < scale; i++, line += pitch)
                for (int j = 0; j < scale; j++) reinterpret_cast<P*>(line)[j] = v;
        }
    }
}

// Pixels x0 to x0 + w - 1 of lines y0 to y0 + h - 1 of a row's pixels
// (picture line top + y), each as its block; the surface's rectangle.
static SDL_Rect put_scaled(const uint16_t* row, int top, int x0, int w, int y0, int h) {
    if (screen->format->BytesPerPixel == 2) put_blocks<uint16_t>(row, top, x0, w, y0, h);
    else put_blocks<uint32_t>(row, top, x0, w, y0, h);
    int ax, ay, bx, by;
    turned(x0, top + y0, ax, ay);
    turned(x0 + w - 1, top + y0 + h - 1, bx, by);
    const int lx = std::min(ax, bx), ly = std::min(ay, by);
    return {static_cast<Sint16>(origin_x + lx * scale), static_cast<Sint16>(origin_y + ly * scale),
            static_cast<Uint16>((std::abs(bx - ax) + 1) * scale), static_cast<Uint16>((std::abs(by - ay) + 1) * scale)};
}

constexpr int grid_w = cols * cell_w;  // 318: pixels 318-319 are always black

static bool same(const cell& a, const cell& b) {
    using word = uint32_t __attribute__((may_alias));
    const word* x = reinterpret_cast<const word*>(&a);
    const word* y = reinterpret_cast<const word*>(&b);
    return x[0] == y[0] && x[1] == y[1];
}

void write_out() {
    if (!screen_changed) return;
    if (screen != drawn_on) {
        drawn_on = screen;
        forget_drawn();
    }
    const bool known = on_surface_known;
    // What each row of the picture shows: the live rows, or with the view
    // back, kept rows above them, all drawn whole.
    const cell* const* shown = row_cells;
    const cell* back_rows[screen_rows];
    if (view_back > 0) {
        for (int r = 0; r < text_rows; r++)
            back_rows[r] = r < view_back ? history_row(view_back - r) : row_cells[r - view_back];
        back_rows[0] = marked_top(back_rows[0]);
        back_rows[text_rows] = row_cells[text_rows];
        shown = back_rows;
        whole_from = 0;
    }
    // A scaled or turned picture: each row's pixels drawn here first (its
    // pixels 318-319 stay black), then put on the surface block by block.
    alignas(8) static uint16_t row_px[cell_h * screen_w];
    SDL_Rect rects[screen_rows];
    int n = 0;
    lock_surface();
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const int pitch = screen->pitch;
    for (int r = 0; r < screen_rows; r++) {
        const changed_span c = r >= whole_from && r < text_rows ? whole_row : changed[r];
        if (c.x0 >= c.x1) continue;
        changed[r] = nothing_changed;
        const int y = r * cell_h + c.y0, h = c.y1 - c.y0;
        const int c0 = c.x0 / cell_w, c1 = std::min<int>(cols, (c.x1 + cell_w - 1) / cell_w);
        const cell* const cells = shown[r];
        cell* const seen = on_surface[r];
        // The cells from the first to the last that differ from what the
        // picture shows, drawn and remembered: cells equal at either end
        // (the blanks beyond a short line, after a scroll) are not drawn again.
        int d0 = c0, d1 = c1;
        if (known) {
            while (d0 < d1 && same(cells[d0], seen[d0])) d0++;
            while (d1 > d0 && same(cells[d1 - 1], seen[d1 - 1])) d1--;
        }
        uint8_t* const line = plain ? pixels + y * pitch : reinterpret_cast<uint8_t*>(row_px + c.y0 * screen_w);
        const int line_pitch = plain ? pitch : screen_w * 2;
        // The span's rectangle, its ends pulled in past the cells not drawn.
        int x0 = screen_w, x1 = 0;
        if (d0 < d1) {
            draw_cells(line + d0 * cell_w * 2, line_pitch, cells + d0, d1 - d0, c.y0, c.y1);
            memcpy(seen + d0, cells + d0, (d1 - d0) * sizeof(cell));
            x0 = d0 == c0 ? c.x0 : d0 * cell_w;
            x1 = d1 == c1 ? c.x1 : d1 * cell_w;
        }
        if (!plain) {
            // Only what was drawn into the row of pixels now: the rest of
            // it holds other rows' (its pixels 318-319 are always black).
            if (x0 < x1) rects[n++] = put_scaled(row_px, r * cell_h, x0, x1 - x0, c.y0, h);
            continue;
        }
        if (c.whole) {
            for (int i = 0; i < cell_h; i++) {
                uint16_t* const edge = reinterpret_cast<uint16_t*>(line + i * pitch) + grid_w;
                edge[0] = edge[1] = 0;
            }
            x0 = std::min(x0, grid_w);
            x1 = screen_w;
        }
        if (x0 >= x1) continue;
        const int w = x1 - x0;
        // Rows that changed across the same columns, one below the other, are one rectangle.
        SDL_Rect* last = n ? &rects[n - 1] : nullptr;
        if (last && last->x == x0 && last->w == w && last->y + last->h == y)
            last->h = static_cast<Uint16>(last->h + h);
        else
            rects[n++] = {static_cast<Sint16>(x0), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    }
    unlock_surface();
    whole_from = text_rows;
    screen_changed = false;
    on_surface_known = true;
    if (whole_update) {
        whole_update = false;
        rects[0] = {0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(screen->h)};
        n = 1;
    }
    if (n) SDL_UpdateRects(screen, n, rects);
}

// The pair of colours a glyph is drawn in.
static uint32_t pair_of(bool reverse) {
    const uint32_t fg = fg_color & 0xFFFF, bg = bg_color & 0xFFFF;
    return reverse ? bg << 16 | fg : fg << 16 | bg;
}

// draw_char of cell p = row * cols + col, for callers that know all three.
// A new cell has no mark: the mark drawn over is gone.
[[gnu::always_inline]] static inline void draw_cell(int p, int row, int col, unsigned char ch, bool reverse) {
    if (p == last_pos) last_pos = -1;
    set_cell(row_cells[row][col], pair_of(reverse), ch);
    touch_cells(row, col, col + 1);
}

void draw_char(int row, int col, unsigned char ch, bool reverse) {
    draw_cell(row * cols + col, row, col, ch, reverse);
}


void draw_at_cursor(unsigned char ch, bool reverse) {
    const int row = row_of(pos);
    draw_cell(pos, row, pos - row * cols, ch, reverse);
    pos_adj(1);
}

int draw_text(const unsigned char* s, int n, bool reverse, uint32_t stops) {
    const uint32_t pair = pair_of(reverse);
    int drawn = 0;
    while (drawn < n) {
        const int row = row_of(pos), col = pos - row * cols;
        const int k = n - drawn < cols - col ? n - drawn : cols - col;
        cell* const line = row_cells[row] + col;
        int i = 0;
        for (; i < k; i++) {
            const unsigned char b = s[i];
            if (__builtin_expect(b < 32, 0) && (stops >> b & 1)) break;
            set_cell(line[i], pair, b);
        }
        if (i == 0) break;
        if (static_cast<uint32_t>(last_pos - pos) < static_cast<uint32_t>(i)) last_pos = -1;
        touch_cells(row, col, col + i);
        s += i;
        drawn += i;
        pos_adj(i);
        if (i < k) break;
    }
    return drawn;
}

void clear_char(int row, int col) { draw_cell(row * cols + col, row, col, ' ', false); }

void clear_cells(int row, int c0, int c1) {
    if (c0 >= c1) return;
    const int p = row * cols;
    if (last_pos >= p + c0 && last_pos < p + c1) last_pos = -1;
    const uint32_t pair = pair_of(false);
    cell* const line = row_cells[row];
    for (int c = c0; c < c1; c++) set_cell(line[c], pair, ' ');
    touch_cells(row, c0, c1);
}

void mark_pos(int p) {
    const int row = p / cols, col = p % cols;
    row_cells[row][col].mark ^= 1;
    touch(row, col * cell_w, col * cell_w + cell_w, cell_h - 1, cell_h);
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

// scroll_text(1), inline where a line feed scrolls.
[[gnu::always_inline]] static inline void scroll_one() {
    rotate_one();
    clear_row(row_cells[text_rows - 1]);
    whole_from = 0;  // touch_rows(0, text_rows), in two stores
    screen_changed = true;
}

void scroll_text(int n) {
    if (n == 1) {  // nearly always: a line feed on the last row
        scroll_one();
        return;
    }
    std::rotate(row_cells, row_cells + n, row_cells + text_rows);
    for (int r = text_rows - n; r < text_rows; r++) clear_row(row_cells[r]);
    whole_from = 0;
    screen_changed = true;
}

// Kept out of line so that the common case of pos_adj stays a few instructions.
[[gnu::noinline]] static void scroll_to_last_row(int32_t row) {
    hide_cursor();
    const int32_t over = row - (text_rows - 1);
    pos -= over * cols;
    const int n = over < text_rows ? over : text_rows;
    keep_rows(n);
    scroll_text(n);
}

void pos_off_screen() {
    if (pos > last_cell && pos <= last_cell + cols) {  // one row past the last: a line feed there
        if (last_pos >= 0) hide_cursor();
        pos -= cols;
        keep_rows(1);
        scroll_one();
        return;
    }
    const int32_t row = pos / cols;
    if (row > text_rows - 1) scroll_to_last_row(row);
    if (pos < 0) pos = 0;
}
