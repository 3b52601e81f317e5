// The picture scaled and turned at the write-out, on surfaces of other
// sizes and depths: every pixel of the 320x240 picture exactly one block
// where the turn puts it, black around it.
#include "case_name.h"
#include "sdl_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PictureCase {
    const char* name;
    int w, h, bpp, scale, turn;
};

const PictureCase picture_cases[] = {
    {"Scale2At16", 640, 480, 16, 2, 0},
    {"Scale2At32", 640, 480, 32, 2, 0},
    {"Scale3CentredWithBorders", 1024, 768, 16, 3, 0},
    {"Scale1At32", 320, 240, 32, 1, 0},
    {"Turn90On480x640", 480, 640, 16, 2, 1},
    {"Turn180", 320, 240, 16, 1, 2},
    {"Turn180Scale2", 640, 480, 16, 2, 2},
    {"Turn270At32Centred", 260, 330, 32, 1, 3},
};

// Every glyph in colours that differ from cell to cell, some cells marked.
void fill_cells() {
    for (int r = 0; r < screen_rows; r++)
        for (int c = 0; c < cols; c++) {
            const uint32_t i = static_cast<uint32_t>(r * cols + c);
            row_cells[r][c] = {(i * 0x9E3779B9u) ^ (i << 7), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i % 5 == 0), 0};
        }
    touch_rows(0, screen_rows);
}

// A write-out of one changed cell alone.
void change_one_cell() {
    row_cells[5][9] = {0xF800001F, 'Z', 1, 0};
    touch(5, 54, 60, 0, cell_h);
    write_out();
}

// Where surface pixel (sx, sy) comes from in the picture, or false for the border.
bool source_of(const PictureCase& c, int sx, int sy, int& x, int& y) {
    const int pw = (c.turn % 2 ? 240 : 320) * c.scale, ph = (c.turn % 2 ? 320 : 240) * c.scale;
    const int rx = sx - (c.w - pw) / 2, ry = sy - (c.h - ph) / 2;
    if (rx < 0 || ry < 0 || rx >= pw || ry >= ph) return false;
    const int tx = rx / c.scale, ty = ry / c.scale;
    switch (c.turn) {
    case 0: x = tx, y = ty; break;
    case 1: x = ty, y = 239 - tx; break;
    case 2: x = 319 - tx, y = 239 - ty; break;
    default: x = 319 - ty, y = tx; break;
    }
    return true;
}

class Picture : public SdlTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    void TearDown() override {
        if (screen != video) SDL_FreeSurface(screen);
        screen = video;
        set_picture(1, 0);
    }
    SDL_Surface* video = nullptr;
};

TEST_P(Picture, EveryPixelOneBlockWhereTheTurnPutsIt) {
    const PictureCase& c = GetParam();
    const auto steps = [] {
        reset_terminal_state();
        fill_cells();
        write_out();
        change_one_cell();
        // Long and short lines in turn, then a scroll of two rows: the short
        // rows' blank ends still show what they showed and are not drawn,
        // each beside a long row drawn whole.
        for (int i = 0; i < 14; i++) feed(std::string(40, static_cast<char>('a' + i)) + "\r\n" + std::to_string(i) + "\r\n");
        refresh_mark();
        write_out();
        feed(std::string(40, 'q') + "\r\n7\r\n");
        refresh_mark();
        write_out();
    };
    // The picture as the plain write-out draws it.
    steps();
    std::vector<uint16_t> picture(320 * 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) picture[y * 320 + x] = pixel(screen, x, y);
    video = screen;
    const bool deep = c.bpp == 32;
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, c.bpp, deep ? 0xFF0000 : 0xF800, deep ? 0xFF00 : 0x07E0,
                                  deep ? 0xFF : 0x001F, 0);
    ASSERT_NE(screen, nullptr);
    for (int y = 0; y < c.h; y++) memset(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch, 0x5A, screen->pitch);
    set_picture(c.scale, c.turn);
    steps();
    int wrong = 0;
    for (int sy = 0; sy < c.h; sy++)
        for (int sx = 0; sx < c.w; sx++) {
            const uint8_t* p = static_cast<const uint8_t*>(screen->pixels) + sy * screen->pitch;
            uint32_t got = deep ? reinterpret_cast<const uint32_t*>(p)[sx] : reinterpret_cast<const uint16_t*>(p)[sx];
            // A deep pixel's channels by their top bits, as RGB565.
            if (deep) got = (got >> 19 & 31) << 11 | (got >> 10 & 63) << 5 | (got >> 3 & 31);
            int x = 0, y = 0;
            const uint32_t want = source_of(c, sx, sy, x, y) ? picture[y * 320 + x] : 0;
            if (got != want && wrong++ < 5) ADD_FAILURE() << "surface pixel " << sx << "," << sy << ": " << got << " for " << want;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(WriteOut, Picture, ::testing::ValuesIn(picture_cases), case_name<PictureCase>);

}  // namespace
