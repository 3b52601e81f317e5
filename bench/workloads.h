#pragma once
// Generated, deterministic shell output for measuring the output path, each
// with its floor: the pixel work the design cannot avoid for that input.
#include "screen/display.h"
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

enum class Kind { plain, colour, redraw, short_lines, three_pairs };
constexpr Kind all_kinds[] = {Kind::plain, Kind::colour, Kind::redraw, Kind::short_lines, Kind::three_pairs};

const char* kind_name(Kind kind);

constexpr size_t read_size = 512;  // the main loop's reads

struct Workload {
    Kind kind;
    std::vector<unsigned char> bytes;  // as the terminal reads them (the pty turns LF into CR LF)
    // One word per cell painted (byte offset, colour pair, code) or per scroll.
    std::vector<uint32_t> floor_ops;
    // Per operation, the cell's top-left pixel: x in bits 0-15, y in bits 16-31.
    std::vector<uint32_t> floor_xy;
    // read_ops[r]: the first floor operation that read r causes; one entry more
    // than there are reads.
    std::vector<size_t> read_ops;
    // The fair floor's program, made from the operations: runs of cells
    // painted side by side in one row and one pair by one read, and scrolls
    // (n == 0, rows in col); read_runs[r] as read_ops.
    struct Run {
        uint32_t pair;
        uint32_t codes;  // the run's codes from floor_codes[codes]
        uint8_t row, col, n;
    };
    std::vector<Run> floor_runs;
    std::vector<unsigned char> floor_codes;
    std::vector<size_t> read_runs;
    size_t glyphs = 0;   // cells painted
    size_t scrolls = 0;
    size_t reads() const { return read_ops.size() - 1; }
};

// About `size` bytes of output of the given kind for a surface with this pitch.
Workload make_workload(Kind kind, size_t size, int pitch);

// Opens the 320x240 surface on SDL's dummy driver (unless SDL_VIDEODRIVER says otherwise).
void open_screen();

// The terminal state a fresh start has: cursor home, no mark, default colours.
void reset_terminal();

// Reads [first, end) through handle_shell_output, with the main loop's mark
// refresh after each read and a write_out after every reads_per_write_out
// reads: 1 when every read is a burst of its own, more in a flood, where the
// main loop writes out once a tick.
extern size_t reads_per_write_out;
void run_output(const Workload& w, size_t first, size_t end);

// The old floor of reads [first, end), today's surface the old way: 60 pixel
// stores per painted cell straight into the surface, as whole words expanded
// through a table of pixel masks, and one block move and fill of the text
// area per scroll. No SDL_UpdateRect.
void run_floor(const Workload& w, size_t first, size_t end);

// The fair floor: what the design cannot avoid. Per run of cells painted
// side by side its cells stored (colour pair and code) and its row's span
// widened once; per scroll the row table rotated and the reused rows' cells
// cleared; per reads_per_write_out reads one write_out of what changed. No
// parsing, no cursor, no mark.
void run_fair_floor(const Workload& w, size_t first, size_t end);

// A cell's colour pair from the palette's glyph and other colours.
inline uint32_t palette_pair(int on, int off) { return colors[on] << 16 | colors[off]; }

// A scroll of n text rows of row_bytes each the old way: the block move and
// the fill of the text area.
inline void old_scroll(uint8_t* pixels, size_t row_bytes, size_t n) {
    memmove(pixels, pixels + n * row_bytes, (text_rows - n) * row_bytes);
    memset(pixels + (text_rows - n) * row_bytes, 0, n * row_bytes);
}

// A scroll of n text rows, 1 to 23, by reference: the screen room's own.
inline void fair_scroll(size_t n) { scroll_text(static_cast<int>(n)); }

// Runs the output path and each floor from a cleared screen and compares the
// text area: a floor must paint exactly what the output path paints. Returns
// the name of the first floor that differs, or nullptr.
const char* floor_mismatch(const Workload& w);
