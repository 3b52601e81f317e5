#pragma once
// The character grid on the 320x240 RGB565 screen: what each cell shows,
// the cursor mark, cursor motion with scrolling. The rows of cells are
// reached through a row table, so that scrolling moves table entries instead
// of cells; write_out draws the cells that changed straight into the surface.
#include "screen/glyphs.h"
#include <SDL/SDL.h>
#include <cstdint>

constexpr int cols = 53;
constexpr int text_rows = 23;          // rows 0-22; row 23 is the selector line
constexpr int last_cell = cols * text_rows - 1;  // 1218
constexpr int screen_w = 320;
constexpr int screen_rows = 24;        // the text rows and the selector line
constexpr int screen_h = screen_rows * cell_h;

extern SDL_Surface* screen;
extern int32_t pos;       // cursor: row * 53 + column
extern int32_t last_pos;  // cell carrying the cursor mark, -1 for none
extern uint32_t fg_color;
extern uint32_t bg_color;
extern const uint32_t colors[8];

// The cells of row r, left to right. Only the text rows' entries move; row
// 23 keeps its own.
extern cell* row_cells[screen_rows];
// Something has changed since the last write_out.
extern bool screen_changed;

// Draws what changed into the surface, only writing it, inside one lock
// bracket, then asks for every changed rectangle in one SDL_UpdateRects.
void write_out();
// Pixels x0 to x1 - 1 of lines y0 to y1 - 1 of row r changed.
void touch(int row, int x0, int x1, int y0, int y1);
// Whole rows first to end - 1 to be written out: touch_rows(0, screen_rows)
// makes the next write_out draw all of the screen.
void touch_rows(int first, int end);
// The surface may no longer show what write_out drew there (a new mode, a
// resize): the next write_out draws every cell.
void forget_drawn();
void clear_row(cell* row);  // all 53 cells black
// Every row black and in its place, all of it to be written out.
void clear_screen();
// The text rows n up (1 to 23) by rotating the row table, the n rows that
// come back at the bottom cleared, all of them to be written out.
void scroll_text(int n);

// Scrollback: the last history_rows rows that scrolled off the top. The
// view shows the screen view_back rows further up (0: the live screen),
// with a mark; the selector line stays. Output while it is back keeps it on
// the same rows. Only clear_screen (a fresh start) forgets them.
constexpr int history_rows = 256;
extern int history_len;  // rows kept, 0 to history_rows
extern int view_back;    // 0 to history_len
void scroll_view(int rows);  // back (positive) or forward, within what is kept
void view_to_bottom();

// The picture drawn on the surface as n x n blocks, turned clockwise by
// quarter_turns, centred, with black borders; the surface must hold it. The default, (1, 0) on a
// 320x240 RGB565 surface, draws the surface as the picture itself.
void set_picture(int n, int quarter_turns);

void lock_surface();
void unlock_surface();
void draw_char(int row, int col, unsigned char ch, bool reverse);
// draw_char at pos, then pos_adj(1): a byte of text from the shell.
void draw_at_cursor(unsigned char ch, bool reverse);
// draw_at_cursor of each of n bytes in turn, a row's run at a time, up to
// the first byte below 32 whose bit is set in stops; returns how many.
int draw_text(const unsigned char* s, int n, bool reverse, uint32_t stops = 0);
void clear_char(int row, int col);
void clear_cells(int row, int c0, int c1);  // clear_char of columns c0 to c1 - 1
void mark_pos(int p);  // toggles the mark of cell p
void hide_cursor();
void refresh_mark();  // the mark to pos, once per wait of the main loop

// 32-bit two's-complement arithmetic without undefined behaviour.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// p / cols for 0 <= p <= last_cell, where pos is between operations: one
// multiplication and a shift.
constexpr int row_of(int p) {
    return static_cast<int>(static_cast<uint32_t>(p) * 1237 >> 16);
}
static_assert([] {
    for (int p = 0; p <= last_cell; p++)
        if (row_of(p) != p / cols) return false;
    return true;
}());

void pos_off_screen();  // pos_adj's rare case: scrolls and clamps

// Inline: while the cursor stays on the screen, as it nearly always does, the
// move is one addition and one unsigned comparison.
inline void pos_adj(int delta) {
    pos = wrap_add(pos, delta);
    if (static_cast<uint32_t>(pos) > last_cell) pos_off_screen();
}
