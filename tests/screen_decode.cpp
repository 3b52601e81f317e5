#include "screen_decode.h"
#include "screen/font.h"
#include <array>
#include <map>

namespace {

using Pattern = uint64_t;  // 60 bits, line-major, leftmost pixel first

Pattern glyph_pattern(int code) {
    Pattern p = 0;
    for (int i = 0; i < 10; i++)
        for (int j = 0; j < 6; j++) p = p << 1 | ((font[code * 10 + i] >> (7 - j)) & 1);
    return p;
}

// Identical glyphs decode as the lowest code (163 as 30, 215 as x); the
// blank glyphs 127-160 as the space.
const std::map<Pattern, int>& patterns() {
    static const std::map<Pattern, int> table = [] {
        std::map<Pattern, int> t;
        for (int c = 255; c >= 0; c--) t[glyph_pattern(c)] = c;
        t[0] = 32;
        return t;
    }();
    return table;
}

using Cell = std::array<uint16_t, 60>;

// Glyph whose set pixels are exactly those of colour ink (paper elsewhere).
bool match(const Cell& px, uint16_t ink, DecodedCell& out) {
    Pattern p = 0;
    uint16_t paper = ink;
    for (uint16_t v : px) {
        p <<= 1;
        if (v == ink) p |= 1;
        else if (paper == ink || v == paper) paper = v;
        else return false;  // a third colour
    }
    const auto it = patterns().find(p);
    if (it == patterns().end()) return false;
    out.ch = it->second;
    out.ink = ink;
    out.paper = paper;
    return true;
}

bool decode(Cell px, DecodedCell& out) {
    if (match(px, static_cast<uint16_t>(px[0] ^ 1), out)) {  // one colour: a blank cell
        out.ink = out.paper;
        return true;
    }
    // Try each colour of the cell as the ink, the rarer one first.
    std::map<uint16_t, int> count;
    for (uint16_t v : px) count[v]++;
    if (count.size() != 2) return false;
    auto a = count.begin(), b = std::next(a);
    if (a->second > b->second) std::swap(a, b);
    return match(px, a->first, out) || match(px, b->first, out);
}

}  // namespace

DecodedCell decode_cell(const uint8_t* pixels, int pitch, int row, int col) {
    Cell px;
    for (int i = 0; i < 10; i++) {
        const auto* line = reinterpret_cast<const uint16_t*>(pixels + (row * 10 + i) * pitch) + col * 6;
        for (int j = 0; j < 6; j++) px[i * 6 + j] = line[j];
    }
    DecodedCell out;
    // A blank cell under the mark looks exactly like glyph 20 (a line on
    // pixel line 9); the mark is far more common, so it wins.
    if (decode(px, out) && out.ch != 20) return out;
    for (int j = 54; j < 60; j++) px[j] = static_cast<uint16_t>(~px[j]);
    DecodedCell marked;
    if (decode(px, marked)) {
        marked.cursor = true;
        return marked;
    }
    return out;
}

std::string decode_row(const uint8_t* pixels, int pitch, int row) {
    std::string s;
    for (int c = 0; c < 53; c++) {
        const int ch = decode_cell(pixels, pitch, row, c).ch;
        s += ch < 0 ? unknown_glyph : static_cast<char>(ch);
    }
    return s;
}

std::vector<std::string> decode_screen(const uint8_t* pixels, int pitch) {
    std::vector<std::string> rows;
    for (int r = 0; r < 24; r++) rows.push_back(decode_row(pixels, pitch, r));
    return rows;
}

DecodedCell decode_cell(SDL_Surface* s, int row, int col) {
    return decode_cell(static_cast<const uint8_t*>(s->pixels), s->pitch, row, col);
}
std::string decode_row(SDL_Surface* s, int row) {
    return decode_row(static_cast<const uint8_t*>(s->pixels), s->pitch, row);
}
std::vector<std::string> decode_screen(SDL_Surface* s) {
    return decode_screen(static_cast<const uint8_t*>(s->pixels), s->pitch);
}

std::string trimmed(const std::string& row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
}
