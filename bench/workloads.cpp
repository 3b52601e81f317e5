/*
 * Builds streams of terminal output and runs each one three ways: through the output path, as bare
 * glyph drawing into the surface, and as cell writes with the display's own write-out. Generators
 * send text and escape sequences through an Emitter, which appends the bytes and, from its own
 * cursor and colour model, the matching floor operations. finish() cuts these into reads and joins
 * them into runs, so the three runners accept the same ranges of reads, and floor_mismatch()
 * compares their pixels. open_screen() must come first, as the runners draw on the global screen
 * and operations hold offsets for one pitch.
 */
#include "bench/workloads.h"
#include "interp/output.h"
#include "screen/display.h"
#include "screen/font.h"
#include "tests/terminal_state.h"
#include <SDL/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A cell's operation: byte offset / 4 in bits 14-30, colour pair (on * 8 +
// off, palette indices) in bits 8-13, code in bits 0-7. A scroll's: bit 31 and
// the number of rows.
constexpr uint32_t scroll_op = 0x80000000u;
constexpr int offset_shift = 14;
// The 17-bit field holds up to 131071 words, so the largest offset is 524284 bytes. A larger one
// would spill into bit 31 and read as a scroll.
constexpr uint32_t max_offset = ((1u << (31 - offset_shift)) - 1) * 4;

// xorshift32: the same sequence on every machine and library.
struct Rng {
    // Must not be zero: the shifts and xors would then return zero for ever.
    uint32_t s = 2463534242u;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Gives 0 to n - 1; n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Writes the bytes and, from a model of what they do, the floor's operations.
class Emitter {
public:
    Emitter(Workload& w, int pitch) : w_(w), pitch_(pitch) {}

    size_t size() const { return w_.bytes.size(); }

    void finish() {
        // Bytes only grow, so cause_ is sorted and a binary search finds the first operation of
        // each read. One caused by byte read_size - 1 falls in read 0, one caused by byte
        // read_size in read 1.
        for (size_t start = 0; start < w_.bytes.size(); start += read_size)
            w_.read_ops.push_back(std::lower_bound(cause_.begin(), cause_.end(), start) - cause_.begin());
        // The closing entry lets a runner use read_ops[end] as its bound even when end is the
        // number of reads.
        w_.read_ops.push_back(w_.floor_ops.size());
        for (size_t r = 0; r + 1 < w_.read_ops.size(); r++) {
            // Has to be pushed before the read's operations are added: add_run() compares this
            // entry with the run count to see that a read has no run yet.
            w_.read_runs.push_back(w_.floor_runs.size());
            for (size_t k = w_.read_ops[r]; k < w_.read_ops[r + 1]; k++) add_run(w_.floor_ops[k], w_.floor_xy[k]);
        }
        w_.read_runs.push_back(w_.floor_runs.size());
    }

    void text(const std::string& s) {
        for (unsigned char ch : s) {
            w_.bytes.push_back(ch);
            // The byte goes in first, as push() charges the operation to the last byte. Reverse
            // swaps the colours only here, so fg_ and bg_ keep their own values for when it ends.
            paint(pos_, reverse_ ? bg_ : fg_, reverse_ ? fg_ : bg_, ch);
            advance(1);
        }
    }
    void crlf() {
        raw("\r\n");
        // CR rounds down to the start of the row, then LF adds a row: with 53 columns, position 60
        // becomes 53, then 106.
        pos_ = pos_ / cols * cols;
        advance(cols);
    }
    // ESC [ a m or ESC [ a ; b m, numbers written as given ("01").
    void sgr(const char* a, const char* b = nullptr) {
        raw("\033[");
        raw(a);
        colour(atoi(a));
        if (b) {
            raw(";");
            raw(b);
            colour(atoi(b));
        }
        raw("m");
    }
    void cup(int row, int col) {  // 1-based, as the shell sends it
        raw("\033[" + std::to_string(row) + ";" + std::to_string(col) + "H");
        pos_ = cols * (row - 1) + col - 1;
        // Moves nothing for a row on the screen; a row past text_rows would be modelled as a
        // scroll.
        advance(0);
    }
    void el() {
        raw("\033[K");
        // Erasing paints blanks up to the row's end and leaves pos_ alone. The blanks count as
        // glyphs, and all are charged to the final K.
        for (int p = pos_; p < pos_ / cols * cols + cols; p++) paint(p, fg_, bg_, ' ');
    }

private:
    void raw(const std::string& s) { w_.bytes.insert(w_.bytes.end(), s.begin(), s.end()); }

    // Every operation comes from the byte written last.
    void push(uint32_t op, uint32_t xy = 0) {
        w_.floor_ops.push_back(op);
        w_.floor_xy.push_back(xy);
        cause_.push_back(w_.bytes.size() - 1);
    }

    // One operation into the runs of the read being made.
    void add_run(uint32_t op, uint32_t xy) {
        if (op & scroll_op) {
            // A run with n == 0 stands for a scroll and carries the number of rows in col. It also
            // stops the text after it from joining the run before.
            w_.floor_runs.push_back({0, 0, 0, static_cast<uint8_t>(op & 0xFF), 0});
            return;
        }
        const uint32_t pair = palette_pair(op >> 11 & 7, op >> 8 & 7);
        const auto row = static_cast<uint8_t>((xy >> 16) / cell_h), col = static_cast<uint8_t>((xy & 0xFFFF) / cell_w);
        const bool fresh = w_.read_runs.back() == w_.floor_runs.size();
        Workload::Run* last = fresh ? nullptr : &w_.floor_runs.back();
        // A glyph extends the last run only in the same read, row and colour pair and in the very
        // next column. A run therefore never crosses a row or a read boundary.
        if (last && last->n && last->pair == pair && last->row == row && last->col + last->n == col) {
            last->n++;
        } else {
            w_.floor_runs.push_back({pair, static_cast<uint32_t>(w_.floor_codes.size()), row, col, 1});
        }
        // Each glyph adds one code and a scroll none, so a run's codes lie side by side from the
        // index stored when it was opened.
        w_.floor_codes.push_back(static_cast<unsigned char>(op & 0xFF));
    }

    void paint(int p, int on, int off, unsigned char ch) {
        const uint32_t offset = static_cast<uint32_t>(p / cols * cell_h * pitch_ + p % cols * cell_w * 2);
        // The offset is stored divided by 4, so it must be a multiple of 4; 12-byte cells ensure
        // that only if the pitch is one too. With 53 columns, 6x10 cells and a pitch of 640, p =
        // 54 is row 1, column 1: 6400 + 12 = 6412, stored as 1603.
        if (offset > max_offset || pitch_ % 4 != 0) {
            fprintf(stderr, "pitch %d does not fit the floor's operations\n", pitch_);
            exit(1);
        }
        push(offset / 4 << offset_shift | static_cast<uint32_t>(on * 8 + off) << 8 | ch,
             static_cast<uint32_t>(p / cols * cell_h) << 16 | static_cast<uint32_t>(p % cols * cell_w));
        w_.glyphs++;
    }
    // Filling the last column puts the cursor on the next row at once. From the last cell of the
    // last row, advance(1) gives one row too many: pos_ drops back by cols and one scroll is
    // pushed.
    void advance(int d) {
        pos_ += d;
        const int row = pos_ / cols;
        if (row > text_rows - 1) {
            const int over = row - (text_rows - 1);
            pos_ -= over * cols;
            push(scroll_op | static_cast<uint32_t>(std::min(over, text_rows)));
            w_.scrolls++;
        }
    }
    // What cmd_color does with one SGR number, on palette indices.
    void colour(int n) {
        // Numbers without a branch change nothing: "01;34" leaves the state alone for 1, then sets
        // fg_ to 4.
        if (n == 0) {
            fg_ = 7;
            bg_ = 0;
            reverse_ = false;
        } else if (n == 7) {
            reverse_ = true;
        } else if (n >= 30 && n <= 37) {
            fg_ = n - 30;
        } else if (n == 39) {
            fg_ = 7;
        } else if (n >= 40 && n <= 47) {
            bg_ = n - 40;
        } else if (n == 49) {
            bg_ = 0;
        }
    }

    Workload& w_;
    std::vector<size_t> cause_;  // the byte of each operation
    int pitch_;
    // Cell index, row * cols + column. After advance() it is on a row no lower than the last.
    int pos_ = 0;
    int fg_ = 7, bg_ = 0;
    bool reverse_ = false;
};

std::string word(Rng& rng, int min_len, int max_len) {
    // Both lengths are inclusive.
    std::string s;
    for (int n = min_len + rng.below(max_len - min_len + 1); n > 0; n--) s += static_cast<char>('a' + rng.below(26));
    return s;
}

// Lines of exactly 80 columns: each wraps once and scrolls twice at the bottom.
void gen_plain(Emitter& e, Rng& rng, size_t size) {
    // The size is tested between lines, so the last line is finished and the stream may end past
    // size. With 53 columns a line fills 53 cells, wraps and fills 27 more; on the last row the
    // wrap and the CR LF each push a scroll.
    while (e.size() < size) {
        std::string line;
        while (line.size() < 80) line += word(rng, 1, 10) + " ";
        line.resize(80);
        e.text(line);
        e.crlf();
    }
}

// A long listing in colour: a dircolors-style SGR every few words.
void gen_colour(Emitter& e, Rng& rng, size_t size) {
    static const char* const kinds[][2] = {
        {"01", "34"}, {"01", "32"}, {"01", "36"}, {"40", "33"}, {"01", "31"}, {"01", "35"}, {"00", "33"}};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    while (e.size() < size) {
        const bool dir = rng.below(4) == 0;
        e.text(dir ? "drwxr-xr-x " : "-rw-r--r-- ");
        e.text(std::to_string(1 + rng.below(9)) + " ");
        e.sgr("33");
        e.text("vorna users ");
        e.sgr("0");
        char size_field[16];
        snprintf(size_field, sizeof size_field, "%8d ", rng.below(10000000));
        e.text(size_field);
        char date[24];
        snprintf(date, sizeof date, "%s %2d %02d:%02d ", months[rng.below(12)], 1 + rng.below(28), rng.below(24), rng.below(60));
        e.text(date);
        const int words = 1 + rng.below(4);
        for (int i = 0; i < words; i++) {
            const auto& k = kinds[rng.below(7)];
            e.sgr(k[0], k[1]);
            e.text(word(rng, 2, 9));
            e.sgr("0");
            if (i + 1 < words) e.text(rng.below(2) ? "_" : ".");
        }
        e.crlf();
    }
}

// Full-screen redraws as curses sends them: a reverse status line, then per
// row cursor motion, text and erase to the end of the line. No scrolling.
void gen_redraw(Emitter& e, Rng& rng, size_t size) {
    while (e.size() < size) {
        e.cup(1, 1);
        e.sgr("7");
        std::string status = " vorna " + word(rng, 4, 12) + " ";
        status.resize(cols, ' ');
        // Exactly cols characters, so the reverse bar fills row 1 and the cursor wraps to row 2
        // without a scroll.
        e.text(status);
        e.sgr("0");
        for (int row = 2; row <= text_rows; row++) {
            e.cup(row, 1);
            // The last cell of the last row is never written: it would scroll.
            const int max_len = row == text_rows ? cols - 1 : cols;
            std::string line;
            const int len = rng.below(max_len + 1);
            while (static_cast<int>(line.size()) < len) line += word(rng, 1, 8) + " ";
            line.resize(len);
            e.text(line);
            // After a full row the cursor is already on the next one, and an erase there would
            // clear the wrong row.
            if (len < cols) e.el();
        }
    }
}

// seq-style output: one short number per line, a scroll every few bytes.
void gen_short_lines(Emitter& e, Rng&, size_t size) {
    for (int n = 1; e.size() < size; n++) {
        e.text(std::to_string(n));
        e.crlf();
    }
}

// The colour cache's worst case: plain's lines with three colour pairs in
// turn, a new one for every cell.
void gen_three_pairs(Emitter& e, Rng& rng, size_t size) {
    static const char* const fg[] = {"31", "32", "34"};
    // Kept across lines, so the colour also changes from one line to the next: 80 cells end on
    // "32" and the next line starts with "34".
    size_t k = 0;
    while (e.size() < size) {
        std::string line;
        while (line.size() < 80) line += word(rng, 1, 10) + " ";
        line.resize(80);
        for (char ch : line) {
            e.sgr(fg[k++ % 3]);
            e.text(std::string(1, ch));
        }
        e.crlf();
    }
}

// Masks of the pixels a glyph line sets, two pixels to a word, leftmost pixel
// first in memory; index = font byte >> 2.
struct Masks {
    uint32_t m[64][3];
};
constexpr Masks make_masks() {
    Masks t{};
    for (int bits = 0; bits < 64; bits++)
        for (int j = 0; j < cell_w; j++) {
            // Bit 0x20 is the leftmost of six pixels. On a little-endian machine, bits 0x21 set
            // pixels 0 and 5, giving m[0] = 0x0000FFFF, m[1] = 0 and m[2] = 0xFFFF0000.
            if (!(bits & (0x20 >> j))) continue;
            const bool first = j % 2 == 0;
            const bool low = (SDL_BYTEORDER == SDL_LIL_ENDIAN) == first;
            t.m[bits][j / 2] |= low ? 0x0000FFFFu : 0xFFFF0000u;
        }
    return t;
}
// Computed at compile time, so building the table adds nothing to a counted run.
constexpr Masks masks = make_masks();

// Pixel pairs: the pitch and the 12-byte cells keep them word-aligned.
using pixel_pair = uint32_t __attribute__((may_alias));

}  // namespace

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::plain: return "plain";
    case Kind::colour: return "colour";
    case Kind::redraw: return "redraw";
    case Kind::short_lines: return "short_lines";
    case Kind::three_pairs: return "three_pairs";
    }
    return "?";
}

Workload make_workload(Kind kind, size_t size, int pitch) {
    Workload w;
    w.kind = kind;
    // Only a starting capacity: the last line or screen may run further past size, and the vector
    // then grows.
    w.bytes.reserve(size + 256);
    Emitter e(w, pitch);
    Rng rng;
    switch (kind) {
    case Kind::plain: gen_plain(e, rng, size); break;
    case Kind::colour: gen_colour(e, rng, size); break;
    case Kind::redraw: gen_redraw(e, rng, size); break;
    case Kind::short_lines: gen_short_lines(e, rng, size); break;
    case Kind::three_pairs: gen_three_pairs(e, rng, size); break;
    }
    e.finish();
    return w;
}

void open_screen() {
    // The 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Unable to init SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);
    SDL_ShowCursor(SDL_DISABLE);
    // Sixteen bits a pixel are required: paint() computes offsets with two bytes a pixel and
    // run_floor() writes pixels in pairs.
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (!screen) {
        fprintf(stderr, "Unable to set 320x240 video: %s\n", SDL_GetError());
        exit(1);
    }
}

void reset_terminal() {
    hide_cursor();
    reset_terminal_state();
    write_out();
}

// Divides the read number in the runners, so it must be at least 1.
size_t reads_per_write_out = 1;

// Kept out of line so that callgrind can collect inside this function alone; the same holds for
// both floors.
__attribute__((noinline)) void run_output(const Workload& w, size_t first, size_t end) {
    const size_t n = w.bytes.size();
    for (size_t r = first; r < end; r++) {
        const size_t off = r * read_size;
        // The last read may be short. Reads at or past w.reads() must not be asked for.
        handle_shell_output(&w.bytes[off], static_cast<int>(std::min(read_size, n - off)));
        refresh_mark();  // as the main loop does before each wait
        // The last read of a range is written out in any case: with 4 reads per write-out, reads 0
        // to 9 are written out after 3, 7 and 9.
        if ((r + 1) % reads_per_write_out == 0 || r + 1 == end) write_out();
    }
}

__attribute__((noinline)) void run_floor(const Workload& w, size_t first, size_t end) {
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    const size_t row_bytes = static_cast<size_t>(cell_h) * screen->pitch;
    const ptrdiff_t pitch = screen->pitch;
    for (size_t k = w.read_ops[first]; k < w.read_ops[end]; k++) {
        const uint32_t op = w.floor_ops[k];
        if (op & scroll_op) {
            old_scroll(pixels, row_bytes, op & 0xFF);
            continue;
        }
        // Multiplying copies the 16-bit colour into both halves of the word: 0xF800 becomes
        // 0xF800F800.
        const uint32_t on = colors[op >> 11 & 7] * 0x10001u;
        const uint32_t off = colors[op >> 8 & 7] * 0x10001u;
        const uint32_t diff = on ^ off;
        uint8_t* line = pixels + (op >> offset_shift) * 4;
        const unsigned char* glyph = &font[(op & 0xFF) * cell_h];
        for (int i = 0; i < cell_h; i++, line += pitch) {
            const uint32_t* m = masks.m[glyph[i] >> 2];
            pixel_pair* p = reinterpret_cast<pixel_pair*>(line);
            // Where the mask is set, off ^ diff gives on; elsewhere off stays. Three pairs cover
            // the six pixels without a branch.
            p[0] = off ^ (diff & m[0]);
            p[1] = off ^ (diff & m[1]);
            p[2] = off ^ (diff & m[2]);
        }
    }
}

__attribute__((noinline)) void run_fair_floor(const Workload& w, size_t first, size_t end) {
    for (size_t r = first; r < end; r++) {
        for (size_t k = w.read_runs[r]; k < w.read_runs[r + 1]; k++) {
            const Workload::Run& run = w.floor_runs[k];
            if (run.n == 0) {
                fair_scroll(run.col);
                continue;
            }
            // Looked up for each run, because a scroll rotates the row table.
            cell* const line = row_cells[run.row] + run.col;
            const unsigned char* codes = &w.floor_codes[run.codes];
            for (int i = 0; i < run.n; i++) set_cell(line[i], run.pair, codes[i]);
            // The span's right end is exclusive: column 2 with three 6-pixel cells covers x from
            // 12 up to 30.
            touch(run.row, run.col * cell_w, (run.col + run.n) * cell_w, 0, cell_h);
        }
        if ((r + 1) % reads_per_write_out == 0 || r + 1 == end) write_out();
    }
}

const char* floor_mismatch(const Workload& w) {
    const size_t text_bytes = static_cast<size_t>(text_rows) * cell_h * screen->pitch;
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    reset_terminal();
    clear_screen();
    write_out();
    run_output(w, 0, w.reads());
    // The floors draw no cursor mark, so it has to go before the pixels are compared.
    hide_cursor();
    write_out();
    // A copy, since the floors draw over the same surface.
    const std::vector<uint8_t> drawn(pixels, pixels + text_bytes);
    const char* differs = nullptr;
    using Floor = void (*)(const Workload&, size_t, size_t);
    for (auto [floor, name] : {std::pair<Floor, const char*>{run_floor, "floor"}, {run_fair_floor, "fair floor"}}) {
        // Each floor starts from a cleared screen as the output path did; otherwise cells the
        // workload never writes would show the previous run.
        clear_screen();
        write_out();
        floor(w, 0, w.reads());
        // Keeps the name of the first floor that differs; null means both match.
        if (!differs && memcmp(drawn.data(), pixels, text_bytes) != 0) differs = name;
    }
    reset_terminal();
    return differs;
}
