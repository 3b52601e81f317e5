/*
 * Checks the 6x10 bitmap font as raw bytes: a glyph is ten bytes starting at font[10 * code], one
 * per line, with the leftmost pixel in the top bit. Tables of codes drive parameterized tests that
 * pin some glyphs byte for byte, while plain loops over code ranges check the spacing rules. The
 * line-drawing tables say which lines and columns carry ink, so that neighbouring cells join. The
 * tests only read the font and share no other state, so they can run in any order.
 */
#include "screen/font.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Glyph = std::array<unsigned char, 10>;

Glyph glyph(int code) {
    Glyph g{};
    // Code 65, for example, takes bytes 650 to 659.
    for (int i = 0; i < 10; ++i) g[i] = font[10 * code + i];
    return g;
}

// Bitmaps are compared as text so that a failure prints both as readable hex. The buffer's four
// chars hold two digits, the space and the terminating null.
std::string hex(const Glyph& g) {
    std::string s;
    char buf[4];
    for (unsigned char b : g) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    return s;
}

// Test names of the tables keyed by glyph code.
constexpr auto code_name = [](const auto& info) { return "code" + std::to_string(info.param.code); };

struct ExactCase {
    int code;
    Glyph bytes;
};

// Glyphs whose bitmaps are fixed; the rest only follow the conventions below.
std::vector<ExactCase> exact_cases() {
    std::vector<ExactCase> v = {
        {0, {0x00, 0xA8, 0x00, 0x88, 0x00, 0x88, 0x00, 0xA8, 0x00, 0x00}},
        {2, {0xA8, 0x54, 0xA8, 0x54, 0xA8, 0x54, 0xA8, 0x54, 0xA8, 0x54}},
        {13, {0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x20, 0x20, 0x20, 0x20}},
        {15, {0x20, 0x20, 0x20, 0x20, 0x20, 0xFC, 0x20, 0x20, 0x20, 0x20}},
        {18, {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {65, {0x00, 0x20, 0x50, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x00, 0x00}},
        {103, {0x00, 0x00, 0x00, 0x78, 0x88, 0x88, 0x78, 0x08, 0x88, 0x70}},
        {196, {0x50, 0x00, 0x70, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x00, 0x00}},
        {32, {}},
    };
    // Codes in this list must stay distinct: code_name turns them into test names, and GoogleTest
    // does not accept the same name twice in a suite.
    for (int c = 127; c <= 160; ++c) v.push_back({c, {}});
    return v;
}

void PrintTo(const ExactCase& c, std::ostream* os) { *os << "code " << c.code; }

class ExactGlyph : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactGlyph, MatchesBitmap) {
    const ExactCase& c = GetParam();
    EXPECT_EQ(hex(glyph(c.code)), hex(c.bytes)) << "code " << c.code;
}

INSTANTIATE_TEST_SUITE_P(Font, ExactGlyph, ::testing::ValuesIn(exact_cases()), code_name);

TEST(Font, SoftHyphenIsOnePixelShorterThanMinus) {
    // 0x78 is 01111000, four pixels in columns 1 to 4, so the minus must have five on the same
    // line.
    EXPECT_EQ(font[10 * 173 + 4], 0x78);
    EXPECT_EQ(std::bitset<8>(font[10 * 173 + 4]).count() + 1,
              std::bitset<8>(font[10 * 45 + 4]).count());
}

// Keeps a blank column between neighbouring characters.
TEST(Font, AsciiLeavesSixthColumnEmpty) {
    // 0x04 is 0x80 >> 5, the last of the six columns in a cell.
    for (int c = 32; c <= 126; ++c)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(font[10 * c + i] & 0x04, 0)
                << "code " << c << " line " << i;
}

TEST(Font, UndrawnBitsSetOnlyInCode18) {
    for (int c = 0; c < 256; ++c) {
        if (c == 18) continue;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(font[10 * c + i] & 0x03, 0)
                << "code " << c << " line " << i;
    }
}

TEST(Font, AsciiTopLineEmptyExceptGrave) {
    for (int c = 33; c <= 126; ++c) {
        if (c == 96) {
            EXPECT_NE(font[10 * c], 0) << "grave accent";
        } else {
            EXPECT_EQ(font[10 * c], 0) << "code " << c;
        }
    }
}

struct StrokeCase {
    int code;
    bool up;              // vertical stroke on lines 0-4
    bool down;            // vertical stroke on lines 6-9
    unsigned char mid;    // line 5
};

// Corners, tees, crossing and vertical line must meet their neighbours at
// column 2 and line 5.
const StrokeCase stroke_cases[] = {
    {11, true, false, 0xE0},  // lower-right corner
    {12, false, true, 0xE0},  // upper-right corner
    {13, false, true, 0x3C},  // upper-left corner
    {14, true, false, 0x3C},  // lower-left corner
    {15, true, true, 0xFC},   // crossing
    {21, true, true, 0x3C},   // left tee
    {22, true, true, 0xE0},   // right tee
    {23, true, false, 0xFC},  // bottom tee
    {24, false, true, 0xFC},  // top tee
    {25, true, true, 0x20},   // vertical line
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << "code " << c.code; }

class LineDrawing : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(LineDrawing, JoinsAtCellEdges) {
    const StrokeCase& s = GetParam();
    for (int i = 0; i < 10; ++i) {
        unsigned char want = i == 5 ? s.mid
                           : (i < 5 ? s.up : s.down) ? 0x20 : 0x00;
        EXPECT_EQ(font[10 * s.code + i], want)
            << "code " << s.code << " line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Font, LineDrawing, ::testing::ValuesIn(stroke_cases), code_name);

struct HorizontalCase {
    int code;
    int line;
    unsigned char bits;
};

const HorizontalCase horizontal_cases[] = {
    {16, 0, 0xFC}, {17, 2, 0xFC}, {18, 5, 0xFF}, {19, 7, 0xFC}, {20, 9, 0xFC},
};

void PrintTo(const HorizontalCase& c, std::ostream* os) { *os << "code " << c.code; }

class HorizontalLine : public ::testing::TestWithParam<HorizontalCase> {};

TEST_P(HorizontalLine, SpansFullWidthOnItsLineOnly) {
    const HorizontalCase& h = GetParam();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(font[10 * h.code + i], i == h.line ? h.bits : 0)
            << "code " << h.code << " line " << i;
}

INSTANTIATE_TEST_SUITE_P(Font, HorizontalLine, ::testing::ValuesIn(horizontal_cases), code_name);

}  // namespace
