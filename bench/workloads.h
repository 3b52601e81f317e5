#pragma once
// Generated, deterministic shell output for measuring the output path, each
// with its floor: the pixel work the design cannot avoid for that input.
#include <cstddef>
#include <cstdint>
#include <vector>

enum class Kind { plain, colour, redraw, short_lines };
constexpr Kind all_kinds[] = {Kind::plain, Kind::colour, Kind::redraw, Kind::short_lines};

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
// refresh after each read.
void run_output(const Workload& w, size_t first, size_t end);

// The old floor of reads [first, end): 60 pixel stores per painted cell, as
// whole words expanded through a table of pixel masks, and one block move and
// fill of the text area per scroll. No SDL_UpdateRect.
void run_floor(const Workload& w, size_t first, size_t end);

// The fair floor: what the design cannot avoid. Per painted cell its 30 words
// of pixel pairs, copied from glyph-line words prepared once per colour pair,
// and its SDL_UpdateRect; per scroll the block move, the fill and the update
// of the text area.
void run_fair_floor(const Workload& w, size_t first, size_t end);

// Runs the output path and each floor from a cleared screen and compares the
// text area: a floor must paint exactly what the output path paints. Returns
// the name of the first floor that differs, or nullptr.
const char* floor_mismatch(const Workload& w);
