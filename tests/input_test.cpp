// Buttons and keys through the real SDL event queue; the held state of the
// direction buttons through a link-time seam (there is no joystick here).
#include "case_name.h"
#include "input/buttons.h"
#include "input/controls.h"
#include "input/events.h"
#include "input/selector.h"
#include "input_fixture.h"
#include "screen/display.h"

#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

std::set<int> held;  // what SDL_JoystickGetButton reports as held

}  // namespace

// Linked with -Wl,--wrap=SDL_JoystickGetButton.
extern "C" Uint8 __wrap_SDL_JoystickGetButton(SDL_Joystick*, int button) {
    // The joystick pointer is ignored, so the answer is the same for a null one and the poll can
    // be tested without a device.
    return held.count(button) ? 1 : 0;
}

namespace {

// The button is narrowed to a byte as in SDL's own event, so 255 is the largest number a row can
// use.
SDL_Event press(int button, Uint8 which = 0) {
    SDL_Event e = {};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = which;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = SDL_PRESSED;
    return e;
}

// Starts from a press of the same button, so only the type and the state differ.
SDL_Event release(int button) {
    SDL_Event e = press(button);
    e.type = SDL_JOYBUTTONUP;
    e.jbutton.state = SDL_RELEASED;
    return e;
}

// Only the type and the symbol are filled in; modifiers and the Unicode value stay 0, so the rows
// can test only what is decided by the symbol.
SDL_Event key(SDLKey sym, Uint8 type = SDL_KEYDOWN) {
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event key_up(SDLKey sym) { return key(sym, SDL_KEYUP); }

SDL_Event mouse_motion() {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    return e;
}

SDL_Event quit() {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    return e;
}

// One call of process_SDL_Event: the events queued before it, the buttons
// held while it runs, and the bytes it must append.
struct Call {
    std::vector<SDL_Event> queued;
    // Independent of the queued events: a press in the queue does not make the button held, so a
    // row that wants both has to list it in both.
    std::set<int> held;
    std::string appended;
};

struct Case {
    const char* name;
    std::vector<Call> calls;
    // Checked once, after the last call of the case.
    bool js_down_after;
};

// An event left in the queue would be handled by the next call, and would also keep that call from
// polling the directions.
void drain_queue() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {}
}

// Returns what the call appended.
std::string run(const std::vector<SDL_Event>& queued, const std::set<int>& held_now) {
    // Copied because SDL_PushEvent takes a pointer to a non-const event. The order of the vector
    // is the order in which the events are handled.
    for (SDL_Event e : queued) EXPECT_EQ(SDL_PushEvent(&e), 0);
    held = held_now;
    // The result is the tail behind this size, so earlier output need not be cleared between
    // calls. It relies on process_SDL_Event only appending: a shorter buffer would make substr
    // throw.
    const size_t before = send_buf.size();
    process_SDL_Event();
    held.clear();
    return send_buf.substr(before);
}

class Input : public InputSuite {
protected:
    // The order matters. The queue is emptied first so that the release is the only event handled,
    // the buffer is cleared after that call so that nothing it appended remains, and the selector
    // starts afresh last.
    void SetUp() override {
        drain_queue();
        run({release(button_select)}, {});  // js_down outlives every test: clear it
        send_buf.clear();
        init_selector();
    }

    // js_down is local to process_SDL_Event: Up tells it, sending the
    // cursor-up sequence only while it is false.
    static bool js_down() {
        init_selector();  // so that a pair cannot complete a byte
        return run({press(button_up)}, {}) != "\033[A";
    }
};

const std::string up = "\033[A", down = "\033[B", right = "\033[C", left = "\033[D";

// Five times R completes the lowest byte of the page.
std::vector<SDL_Event> with_five_lower_halves(std::vector<SDL_Event> events) {
    // Each R adds a 0 bit and each L a 1 bit, five to a byte, on top of the page. In the rows
    // below, L R L R L gives 10101 on the page at 0x60, which is 0x75 or "u". Five times R
    // therefore gives the page's first byte, which shows the page alone: 0x40 "@" after one step
    // down, 0x00 after one step up, and 0xe0 with the high bit set.
    for (int i = 0; i < 5; i++) events.push_back(press(button_r));
    return events;
}

// Calls within a case share the select flag and the selector bits, so their order is part of the
// test. Directions are polled in the calls with an empty queue. With Select held, the expected
// letters follow from two bits per direction, left 00, up 01, down 10 and right 11, behind a
// leading 0: left then down is 00010, or "b" on the page at 0x60. One direction thus leaves three
// bits, which is why undo_with_select_held needs three presses of B before the fourth sends a
// backspace.
const Case cases[] = {
    // The direction poll.
    {"poll_sends_up_then_right", {{{}, {button_up, button_right}, up + right}}, false},
    {"poll_order_is_up_down_right_left",
     {{{}, {button_right, button_left, button_down, button_up}, up + down + right + left}}, false},
    {"poll_reads_only_the_main_directions",
     {{{},
       {button_up_left, button_down_left, button_down_right, button_up_right, button_start, button_select,
        button_click},
       ""}},
     false},
    {"poll_sends_nothing_while_select_held",
     {{{press(button_select)}, {button_select}, ""},
      {{}, {button_up, button_left, button_down, button_right, button_select}, ""}},
     true},
    {"unlisted_event_skips_the_poll", {{{mouse_motion()}, {button_up}, ""}, {{}, {button_up}, up}}, false},
    {"button_past_the_last_does_nothing_but_skips_the_poll",
     {{{press(button_count), press(255)}, {button_up}, ""}}, false},
    {"key_release_skips_the_poll", {{{key_up(SDLK_a)}, {button_down}, ""}}, false},
    {"release_skips_the_poll", {{{release(button_down_left)}, {button_right}, ""}}, false},

    // Held directions.
    {"left_sends_only_from_the_next_empty_call",
     {{{press(button_left)}, {button_left}, ""},
      {{}, {button_left}, left},
      {{}, {button_left}, left},
      {{release(button_left)}, {}, ""},
      {{}, {}, ""}},
     false},
    {"right_tapped_within_one_call_sends_nothing",
     {{{press(button_right), release(button_right)}, {}, ""}, {{}, {}, ""}}, false},
    {"up_sends_at_the_press_and_repeats_while_held",
     {{{press(button_up)}, {button_up}, up},
      {{}, {button_up}, up},
      {{press(button_y)}, {button_up}, " "},
      {{}, {button_up}, up}},
     false},
    {"down_sends_at_the_press", {{{press(button_down)}, {button_down}, down}, {{}, {button_down}, down}}, false},
    {"diagonals_send_once_and_never_repeat",
     {{{press(button_up_left), press(button_down_left), press(button_down_right), press(button_up_right)},
       {button_up_left, button_down_left, button_down_right, button_up_right},
       up + down + down + up},
      {{}, {button_up_left, button_down_left, button_down_right, button_up_right}, ""}},
     false},
    {"joystick_index_is_not_examined", {{{press(button_up, 1), press(button_y, 3)}, {}, up + " "}}, false},

    // Keys; js_down is not consulted.
    {"listed_keys",
     {{{key(SDLK_BACKSPACE), key(SDLK_TAB), key(SDLK_RETURN), key(SDLK_ESCAPE), key(SDLK_SPACE),
        key(SDLK_DELETE), key(SDLK_UP), key(SDLK_DOWN)},
       {},
       "\b\t\r\033 \177" + up + down}},
     false},
    {"other_keys_do_nothing",
     {{{key(SDLK_a), key(SDLK_0), key(SDLK_LEFT), key(SDLK_RIGHT), key(SDLK_LSHIFT),
        key(SDLK_LCTRL), key(SDLK_RETURN, SDL_KEYUP)},
       {},
       ""}},
     false},
    {"keys_send_while_select_held",
     {{{press(button_select), key(SDLK_UP), key(SDLK_DOWN), key(SDLK_TAB)}, {button_select}, up + down + "\t"}},
     true},

    // Buttons that do the same in both states.
    {"tab_space_return", {{{press(button_x), press(button_y), press(button_click)}, {}, "\t \r"}}, false},
    {"tab_space_return_with_select",
     {{{press(button_select), press(button_x), press(button_y), press(button_click)}, {}, "\t \r"}}, true},
    {"halves_with_select",
     {{{press(button_select), press(button_l), press(button_r), press(button_l), press(button_r),
        press(button_l)},
       {},
       "u"}},
     true},
    {"session_letter_sends_nothing", {{{press(button_a), press(button_a)}, {}, ""}}, false},

    // The selector modifier, shared by Select and right Shift.
    {"select_directions_enter_pairs",
     {{{press(button_select), press(button_left), press(button_down), press(button_right), press(button_left),
        press(button_down), press(button_up), press(button_up), press(button_right)},
       {},
       "blig"}},
     true},
    {"select_diagonals_do_nothing",
     {{{press(button_select), press(button_up_left), press(button_down_left), press(button_down_right),
        press(button_up_right)},
       {},
       ""}},
     true},
    {"select_up_key_still_sends_and_up_button_enters_a_pair",
     {{{press(button_select), press(button_up), key(SDLK_UP), press(button_up)}, {}, up + "e"}}, true},
    {"select_release_clears",
     {{{press(button_select)}, {button_select}, ""}, {{release(button_select)}, {}, ""}}, false},
    {"select_counts_nothing",
     {{{press(button_select), press(button_select), release(button_select)}, {button_select}, ""}}, false},
    {"shift_sets", {{{key(SDLK_RSHIFT)}, {}, ""}, {{}, {button_up}, ""}}, true},
    {"left_shift_does_not_set", {{{key(SDLK_LSHIFT)}, {}, ""}}, false},
    {"shift_release_clears_although_select_is_held",
     {{{press(button_select), key(SDLK_RSHIFT), key_up(SDLK_RSHIFT)}, {button_select}, ""},
      {{}, {button_up, button_select}, up}},
     false},
    {"select_release_clears_shift", {{{key(SDLK_RSHIFT)}, {}, ""}, {{release(button_select)}, {}, ""}}, false},

    // B takes back a selector bit, or sends backspace when there is none.
    {"undo_without_bits_sends_backspace", {{{press(button_b)}, {}, "\b"}}, false},
    {"undo_with_a_bit_sends_nothing",
     {{{press(button_l), press(button_b)}, {}, ""}, {{press(button_b)}, {}, "\b"}}, false},
    {"undo_with_select_held",
     {{{press(button_select), press(button_up), press(button_b), press(button_b), press(button_b)}, {}, ""},
      {{press(button_b)}, {}, "\b"}},
     true},

    // Vol+ and Vol-: the page, or with Select held the high bit; seen in
    // the byte that five lower halves then complete.
    {"page_up_wraps_to_page_0", {{with_five_lower_halves({press(button_vol_up)}), {}, "\0"s}}, false},
    {"page_down_goes_to_page_2", {{with_five_lower_halves({press(button_vol_down)}), {}, "@"}}, false},
    {"select_vol_up_sets_the_high_bit",
     {{with_five_lower_halves({press(button_select), press(button_vol_up), release(button_select)}), {}, "\xe0"}},
     false},
    {"select_vol_down_clears_the_high_bit",
     {{with_five_lower_halves(
           {press(button_select), press(button_vol_up), press(button_vol_down), release(button_select)}),
       {},
       "`"}},
     false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class InputTable : public Input, public testing::WithParamInterface<Case> {};

TEST_P(InputTable, AppendsAndLeavesSelectFlag) {
    const Case& c = GetParam();
    // EXPECT lets the later calls run after a mismatch, so one failure shows the whole sequence.
    for (size_t i = 0; i < c.calls.size(); i++)
        EXPECT_EQ(run(c.calls[i].queued, c.calls[i].held), c.calls[i].appended) << "call " << i;
    // Has to come last, since the probe itself presses a button and resets the selector.
    EXPECT_EQ(js_down(), c.js_down_after);
}

INSTANTIATE_TEST_SUITE_P(Sequences, InputTable, testing::ValuesIn(cases), case_name<Case>);

SDL_Event page_key(SDLKey sym, SDLMod mod) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// The view through the scrollback: each step's events, the bytes they
// send and how far back the view is after them, 40 rows having scrolled off.
TEST_F(Input, ScrollsOnSelectDiagonalsShiftPagesAndMapFunctionsAndSendsFirstFromTheLiveScreen) {
    clear_screen();
    for (int i = 0; i < 40; i++) {
        pos = last_cell;
        pos_adj(cols);
    }
    use_controls({{function_line_back, {ControlKind::button, 3, 0}}, {button_y, {ControlKind::button, 15, 0}}});
    struct Step {
        std::vector<SDL_Event> events;
        std::string sent;
        int back;
    };
    const Step steps[] = {
        {{press(3)}, "", 1},  // the map's scroll-back-line
        {{press(15)}, " ", 0},  // Y sends a space: the live screen first
    };
    for (const Step& st : steps) {
        EXPECT_EQ(run(st.events, {}), st.sent);
        EXPECT_EQ(view_back, st.back);
    }
    use_controls({});
    const Step identity_steps[] = {
        {{press(20)}, "", 0},  // past the buttons, no function without a map
        {{press(button_select), press(button_up_left)}, "", 22},
        {{press(button_up_right)}, "", 23},
        {{press(button_down_right)}, "", 22},
        {{press(button_down_left), release(button_select)}, "", 0},
        {{page_key(SDLK_PAGEUP, KMOD_LSHIFT), page_key(SDLK_PAGEUP, KMOD_RSHIFT)}, "", 40},
        {{page_key(SDLK_PAGEDOWN, KMOD_LSHIFT)}, "", 18},
        {{page_key(SDLK_PAGEUP, KMOD_NONE)}, "", 18},  // without Shift, nothing
        {{press(button_up_left)}, up, 0},  // the diagonal without Select: up, from the live screen
    };
    for (const Step& st : identity_steps) {
        EXPECT_EQ(run(st.events, {}), st.sent);
        EXPECT_EQ(view_back, st.back);
    }
}

// A quit ends the process at once, in the middle of the queue: the press
// behind it would have appended a tab.
void report_send_buf() {
    std::fprintf(stderr, "sent[");
    for (unsigned char b : send_buf) std::fprintf(stderr, "%02x", b);
    std::fprintf(stderr, "]");
}

struct QuitCase {
    const char* name;
    std::vector<SDL_Event> queued;
};

// Y sends a space with or without Select, so all rows expect the same output: 20 from the press in
// front of the quit. If the X behind it were handled, the output would be 2009.
const QuitCase quit_cases[] = {
    {"sdl_quit", {press(button_y), quit(), press(button_x)}},
    {"start", {press(button_y), press(button_start), press(button_x)}},
    {"start_with_select", {press(button_select), press(button_y), press(button_start), press(button_x)}},
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class Quit : public Input, public testing::WithParamInterface<QuitCase> {};

// The statement runs in a child process, so neither the exit nor the handler touches the test
// runner. The handler prints only if the program leaves through exit(), and it runs before objects
// built at start-up are destroyed. Up is held so that a direction poll before the exit would show
// as 1b5b41 inside the brackets; a normal return from run() fails the test as well.
TEST_P(Quit, ExitsWithStatus0BeforeTheEventsBehind) {
    EXPECT_EXIT(
        {
            std::atexit(report_send_buf);
            run(GetParam().queued, {button_up});
        },
        testing::ExitedWithCode(0), "sent\\[20\\]");
}

INSTANTIATE_TEST_SUITE_P(Events, Quit, testing::ValuesIn(quit_cases), case_name<QuitCase>);

}  // namespace
