#pragma once
// The character grid on the 320x240 RGB565 surface: glyphs, cursor mark,
// cursor motion with scrolling. The pixels are the only record of the screen.
#include <SDL/SDL.h>
#include <cstdint>

constexpr int cols = 53;
constexpr int text_rows = 23;          // rows 0-22; row 23 is the selector line
constexpr int cell_w = 6;
constexpr int cell_h = 10;
constexpr int last_cell = cols * text_rows - 1;  // 1218

extern SDL_Surface* screen;
extern int32_t pos;       // cursor: row * 53 + column
extern int32_t last_pos;  // cell carrying the cursor mark, -1 for none
extern uint32_t fg_color;
extern uint32_t bg_color;
extern const uint32_t colors[8];

void lock_surface();
void unlock_surface();
void draw_char(int row, int col, unsigned char ch, bool reverse);
void clear_char(int row, int col);
void mark_pos(int p);
void hide_cursor();
void refresh_mark();  // the mark to pos, once per wait of the main loop
void pos_adj(int delta);

// 32-bit two's-complement arithmetic without undefined behaviour.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
