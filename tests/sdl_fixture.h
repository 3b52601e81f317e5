#pragma once
// The real 320x240 RGB565 video surface on SDL's dummy driver, with the
// terminal's global state back at its start-up values before every test.
#include "interp/output.h"
#include "screen/display.h"
#include "screen/ops.h"
#include "screen_decode.h"
#include "terminal_state.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What the core asked of SDL, recorded by the linker wraps in sdl_fixture.cpp.
struct SdlCalls {
    std::vector<SDL_Rect> updates;  // the rectangles of every update call, in call order
    int update_calls = 0;           // SDL_UpdateRect and SDL_UpdateRects
    int locks = 0;
    int unlocks = 0;
    int max_depth = 0;              // locks held at once
    bool update_while_locked = false;
    bool fail_lock = false;         // make SDL_LockSurface return -1
};
extern SdlCalls sdl_calls;
int lock_depth();

inline bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
inline std::ostream& operator<<(std::ostream& os, const SDL_Rect& r) {
    return os << '{' << r.x << ',' << r.y << ' ' << r.w << 'x' << r.h << '}';
}

inline uint16_t& pixel(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

// Pixel (x, y) of the surface, for setting up a screen beside the cells:
// it stays until a write_out draws over it.
inline uint16_t& drawn(int x, int y) { return pixel(screen, x, y); }

constexpr uint16_t blue = 0x001F;
constexpr uint16_t red = 0xF800;
constexpr uint16_t yellow = 0xFFE0;
constexpr uint16_t white = 0xFFFF;

class SdlTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Bytes from the shell, as one read of the main loop.
    static void feed(std::string_view bytes) {
        handle_shell_output(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    }

    // The main loop's mark refresh before it waits, and its write-out.
    static void place_mark(int p) {
        mark_pos(p);
        last_pos = p;
        write_out();
    }

    // Bytes of pixel rows y0 to y1 - 1, for "nothing else changed".
    static std::vector<uint8_t> snapshot(int y0, int y1) {
        const auto* p = static_cast<const uint8_t*>(written_out()->pixels);
        return {p + y0 * screen->pitch, p + y1 * screen->pitch};
    }

    // Text row r is 53 times the letter 'A' + r. Pixel columns 318-319 of
    // each row carry 0x100 + r on the surface, beside the cells: a write-out
    // of the whole row paints them black.
    static void letter_rows();
    static uint16_t edge_marker(int row) { return static_cast<uint16_t>(0x100 + row); }
    static std::string letter_row(int row) { return std::string(cols, static_cast<char>('A' + row)); }

    // A pattern on every pixel of the selector line.
    static void paint_selector_line();
    static std::vector<uint8_t> selector_line() { return snapshot(230, 240); }
};
