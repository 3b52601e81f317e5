// The scrollback on the real surface: what a view back shows, its mark, and
// where it stays while output arrives, at the edges that matter.
#include "case_name.h"
#include "sdl_fixture.h"

#include <string>
#include <vector>

namespace {

// A step: bytes from the shell, or the view moved by `scroll` rows (back
// when positive); bottom: the view to the live screen.
struct Step {
    std::string bytes;
    int scroll = 0;
    bool bottom = false;
};

Step lines(int from, int to) {  // "from\r\n" to "to\r\n"
    std::string s;
    for (int i = from; i <= to; i++) s += std::to_string(i) + "\r\n";
    return {s};
}
Step back(int n) { return {"", n}; }

struct ScrollCase {
    const char* name;
    std::vector<Step> steps;
    int kept, back;
    // The view's top row and row 22, trailing blanks removed; the mark is
    // not part of the top row's text here (checked on its own).
    std::string top, bottom_row;
};

// After lines(1, n) the live screen is lines n - 21 to n and a blank row 22;
// lines 1 to n - 22 have scrolled off.
const ScrollCase scroll_cases[] = {
    {"EmptyHistoryDoesNotMove", {lines(1, 5), back(10)}, 0, 0, "1", ""},
    {"BackShowsTheRowsAboveTheScreen", {lines(1, 40), back(3)}, 18, 3, "16", "38"},
    {"BackPastTheOldestStopsThere", {lines(1, 40), back(100)}, 18, 18, "1", "23"},
    {"ForwardPastTheLiveScreenStopsThere", {lines(1, 40), back(5), back(-9)}, 18, 0, "19", ""},
    {"AFullRingKeepsTheLast256", {lines(1, 300), back(1000)}, 256, 256, "23", "45"},
    {"OutputWhileBackKeepsTheView", {lines(1, 40), back(5), lines(41, 44)}, 22, 9, "14", "36"},
    {"OutputWhileBackAtTheOldestOfAFullRingMovesWithIt",
     {lines(1, 300), back(256), lines(301, 302)}, 256, 256, "25", "47"},
    {"ScrolledWhileOutputArrives", {lines(1, 40), back(10), lines(41, 42), back(-4), lines(43, 43)}, 21, 9, "13", "35"},
    {"ClearKeepsTheHistoryAndClearsOnlyTheScreen", {lines(1, 40), {"\033[H\033[2J"}, back(2)}, 18, 2, "17", ""},
    {"BottomReturnsToTheLiveScreen", {lines(1, 40), back(7), {"", 0, true}}, 18, 0, "19", ""},
};

class Scrollback : public SdlTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrollback, ShowsTheRowsKeptAndStays) {
    const ScrollCase& c = GetParam();
    for (const Step& s : c.steps) {
        if (!s.bytes.empty()) feed(s.bytes);
        if (s.scroll) scroll_view(s.scroll);
        if (s.bottom) view_to_bottom();
        refresh_mark();
        write_out();
    }
    EXPECT_EQ(history_len, c.kept);
    EXPECT_EQ(view_back, c.back);
    const std::string mark = c.back ? "[" + std::to_string(c.back) + "/" + std::to_string(c.kept) + "]" : "";
    const std::string top = decode_row(written_out(), 0);
    EXPECT_EQ(trimmed(top.substr(0, cols - mark.size())), c.top);
    EXPECT_EQ(top.substr(cols - mark.size()), mark);
    EXPECT_EQ(trimmed(decode_row(written_out(), 22)), c.bottom_row);
}

INSTANTIATE_TEST_SUITE_P(View, Scrollback, ::testing::ValuesIn(scroll_cases), case_name<ScrollCase>);

// The mark is black on white; the selector line stays; back at the bottom,
// every pixel is the live screen's again.
TEST_F(SdlTest, TheViewLeavesTheSelectorLineAndComesBackExactly) {
    feed(lines(1, 40).bytes);
    feed("\033[31mred");
    refresh_mark();
    const std::vector<uint8_t> live = snapshot(0, 240);
    scroll_view(4);
    const DecodedCell m = decode_cell(written_out(), 0, cols - 1);
    EXPECT_EQ(m.ch, ']');
    EXPECT_EQ(m.ink, 0x0000);
    EXPECT_EQ(m.paper, 0xFFFF);
    const std::vector<uint8_t> view = snapshot(0, 240);
    EXPECT_NE(std::vector<uint8_t>(view.begin(), view.begin() + 230 * screen->pitch),
              std::vector<uint8_t>(live.begin(), live.begin() + 230 * screen->pitch));
    EXPECT_EQ(std::vector<uint8_t>(view.begin() + 230 * screen->pitch, view.end()),
              std::vector<uint8_t>(live.begin() + 230 * screen->pitch, live.end()));
    view_to_bottom();
    EXPECT_EQ(snapshot(0, 240), live);
}

}  // namespace
