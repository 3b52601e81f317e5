#pragma once
// A cell of the character grid and the drawing of its glyph's pixels.
#include <cstdint>

constexpr int cell_w = 6;
constexpr int cell_h = 10;

// What a cell shows. All zeros is a black cell.
struct cell {
    uint32_t pair;  // RGB565 colours: the glyph's in bits 16-31, the other's in bits 0-15
    uint8_t ch;     // the font's glyph
    uint8_t mark;   // 1: the cursor mark, its bottom line inverted
    uint16_t unused;
};
static_assert(sizeof(cell) == 8);

// Lines y0 to y1 - 1 of the n cells from c, side by side, into 16-bit
// pixels at dst (the first cell's line y0), pitch bytes from a line to the
// next. dst is only written, never read.
void draw_cells(uint8_t* dst, int pitch, const cell* c, int n, int y0, int y1);
