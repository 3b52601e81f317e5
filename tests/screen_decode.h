#pragma once
// Reads the screen back as text: every 6x10 cell of a 320x240 RGB565 image
// is matched against the font, so assertions can read like the terminal's rows.
#include <SDL/SDL.h>
#include <cstdint>
#include <string>
#include <vector>

// Stands in a decoded row for a cell that shows no glyph of the font
// (127 never decodes otherwise: blank glyphs decode as the space).
constexpr char unknown_glyph = '\x7f';

struct DecodedCell {
    int ch = -1;           // glyph code, -1 when nothing matches
    uint16_t ink = 0;      // colour of the glyph's set pixels (= paper when blank)
    uint16_t paper = 0;    // colour of its clear pixels
    bool cursor = false;   // line 9 carries the inverted cursor mark
};

// pixels: the top-left pixel; pitch: bytes per pixel row. Rows 0-23, columns 0-52.
DecodedCell decode_cell(const uint8_t* pixels, int pitch, int row, int col);
std::string decode_row(const uint8_t* pixels, int pitch, int row);
std::vector<std::string> decode_screen(const uint8_t* pixels, int pitch);  // all 24 rows

DecodedCell decode_cell(SDL_Surface* s, int row, int col);
std::string decode_row(SDL_Surface* s, int row);
std::vector<std::string> decode_screen(SDL_Surface* s);

// A row with its trailing blanks removed, for short expectations.
std::string trimmed(const std::string& row);
