// Classic SDL 1.2 and SDL 1.2 over SDL2 (sdl12-compat) differ in surface
// flags, in when a surface must be locked and in the fields of key events;
// the terminal must draw and type the same on both. VORNA_SDL_FLAVOUR
// ("classic" or "compat"), when set, names the one this run must be on.
#include "case_name.h"
#include "input/buttons.h"
#include "input/events.h"
#include "input/selector.h"
#include "sdl_fixture.h"

#include <cstdlib>
#include <string>

namespace {

struct Flavour {
    std::string name;
    bool video_prealloc;  // the video surface carries SDL_PREALLOC
    bool rle_must_lock;   // a colour-keyed RLE surface needs SDL_LockSurface
};

// sdl12-compat numbers its releases from 1.2.50; classic SDL ended at 1.2.15.
const Flavour& running() {
    static const Flavour classic{"classic", false, true};
    static const Flavour compat{"compat", true, false};
    return SDL_Linked_Version()->patch >= 50 ? compat : classic;
}

using SdlFlavour = SdlTest;

TEST_F(SdlFlavour, IsTheOneAskedFor) {
    const char* want = std::getenv("VORNA_SDL_FLAVOUR");
    if (!want) GTEST_SKIP() << "VORNA_SDL_FLAVOUR not set; running on " << running().name;
    EXPECT_EQ(running().name, want);
}

// Both give RGB565 at pitch 640 without a lock: the core writes unconverted
// pixels and takes no lock on either.
TEST_F(SdlFlavour, VideoSurfaceIsRgb565AndNeedsNoLock) {
    const SDL_PixelFormat* f = screen->format;
    EXPECT_EQ(f->BitsPerPixel, 16);
    EXPECT_EQ(f->Rmask, 0xF800u);
    EXPECT_EQ(f->Gmask, 0x07E0u);
    EXPECT_EQ(f->Bmask, 0x001Fu);
    EXPECT_EQ(screen->pitch, 640);
    EXPECT_EQ((screen->flags & SDL_PREALLOC) != 0, running().video_prealloc) << std::hex << screen->flags;
    EXPECT_FALSE(SDL_MUSTLOCK(screen));
    draw_char(3, 4, 'Q', false);
    EXPECT_EQ(sdl_calls.locks, 0);
    EXPECT_EQ(decode_cell(written_out(), 3, 4).ch, 'Q');
}

// Classic SDL drops the pixels of an RLE-encoded surface until it is locked;
// sdl12-compat keeps them and asks for no lock. Drawing and scrolling on such
// a surface must reach what a blit of it shows, on both.
TEST_F(SdlFlavour, ColourKeyedRleSurfaceGetsTheLockItNeeds) {
    SDL_Surface* keyed = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_Surface* shown = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    ASSERT_TRUE(keyed && shown) << SDL_GetError();
    ASSERT_EQ(SDL_SetColorKey(keyed, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0), 0);
    ASSERT_EQ(SDL_BlitSurface(keyed, nullptr, shown, nullptr), 0);  // encodes it
    EXPECT_EQ(SDL_MUSTLOCK(keyed) != 0, running().rle_must_lock) << std::hex << keyed->flags;

    screen = keyed;
    draw_char(1, 2, 'A', false);
    pos = last_cell;
    pos_adj(1);
    draw_char(5, 6, 'Z', false);
    write_out();
    const int locks = SDL_MUSTLOCK(keyed) ? 1 : 0;
    EXPECT_EQ(sdl_calls.locks, locks);
    EXPECT_EQ(sdl_calls.unlocks, locks);

    ASSERT_EQ(SDL_BlitSurface(keyed, nullptr, shown, nullptr), 0);
    EXPECT_EQ(decode_cell(shown, 0, 2).ch, 'A');
    EXPECT_EQ(decode_cell(shown, 1, 2).ch, ' ');
    EXPECT_EQ(decode_cell(shown, 5, 6).ch, 'Z');
    SDL_FreeSurface(keyed);
    SDL_FreeSurface(shown);
}

// How each flavour fills key events under X11: sdl12-compat gives Delete no
// unicode and right Shift's own keydown its modifier already.
struct KeyShape {
    const char* name;
    Uint16 delete_unicode;
    SDLMod rshift_mod;
};

const KeyShape key_shapes[] = {
    {"Classic", 127, KMOD_NONE},
    {"Compat", 0, KMOD_RSHIFT},
};

class KeyEvents : public SdlTest, public ::testing::WithParamInterface<KeyShape> {};

SDL_Event key_event(Uint8 type, SDLKey sym, SDLMod mod, Uint16 unicode) {
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.keysym.unicode = unicode;
    return e;
}

SDL_Event button_pressed(Uint8 button) {
    SDL_Event e = {};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = button;
    e.jbutton.state = SDL_PRESSED;
    return e;
}

TEST_P(KeyEvents, TypeTheSameWhicheverFlavourFilledThem) {
    const KeyShape& k = GetParam();
    init_selector();
    send_buf.clear();
    SDL_Event events[] = {
        key_event(SDL_KEYDOWN, SDLK_DELETE, KMOD_NONE, k.delete_unicode),
        key_event(SDL_KEYDOWN, SDLK_RSHIFT, k.rshift_mod, 0),
        button_pressed(button_up),  // with the modifier held: selector pair 1
        key_event(SDL_KEYUP, SDLK_RSHIFT, KMOD_NONE, 0),
        button_pressed(button_up),  // without it: cursor up
    };
    for (SDL_Event& e : events) ASSERT_EQ(SDL_PushEvent(&e), 0);
    process_SDL_Event();
    EXPECT_EQ(send_buf, "\x7f\033[A");
    EXPECT_EQ(table_count, 3);
    EXPECT_EQ(table_code, 4);
    init_selector();
}

INSTANTIATE_TEST_SUITE_P(SdlFlavour, KeyEvents, ::testing::ValuesIn(key_shapes), case_name<KeyShape>);

// sdl12-compat does not repaint a window that was covered or shown again
// (classic SDL does, from its own image): the events that say it may have
// lost its pixels write the whole screen out at the next write-out.
struct WindowEvent {
    const char* name;
    SDL_Event event;
    bool whole_screen;
};

SDL_Event window_event(Uint8 type, Uint8 gain = 0) {
    SDL_Event e = {};
    e.type = type;
    if (type == SDL_ACTIVEEVENT) {
        e.active.gain = gain;
        e.active.state = SDL_APPACTIVE;
    }
    return e;
}

const WindowEvent window_events[] = {
    {"Expose", window_event(SDL_VIDEOEXPOSE), true},
    {"Resize", window_event(SDL_VIDEORESIZE), true},
    {"Gained", window_event(SDL_ACTIVEEVENT, 1), true},
    {"Lost", window_event(SDL_ACTIVEEVENT, 0), false},
};

class WindowEvents : public SdlTest, public ::testing::WithParamInterface<WindowEvent> {};

TEST_P(WindowEvents, WriteTheWholeScreenOutWhenPixelsMayBeLost) {
    write_out();
    sdl_calls = {};
    SDL_Event e = GetParam().event;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    process_SDL_Event();
    write_out();
    const std::vector<SDL_Rect> whole{{0, 0, 320, 240}};
    EXPECT_EQ(sdl_calls.updates, GetParam().whole_screen ? whole : std::vector<SDL_Rect>{});
}

INSTANTIATE_TEST_SUITE_P(SdlFlavour, WindowEvents, ::testing::ValuesIn(window_events), case_name<WindowEvent>);

// After a resize the surface may hold other pixels: every cell is drawn
// again, not only those the screen changed.
TEST_F(WindowEvents, ResizeRepaintsASurfaceThatLostItsPixels) {
    feed("abc\r\n\x1b[31mdef");
    refresh_mark();
    const auto expected = snapshot(0, 240);
    memset(screen->pixels, 0x5A, static_cast<size_t>(screen->h) * screen->pitch);
    SDL_Event e = window_event(SDL_VIDEORESIZE);
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    process_SDL_Event();
    EXPECT_EQ(snapshot(0, 240), expected);
}

}  // namespace
