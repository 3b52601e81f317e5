// The selector line worked by button presses through the real SDL queue and
// read back from the surface: characters, highlight and colours.
#include "case_name.h"
#include "input/events.h"
#include "input/selector.h"
#include "input_fixture.h"
#include "screen/display.h"
#include "screen/ops.h"
#include "tests/screen_decode.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <sstream>
#include <string>

using namespace std::string_literals;

namespace {

void push(Uint8 type, int button) {
    SDL_Event e = {};
    e.type = type;
    e.jbutton.button = static_cast<Uint8>(button);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// "10 9+ 6 9-": a number is a press and release of that button; "9+" holds
// Select down, "9-" lets it go.
void buttons(const std::string& script) {
    std::istringstream in(script);
    for (std::string t; in >> t;) {
        const int b = std::stoi(t);
        if (t.back() != '-') push(SDL_JOYBUTTONDOWN, b);
        if (t.back() != '+') push(SDL_JOYBUTTONUP, b);
    }
    process_SDL_Event();
}

// Row 23 as text, and under it '#' for a cell drawn highlighted (black on
// white), ' ' for one drawn plainly (white on black), '?' for any other colours.
std::string line() { return decode_row(screen, 23); }

std::string highlight() {
    std::string mask;
    const uint16_t fg = static_cast<uint16_t>(colors[7]), bg = static_cast<uint16_t>(colors[0]);
    for (int c = 0; c < cols; c++) {
        const DecodedCell d = decode_cell(screen, 23, c);
        if (d.paper == fg && (d.ink == bg || d.ink == fg)) mask += '#';
        else if (d.paper == bg && (d.ink == fg || d.ink == bg)) mask += ' ';
        else mask += '?';
    }
    return mask;
}

class Selector : public InputSuite {
protected:
    void SetUp() override {
        push(SDL_JOYBUTTONUP, 9);  // Select outlives every test: let it go
        process_SDL_Event();
        send_buf.clear();
        session_numb = 0;
        init_selector();
    }
    void TearDown() override {
        fg_color = colors[7];
        bg_color = colors[0];
        reverse_mode = false;
    }
};

// Lines and highlights, column by column.
const std::string page3 = "0 11 ***** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A";
const std::string page2 = "0 10 ***** @ABC DEFG HIJK LMNO PQRS TUVW XYZ[ \\]^_  A";
const std::string page0 = "0 00 ***** .... .... .TN. FR.. .... .... ...E ....  A";
const std::string all   = "           #### #### #### #### #### #### #### ####   ";
const std::string none(53, ' ');

TEST_F(Selector, InitialLine) {
    EXPECT_EQ(line(), page3);
    EXPECT_EQ(highlight(), all);
    EXPECT_EQ(send_buf, "");
}

struct Case {
    const char* name;
    const char* script;
    std::string sent;
    std::string line;
    std::string highlight;
};

const Case cases[] = {
    {"halves_send_117", "10 11 10 11 10", "u", page3, all},
    {"pairs_0_0_send_96", "9+ 2 2 9-", "`", page3, all},
    {"pairs_1_2_send_102", "9+ 0 4 9-", "f", page3, all},
    {"pairs_3_3_send_111", "9+ 6 6 9-", "o", page3, all},
    {"upper_half_then_pairs_3_3_send_127", "10 9+ 6 6 9-", "\177", page3, all},
    {"page_0_lower_halves_send_0", "16 11 11 11 11 11", "\0"s, page0, all},

    // Part of a byte: the digits chosen and the open range.
    {"upper_half",
     "10", "",
     "0 11 1**** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                               #### #### #### ####   "},
    {"lower_then_upper_half",
     "11 10", "",
     "0 11 01*** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                     #### ####                       "},
    {"pair_on_an_empty_code_works_in_the_lower_half",
     "9+ 0 9-", "",
     "0 11 001** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                ####                                 "},
    {"undo_after_a_pair_takes_back_one_bit",
     "9+ 0 9- 13", "",
     "0 11 00*** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "           #### ####                                 "},
    {"three_undos_after_a_pair_empty_the_code", "9+ 0 9- 13 13 13", "", page3, all},
    {"undo_with_nothing_chosen_sends_backspace", "13", "\b", page3, all},
    {"fourth_undo_after_a_pair_sends_backspace", "9+ 0 9- 13 13 13 13", "\b", page3, all},
    {"four_bits_then_pair_2_uses_only_its_first_bit", "10 10 10 10 9+ 4 9-", "\177", page3, all},
    {"four_bits_then_pair_1_uses_only_its_first_bit", "10 10 10 10 9+ 0 9-", "~", page3, all},

    // High bit.
    {"high_bit_shows_the_glyphs_of_128_to_159", "16 9+ 16 9-", "",
     "1 00 *****"s + std::string(42, ' ') + "A", all},
    {"high_bit_byte_then_cleared_on_the_same_page", "16 9+ 16 9- 11 10 11 11 11", "\x88", page0,
     all},
    {"high_bit_cleared_again", "9+ 16 17 9- 10 11 10 11 10", "u", page3, all},

    // Pages wrap; the chosen bits and their range stay.
    {"page_up_from_3_wraps_to_0", "16", "", page0, all},
    {"page_down_from_3", "17", "", page2, all},
    {"page_down_from_0_wraps_to_3", "16 17", "", page3, all},
    {"four_pages_down_come_back", "17 17 17 17", "", page3, all},
    {"bits_stay_on_a_new_page",
     "10 16", "",
     "0 00 1**** .... .... .TN. FR.. .... .... ...E ....  A",
     "                               #### #### #### ####   "},
    {"page_stays_after_a_byte", "17 11 11 11 11 10", "A", page2, all},

    // Session letter.
    {"session_letter_advances", "12", "", page3.substr(0, 52) + "B", all},
    {"session_letter_wraps", "12 12 12 12", "", page3, all},
    {"session_letter_survives_a_byte", "12 12 12 10 11 10 11 10", "u", page3.substr(0, 52) + "D",
     all},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SelectorTable : public Selector, public testing::WithParamInterface<Case> {};

TEST_P(SelectorTable, SendsAndLeavesLine) {
    const Case& c = GetParam();
    buttons(c.script);
    EXPECT_EQ(send_buf, c.sent);
    EXPECT_EQ(line(), c.line);
    EXPECT_EQ(highlight(), c.highlight);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SelectorTable, testing::ValuesIn(cases), case_name<Case>);

// Whatever colours the shell has set, the line is redrawn white on black,
// and the shell's colours and reverse video are as they were.
TEST_F(Selector, RedrawKeepsItsOwnColours) {
    fg_color = colors[4];
    bg_color = colors[4];
    reverse_mode = true;
    buttons("10");
    EXPECT_EQ(line(), "0 11 1**** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A");
    EXPECT_EQ(highlight(), "                               #### #### #### ####   ");
    EXPECT_EQ(fg_color, colors[4]);
    EXPECT_EQ(bg_color, colors[4]);
    EXPECT_TRUE(reverse_mode);
}

}  // namespace
