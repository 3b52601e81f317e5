// The selector line worked by button presses through the real SDL queue and
// read back from the surface: characters, highlight and colours.
#include "case_name.h"
#include "input/buttons.h"
#include "input/events.h"
#include "input/selector.h"
#include "input_fixture.h"
#include "screen/display.h"
#include "screen/ops.h"
#include "tests/screen_decode.h"
#include "tests/terminal_state.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// When the queue refuses an event, the assertion leaves only this function: the test is marked
// failed, but the caller goes on.
void push(Uint8 type, int button) {
    SDL_Event e = {};
    e.type = type;
    e.jbutton.button = static_cast<Uint8>(button);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// A button script: each button pressed and released in turn, but Select held
// down from select_down to select_up.
enum : int { select_down = -1, select_up = -2 };
using Script = std::vector<int>;

// Queues the whole script before any of it is handled, so the order in the queue is all that joins
// Select to the other buttons. {select_down, button_left, select_up} gives Select down, left down,
// left up, Select up.
void buttons(const Script& script) {
    for (const int b : script) {
        if (b != select_up) push(SDL_JOYBUTTONDOWN, b == select_down ? button_select : b);
        if (b != select_down) push(SDL_JOYBUTTONUP, b == select_up ? button_select : b);
    }
    process_SDL_Event();
}

// Row 23 as text, and under it '#' for a cell drawn highlighted (black on
// white), ' ' for one drawn plainly (white on black), '?' for any other colours.
std::string line() { return decode_row(written_out(), 23); }

// A blank cell decodes with ink equal to paper, so its paper alone tells whether it is
// highlighted; that is why each test accepts both colours as ink. A space on white still gives
// '#'.
std::string highlight() {
    std::string mask;
    const uint16_t fg = static_cast<uint16_t>(colors[7]), bg = static_cast<uint16_t>(colors[0]);
    for (int c = 0; c < cols; c++) {
        const DecodedCell d = decode_cell(written_out(), 23, c);
        if (d.paper == fg && (d.ink == bg || d.ink == fg)) mask += '#';
        else if (d.paper == bg && (d.ink == fg || d.ink == bg)) mask += ' ';
        else mask += '?';
    }
    return mask;
}

class Selector : public InputSuite {
protected:
    void SetUp() override {
        push(SDL_JOYBUTTONUP, button_select);  // Select outlives every test: let it go
        process_SDL_Event();
        send_buf.clear();
        // Reset before init_selector, so that the line of a new test ends in the letter A whatever
        // session the last test left.
        session_numb = 0;
        init_selector();
    }
    void TearDown() override {
        // Puts back what RedrawKeepsItsOwnColours changes, even when one of its checks fails, so
        // the shell colours don't leak into the next test.
        fg_color = colors[7];
        bg_color = colors[0];
        reverse_mode = false;
    }
};

// Lines and highlights, column by column.
const std::string page3 = "0 11 ***** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A";
// Column 0 is the high bit, 2-3 the page, 5-9 the bits chosen so far with '*' for the open ones,
// and 52 the session letter. Code n of the page's 32 stands at column 11 + n + n / 4: here E is n
// = 5, so column 17.
const std::string page2 = "0 10 ***** @ABC DEFG HIJK LMNO PQRS TUVW XYZ[ \\]^_  A";
// Control codes show as dots, except tab (9), newline (10), form feed (12), return (13) and escape
// (27), which have a letter.
const std::string page0 = "0 00 ***** .... .... .TN. FR.. .... .... ...E ....  A";
// With no bit chosen all 32 codes are open; the gaps between the groups of four stay plain. Each
// chosen bit halves this range.
const std::string all   = "           #### #### #### #### #### #### #### ####   ";
const std::string none(53, ' ');

TEST_F(Selector, InitialLine) {
    EXPECT_EQ(line(), page3);
    EXPECT_EQ(highlight(), all);
    EXPECT_EQ(send_buf, "");
}

// sent is what the whole script leaves in send_buf, compared as a std::string so that a zero byte
// counts; line and highlight are row 23 after the last event.
struct Case {
    const char* name;
    Script script;
    std::string sent;
    std::string line;
    std::string highlight;
};

// button_l adds a 1 (upper half), button_r a 0; with Select held, left, up, down and right add 00,
// 01, 10 and 11. A pair on an empty code takes a 0 first, so pairs 1 and 2 give 0 01 10 = 6, and
// page 3 adds 3 * 32 = 96: 102, 'f'. After four bits only the pair's first bit fits: 1111 and pair
// 2 give 31, so 127. The fifth bit sends the byte, empties the code and drops the high bit, but
// keeps the page.
const Case cases[] = {
    {"halves_send_117", {button_l, button_r, button_l, button_r, button_l}, "u", page3, all},
    {"pairs_0_0_send_96", {select_down, button_left, button_left, select_up}, "`", page3, all},
    {"pairs_1_2_send_102", {select_down, button_up, button_down, select_up}, "f", page3, all},
    {"pairs_3_3_send_111", {select_down, button_right, button_right, select_up}, "o", page3, all},
    {"upper_half_then_pairs_3_3_send_127", {button_l, select_down, button_right, button_right, select_up}, "\177",
     page3, all},
    {"page_0_lower_halves_send_0", {button_vol_up, button_r, button_r, button_r, button_r, button_r}, "\0"s,
     page0, all},

    // Part of a byte: the digits chosen and the open range.
    {"upper_half",
     {button_l}, "",
     "0 11 1**** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                               #### #### #### ####   "},
    {"lower_then_upper_half",
     {button_r, button_l}, "",
     "0 11 01*** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                     #### ####                       "},
    {"pair_on_an_empty_code_works_in_the_lower_half",
     {select_down, button_up, select_up}, "",
     "0 11 001** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "                ####                                 "},
    {"undo_after_a_pair_takes_back_one_bit",
     {select_down, button_up, select_up, button_b}, "",
     "0 11 00*** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A",
     "           #### ####                                 "},
    {"three_undos_after_a_pair_empty_the_code",
     {select_down, button_up, select_up, button_b, button_b, button_b}, "", page3, all},
    {"undo_with_nothing_chosen_sends_backspace", {button_b}, "\b", page3, all},
    {"fourth_undo_after_a_pair_sends_backspace",
     {select_down, button_up, select_up, button_b, button_b, button_b, button_b}, "\b", page3, all},
    {"four_bits_then_pair_2_uses_only_its_first_bit",
     {button_l, button_l, button_l, button_l, select_down, button_down, select_up}, "\177", page3, all},
    {"four_bits_then_pair_1_uses_only_its_first_bit",
     {button_l, button_l, button_l, button_l, select_down, button_up, select_up}, "~", page3, all},

    // High bit.
    {"high_bit_shows_the_glyphs_of_128_to_159", {button_vol_up, select_down, button_vol_up, select_up}, "",
     "1 00 *****"s + std::string(42, ' ') + "A", all},
    {"high_bit_byte_then_cleared_on_the_same_page",
     {button_vol_up, select_down, button_vol_up, select_up, button_r, button_l, button_r, button_r, button_r},
     "\x88", page0, all},
    {"high_bit_cleared_again",
     {select_down, button_vol_up, button_vol_down, select_up, button_l, button_r, button_l, button_r, button_l},
     "u", page3, all},

    // Pages wrap; the chosen bits and their range stay.
    {"page_up_from_3_wraps_to_0", {button_vol_up}, "", page0, all},
    {"page_down_from_3", {button_vol_down}, "", page2, all},
    {"page_down_from_0_wraps_to_3", {button_vol_up, button_vol_down}, "", page3, all},
    {"four_pages_down_come_back", {button_vol_down, button_vol_down, button_vol_down, button_vol_down}, "",
     page3, all},
    {"bits_stay_on_a_new_page",
     {button_l, button_vol_up}, "",
     "0 00 1**** .... .... .TN. FR.. .... .... ...E ....  A",
     "                               #### #### #### ####   "},
    {"page_stays_after_a_byte", {button_vol_down, button_r, button_r, button_r, button_r, button_l}, "A",
     page2, all},

    // Session letter.
    {"session_letter_advances", {button_a}, "", page3.substr(0, 52) + "B", all},
    {"session_letter_wraps", {button_a, button_a, button_a, button_a}, "", page3, all},
    {"session_letter_survives_a_byte",
     {button_a, button_a, button_a, button_l, button_r, button_l, button_r, button_l}, "u",
     page3.substr(0, 52) + "D", all},
};

// Found by GoogleTest through the argument's type; a failure then names the case instead of
// dumping the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SelectorTable : public Selector, public testing::WithParamInterface<Case> {};

TEST_P(SelectorTable, SendsAndLeavesLine) {
    const Case& c = GetParam();
    // Scripts count from the state SetUp leaves: page 3, no bits, high bit off, Select released.
    buttons(c.script);
    EXPECT_EQ(send_buf, c.sent);
    EXPECT_EQ(line(), c.line);
    EXPECT_EQ(highlight(), c.highlight);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SelectorTable, testing::ValuesIn(cases), case_name<Case>);

// Whatever colours the shell has set, the line is redrawn white on black,
// and the shell's colours and reverse video are as they were.
TEST_F(Selector, RedrawKeepsItsOwnColours) {
    // Equal colours would hide the text and reverse video would swap the highlight, so a redraw
    // that borrowed any of these settings would show in line or highlight.
    fg_color = colors[4];
    bg_color = colors[4];
    reverse_mode = true;
    buttons({button_l});
    EXPECT_EQ(line(), "0 11 1**** `abc defg hijk lmno pqrs tuvw xyz{ |}~   A");
    EXPECT_EQ(highlight(), "                               #### #### #### ####   ");
    // The redraw may change these while it works, but has to put them back before the shell prints
    // again.
    EXPECT_EQ(fg_color, colors[4]);
    EXPECT_EQ(bg_color, colors[4]);
    EXPECT_TRUE(reverse_mode);
}

}  // namespace
