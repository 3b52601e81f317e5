#include "screen/display.h"
#include <algorithm>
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

void clear_screen() {
    for (int r = 0; r < screen_rows; r++) row_cells[r] = cell_store[r];
    memset(cell_store, 0, sizeof cell_store);
    touch_rows(0, screen_rows);
}

constexpr int grid_w = cols * cell_w;  // 318: pixels 318-319 are always black

void write_out() {
    if (!screen_changed) return;
    SDL_Rect rects[screen_rows];
    int n = 0;
    lock_surface();
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const int pitch = screen->pitch;
    for (int r = 0; r < screen_rows; r++) {
        const changed_span c = r >= whole_from && r < text_rows ? whole_row : changed[r];
        if (c.x0 >= c.x1) continue;
        changed[r] = nothing_changed;
        const int y = r * cell_h + c.y0, h = c.y1 - c.y0, w = c.x1 - c.x0;
        uint8_t* const line = pixels + y * pitch;
        const int c0 = c.x0 / cell_w, c1 = std::min<int>(cols, (c.x1 + cell_w - 1) / cell_w);
        if (c0 < c1) draw_cells(line + c0 * cell_w * 2, pitch, row_cells[r] + c0, c1 - c0, c.y0, c.y1);
        if (c.whole)
            for (int i = 0; i < cell_h; i++) memset(line + i * pitch + grid_w * 2, 0, (screen_w - grid_w) * 2);
        // Rows that changed across the same columns, one below the other, are one rectangle.
        SDL_Rect* last = n ? &rects[n - 1] : nullptr;
        if (last && last->x == c.x0 && last->w == w && last->y + last->h == y)
            last->h = static_cast<Uint16>(last->h + h);
        else
            rects[n++] = {static_cast<Sint16>(c.x0), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    }
    unlock_surface();
    whole_from = text_rows;
    screen_changed = false;
    SDL_UpdateRects(screen, n, rects);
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

void scroll_text(int n) {
    if (n == 1)  // nearly always: a line feed on the last row
        rotate_one();
    else
        std::rotate(row_cells, row_cells + n, row_cells + text_rows);
    for (int r = text_rows - n; r < text_rows; r++) clear_row(row_cells[r]);
    whole_from = 0;  // touch_rows(0, text_rows), in two stores
    screen_changed = true;
}

// Kept out of line so that the common case of pos_adj stays a few instructions.
[[gnu::noinline]] static void scroll_to_last_row(int32_t row) {
    hide_cursor();
    const int32_t over = row - (text_rows - 1);
    pos -= over * cols;
    scroll_text(over < text_rows ? over : text_rows);
}

void pos_off_screen() {
    if (pos > last_cell && pos <= last_cell + cols) {  // one row past the last: a line feed there
        scroll_to_last_row(text_rows);
        return;
    }
    const int32_t row = pos / cols;
    if (row > text_rows - 1) scroll_to_last_row(row);
    if (pos < 0) pos = 0;
}
