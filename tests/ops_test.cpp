// Screen operations on the real surface: the pixel moves of line and
// character insertion and deletion, erasing, colours and cursor motion.
#include "case_name.h"
#include "sdl_fixture.h"

#include <climits>

namespace {

// Linear cell number, the form pos takes, with 53 columns to a row. The last text cell is at(22,
// 52) = 22 * 53 + 52 = 1218, so at(23, 0) = 1219 is one past the text area and serves below as an
// exclusive end. The column is not checked: at(4, 56) is the same number as at(5, 3).
constexpr int at(int row, int col) { return row * cols + col; }

// --- Insert line ----------------------------------------------------------

class InsertLine : public SdlTest, public ::testing::WithParamInterface<int> {};

TEST_P(InsertLine, OpensBlackRowAtCursor) {
    const int r = GetParam();
    letter_rows();
    paint_selector_line();
    const auto selector = selector_line();
    cmd_color(44);  // the new row is black all the same
    pos = at(r, 4);
    // The mark stands on the very row the insertion moves, so the operation has to deal with it as
    // well as with the text. The list of updates is emptied after this, which leaves only the
    // rectangles of the insertion itself to compare.
    place_mark(pos);
    sdl_calls.updates.clear();

    cmd_al();

    for (int row = 0; row < text_rows; row++) {
        if (row == r) {
            // Ten pixel lines of a full pitch each, so the comparison reaches past the 53 cells,
            // which end at pixel 317, to the end of every line.
            const std::vector<uint8_t> black(static_cast<size_t>(10) * screen->pitch, 0);
            EXPECT_EQ(snapshot(10 * r, 10 * r + 10), black) << "pixels 318-319 included";
            continue;
        }
        // Rows above the cursor stay; each row below shows its upper neighbour. With r = 10, row
        // 11 holds the letters of row 10 and row 22 those of row 21, while the old row 22 is gone.
        // With r = 22 nothing moves and the last row is just blanked.
        const int from = row < r ? row : row - 1;
        EXPECT_EQ(decode_row(written_out(), row), letter_row(from)) << "row " << row;
        // Pixel 318 lies to the right of the last cell. Rows above the cursor keep their marker
        // there, but a moved row must be black at that spot: the marker does not travel with the
        // text.
        EXPECT_EQ(pixel(written_out(), 318, 10 * row + 3), row < r ? edge_marker(row) : 0) << "row " << row;
    }
    EXPECT_EQ(selector_line(), selector);
    EXPECT_EQ(pos, at(r, 4));
    EXPECT_EQ(last_pos, -1);
    const SDL_Rect moved{0, static_cast<Sint16>(10 * r), 320, static_cast<Uint16>(230 - 10 * r)};
    EXPECT_EQ(sdl_calls.updates, std::vector<SDL_Rect>{moved}) << "the mark's line goes out with the rows";
}

// The top row, a middle one and the last, where no row is left below to move.
INSTANTIATE_TEST_SUITE_P(Ops, InsertLine, ::testing::Values(0, 10, 22),
                         [](const auto& info) { return "Row" + std::to_string(info.param); });

// --- Delete and insert characters -----------------------------------------

const std::string row_text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0";

struct ShiftCase {
    const char* name;
    void (*op)(int);
    int col, n;
    std::string want;  // row 5 afterwards; a blank is a black cell
};

// The count is limited to the cells from the cursor to the row's end: deleting 100 at column 50
// blanks columns 50 to 52 only. Zero and negative counts leave the row alone. INT_MAX at column 5
// would overflow if column and count were added before limiting, and INT_MIN cannot be negated in
// an int.
const ShiftCase shift_cases[] = {
    {"DeleteOneAtRowStart", cmd_DC, 0, 1, "bcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0 "},
    {"DeleteThreeMidRow", cmd_DC, 10, 3, "abcdefghijnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0   "},
    {"DeleteBeyondRowEnd", cmd_DC, 50, 100, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX   "},
    {"DeleteLastCell", cmd_DC, 52, 1, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ "},
    {"DeleteLargestCount", cmd_DC, 0, INT_MAX, std::string(cols, ' ')},
    {"DeleteNone", cmd_DC, 10, 0, row_text},
    {"DeleteNegative", cmd_DC, 10, -5, row_text},
    {"DeleteMostNegative", cmd_DC, 0, INT_MIN, row_text},
    {"InsertOneAtRowStart", cmd_IC, 0, 1, " abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    {"InsertTwoAtRowStart", cmd_IC, 0, 2, "  abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY"},
    {"InsertThreeMidRow", cmd_IC, 10, 3, "abcdefghij   klmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX"},
    {"InsertBeyondRowEnd", cmd_IC, 51, 3, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXY  "},
    {"InsertAtLastCell", cmd_IC, 52, 1, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ "},
    {"InsertLargestCount", cmd_IC, 5, INT_MAX, "abcde" + std::string(48, ' ')},
    {"InsertNone", cmd_IC, 10, 0, row_text},
    {"InsertNegative", cmd_IC, 10, -1, row_text},
    {"InsertMostNegative", cmd_IC, 0, INT_MIN, row_text},
};

class ShiftCells : public SdlTest, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(ShiftCells, MovesCellsOfTheCursorRowOnly) {
    const ShiftCase& s = GetParam();
    letter_rows();
    paint_selector_line();
    bg_color = blue;  // drawn cells are blue behind their glyph, entered ones black
    for (int c = 0; c < cols; c++) draw_char(5, c, static_cast<unsigned char>(row_text[c]), false);
    pos = at(5, s.col);
    place_mark(pos);
    // Taken with the mark in place, as the base for everything outside the cells of row 5. Those
    // cells are checked one by one instead.
    auto expected = snapshot(0, 240);
    sdl_calls.updates.clear();

    s.op(s.n);

    EXPECT_EQ(decode_row(written_out(), 5), s.want);
    for (int c = 0; c < cols; c++) {
        const DecodedCell d = decode_cell(written_out(), 5, c);
        // row_text has no blank in it, so a blank in the wanted row is always a cell the operation
        // entered, and the paper colour tells it from a moved one.
        EXPECT_EQ(d.paper, s.want[c] == ' ' ? 0 : blue) << "column " << c;
        // The mark must be gone from the whole row, not carried to another column along with the
        // shifted pixels.
        EXPECT_FALSE(d.cursor) << "column " << c;
    }
    // Everything but cells 0-52 of row 5, pixels 318-319 and the selector included.
    auto after = snapshot(0, 240);
    for (int y = 50; y < 60; y++)
        std::copy_n(after.begin() + y * screen->pitch, 2 * 318, expected.begin() + y * screen->pitch);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(pos, at(5, s.col));
    EXPECT_EQ(last_pos, -1);
    // The mark's cell goes out, with the rest of the row when its cells moved;
    // cells that still show what they showed are not drawn again.
    const int w = s.want == row_text ? 6 : 320 - 6 * s.col;
    // Deleting three at column 10 gives x 60 and width 260, up to the surface's right edge at 320.
    // With a count of zero at the same column only the 6 pixels of the mark's cell go out.
    const SDL_Rect row_rest{static_cast<Sint16>(6 * s.col), 50, static_cast<Uint16>(w), 10};
    EXPECT_EQ(sdl_calls.updates, std::vector<SDL_Rect>{row_rest}) << "the mark's line goes out with the row";
}

INSTANTIATE_TEST_SUITE_P(Ops, ShiftCells, ::testing::ValuesIn(shift_cases), case_name<ShiftCase>);

// --- Erasing --------------------------------------------------------------

struct EraseCase {
    const char* name;
    void (*op)();
    int from, to;  // cells from..to-1 are erased
};

// The end is exclusive: at(3, 52) to at(4, 0) is 211 to 212, a single cell. cmd_ce stops at the
// end of the cursor's row, cmd_cd at the end of the text area, 1219.
const EraseCase erase_cases[] = {
    {"LineFromLastColumn", cmd_ce, at(3, 52), at(4, 0)},
    {"LineFromRowStart", cmd_ce, at(3, 0), at(4, 0)},
    {"LineOnLastRow", cmd_ce, at(22, 7), at(23, 0)},
    {"ScreenFromHome", cmd_cd, 0, at(23, 0)},
    {"ScreenFromMidRow", cmd_cd, at(21, 10), at(23, 0)},
    {"ScreenFromLastRow", cmd_cd, at(22, 50), at(23, 0)},
};

class Erase : public SdlTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(Erase, PaintsCurrentBackgroundNotReversed) {
    const EraseCase& e = GetParam();
    letter_rows();
    paint_selector_line();
    const auto selector = selector_line();
    cmd_color(44);
    cmd_color(31);
    // With red ink on blue paper, an erase that followed reverse video would paint red. The
    // expected blue shows that it takes bg_color as it stands.
    reverse_mode = true;
    pos = e.from;
    place_mark(pos);
    // Resets the call counter along with the rectangles. Clearing the list alone would leave
    // earlier calls in update_calls, which must be exactly 1 below.
    sdl_calls = {};

    e.op();

    for (int p = 0; p < at(23, 0); p++) {
        const DecodedCell d = decode_cell(written_out(), p / cols, p % cols);
        if (p >= e.from && p < e.to) {
            ASSERT_TRUE(d.ch == ' ' && d.paper == blue && d.ink == blue) << "cell " << p;
        } else {
            // Cells outside the range keep the letter of their row: cell 210 is in row 210 / 53 =
            // 3 and still shows D on black.
            ASSERT_TRUE(d.ch == 'A' + p / cols && d.paper == 0) << "cell " << p;
        }
    }
    EXPECT_EQ(selector_line(), selector);
    EXPECT_EQ(pos, e.from);
    EXPECT_EQ(last_pos, -1);
    // One update call whose rectangles cover the erased cells and no others.
    EXPECT_EQ(sdl_calls.update_calls, 1);
    // The area and the bounds work as a pair: a rectangle that strays fails the bounds, and a
    // skipped cell leaves the area short when the rectangles do not overlap. From row 21, column
    // 10, 43 + 53 = 96 cells are erased, so the sum is 96 * 60 = 5760 pixels.
    int area = 0;
    for (const SDL_Rect& r : sdl_calls.updates) {
        area += r.w * r.h;
        for (int y = r.y; y < r.y + r.h; y += cell_h)
            for (int x = r.x; x < r.x + r.w; x += cell_w)
                EXPECT_TRUE(at(y / cell_h, x / cell_w) >= e.from && at(y / cell_h, x / cell_w) < e.to) << r;
    }
    EXPECT_EQ(area, cell_w * cell_h * (e.to - e.from));
}

INSTANTIATE_TEST_SUITE_P(Ops, Erase, ::testing::ValuesIn(erase_cases), case_name<EraseCase>);

// --- Colours and reverse video --------------------------------------------

struct ColorCase {
    const char* name;
    int n;
    uint32_t fg, bg;
    bool reverse;
};

// From red on blue with reverse video on.
const ColorCase color_cases[] = {
    {"ResetAlsoEndsReverse", 0, white, 0, false},
    {"BlackInk", 30, 0, blue, true},
    {"YellowInk", 33, yellow, blue, true},
    {"WhiteInk", 37, white, blue, true},
    {"DefaultInk", 39, white, blue, true},
    {"BlackPaper", 40, red, 0, true},
    {"WhitePaper", 47, red, white, true},
    {"DefaultPaper", 49, red, 0, true},
    {"Bold", 1, red, blue, true},
    {"Reverse", 7, red, blue, true},
    {"Ink38", 38, red, blue, true},
    {"Paper48", 48, red, blue, true},
    {"BelowInks", 29, red, blue, true},
    {"AbovePapers", 50, red, blue, true},
    {"Negative", -1, red, blue, true},
};

class Color : public SdlTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(Color, SetsColoursAndReverse) {
    const ColorCase& c = GetParam();
    // Red on blue with reverse on differs from the reset state, white on black without reverse, in
    // all three values. A code that is ignored therefore cannot be mistaken for one that resets.
    cmd_color(31);
    cmd_color(44);
    cmd_mr();
    cmd_color(c.n);
    EXPECT_EQ(fg_color, c.fg);
    EXPECT_EQ(bg_color, c.bg);
    EXPECT_EQ(reverse_mode, c.reverse);
    EXPECT_TRUE(sdl_calls.updates.empty()) << "what is on the screen keeps its colours";
}

INSTANTIATE_TEST_SUITE_P(Ops, Color, ::testing::ValuesIn(color_cases), case_name<ColorCase>);

// --- Cursor motion ----------------------------------------------------------

struct MotionCase {
    const char* name;
    int start;
    void (*op)();
    // The linear position after any scrolling, so it stays within 0 to 1218 even when the motion
    // runs past the end.
    int want;
    int scrolled = 0;  // text rows
};

// Motions work on the linear position and so run on across rows. A tab from column 48 aims at 56,
// which is column 3 of the next row. cmd_cm counts from 1: (5, 60) is 4 * 53 + 59 = 271, row 5
// column 6, and (2, 0) is 53 - 1 = 52, the end of row 0. A negative result becomes 0. One past the
// end scrolls: five down from row 20 is row 25, so three rows scroll and the cursor stays on row
// 22. A saved position is not moved by a scroll.
const MotionCase motion_cases[] = {
    {"TabFromColumn0", at(4, 0), cmd_ta, at(4, 8)},
    {"TabFromColumn7", at(4, 7), cmd_ta, at(4, 8)},
    {"TabFromStop8", at(4, 8), cmd_ta, at(4, 16)},
    {"TabFromColumn47", at(4, 47), cmd_ta, at(4, 48)},
    {"TabFromColumn48", at(4, 48), cmd_ta, at(5, 3)},
    {"TabFromColumn52", at(4, 52), cmd_ta, at(5, 3)},
    {"TabOnLastRowScrolls", at(22, 50), cmd_ta, at(22, 3), 1},
    {"UpOnRowZero", at(0, 10), cmd_up, 0},
    {"LeftAtRowStart", at(5, 0), cmd_le, at(4, 52)},
    {"LeftAtHome", 0, cmd_le, 0},
    {"RightAtLastCellScrolls", at(22, 52), cmd_nd, at(22, 0), 1},
    {"DownOnLastRowScrolls", at(22, 7), cmd_do, at(22, 7), 1},
    {"DownFivePastEnd", at(20, 7), [] { cmd_DO(5); }, at(22, 7), 3},
    {"ZeroCounts", at(9, 9), [] { cmd_UP(0); cmd_DO(0); cmd_RI(0); cmd_LE(0); }, at(9, 9)},
    {"NegativeUp", at(3, 3), [] { cmd_UP(-2); }, at(5, 3)},
    {"NegativeLeft", at(3, 3), [] { cmd_LE(-3); }, at(3, 6)},
    {"RightAcrossRows", at(3, 3), [] { cmd_RI(54); }, at(4, 4)},
    {"CarriageReturn", at(7, 9), cmd_cr, at(7, 0)},
    {"Home", at(7, 9), cmd_ho, 0},
    {"MotionFirstCell", at(7, 9), [] { cmd_cm(1, 1); }, 0},
    {"MotionLastCell", at(7, 9), [] { cmd_cm(23, 53); }, 1218},
    {"MotionRow24Scrolls", at(7, 9), [] { cmd_cm(24, 1); }, at(22, 0), 1},
    {"MotionColumn0", at(7, 9), [] { cmd_cm(2, 0); }, at(0, 52)},
    {"MotionRow0", at(7, 9), [] { cmd_cm(0, 0); }, 0},
    {"MotionColumnRunsOn", at(7, 9), [] { cmd_cm(5, 60); }, at(5, 6)},
    {"MotionHugeArguments", at(7, 9), [] { cmd_cm(INT_MAX, INT_MAX); }, 0},
    {"ColumnAbsolute0", at(5, 9), [] { cmd_ch(0); }, at(4, 52)},
    {"ColumnAbsolute60", at(5, 9), [] { cmd_ch(60); }, at(6, 6)},
    {"RowAbsolute0", at(7, 9), [] { cmd_cv(0); }, 0},
    {"RowAbsolute23", at(7, 9), [] { cmd_cv(23); }, at(22, 9)},
    {"RowAbsolute30Scrolls", at(7, 9), [] { cmd_cv(30); }, at(22, 9), 7},
    {"RestoreBeforeSave", at(7, 9), cmd_rc, 0},
    {"RestoreAfterScroll", at(10, 4), [] { cmd_sc(); pos = 1218; cmd_nd(); cmd_rc(); }, at(10, 4), 1},
};

class Motion : public SdlTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(Motion, LinearPositionScrollsAndClamps) {
    const MotionCase& m = GetParam();
    letter_rows();
    pos = m.start;
    m.op();
    EXPECT_EQ(pos, m.want) << "row " << pos / cols << " column " << pos % cols;
    // The top row measures the scroll, since each row starts out with its own letters: after three
    // rows have scrolled off, row 0 shows those of row 3.
    EXPECT_EQ(decode_row(written_out(), 0), letter_row(m.scrolled));
    // A scroll goes out as one rectangle however many rows it moves, seven included; a motion
    // without a scroll sends nothing.
    EXPECT_EQ(sdl_calls.updates.size(), m.scrolled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Ops, Motion, ::testing::ValuesIn(motion_cases), case_name<MotionCase>);

}  // namespace
