// The main loop's handling of the shell's bytes in the ground state, and
// streams of arbitrary bytes.
#include "sdl_fixture.h"

#include "screen/font.h"

#include <random>

namespace {

constexpr int start = 5 * cols + 20;  // row 5, column 20

class GroundByte : public SdlTest, public ::testing::WithParamInterface<int> {};

TEST_P(GroundByte, DrawnOrCarriedOut) {
    const unsigned char b = static_cast<unsigned char>(GetParam());
    fg_color = yellow;
    bg_color = blue;
    pos = start;
    feed(std::string_view(reinterpret_cast<const char*>(&b), 1));

    int moved_to = start + 1;
    switch (b) {
    case 7: moved_to = start; break;
    case 8: moved_to = start - 1; break;
    case 9: moved_to = start + 4; break;
    case 10: moved_to = start + cols; break;
    case 13: moved_to = 5 * cols; break;
    case 27:
        // Escape mode: the next bytes are a sequence, not text.
        feed("[C");
        moved_to = start + 1;
        break;
    default:
        for (int i = 0; i < 10; i++)
            for (int j = 0; j < 6; j++) {
                const bool ink = font[10 * b + i] & (0x80 >> j);
                ASSERT_EQ(pixel(written_out(), 120 + j, 50 + i), ink ? yellow : blue) << "line " << i << " pixel " << j;
            }
        EXPECT_EQ(sdl_calls.updates, (std::vector<SDL_Rect>{{120, 50, 6, 10}}));
        EXPECT_EQ(pos, moved_to);
        return;
    }
    EXPECT_EQ(pos, moved_to);
    EXPECT_TRUE(sdl_calls.updates.empty()) << "nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(Loop, GroundByte, ::testing::Range(0, 256),
                         [](const auto& info) { return "Byte" + std::to_string(info.param); });

// Bytes of the shell's output, rich in the interpreter's own characters so
// that sequences of every kind, wrapping parameters included, occur often.
std::string random_read(std::mt19937& rng) {
    static const std::string pieces[] = {"\x1b", "[", "?", ";", "\n", "\r", "\b", "\t", "0", "9", "25", "4294967295"};
    static const std::string finals = "ABCDGHJKLPdm@hlrc78";
    std::string out;
    const size_t n = std::uniform_int_distribution<size_t>(1, 512)(rng);
    while (out.size() < n) {
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0: out += pieces[rng() % std::size(pieces)]; break;
        case 1: out += finals[rng() % finals.size()]; break;
        default: out += static_cast<char>(rng() & 0xFF);
        }
    }
    out.resize(n);
    return out;
}

using Loop = SdlTest;

TEST_F(Loop, RandomStreamsStayInsideTheTextArea) {
    std::mt19937 rng(20240611);
    letter_rows();
    paint_selector_line();
    const auto selector = selector_line();
    for (int read = 0; read < 2000; read++) {
        const std::string bytes = random_read(rng);
        feed(bytes);
        ASSERT_GE(pos, 0) << "read " << read;
        ASSERT_LE(pos, last_cell) << "read " << read;
        ASSERT_GE(last_pos, -1) << "read " << read;
        ASSERT_LE(last_pos, last_cell) << "read " << read;
        for (const SDL_Rect& r : sdl_calls.updates)
            ASSERT_LE(r.y + r.h, 230) << r << " after read " << read;
        sdl_calls.updates.clear();
        ASSERT_EQ(selector_line(), selector) << "read " << read;
        refresh_mark();  // as the main loop does before it waits again
    }
}

}  // namespace
