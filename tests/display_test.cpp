// Character display on the real surface: glyphs, the cursor mark, cursor
// motion with scrolling and the surface lock, checked on the pixels.
#include "case_name.h"
#include "sdl_fixture.h"

#include <climits>
#include <cstring>

namespace {

// Draws through the display functions and compares the resulting surface, pixel by pixel or as
// decoded cells. A test sets globals such as fg_color, pos and screen, then calls a function whose
// effect stays in memory until a write-out; written_out and snapshot perform that write-out before
// the pixels are read. Rectangles and locks that reach SDL are recorded in sdl_calls, so tests
// clear it after their preparation, or the setup's own updates would count. The mark is tracked by
// last_pos, where -1 means that none is shown.
constexpr uint16_t sentinel = 0x5A5A;

bool any_mark() {
    for (int r = 0; r < text_rows; r++)
        for (int c = 0; c < cols; c++)
            if (decode_cell(written_out(), r, c).cursor) return true;
    return false;
}

// --- Glyphs ---------------------------------------------------------------

struct GlyphCase {
    const char* name;
    unsigned char ch;
    uint32_t fg, bg;
    bool reverse;
    // Differs from ch for the blank codes: 127, 128 and 160 leave no ink, so they decode as a
    // space.
    int want;  // decoded glyph code
    // A cell without ink decodes with ink equal to paper. The reversed space, red on blue, swaps
    // the pair first and fills the cell with red, so red is expected for both.
    uint16_t ink, paper;
    // Cases that name no cell use row 4, column 9, whose pixels start at x 54, y 40. Row 22,
    // column 52 is the last text cell and covers x 312 to 317, so a glyph drawn too wide would
    // spill into the two pixels right of the grid.
    int row = 4, col = 9;
};

const GlyphCase glyph_cases[] = {
    {"WhiteOnBlack", 'A', white, 0, false, 'A', white, 0},
    {"DescenderRedOnBlue", 'g', red, blue, false, 'g', red, blue},
    {"Reversed", 'g', red, blue, true, 'g', blue, red},
    {"SpaceReversedFillsForeground", ' ', red, blue, true, ' ', red, red},
    {"DottedBoxAtZero", 0, white, blue, false, 0, white, blue},
    {"Code18StaysInsideLastColumn", 18, yellow, blue, false, 18, yellow, blue, 22, 52},
    {"Delete127IsBlank", 127, white, blue, false, ' ', blue, blue},
    {"Code128IsBlank", 128, white, blue, false, ' ', blue, blue},
    {"NoBreakSpaceIsBlank", 160, white, blue, false, ' ', blue, blue},
    {"Latin1", 196, white, 0, false, 196, white, 0},
    {"OnlyLow16BitsOfColours", 'A', 0xABCD0000 | yellow, 0x12340000 | blue, false, 'A', yellow, blue},
    {"SelectorRow", 'A', white, 0, false, 'A', white, 0, 23, 0},
};

class Glyph : public SdlTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyph, FillsExactlyItsCell) {
    const GlyphCase& g = GetParam();
    // Presets the surface to a value no case draws with, so that a write outside the cell shows.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) drawn(x, y) = sentinel;
    write_out();
    sdl_calls.updates.clear();
    fg_color = g.fg;
    bg_color = g.bg;
    draw_char(g.row, g.col, g.ch, g.reverse);

    const DecodedCell d = decode_cell(written_out(), g.row, g.col);
    EXPECT_EQ(d.ch, g.want);
    EXPECT_EQ(d.ink, g.ink);
    EXPECT_EQ(d.paper, g.paper);
    EXPECT_FALSE(d.cursor);
    // Integer division gives column 53 for x 318 and 319, which no case uses, so the strip right
    // of the grid is checked as well.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (x / cell_w != g.col || y / cell_h != g.row) {
                ASSERT_EQ(pixel(written_out(), x, y), sentinel) << x << ',' << y;
            }
    const SDL_Rect cell{static_cast<Sint16>(6 * g.col), static_cast<Sint16>(10 * g.row), 6, 10};
    EXPECT_EQ(sdl_calls.updates, std::vector<SDL_Rect>{cell});
    EXPECT_EQ(last_pos, -1);
}

INSTANTIATE_TEST_SUITE_P(Display, Glyph, ::testing::ValuesIn(glyph_cases), case_name<GlyphCase>);

using Display = SdlTest;

// Colours change between draws (SGR, the selector setting them around its own
// draws): each cell keeps the pair it was drawn in, also when a pair comes
// back after others, reversed, or differs only above the low 16 bits.
TEST_F(Display, EachGlyphInTheColoursOfItsDraw) {
    struct Draw {
        uint32_t fg, bg;
        bool reverse;
        uint16_t ink, paper;
    };
    const Draw draws[] = {
        {red, blue, false, red, blue},     {white, 0, false, white, 0},    {red, blue, false, red, blue},
        {red, blue, true, blue, red},      {yellow, red, false, yellow, red}, {white, 0, false, white, 0},
        {0x10000 | red, blue, false, red, blue}, {blue, red, false, blue, red},  {red, blue, false, red, blue},
    };
    int col = 0;
    // Nothing is written out between the draws, so a cell that took its colours only at the
    // write-out would show the last pair instead of its own.
    for (const Draw& d : draws) {
        fg_color = d.fg;
        bg_color = d.bg;
        draw_char(3, col++, 'g', d.reverse);
    }
    col = 0;
    for (const Draw& d : draws) {
        const DecodedCell c = decode_cell(written_out(), 3, col);
        EXPECT_EQ(c.ch, 'g') << col;
        EXPECT_EQ(c.ink, d.ink) << col;
        EXPECT_EQ(c.paper, d.paper) << col;
        col++;
    }
}

// With reverse_mode set, a clear that honoured it would fill the cell with red, the foreground.
// Blue is expected twice because a blank decodes with ink equal to paper.
TEST_F(Display, ClearCharPaintsBackgroundEvenInReverseMode) {
    fg_color = red;
    bg_color = blue;
    reverse_mode = true;
    draw_char(2, 3, 'X', true);
    clear_char(2, 3);
    const DecodedCell d = decode_cell(written_out(), 2, 3);
    EXPECT_EQ(d.ch, ' ');
    EXPECT_EQ(d.paper, blue);
    EXPECT_EQ(d.ink, blue);
}

// --- Cursor mark ----------------------------------------------------------

TEST_F(Display, MarkIsAToggleOfTheBottomLine) {
    fg_color = red;
    bg_color = blue;
    draw_char(3, 7, 'g', false);  // its descender reaches line 9
    const auto before = snapshot(0, 240);
    sdl_calls.updates.clear();

    mark_pos(3 * cols + 7);
    write_out();
    for (int y = 30; y < 40; y++)
        for (int x = 42; x < 48; x++) {
            const uint16_t was = reinterpret_cast<const uint16_t*>(before.data() + y * screen->pitch)[x];
            // ~ promotes to int, so the result is cut back to 16 bits: blue 0x001F becomes 0xFFE0,
            // not 0xFFFFFFE0.
            EXPECT_EQ(pixel(written_out(), x, y), y == 39 ? static_cast<uint16_t>(~was) : was) << x << ',' << y;
        }
    EXPECT_EQ(last_pos, -1) << "mark_pos leaves last_pos to its callers";

    mark_pos(3 * cols + 7);
    EXPECT_EQ(snapshot(0, 240), before);
    const SDL_Rect line{42, 39, 6, 1};
    // One rectangle comes from the write_out above, the other from the snapshot, which writes out
    // the removal.
    EXPECT_EQ(sdl_calls.updates, (std::vector<SDL_Rect>{line, line}));
}

TEST_F(Display, HideCursor) {
    letter_rows();
    const auto unmarked = snapshot(0, 240);
    hide_cursor();
    EXPECT_EQ(snapshot(0, 240), unmarked);
    EXPECT_TRUE(sdl_calls.updates.empty()) << "no mark, no update";

    place_mark(1218);
    EXPECT_TRUE(decode_cell(written_out(), 22, 52).cursor);
    sdl_calls.updates.clear();
    hide_cursor();
    EXPECT_EQ(snapshot(0, 240), unmarked);
    EXPECT_EQ(last_pos, -1);
    // Cell 1218 is row 22, column 52, so its bottom line starts at x 6 * 52 = 312 and y 10 * 22 +
    // 9 = 229.
    EXPECT_EQ(sdl_calls.updates, (std::vector<SDL_Rect>{{312, 229, 6, 1}}));
}

struct MarkedDrawCase {
    const char* name;
    int mark, row, col;
};

const MarkedDrawCase marked_draw_cases[] = {
    {"OnTheMark", 100, 1, 47},
    {"NextToTheMark", 100, 1, 46},
    {"SelectorRowBelowTheMark", 1166, 23, 0},
};

class DrawOverMark : public SdlTest, public ::testing::WithParamInterface<MarkedDrawCase> {};

TEST_P(DrawOverMark, RemovesOnlyItsOwnCellsMark) {
    const MarkedDrawCase& m = GetParam();
    letter_rows();
    place_mark(m.mark);
    sdl_calls.updates.clear();
    draw_char(m.row, m.col, 'x', false);

    // When the drawn cell holds the mark, the new pixels replace the inverted line and last_pos
    // must be reset; a stale value would make the next removal invert a line that is no longer
    // marked.
    const bool own = m.row * cols + m.col == m.mark;
    const SDL_Rect cell{static_cast<Sint16>(6 * m.col), static_cast<Sint16>(10 * m.row), 6, 10};
    EXPECT_EQ(decode_cell(written_out(), m.row, m.col).ch, 'x');
    EXPECT_FALSE(decode_cell(written_out(), m.row, m.col).cursor);
    if (own) {
        EXPECT_EQ(last_pos, -1);
        EXPECT_EQ(sdl_calls.updates, std::vector<SDL_Rect>{cell}) << "the mark's line goes out with its cell";
    } else {
        EXPECT_EQ(last_pos, m.mark);
        EXPECT_TRUE(decode_cell(written_out(), m.mark / cols, m.mark % cols).cursor);
        EXPECT_EQ(sdl_calls.updates, std::vector<SDL_Rect>{cell});
    }
}

INSTANTIATE_TEST_SUITE_P(Display, DrawOverMark, ::testing::ValuesIn(marked_draw_cases), case_name<MarkedDrawCase>);

// draw_text draws a row's run of cells at a time; it must leave what
// draw_at_cursor leaves byte after byte: the pixels, the updates, the cursor
// and the mark.
struct TextRunCase {
    const char* name;
    int32_t start;
    // Decides where the run breaks. From 100, 20 bytes fill 100 to 105 at the end of row 1 and go
    // on at 106 in row 2. From 1210, 9 bytes end on 1218, the last text cell, so the advance after
    // the last byte scrolls.
    int length;
    int mark;  // -1: none
    uint32_t fg = white;
    bool reverse = false;
};

// In the longest case 1214 of the 1400 bytes fill positions 5 to 1218. The other 186 fill three
// bottom rows of 53 and leave 27, so the text scrolls four times and ends at 1166 + 27 = 1193.
const TextRunCase text_run_cases[] = {
    {"InsideARow", 60, 10, -1},
    {"MarkOnItsFirstCell", 60, 10, 60},
    {"MarkOnItsLastCell", 60, 10, 69},
    {"MarkJustPastIt", 60, 10, 70},
    {"MarkJustBeforeIt", 60, 10, 59},
    {"AcrossARowEnd", 100, 20, 108},
    {"EndsAtTheRowEnd", 100, 6, 105},
    {"ScrollsAtTheLastCell", 1210, 9, 1218},
    {"ScrollsMidRunMarkBelow", 1200, 60, 1210},
    {"MoreThanAScreen", 5, 1400, 700},
    {"Reversed", 60, 10, 65, white, true},
    {"InAPairWithoutWords", 60, 10, 65, red},
};

class TextRun : public SdlTest, public ::testing::WithParamInterface<TextRunCase> {
protected:
    struct Result {
        std::vector<uint8_t> pixels;
        std::vector<SDL_Rect> updates;
        int32_t pos, last_pos;
    };
    Result draw(bool as_run) {
        // gtest calls SetUp once per test, but this function runs twice in one, so it is repeated
        // to start both passes from the same state.
        SetUp();
        const TextRunCase& t = GetParam();
        letter_rows();
        if (t.mark >= 0) place_mark(t.mark);
        sdl_calls.updates.clear();
        fg_color = t.fg;
        pos = t.start;
        std::vector<unsigned char> text(static_cast<size_t>(t.length));
        // The string has 17 characters and 53 = 3 * 17 + 2, so rows that follow each other in a
        // run start two characters apart, and a row scrolled wrongly cannot pass for its
        // neighbour.
        for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<unsigned char>("glyphs 0123456789"[i % 17]);
        if (as_run) {
            draw_text(text.data(), t.length, t.reverse);
        } else {
            for (unsigned char ch : text) draw_at_cursor(ch, t.reverse);
        }
        // Braced initialisers are evaluated left to right: snapshot writes out first, and only
        // then is the list of updates copied. Putting updates ahead of pixels would lose the
        // rectangles of that write-out.
        return {snapshot(0, 240), sdl_calls.updates, pos, last_pos};
    }
};

TEST_P(TextRun, LeavesWhatEachByteInTurnLeaves) {
    const Result want = draw(false), got = draw(true);
    EXPECT_EQ(got.pos, want.pos);
    EXPECT_EQ(got.last_pos, want.last_pos);
    EXPECT_EQ(got.updates, want.updates);
    EXPECT_TRUE(got.pixels == want.pixels) << "the surfaces differ";
}

INSTANTIATE_TEST_SUITE_P(Display, TextRun, ::testing::ValuesIn(text_run_cases), case_name<TextRunCase>);

// --- Cursor motion and scrolling ------------------------------------------

struct MoveCase {
    const char* name;
    int32_t start, delta, want;
    // Rows past 22 scroll and the column is kept: 1541 is row 29, column 4, so 7 rows scroll and
    // the position becomes 1166 + 4 = 1170. The count stops at 23, the whole text area, which row
    // 45 reaches exactly with 45 - 22.
    int scrolled;  // text rows
};

// INT32_MAX % 53 is 20, so the largest delta ends at 1166 + 20 = 1186. From 1218 the same delta
// wraps to a negative sum, which is clamped to 0. Going up a row from 10 gives -43, also clamped,
// and the column is lost with it.
const MoveCase move_cases[] = {
    {"LastCellScrollsOne", 1218, 1, 1166, 1},
    {"ColumnRunsOnIntoNextRow", 52, 1, 53, 0},
    {"Row21RunsOnWithoutScroll", 1165, 1, 1166, 0},
    {"BackOverRowStart", 5 * cols, -1, 5 * cols - 1, 0},
    {"NeverBelowZero", 0, -1, 0, 0},
    {"UpFromRowZeroLosesColumn", 10, -cols, 0, 0},
    {"DownFromRow22KeepsColumn", 22 * cols + 7, cols, 22 * cols + 7, 1},
    {"NormalisesRow29", 1541, 0, 1170, 7},
    {"Row45BlackensAll", 0, 2385, 1166, 23},
    {"FarBeyondBlackensAll", 1218, cols * 1000, 1218, 23},
    {"LargestDelta", 0, INT32_MAX, 22 * cols + INT32_MAX % cols, 23},
    {"SumWrapsNegative", 1218, INT32_MAX, 0, 0},
    {"SmallestDelta", 1218, INT32_MIN, 0, 0},
};

class PosAdj : public SdlTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PosAdj, MovesScrollsAndClamps) {
    const MoveCase& m = GetParam();
    letter_rows();
    paint_selector_line();
    const auto selector = selector_line();
    place_mark(600);
    const auto marked = snapshot(0, 230);
    sdl_calls.updates.clear();
    bg_color = blue;  // scrolled-in rows are black all the same

    pos = m.start;
    pos_adj(m.delta);

    EXPECT_EQ(pos, m.want);
    EXPECT_EQ(selector_line(), selector);
    // Without a scroll only pos changes: pos_adj does not move the mark along, so it stays at 600
    // and nothing is sent out.
    if (m.scrolled == 0) {
        EXPECT_EQ(snapshot(0, 230), marked);
        EXPECT_EQ(last_pos, 600);
        EXPECT_TRUE(sdl_calls.updates.empty());
        return;
    }
    EXPECT_EQ(last_pos, -1);
    EXPECT_FALSE(any_mark()) << "the mark is removed before the pixels move";
    EXPECT_EQ(sdl_calls.updates, (std::vector<SDL_Rect>{{0, 0, 320, 230}})) << "the mark's line goes out with the rows";
    // With 7 rows scrolled, rows 0 to 15 show the former rows 7 to 22 and rows 16 to 22 are black.
    // With 23 scrolled, kept is 0, the loop is skipped and the black check spans the whole text
    // area.
    const int kept = text_rows - m.scrolled;
    for (int r = 0; r < kept; r++) {
        EXPECT_EQ(decode_row(written_out(), r), letter_row(r + m.scrolled)) << "row " << r;
        EXPECT_EQ(pixel(written_out(), 319, 10 * r), 0) << "row " << r << ": moved, all of it written out";
    }
    const std::vector<uint8_t> black(static_cast<size_t>(10 * m.scrolled) * screen->pitch, 0);
    EXPECT_EQ(snapshot(10 * kept, 230), black);
}

INSTANTIATE_TEST_SUITE_P(Display, PosAdj, ::testing::ValuesIn(move_cases), case_name<MoveCase>);

// --- Surface lock ---------------------------------------------------------

// A 320x240 RGB565 surface over our own memory, with a pitch other than 640
// and, optionally, the flags or the offset that make SDL require a lock.
// SDL's own lock, past the recording wrappers, for reading a surface back.
extern "C" int __real_SDL_LockSurface(SDL_Surface* s);
// The __real_ prefix is the linker's --wrap convention for reaching the wrapped function, so locks
// taken through it do not add to sdl_calls.locks.
extern "C" void __real_SDL_UnlockSurface(SDL_Surface* s);

// Owns both the memory and the SDL_Surface laid over it. SDL does not copy the pixels, so mem_
// must outlive s_; the destructor body frees the surface before the members are destroyed.
class TestSurface {
public:
    // 16 bytes more than 320 pixels need, so code that assumed 640 would slip by 8 pixels per
    // line.
    static constexpr int pitch = 656;
    TestSurface(Uint32 flags, int offset_lines)
        : mem_(static_cast<size_t>(240 + offset_lines) * pitch), offset_(offset_lines * pitch) {
        s_ = SDL_CreateRGBSurfaceFrom(mem_.data(), 320, 240, 16, pitch, 0xF800, 0x07E0, 0x001F, 0);
        flags_ = s_->flags;
        s_->flags |= flags;
        s_->offset = offset_;
    }
    ~TestSurface() {
        // SDL_FreeSurface should see the surface as SDL made it, without the flags and offset set
        // by hand.
        s_->flags = flags_;
        s_->offset = 0;
        SDL_FreeSurface(s_);
    }
    SDL_Surface* get() const { return s_; }
    // Where SDL points pixels while the surface is locked.
    // Where SDL itself points the pixels while the surface is locked: classic
    // SDL adds the offset, sdl12-compat ignores it.
    const uint8_t* locked_pixels() const {
        // The pointer is read between lock and unlock, since the offset may be applied just for
        // that time. It stays usable afterwards because it points into mem_.
        __real_SDL_LockSurface(s_);
        const auto* p = static_cast<const uint8_t*>(s_->pixels);
        __real_SDL_UnlockSurface(s_);
        return p;
    }

private:
    std::vector<uint8_t> mem_;
    int offset_;
    Uint32 flags_;
    SDL_Surface* s_;
};

struct SurfaceCase {
    const char* name;
    Uint32 flags;
    int offset_lines;
    int locks;
};

const SurfaceCase surface_cases[] = {
    {"Software", 0, 0, 0},
    {"Hardware", SDL_HWSURFACE, 0, 1},
    {"AsyncBlit", SDL_ASYNCBLIT, 0, 1},
    {"Offset", 0, 3, 1},
};

class LockedWhenNeeded : public SdlTest, public ::testing::WithParamInterface<SurfaceCase> {};

// Also shows that pixels and pitch are read from the surface after locking.
TEST_P(LockedWhenNeeded, DrawAndScroll) {
    const SurfaceCase& c = GetParam();
    TestSurface t(c.flags, c.offset_lines);
    screen = t.get();
    touch_rows(0, screen_rows);  // all of it onto the new surface
    draw_char(1, 2, 'A', false);
    draw_char(22, 2, 'Z', false);
    EXPECT_EQ(sdl_calls.locks, 0) << "drawing is done in memory";
    write_out();
    EXPECT_EQ(sdl_calls.locks, c.locks);
    EXPECT_EQ(decode_row(t.locked_pixels(), TestSurface::pitch, 1), "  A" + std::string(50, ' '));
    pos = 1218;
    pos_adj(1);
    write_out();
    // The counter runs on from the first write-out, so a second one doubles it.
    EXPECT_EQ(sdl_calls.locks, 2 * c.locks);
    EXPECT_EQ(sdl_calls.unlocks, sdl_calls.locks);
    for (int r = 0; r < text_rows; r++)
        EXPECT_EQ(trimmed(decode_row(t.locked_pixels(), TestSurface::pitch, r)), r == 0 ? "  A" : r == 21 ? "  Z" : "") << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Display, LockedWhenNeeded, ::testing::ValuesIn(surface_cases), case_name<SurfaceCase>);

// A surface centred on a wider framebuffer may start at an odd pixel, where
// no glyph line is word-aligned: the same pixels as on the aligned surface,
// and nothing written outside the surface's own.
TEST_F(Display, OddPixelSurfaceGetsTheSamePixels) {
    constexpr int pitch = 656;
    constexpr uint8_t guard = 0xA5;
    std::vector<uint8_t> mem(static_cast<size_t>(240) * pitch + 4, guard);
    // Starting 2 bytes into the buffer puts the first pixel halfway through a 32-bit word; the two
    // bytes before it are guards.
    SDL_Surface* odd = SDL_CreateRGBSurfaceFrom(mem.data() + 2, 320, 240, 16, pitch, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_NE(odd, nullptr);
    SDL_Surface* const aligned = screen;
    const auto draw = [] {
        touch_rows(0, screen_rows);
        fg_color = red;
        bg_color = blue;
        draw_char(1, 2, 'g', false);
        draw_char(22, 52, 'A', true);
        mark_pos(1 * cols + 2);
        write_out();
        // From here the changes stay in memory: the mark is taken back and the screen cleared
        // without a write-out, so each surface keeps the marked picture that is compared below.
        mark_pos(1 * cols + 2);
        clear_screen();
    };
    draw();
    screen = odd;
    draw();
    // screen must leave the odd surface before that is freed at the end.
    screen = aligned;
    for (int y = 0; y < 240; y++)
        ASSERT_EQ(memcmp(mem.data() + 2 + y * pitch, &pixel(aligned, 0, y), 640), 0) << "line " << y;
    EXPECT_EQ(decode_cell(mem.data() + 2, pitch, 1, 2).cursor, true);
    EXPECT_EQ(mem[0], guard);
    EXPECT_EQ(mem[1], guard);
    for (int y = 0; y < 240; y++)
        for (int i = 640; i < pitch; i++)
            ASSERT_EQ(mem[2 + y * pitch + i], guard) << "line " << y << " byte " << i;
    SDL_FreeSurface(odd);
}

struct LockedOpCase {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing. Where the mark has to be known
    // to the drawing code, they set last_pos themselves, as mark_pos does not.
    void (*op)();
};

// Whatever changed the screen, also the colours' uncached drawing through the
// masks and the selector line, reaches a surface that must be locked only at
// the write-out: one lock, never nested, then one update call after unlocking.
const LockedOpCase locked_op_cases[] = {
    {"DrawChar", [] { draw_char(1, 1, 'A', false); }},
    {"DrawCharOnMark", [] { mark_pos(54); last_pos = 54; draw_char(1, 1, 'A', false); }},
    {"ThreePairsInTurn", [] {
         const uint32_t pairs[][2] = {{red, blue}, {yellow, red}, {blue, yellow}};
         // Twelve draws over three pairs give each pair four cells, two of them reversed, and the
         // pair changes at every cell.
         for (int c = 0; c < 12; c++) {
             fg_color = pairs[c % 3][0];
             bg_color = pairs[c % 3][1];
             draw_char(2, c, 'g', c % 2);
         }
     }},
    {"SelectorLine", [] { draw_char(23, 52, 'A', true); }},
    {"TextRun", [] { mark_pos(7); last_pos = 7; pos = 1200; draw_text(reinterpret_cast<const unsigned char*>("a run of text"), 13, false); }},
    {"ClearChar", [] { clear_char(0, 0); }},
    {"MarkPos", [] { mark_pos(7); }},
    {"Scroll", [] { mark_pos(7); last_pos = 7; pos = 1218; pos_adj(1); }},
    {"InsertLine", [] { mark_pos(7); last_pos = 7; cmd_al(); }},
    {"DeleteChars", [] { cmd_DC(3); }},
    {"InsertChars", [] { cmd_IC(3); }},
    {"EraseToEndOfLine", [] { pos = 50; cmd_ce(); }},
    {"WholeScreen", [] { touch_rows(0, screen_rows); }},
};

class LockBracket : public SdlTest, public ::testing::WithParamInterface<LockedOpCase> {};

TEST_P(LockBracket, OnlyTheWriteOutTouchesTheSurface) {
    TestSurface t(SDL_HWSURFACE, 0);
    screen = t.get();
    GetParam().op();
    EXPECT_EQ(sdl_calls.locks, 0);
    EXPECT_EQ(sdl_calls.update_calls, 0);
    write_out();
    EXPECT_EQ(sdl_calls.locks, 1);
    EXPECT_EQ(sdl_calls.unlocks, 1);
    EXPECT_EQ(sdl_calls.max_depth, 1);
    EXPECT_EQ(lock_depth(), 0);
    EXPECT_EQ(sdl_calls.update_calls, 1);
    EXPECT_FALSE(sdl_calls.update_while_locked);
    write_out();
    EXPECT_EQ(sdl_calls.locks, 1) << "nothing changed since";
    EXPECT_EQ(sdl_calls.update_calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Display, LockBracket, ::testing::ValuesIn(locked_op_cases), case_name<LockedOpCase>);

// --- What the surface already shows ----------------------------------------

// A surface that may have lost its pixels is drawn whole at the next
// write-out, whatever its cells showed before.
TEST_F(Display, ForgottenSurfaceIsDrawnWhole) {
    for (int r = 0; r < text_rows; r++)
        for (int c = r; c < cols; c++) draw_char(r, c, static_cast<unsigned char>('A' + r), c % 2);
    draw_char(23, 4, 'S', true);
    place_mark(3 * cols + 7);
    const auto expected = snapshot(0, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) drawn(x, y) = sentinel;
    // Without this call the write-out would compare with the cells it believes are on the surface,
    // find them unchanged and leave the sentinel in place.
    forget_drawn();
    sdl_calls = {};
    EXPECT_EQ(snapshot(0, 240), expected);
    EXPECT_EQ(sdl_calls.updates, (std::vector<SDL_Rect>{{0, 0, 320, 240}}));
}

struct CoverCase {
    const char* name;
    std::string before, after;  // fed in turn, each written out with the mark moved after it
};

// Lines that end at other columns, over each other, scrolled, erased: the
// write-out draws only the cells that differ from what the surface shows,
// and the rectangles it hands SDL must still hold every pixel that changed.
const CoverCase cover_cases[] = {
    {"ShortLinesScrollOverLong", std::string(60, 'x') + "\r\n" + std::string(30, 'y'), "\r\n1\r\n22\r\n333\r\n"},
    {"LongLinesScrollOverShort", "1\r\n22\r\n333", "\r\n" + std::string(100, 'z') + "\r\n"},
    {"SameLinesScroll", "ab\r\nab\r\nab", "\r\nab\r\nab"},
    {"EraseAndRewrite", "abcdef\r\nghijkl", "\x1b[A\r\x1b[2C\x1b[Kc\r\ngh"},
    {"ColourOverSameText", "abc abc", "\r\x1b[31mabc\x1b[0m abc"},
    {"SameTextThenColour", "abc abc", "\rabc\x1b[31m abc"},
    {"MarkMovesOnly", "abc", "\b\b"},
};

class UpdatesCover : public SdlTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(UpdatesCover, EveryPixelThatChanged) {
    for (int i = 0; i < 30; i++) feed("\r\n");  // the text area scrolled, as it mostly is
    feed(GetParam().before);
    refresh_mark();
    const auto before = snapshot(0, 240);
    sdl_calls = {};
    feed(GetParam().after);
    refresh_mark();
    write_out();
    const auto* after = static_cast<const uint8_t*>(screen->pixels);
    int changed = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            // A byte offset: the pitch counts bytes and a pixel takes two.
            const size_t at = static_cast<size_t>(y) * screen->pitch + 2 * x;
            if (memcmp(&before[at], after + at, 2) == 0) continue;
            changed++;
            bool covered = false;
            for (const SDL_Rect& r : sdl_calls.updates)
                covered = covered || (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h);
            ASSERT_TRUE(covered) << "pixel " << x << ',' << y << " changed outside every update";
        }
    // Keeps a case that changes no pixel from passing without a single check.
    EXPECT_GT(changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Display, UpdatesCover, ::testing::ValuesIn(cover_cases), case_name<CoverCase>);

using DisplayDeathTest = SdlTest;

// EXPECT_EXIT runs write_out in a child process, so the exit does not end the test program.
TEST_F(DisplayDeathTest, FailedLockEndsTheProgram) {
    TestSurface t(SDL_HWSURFACE, 0);
    screen = t.get();
    sdl_calls.fail_lock = true;
    // Gives write_out something to send; with nothing pending it would not try to lock.
    draw_char(0, 0, 'A', false);
    EXPECT_EXIT(write_out(), ::testing::ExitedWithCode(1), "^Unable to lock_surface\n$");
}

}  // namespace
