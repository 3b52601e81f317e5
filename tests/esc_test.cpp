// The escape-sequence interpreter, driven as the main loop drives it: bytes
// from the shell in one or two reads, the screen decoded afterwards.
#include "case_name.h"
#include "sdl_fixture.h"

#include <sstream>

// Feeds byte strings to the escape-sequence interpreter and checks what they leave behind: cursor,
// colours, reverse mode and the decoded text rows. The main table runs twice, with the debug trace
// and without, because the interpreter may take a shorter path when it does not trace. The traced
// run also counts the sequences carried out, by the hyphen line printed after each. Separate tests
// cover the eight colours, the write-out between two reads and the exact trace text.
#define ESC "\x1b"

namespace {

constexpr uint16_t cyan = 0x07FF;
const std::string hyphens(42, '-');

// The cases use designated initialisers, which must follow the order of declaration, so moving a
// field here means reordering the cases too. Fields left out describe a blank screen, white on
// black, with the cursor at home.
struct EscCase {
    const char* name;
    // Written as adjacent literals, because in a single one the hex escape would also swallow a
    // following 7, 8 or c as a further digit.
    std::string in;
    // For ab, ESC, [D and a split of 3, the first read ends on the escape byte and the second
    // starts with [, so the interpreter has to remember the open sequence between reads.
    size_t split = 0;         // the second read starts here; 0 for one read
    // Counted from 0, while the sequences count from 1: ESC [10;5H gives row 9, column 4. An empty
    // column counts as 0, so ESC [5;H lands one cell before row 4, at 4 * 53 - 1 = 211, which is
    // row 3, column 52.
    int row = 0, col = 0;     // cursor afterwards
    // Rejected sequences do not count. ESC [1;2;3m is refused at its second semicolon, which is
    // swallowed, and the remaining 3m is drawn as text, so accepted stays 0 and the cursor ends in
    // column 2.
    int accepted = 0;         // sequences carried out (one debug line each)
    // Rows past the end of the list must be blank, so stray text in any text row fails the case.
    std::vector<std::string> rows = {};  // text rows from row 0, trimmed; the rest blank
    // The colour state after the input, whether or not anything was drawn in it. Parameters wrap
    // modulo 2^32, so 4294967327, which is 4294967296 + 31, sets red.
    uint32_t fg = white, bg = 0;
    bool reverse = false;
    // Differs from bg when the cell was drawn reversed: white on black in reverse video shows
    // white paper while bg stays 0.
    uint16_t paper = 0;       // behind the glyph of cell (0, 0)
};

// Each case starts at home on a blank screen, white on black.
const EscCase esc_cases[] = {
    // Every accepted sequence.
    {.name = "SaveRestore", .in = "ab" ESC "7" "cd" ESC "8" "X", .col = 3, .accepted = 2, .rows = {"abXd"}},
    {.name = "Up", .in = "\n\nab" ESC "[A", .row = 1, .col = 2, .accepted = 1, .rows = {"", "", "ab"}},
    {.name = "Down", .in = "ab" ESC "[B", .row = 1, .col = 2, .accepted = 1, .rows = {"ab"}},
    {.name = "Right", .in = ESC "[C", .col = 1, .accepted = 1},
    {.name = "LeftLikeBackspace", .in = "ab" ESC "[D", .col = 1, .accepted = 1, .rows = {"ab"}},
    {.name = "Home", .in = "\n\nab" ESC "[H", .accepted = 1, .rows = {"", "", "ab"}},
    {.name = "EraseBelow", .in = "aaa\r\nbbb\r\nccc" ESC "[2;2H" ESC "[J", .row = 1, .col = 1, .accepted = 2, .rows = {"aaa", "b"}},
    {.name = "EraseBelow0", .in = "aaa\r\nbbb\r\nccc" ESC "[2;2H" ESC "[0J", .row = 1, .col = 1, .accepted = 2, .rows = {"aaa", "b"}},
    {.name = "Erase2FromMidScreen", .in = "aaa\r\nbbb\r\nccc" ESC "[2;2H" ESC "[2J", .row = 1, .col = 1, .accepted = 2, .rows = {"aaa", "b"}},
    {.name = "EraseLine", .in = "abcd\b\b" ESC "[K", .col = 2, .accepted = 1, .rows = {"ab"}},
    {.name = "EraseLine0", .in = "abcd\b\b" ESC "[0K", .col = 2, .accepted = 1, .rows = {"ab"}},
    {.name = "InsertLine", .in = "aa\r\nbb" ESC "[A" ESC "[L", .col = 2, .accepted = 2, .rows = {"", "aa", "bb"}},
    {.name = "DeleteChar", .in = "abcd\r" ESC "[P", .accepted = 1, .rows = {"bcd"}},
    {.name = "InsertChar", .in = "abcd\r" ESC "[@", .accepted = 1, .rows = {" abcd"}},
    {.name = "EmptySgrResetsAll", .in = ESC "[7m" ESC "[31m" ESC "[44m" ESC "[m" "x", .col = 1, .accepted = 4, .rows = {"x"}},
    {.name = "UpN", .in = ESC "[6;1H" ESC "[3A", .row = 2, .accepted = 2},
    {.name = "DownN", .in = ESC "[3B", .row = 3, .accepted = 1},
    {.name = "RightN", .in = ESC "[10C", .col = 10, .accepted = 1},
    {.name = "LeftN", .in = ESC "[1;20H" ESC "[5D", .col = 14, .accepted = 2},
    {.name = "OneAndZeroCounts", .in = ESC "[3B" ESC "[1A" ESC "[01A" ESC "[0A", .row = 1, .accepted = 4},
    {.name = "LeadingZeros", .in = ESC "[0000000000007C", .col = 7, .accepted = 1},
    {.name = "ColumnAbsolute", .in = "abc" ESC "[10G", .col = 9, .accepted = 1, .rows = {"abc"}},
    {.name = "RowAbsolute", .in = "abc" ESC "[5d", .row = 4, .col = 3, .accepted = 1, .rows = {"abc"}},
    {.name = "DeleteN", .in = "abcdef\r" ESC "[3P", .accepted = 1, .rows = {"def"}},
    {.name = "InsertN", .in = "abcdef\r" ESC "[2@", .accepted = 1, .rows = {"  abcdef"}},
    {.name = "InsertModeStillOverwrites", .in = "abc\r" ESC "[4h" "X" ESC "[4l" "Y", .col = 2, .accepted = 2, .rows = {"XYc"}},
    {.name = "SgrWithoutVisibleEffect",
     .in = ESC "[1m" ESC "[2m" ESC "[5m" ESC "[8m" ESC "[4m" ESC "[10m" ESC "[11m" ESC "[24m" ESC "[38m" ESC "[48m",
     .accepted = 10},
    {.name = "ReverseVideo", .in = ESC "[7m" "x", .col = 1, .accepted = 1, .rows = {"x"}, .reverse = true, .paper = white},
    {.name = "ResetAll", .in = ESC "[7m" ESC "[31m" ESC "[44m" ESC "[0m" "x", .col = 1, .accepted = 4, .rows = {"x"}},
    {.name = "InkAndPaper", .in = ESC "[33m" ESC "[46m" "x", .col = 1, .accepted = 2, .rows = {"x"}, .fg = yellow, .bg = cyan, .paper = cyan},
    {.name = "DefaultInkAndPaper", .in = ESC "[31;41m" ESC "[39m" ESC "[49m", .accepted = 3},
    {.name = "TwoParamSgrIgnoresBold", .in = ESC "[1;31m", .accepted = 1, .fg = red},
    {.name = "TwoParamResetLeavesReverseOff", .in = ESC "[7m" ESC "[44m" ESC "[0;7m", .accepted = 3},
    {.name = "TwoParamZeroSecond", .in = ESC "[7m" ESC "[31;0m", .accepted = 2},
    {.name = "MotionEmptyColumn", .in = ESC "[5;H", .row = 3, .col = 52, .accepted = 1},
    {.name = "ScrollRegion", .in = ESC "[1;24r", .accepted = 1},
    {.name = "PrivateModes", .in = ESC "[?25l" ESC "[?25h" ESC "[?1h" ESC "[?0c" ESC "[?1c" ESC "[?8c", .accepted = 6},

    // Rejected: the rejecting byte is swallowed, the tail is drawn.
    {.name = "CharsetTail", .in = ESC "(B", .col = 1, .rows = {"B"}},
    {.name = "TitleTail", .in = ESC "]0;title", .col = 7, .rows = {"0;title"}},
    {.name = "ThreeParams", .in = ESC "[1;2;3m", .col = 2, .rows = {"3m"}},
    {.name = "EscapeInsideEscape", .in = ESC ESC "[A", .col = 2, .rows = {"[A"}},
    {.name = "LineFeedInside", .in = "ab" ESC "[1\n" "c", .col = 3, .rows = {"abc"}},
    {.name = "TabAfterEscape", .in = ESC "\t" "x", .col = 1, .rows = {"x"}},
    {.name = "OtherErases", .in = "abc\b" ESC "[1K" ESC "[2K" ESC "[1J", .col = 2, .rows = {"abc"}},
    {.name = "OtherSgr", .in = ESC "[7m" ESC "[27m" ESC "[22m" ESC "[25m" "x", .col = 1, .accepted = 1, .rows = {"x"}, .reverse = true, .paper = white},
    {.name = "MotionOneParam", .in = "abc" ESC "[5H", .col = 3, .rows = {"abc"}},
    {.name = "ScrollRegionShort", .in = ESC "[r" ESC "[5r"},
    {.name = "OtherPrivateModes", .in = ESC "[?1l" ESC "[?7h" ESC "[?2c" ESC "[?h" "x", .col = 1, .rows = {"x"}},
    {.name = "FinalsNeedingAParameter", .in = "abc" ESC "[G" ESC "[d" ESC "[s" ESC "[u" ESC "[M" ESC "[;", .col = 3, .rows = {"abc"}},
    {.name = "FinalsRefusingAParameter", .in = "abc\r\n" ESC "[1L" ESC "[2M", .row = 1, .rows = {"abc"}},
    {.name = "SecondParamFinal", .in = ESC "[1;1f"},
    {.name = "HomeAfterReject", .in = "abc" ESC "(" ESC "[H", .accepted = 1, .rows = {"abc"}},

    // Parameters wrap modulo 2^32.
    {.name = "WrapsToBold", .in = ESC "[4294967297m", .accepted = 1},
    {.name = "WrapsToRed", .in = ESC "[4294967327m", .accepted = 1, .fg = red},
    {.name = "WrapsToUpMinusOne", .in = ESC "[4294967295A", .row = 1, .accepted = 1},
    {.name = "WrapsToNegativeDelete", .in = "abc\r" ESC "[4294967295P", .accepted = 1, .rows = {"abc"}},

    // A sequence split over two reads.
    {.name = "SplitAfterEscape", .in = "ab" ESC "[D", .split = 3, .col = 1, .accepted = 1, .rows = {"ab"}},
    {.name = "SplitInFirstParam", .in = ESC "[10;5H", .split = 4, .row = 9, .col = 4, .accepted = 1},
    {.name = "SplitInSecondParam", .in = ESC "[3;12H", .split = 5, .row = 2, .col = 11, .accepted = 1},
    {.name = "SplitInPrivateMode", .in = ESC "[?25l" "x", .split = 4, .col = 1, .accepted = 1, .rows = {"x"}},
    {.name = "StillOpen", .in = ESC "[12"},
    {.name = "SplitInColour", .in = ESC "[31m" "x", .split = 3, .col = 1, .accepted = 1, .rows = {"x"}, .fg = red},
    {.name = "SplitBeforeColourFinal", .in = ESC "[44m" "x", .split = 4, .col = 1, .accepted = 1, .rows = {"x"}, .bg = blue, .paper = blue},
    {.name = "SplitLineEnd", .in = "ab\r" "\ncd", .split = 3, .row = 1, .col = 2, .rows = {"ab", "cd"}},

    // Line ends and colours as the shell sends them most.
    {.name = "LineEndOnLastRowScrolls", .in = "top" ESC "[23;1H" "ab\r\n" "c", .row = 22, .col = 1, .accepted = 1,
     .rows = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "ab", "c"}},
    {.name = "CarriageReturnAlone", .in = "abc\rX\r\rY", .col = 1, .rows = {"Ybc"}},
    {.name = "ColourThenRejectedTwoDigits", .in = ESC "[36m" ESC "[99m" "x", .col = 1, .accepted = 1, .rows = {"x"}, .fg = cyan},
    {.name = "ColourThreeDigits", .in = ESC "[031m" "x", .col = 1, .accepted = 1, .rows = {"x"}, .fg = red},
};

int hyphen_lines(const std::string& out) {
    std::istringstream lines(out);
    int n = 0;
    // Adds 1 for a line that equals hyphens in full. A traced line feed breaks its own trace line
    // in two, but neither half can match.
    for (std::string line; std::getline(lines, line);) n += line == hyphens;
    return n;
}

class Interpreter : public SdlTest, public ::testing::WithParamInterface<EscCase> {
  protected:
    // The case's bytes, in one read or split in two.
    void feed_case(const EscCase& e) {
        if (e.split) {
            feed(std::string_view(e.in).substr(0, e.split));
            feed(std::string_view(e.in).substr(e.split));
        } else {
            feed(e.in);
        }
    }

    // The cursor, the colours and the rows written out that the case expects.
    void expect_screen(const EscCase& e) {
        EXPECT_EQ(pos / cols, e.row);
        EXPECT_EQ(pos % cols, e.col);
        EXPECT_EQ(fg_color, e.fg);
        EXPECT_EQ(bg_color, e.bg);
        EXPECT_EQ(reverse_mode, e.reverse);
        EXPECT_EQ(decode_cell(written_out(), 0, 0).paper, e.paper);
        for (int r = 0; r < text_rows; r++)
            EXPECT_EQ(trimmed(decode_row(written_out(), r)), r < static_cast<int>(e.rows.size()) ? e.rows[r] : "") << "row " << r;
    }
};

TEST_P(Interpreter, Sequence) {
    const EscCase& e = GetParam();
    debug = true;
    ::testing::internal::CaptureStdout();
    feed_case(e);
    // The capture works on the file descriptor, so text still held in the stdio buffer has to be
    // flushed before it is read.
    fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Catches a sequence wrongly accepted or refused where the screen would look the same, as with
    // the erases the interpreter does not support.
    EXPECT_EQ(hyphen_lines(out), e.accepted);
    expect_screen(e);
}

// Without the trace the interpreter takes a sequence, or a line end, in one
// step where the bytes allow: the same screen as byte by byte.
TEST_P(Interpreter, SameUntraced) {
    const EscCase& e = GetParam();
    debug = false;
    feed_case(e);
    expect_screen(e);
}

INSTANTIATE_TEST_SUITE_P(Esc, Interpreter, ::testing::ValuesIn(esc_cases), case_name<EscCase>);

// The eight colours of ESC [ 3n m and ESC [ 4n m, as the pixels show them.
struct PaletteCase {
    const char* name;
    int n;
    uint16_t rgb565;
};
// Ordered by colour number, because the test looks up the second colour as palette_cases[7 - n].
const PaletteCase palette_cases[8] = {
    {"Black", 0, 0x0000}, {"Red", 1, 0xF800},     {"Green", 2, 0x07E0}, {"Yellow", 3, 0xFFE0},
    {"Blue", 4, 0x001F},  {"Magenta", 5, 0xF81F}, {"Cyan", 6, 0x07FF},  {"White", 7, 0xFFFF},
};

class Palette : public SdlTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(Palette, InkAndPaper) {
    const int n = GetParam().n;
    // n and 7 - n would meet only at 3.5. The colours have to differ because an X in a single
    // colour would decode as a blank.
    const int other = 7 - n;  // never the same colour
    const std::string a = std::to_string(n), b = std::to_string(other);
    // For n = 1 this is ESC [31;46m X ESC [36;41m X: red on cyan, then cyan on red, so a colour is
    // checked both as ink and as paper.
    feed(ESC "[3" + a + ";4" + b + "mX" ESC "[3" + b + ";4" + a + "mX");
    const DecodedCell ink = decode_cell(written_out(), 0, 0), paper = decode_cell(written_out(), 0, 1);
    EXPECT_EQ(ink.ch, 'X');
    EXPECT_EQ(ink.ink, GetParam().rgb565);
    EXPECT_EQ(ink.paper, palette_cases[other].rgb565);
    EXPECT_EQ(paper.ch, 'X');
    EXPECT_EQ(paper.ink, palette_cases[other].rgb565);
    EXPECT_EQ(paper.paper, GetParam().rgb565);
}

INSTANTIATE_TEST_SUITE_P(Esc, Palette, ::testing::ValuesIn(palette_cases), case_name<PaletteCase>);

// Two reads, each written out with the cursor mark placed after it, as the
// main loop does: whatever a sequence changes must go out with it, though
// the mark's own cell (where the change may start) was drawn last time.
struct TwoReadsCase {
    const char* name;
    // In DeleteCharacter the cursor stands at column 6 after abcdef; two backspaces take it to 4,
    // where the e is removed, and ESC [3C moves it to 7, so the final mark lies clear of the text
    // that is compared.
    std::string first, second;
    std::string want;  // row 0, trimmed
};
const TwoReadsCase two_reads_cases[] = {
    {"DeleteCharacter", "abcdef", "\b\b" ESC "[P" ESC "[3C", "abcdf"},
    {"DeleteCharacters", "abcdef", "\b\b\b" ESC "[2P" ESC "[3C", "abcf"},
    {"InsertCharacter", "abcdef", "\b\b" ESC "[@" ESC "[3C", "abcd ef"},
    {"InsertCharacters", "abcdef", "\b\b\b" ESC "[2@" ESC "[3C", "abc  def"},
};

class TwoReads : public SdlTest, public ::testing::WithParamInterface<TwoReadsCase> {};

TEST_P(TwoReads, TheWindowShowsTheRow) {
    const TwoReadsCase& t = GetParam();
    feed(t.first);
    // Writes out the first read with its mark, so the second one starts from a surface that
    // already shows the row.
    place_mark(pos);
    feed(t.second);
    place_mark(pos);
    // Reads screen directly, not through written_out, which would send pending cells out itself;
    // here place_mark has to have done that.
    EXPECT_EQ(trimmed(decode_row(screen, 0)), t.want) << "the window does not show what the shell wrote";
}

INSTANTIATE_TEST_SUITE_P(Esc, TwoReads, ::testing::ValuesIn(two_reads_cases), case_name<TwoReadsCase>);

using EscTrace = SdlTest;

// Twelve bytes give twelve read lines, with one hyphen line after the H of ESC [H. The rejected
// ESC [1K and the unfinished ESC [2 are traced byte by byte but get none.
TEST_F(EscTrace, EveryByteThenOneLineAfterEachAcceptedSequence) {
    using namespace std::string_literals;
    debug = true;
    ::testing::internal::CaptureStdout();
    // The s suffix keeps the literal's full length; taken as a C string, the input would end at
    // its first byte, which is 0.
    feed("\0\xff" ESC "[H" ESC "[1K" ESC "[2"s);
    fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "read: 0x0(\0)\n"
              "read: 0xff(\xff)\n"
              "read: 0x1b(" ESC ")\n"
              "read: 0x5b([)\n"
              "read: 0x48(H)\n"s + hyphens + "\n"
              "read: 0x1b(" ESC ")\n"
              "read: 0x5b([)\n"
              "read: 0x31(1)\n"
              "read: 0x4b(K)\n"
              "read: 0x1b(" ESC ")\n"
              "read: 0x5b([)\n"
              "read: 0x32(2)\n"s);
}

}  // namespace
