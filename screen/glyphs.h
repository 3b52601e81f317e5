#pragma once
// A cell of the character grid and the drawing of its glyph's pixels.
#include <SDL/SDL_endian.h>
#include <cstddef>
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

// c = {pair, ch, 0, 0} in two word stores (field by field, the compiler
// stores the three small fields one at a time).
inline void set_cell(cell& c, uint32_t pair, unsigned char ch) {
    using word = uint32_t __attribute__((may_alias));
    static_assert(offsetof(cell, ch) == 4 && alignof(cell) == 4);
    c.pair = pair;
    reinterpret_cast<word*>(&c)[1] = static_cast<uint32_t>(ch) << (SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 24);
}

// Lines y0 to y1 - 1 of the n cells from c, side by side, into 16-bit
// pixels at dst (the first cell's line y0), pitch bytes from a line to the
// next. dst is only written, never read.
void draw_cells(uint8_t* dst, int pitch, const cell* c, int n, int y0, int y1);
