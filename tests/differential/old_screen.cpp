// The reference: the screen drawn the old way, straight into the surface,
// each operation moving or inverting its pixels in place, as plainly as the
// rules for them read. It stands in for display.cpp, glyphs.cpp and rows.cpp.
#include "screen/display.h"
#include "screen/font.h"
#include "screen/ops.h"
#include <cstring>

// Every change is on the surface at once. No rows of its own: the
// benchmark's fair floor, linked in with the workloads, is not run here.
cell* row_cells[screen_rows] = {};
void clear_row(cell*) {}
void scroll_text(int) {}
bool screen_changed = false;
void write_out() {}
void touch(int, int, int, int, int) {}
void touch_rows(int, int) {}

void clear_screen() {
    memset(screen->pixels, 0, static_cast<size_t>(screen->h) * screen->pitch);
}

void lock_surface() {}
void unlock_surface() {}

static uint16_t& px(int x, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x];
}

void draw_char(int row, int col, unsigned char ch, bool reverse) {
    if (row * cols + col == last_pos) hide_cursor();
    for (int i = 0; i < cell_h; i++)
        for (int j = 0; j < cell_w; j++) {
            const bool ink = (font[ch * cell_h + i] >> (7 - j) & 1) != reverse;
            px(col * cell_w + j, row * cell_h + i) = static_cast<uint16_t>(ink ? fg_color : bg_color);
        }
}

void draw_at_cursor(unsigned char ch, bool reverse) {
    draw_char(pos / cols, pos % cols, ch, reverse);
    pos_adj(1);
}

int draw_text(const unsigned char* s, int n, bool reverse, uint32_t stops) {
    int i = 0;
    for (; i < n && !(s[i] < 32 && (stops >> s[i] & 1)); i++) draw_at_cursor(s[i], reverse);
    return i;
}

void clear_char(int row, int col) { draw_char(row, col, ' ', false); }

void clear_cells(int row, int c0, int c1) {
    for (int c = c0; c < c1; c++) clear_char(row, c);
}

void mark_pos(int p) {
    for (int j = 0; j < cell_w; j++) {
        uint16_t& v = px(p % cols * cell_w + j, p / cols * cell_h + cell_h - 1);
        v = static_cast<uint16_t>(~v);
    }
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

static uint8_t* line(int y) { return static_cast<uint8_t*>(screen->pixels) + y * screen->pitch; }

void pos_off_screen() {
    const int32_t row = pos / cols;
    if (row > text_rows - 1) {
        hide_cursor();
        pos -= (row - (text_rows - 1)) * cols;
        const int n = row - (text_rows - 1) < text_rows ? row - (text_rows - 1) : text_rows;
        const size_t row_bytes = static_cast<size_t>(cell_h) * screen->pitch;
        memmove(line(0), line(n * cell_h), (text_rows - n) * row_bytes);
        memset(line((text_rows - n) * cell_h), 0, n * row_bytes);
    }
    if (pos < 0) pos = 0;
}

void cmd_al() {
    const int r = pos / cols;
    hide_cursor();
    const size_t row_bytes = static_cast<size_t>(cell_h) * screen->pitch;
    memmove(line((r + 1) * cell_h), line(r * cell_h), (text_rows - 1 - r) * row_bytes);
    memset(line(r * cell_h), 0, row_bytes);
}

// Cell by cell, pixel by pixel: from the left when deleting, from the right
// when inserting, so that no cell is overwritten before it has moved.
static void shift_cells(int n, bool insert) {
    const int r = pos / cols, c = pos % cols;
    hide_cursor();
    const int k = n < 0 ? 0 : n < cols - c ? n : cols - c;
    for (int i = 0; i < cols - c; i++) {
        const int to = insert ? cols - 1 - i : c + i;
        const int from = insert ? to - k : to + k;
        const bool kept = insert ? from >= c : from < cols;
        for (int y = r * cell_h; y < r * cell_h + cell_h; y++)
            for (int j = 0; j < cell_w; j++)
                px(to * cell_w + j, y) = kept ? px(from * cell_w + j, y) : 0;
    }
}

void cmd_DC(int n) { shift_cells(n, false); }
void cmd_IC(int n) { shift_cells(n, true); }
