#include "screen/glyphs.h"
#include "screen/font.h"
#include <SDL/SDL_endian.h>
#include <array>
#include <cstring>

// For the six pixel bits of a font line (the byte >> 2): which halves of each
// word of two pixels take the glyph colour, leftmost pixel at the lower address.
struct line_masks {
    uint32_t w[3];
};
static constexpr std::array<line_masks, 64> make_masks() {
    std::array<line_masks, 64> t{};
    for (int bits = 0; bits < 64; bits++)
        for (int j = 0; j < cell_w; j++)
            if (bits & (0x20 >> j)) {
                const bool lower_half = (j % 2 == 0) == (SDL_BYTEORDER == SDL_LIL_ENDIAN);
                t[bits].w[j / 2] |= lower_half ? 0x0000FFFFu : 0xFFFF0000u;
            }
    return t;
}
static constexpr std::array<line_masks, 64> masks = make_masks();

// Each font line's six pixels as a pattern number, 0-63 (the byte >> 2).
static const std::array<uint8_t, sizeof font> patterns = [] {
    std::array<uint8_t, sizeof font> p{};
    for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>(font[i] >> 2);
    return p;
}();

// A glyph line's three words for each of the 64 patterns of its six pixels,
// in one pair of colours; a fourth, unused, makes a pattern's address a
// shift of its number. Kept for the eight pairs drawn last (8 KB): text in
// colour mostly takes turns between the default pair and a few others (ls
// shows five), and plain text keeps one.
struct line_words {
    uint32_t w[64][4];
};
static constexpr void make_words(line_words& t, uint32_t pair) {
    const uint32_t on = (pair >> 16) * 0x10001u, off = (pair & 0xFFFF) * 0x10001u;
    uint32_t two[4];  // the word of two pixels, by their two bits
    for (int b = 0; b < 4; b++) two[b] = off ^ ((on ^ off) & masks[b].w[2]);
    // Pattern i * 4 + b is two[i >> 2], two[i & 3], two[b]: the words kept in
    // registers, twelve stores in a row.
    const uint32_t t0 = two[0], t1 = two[1], t2 = two[2], t3 = two[3];
    for (int i = 0; i < 16; i++) {
        const uint32_t x = two[i >> 2], y = two[i & 3];
        uint32_t(*w)[4] = &t.w[i * 4];
        w[0][0] = x, w[0][1] = y, w[0][2] = t0;
        w[1][0] = x, w[1][1] = y, w[1][2] = t1;
        w[2][0] = x, w[2][1] = y, w[2][2] = t2;
        w[3][0] = x, w[3][1] = y, w[3][2] = t3;
    }
}
constexpr int slots = 8;
constexpr uint32_t initial_pair = 0xFFFF0000;  // white on black
static uint32_t words_pair[slots] = {initial_pair};
constinit static line_words words[slots] = {[] {
    line_words t{};
    make_words(t, initial_pair);
    return t;
}()};
static int unmade = 1;  // slots from here on hold no words yet
// The slot drawn from last, its pair and its words.
static int words_now = 0;
static uint32_t now_pair = initial_pair;
static const line_words* now_words = &words[0];
static int next_slot = 1;  // the slot made next, in turn, never the current one

// A pair in no slot is drawn through the masks, and a slot is made for it
// (about 400 instructions, 500 on ARM) only once two cells have been drawn
// so since the last slot was made: colours that change every cell cost no
// more than the masks, and a pair that stays gets its slot within three cells.
constexpr unsigned masked_per_rebuild = 2;
static unsigned masked_cells = 0;

// A slot made for a pair in none: false when the cell is to be drawn
// through the masks instead.
[[gnu::noinline]] static int make_slot(uint32_t pair) {
    if (masked_cells < masked_per_rebuild) {
        masked_cells++;
        return -1;
    }
    masked_cells = 0;
    const int s = next_slot == words_now ? (next_slot + 1) % slots : next_slot;
    next_slot = (s + 1) % slots;
    if (s == unmade) unmade++;
    make_words(words[s], pair);
    words_pair[s] = pair;
    return s;
}

// For a pair other than now_pair: makes the slot that holds it, or one made
// for it, the current one; false when the cell is to be drawn through the masks.
static inline bool take_words(uint32_t pair) {
    int s = 0;
    while (s < unmade && words_pair[s] != pair) s++;
    if (s == unmade && (s = make_slot(pair)) < 0) return false;
    words_now = s;
    now_pair = pair;
    now_words = &words[s];
    return true;
}

// A glyph line as one 12-byte block: on ARM one load-multiple and one
// store-multiple. A surface whose lines are not word-aligned (one centred on
// a wider framebuffer at an odd pixel) takes memcpy's stores instead.
struct line_block {
    uint32_t w[3];
} __attribute__((may_alias));

template <bool aligned>
[[gnu::always_inline]] static inline void store_line(uint8_t* to, const uint32_t* w) {
    if (aligned)
        *reinterpret_cast<line_block*>(to) = *reinterpret_cast<const line_block*>(w);
    else
        memcpy(to, w, sizeof(line_block));
}

// A whole cell from the current slot's words: ten lines, unrolled.
// On ARM a line is five instructions: the pattern, its words' address, one
// load-multiple, one store-multiple, the next line's address; compiled, the
// lines' offsets from the cell's top take registers that spill. The mark,
// on one cell of the screen, is its last line stored again, inverted.
template <bool aligned>
[[gnu::always_inline]] static inline void whole_cell(uint8_t* to, int pitch, const line_words& t, const cell& c) {
    const uint8_t* glyph = &patterns[c.ch * cell_h];
#if defined(__arm__)
    if (aligned) {
#define LINE(i) "ldrb ip, [%[g], #" #i "]\n\tadd ip, %[t], ip, lsl #4\n\tldm ip, {r4, r5, r6}\n\t" \
                "stm %[to], {r4, r5, r6}\n\tadd %[to], %[to], %[p]\n\t"
        asm volatile(LINE(0) LINE(1) LINE(2) LINE(3) LINE(4) LINE(5) LINE(6) LINE(7) LINE(8) LINE(9)
                     : [to] "+r"(to)
                     : [g] "r"(glyph), [t] "r"(t.w), [p] "r"(pitch)
                     : "r4", "r5", "r6", "ip", "memory");
#undef LINE
        to -= pitch;
    } else
#endif
    {
#pragma GCC unroll 10
        for (int i = 0; i < cell_h; i++, to += pitch) store_line<aligned>(to, t.w[glyph[i]]);
        to -= pitch;
    }
    if (__builtin_expect(c.mark, 0)) {
        const uint32_t* last = t.w[glyph[cell_h - 1]];
        const uint32_t inverted[3] = {~last[0], ~last[1], ~last[2]};
        store_line<aligned>(to, inverted);
    }
}

// Lines y0 to y1 - 1 of a cell: from the current slot's words, or through
// the masks when slot is null.
template <bool aligned>
[[gnu::noinline]] static void some_lines(uint8_t* to, int pitch, const line_words* slot, const cell& c, int y0, int y1) {
    const uint32_t on = (c.pair >> 16) * 0x10001u, off = (c.pair & 0xFFFF) * 0x10001u, flip = on ^ off;
    const uint8_t* glyph = &patterns[c.ch * cell_h];
    for (int i = y0; i < y1; i++, to += pitch) {
        uint32_t w[3];
        if (slot) {
            memcpy(w, slot->w[glyph[i]], sizeof w);
        } else {
            const uint32_t* m = masks[glyph[i]].w;
            w[0] = off ^ (flip & m[0]), w[1] = off ^ (flip & m[1]), w[2] = off ^ (flip & m[2]);
        }
        if (c.mark && i == cell_h - 1) w[0] = ~w[0], w[1] = ~w[1], w[2] = ~w[2];
        store_line<aligned>(to, w);
    }
}

template <bool aligned>
static void draw_run(uint8_t* dst, int pitch, const cell* c, int n, int y0, int y1) {
    const cell* const end = c + n;
    if (y0 != 0 || y1 != cell_h) {
        for (; c < end; c++, dst += cell_w * 2) {
            const line_words* slot = c->pair == now_pair || take_words(c->pair) ? now_words : nullptr;
            some_lines<aligned>(dst, pitch, slot, *c, y0, y1);
        }
        return;
    }
    // The current slot kept in registers: it changes only in take_words.
    uint32_t pair = now_pair;
    const line_words* words = now_words;
    for (; c < end; c++, dst += cell_w * 2) {
        if (c->pair != pair) {
            if (!take_words(c->pair)) {
                some_lines<aligned>(dst, pitch, nullptr, *c, 0, cell_h);
                continue;
            }
            pair = now_pair;
            words = now_words;
        }
        whole_cell<aligned>(dst, pitch, *words, *c);
    }
}

void draw_cells(uint8_t* dst, int pitch, const cell* c, int n, int y0, int y1) {
    if ((reinterpret_cast<uintptr_t>(dst) | static_cast<unsigned>(pitch)) % 4 == 0)
        draw_run<true>(dst, pitch, c, n, y0, y1);
    else
        draw_run<false>(dst, pitch, c, n, y0, y1);
}
